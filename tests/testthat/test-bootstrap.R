# The item bootstrap: a replicate's reweighted summaries give the coefficient of the
# resampled table, its generator is R's, and the intervals do not depend on the plan
# or the threads that run them.

test_that("the generator's uniforms and indices are R's under a replicate's stream", {
  set.seed(30)
  streams <- replicate_streams(3)
  for (b in 1:3) {
    stream <- streams[, b]
    expect_identical(drop(call_routine("_kovrin_stream_uniforms", stream, 2000)),
                     stream_draws(stream, stats::runif(2000)))
  }
  # Item counts of one replicate, read from the pooled counts of codes 1..n.
  for (n in c(1L, 2L, 7L, 65536L, 65537L, 100000L)) {
    sums <- call_routine("_kovrin_bootstrap_sums", matrix(0, n, 0), matrix(seq_len(n)), rep(1, n), rep(0, n),
                         n, 0L, 1L, streams[, 1, drop = FALSE], 1)
    expect_identical(drop(sums), as.double(tabulate(stream_draws(streams[, 1], sample.int(n, n, replace = TRUE)), n)),
                     info = n)
  }
})

test_that("for every coefficient, each replicate is the coefficient recomputed on its resampled items", {
  set.seed(31)
  x <- matrix(sample(1:4, 30 * 4, replace = TRUE), 30)
  gaps <- x
  gaps[sample(length(gaps), 20)] <- NA
  # The scale stays the fit's, also where a resample misses a category.
  fits <- list(
    fleiss = function(r) fleiss_kappa(r, values = 1:4),
    fleiss_linear = function(r) fleiss_kappa(r, "linear", values = c(1:4, 9.5)),
    fleiss_quadratic = function(r) fleiss_kappa(r + 1e12, "quadratic", values = 1:4 + 1e12),
    conger_quadratic = function(r) conger_kappa(r, "quadratic", values = 1:4),
    cohen_type_k3 = function(r) agreement(r, "absolute", "cohen", k = 3, values = 1:4),
    hubert_cohen = function(r) hubert_kappa(r, "cohen", values = 1:4),
    hubert = function(r) hubert_kappa(r, values = 1:4),
    percent_ordinal = function(r) percent_agreement(r, "ordinal", values = 1:4),
    ac1 = function(r) gwet_ac(r, values = 1:4),
    ac2 = function(r) gwet_ac(r, "quadratic", values = 1:4),
    brennan_prediger = function(r) brennan_prediger(r, values = 1:4),
    fleiss_ordinal = function(r) fleiss_kappa(r, "ordinal", values = 1:4),
    conger_radical = function(r) conger_kappa(r, "radical", values = 1:4),
    alpha = function(r) krippendorff_alpha(r, values = 1:4),
    alpha_interval = function(r) krippendorff_alpha(r, "interval", values = 1:4),
    alpha_ordinal = function(r) krippendorff_alpha(r, "ordinal", values = 1:4),
    alpha_linear = function(r) krippendorff_alpha(r, weights = "linear", values = 1:4)
  )
  # The coefficients of pooled chance, and Conger's kappa, finish each resample as the fit
  # does: the same bits.
  pooled <- c("fleiss", "fleiss_linear", "fleiss_quadratic", "percent_ordinal", "ac1", "ac2", "brennan_prediger",
              "fleiss_ordinal", "alpha", "alpha_interval", "alpha_ordinal", "alpha_linear", "conger_quadratic",
              "conger_radical")
  for (table in list(complete = x, gaps = gaps)) for (name in names(fits)) {
    f <- fits[[name]]
    fit <- suppressMessages(f(table))
    summary <- resampling_summary(fit)
    # Alpha resamples its pairable items.
    rows <- if (startsWith(name, "alpha")) which(rowSums(!is.na(table)) >= 2L) else seq_len(nrow(table))
    set.seed(7)
    streams <- replicate_streams(5)
    replicates <- bootstrap_estimates(summary, streams)
    recomputed <- apply(streams, 2, function(stream) {
      drawn <- rows[stream_draws(stream, sample.int(length(rows), length(rows), replace = TRUE))]
      suppressMessages(f(table[drawn, ]))$estimate
    })
    if (name %in% pooled) {
      expect_identical(replicates, recomputed, info = name)
    } else {
      expect_equal(1 - replicates, 1 - recomputed, tolerance = 1e-12, info = name)
    }
  }
})

test_that("intervals: percentile quantiles, BCa corrections, a reproducible seed, checked arguments", {
  set.seed(32)
  x <- matrix(sample(1:4, 60 * 3, replace = TRUE, prob = c(0.5, 0.3, 0.1, 0.1)), 60)
  fit <- fleiss_kappa(x)
  set.seed(1)
  percentile <- confint(fit, method = "bootstrap", R = 300)
  set.seed(1)
  replicates <- bootstrap_estimates(resampling_summary(fit), replicate_streams(300))
  expect_identical(unname(percentile[1, ]),
                   stats::quantile(replicates, c(1 - 0.95, 1 + 0.95) / 2, names = FALSE, type = 6))
  set.seed(1)
  expect_identical(confint(fit, method = "bootstrap", R = 300), percentile)
  set.seed(1)
  bca <- confint(fit, method = "bootstrap", R = 300, type = "bca", level = 0.9)
  expect_identical(colnames(bca), c("5 %", "95 %"))
  expect_true(all(is.finite(bca)) && bca[1, 1] < fit$estimate && fit$estimate < bca[1, 2])

  expect_error(confint(fit, method = "jackknife"), "`method` must be one of \"delta\", \"bootstrap\"", fixed = TRUE)
  expect_error(confint(fit, method = "bootstrap", R = 1), "`R` must be at least 2, not 1", fixed = TRUE)
  expect_error(confint(fit, method = "bootstrap", type = "basic"), "`type` must be one of", fixed = TRUE)
  expect_error(confint(agreement(x, "absolute", "cohen", k = 3), method = "bootstrap", R = 3e7),
               "^the bootstrap's replicates needs about 1\\.1e\\+10 steps of work, more than the budget",
               class = "kovrin_error_budget")
})

# The BCa interval from its definition (Efron 1987), with R's own quantiles and normal
# distribution, and the acceleration from each item's jackknife estimate.
plain_bca <- function(replicates, estimate, deleted, level) {
  bias <- stats::qnorm(mean(replicates < estimate) + mean(replicates == estimate) / 2)
  d <- mean(deleted) - deleted
  acceleration <- sum(d^3) / (6 * sum(d^2)^1.5)
  z <- bias + stats::qnorm(c((1 - level) / 2, (1 + level) / 2))
  stats::quantile(replicates, stats::pnorm(bias + z / (1 - acceleration * z)), names = FALSE, type = 6)
}

test_that("the BCa interval is its definition, its jackknife deleting each item in turn", {
  set.seed(37)
  x <- matrix(sample(1:4, 50 * 3, replace = TRUE, prob = c(0.4, 0.3, 0.2, 0.1)), 50)
  x[sample(length(x), 15)] <- NA
  fits <- list(gwet = function(r) gwet_ac(r, "linear", values = 1:4),
               alpha = function(r) krippendorff_alpha(r, "ordinal", values = 1:4),
               conger = function(r) conger_kappa(r, values = 1:4))
  for (name in names(fits)) {
    fit <- suppressMessages(fits[[name]](x))
    rows <- if (name == "alpha") which(rowSums(!is.na(x)) >= 2L) else seq_len(nrow(x))
    deleted <- vapply(rows, function(i) suppressMessages(fits[[name]](x[-i, ]))$estimate, 0)
    jackknife <- jackknife_estimates(resampling_summary(fit))
    expect_equal(sort(rep(jackknife$estimates, jackknife$weights)), sort(deleted), tolerance = 1e-13, info = name)
    streams <- replicate_streams(400, seed = 5)
    replicates <- bootstrap_estimates(resampling_summary(fit), streams)
    bca <- confint(fit, level = 0.9, method = "bootstrap", R = 400, type = "bca", seed = 5)
    expect_equal(unname(bca[1, ]), pmin(plain_bca(replicates, fit$estimate, deleted, 0.9), c(Inf, 1)),
                 tolerance = 1e-12, info = name)
  }
})

test_that("past 1000 distinct profiles the jackknife deletes 1000 groups of consecutive items", {
  set.seed(39)
  x <- matrix(round(stats::rnorm(1500 * 3), 2), 1500)
  fit <- krippendorff_alpha(x, "interval")
  jackknife <- jackknife_estimates(resampling_summary(fit))
  expect_identical(jackknife$weights, rep(1, 1000))
  # Group g holds items ceil(1.5 (g - 1)) + 1 to ceil(1.5 g): items 1:2, 3, 4:5, ...
  groups <- split(seq_len(1500), ((seq_len(1500) - 1L) * 1000L) %/% 1500L + 1L)
  for (g in c(1L, 2L, 500L, 1000L)) {
    expect_identical(jackknife$estimates[[g]], krippendorff_alpha(x[-groups[[g]], ], "interval")$estimate, info = g)
  }
})

test_that("seed = gives the streams of R's set.seed(seed, kind = \"L'Ecuyer-CMRG\") and leaves the session's alone", {
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[[1]], old_kind[[2]], old_kind[[3]]))
  for (seed in c(1L, 0L, -1L, 20250L, -.Machine$integer.max, .Machine$integer.max)) {
    RNGkind("L'Ecuyer-CMRG")
    set.seed(seed)
    stream <- .Random.seed
    expected <- matrix(0, 6, 5)
    for (b in 1:5) {
      expected[, b] <- stream[-1L] %% 2^32
      stream <- parallel::nextRNGStream(stream)
    }
    RNGkind(old_kind[[1]])
    expect_identical(replicate_streams(5, seed), expected, info = seed)
  }
  x <- rbind(c(1, 1, 2), c(2, 2, 2), c(3, 3, 1), c(1, 1, 1), c(2, 3, 3), c(3, 2, 3), c(1, 2, 1), c(3, 3, 3))
  fit <- gwet_ac(x, "quadratic")
  set.seed(4)
  session <- .Random.seed
  seeded <- confint(fit, method = "bootstrap", R = 300, type = "bca", seed = 11)
  expect_identical(.Random.seed, session)
  expect_identical(confint(fit, method = "bootstrap", R = 300, type = "bca", seed = 11), seeded)
  expect_false(identical(confint(fit, method = "bootstrap", R = 300, type = "bca", seed = 12), seeded))
  # Without a seed, the seed is the session's next draw.
  set.seed(4)
  drawn <- sample.int(.Machine$integer.max, 1L)
  set.seed(4)
  expect_identical(confint(fit, method = "bootstrap", R = 300), confint(fit, method = "bootstrap", R = 300, seed = drawn))
  expect_error(confint(fit, method = "bootstrap", seed = 1.5), "`seed` must be a single whole number, not 1.5",
               fixed = TRUE, class = "kovrin_error_input")
})

test_that("a bootstrap that cannot give an interval says why, and one beyond the budget is refused with its size", {
  one <- rbind(c(1, 2, 2))
  refusals <- list(
    list(suppressWarnings(fleiss_kappa(one)), "percentile", "the fit has 1 item"),
    list(suppressWarnings(conger_kappa(one)), "bca", "the fit has 1 item"),
    # One pairable item; the other has a single rating.
    list(suppressWarnings(krippendorff_alpha(rbind(c(1, 2, 2), c(1, NA, NA)))), "bca",
         "the fit's pairable data has 1 item"),
    # Deleting the one item that disagrees leaves no chance disagreement.
    list(fleiss_kappa(rbind(c(1, 1), c(1, 1), c(1, 1), c(1, 2))), "bca", "the BCa interval's jackknife has no acceleration")
  )
  for (case in refusals) {
    expect_error(suppressWarnings(confint(case[[1]], method = "bootstrap", R = 50, type = case[[2]], seed = 1)),
                 case[[3]], fixed = TRUE, class = "kovrin_error_not_applicable")
  }
  set.seed(38)
  x <- matrix(sample(1:40, 300 * 3, replace = TRUE), 300)
  fit <- fleiss_kappa(x, weights = "quadratic")
  old <- options(kovrin.max_work = 1e6, kovrin.max_memory = NULL)
  on.exit(options(old))
  expect_error(confint(fit, method = "bootstrap", R = 2000, seed = 1),
               paste("^the bootstrap's replicates needs about 6.4e\\+06 steps of work, more than the budget of",
                     "1e\\+06 steps"), class = "kovrin_error_budget")
  options(kovrin.max_work = 1e10, kovrin.max_memory = 1e4)
  expect_error(confint(fit, method = "bootstrap", R = 20, type = "bca", seed = 1),
               paste("^the bootstrap's replicates would hold about [0-9.]+ KiB of memory at once, more than",
                     "the budget of 9.77 KiB"), class = "kovrin_error_budget")
})

# Light's kappa of the resampled rows of x over the pairs of raters `pairs` (columns of
# two rater numbers), from Cohen's kappa of each pair on its shared items.
plain_light <- function(x, w, pairs) {
  mean(apply(pairs, 2, function(p) {
    both <- !is.na(x[, p[[1]]]) & !is.na(x[, p[[2]]])
    g <- factor(x[both, p[[1]]], levels = seq_len(nrow(w)))
    h <- factor(x[both, p[[2]]], levels = seq_len(nrow(w)))
    table <- table(g, h) / sum(both)
    chance <- sum(w * outer(rowSums(table), colSums(table)))
    (sum(w * table) - chance) / (1 - chance)
  }))
}

test_that("Light's kappa's replicates are its estimate on the resampled items, over the estimate's pairs", {
  set.seed(35)
  x <- matrix(sample(1:4, 40 * 5, replace = TRUE), 40)
  x[sample(length(x), 50)] <- NA
  x[-(1:8), 5] <- NA
  pairs <- utils::combn(5, 2)
  for (weights in c("none", "quadratic")) {
    fit <- light_kappa(x, weights, values = 1:4)
    summary <- resampling_summary(fit)
    set.seed(7)
    streams <- replicate_streams(20)
    resamples <- summary$replicates(streams)
    kept <- resamples$unshared == 0
    # Where every pair keeps a shared item, the same pairs and the same bits as the fit.
    expect_true(any(kept) && any(!kept))
    for (b in which(kept)) {
      drawn <- stream_draws(streams[, b], sample.int(40L, 40L, replace = TRUE))
      # A pair of rater 5's may have no chance disagreement in a resample: NaN in both.
      recomputed <- suppressWarnings(light_kappa(x[drawn, ], weights, values = 1:4))$estimate
      expect_identical(resamples$estimates[[b]], recomputed, info = paste(weights, b))
    }
    expect_true(all(is.nan(resamples$estimates[!kept])))
    # The jackknife's deleted items, the same.
    deleted <- summary$deleted()$estimates
    expect_identical(deleted, vapply(1:40, function(i) light_kappa(x[-i, ], weights, values = 1:4)$estimate, 0))
  }
  # Pairs left out of the estimate stay out of every replicate, whatever they share there.
  fit <- light_kappa(x, min_shared = 9, values = 1:4)
  expect_identical(fit$pairs_used, 6)
  streams <- replicate_streams(20, seed = 8)
  resamples <- resampling_summary(fit)$replicates(streams)
  used <- pairs[, crossprod(!is.na(x))[t(pairs)] >= 9]
  for (b in 1:20) {
    drawn <- stream_draws(streams[, b], sample.int(40L, 40L, replace = TRUE))
    expect_lt(abs(resamples$estimates[[b]] - plain_light(x[drawn, ], diag(4), used)), 1e-13, label = b)
  }
})

test_that("Light's kappa's bootstrap refuses where a replicate leaves a pair without a shared item", {
  set.seed(36)
  x <- matrix(sample(1:3, 60 * 4, replace = TRUE), 60)
  x[-(1:3), 4] <- NA
  fit <- light_kappa(x)
  for (type in c("percentile", "bca")) {
    set.seed(1)
    expect_error(confint(fit, method = "bootstrap", R = 200, type = type),
                 paste("^\\d+ of the 200 bootstrap replicates have no Light's kappa: in \\d+ a pair of raters shares",
                       "no item \\(the first: raters \\d and 4, who share 3 items in the data\\)(; in \\d+ a pair has",
                       "no chance disagreement)?\\. An interval from the rest would be biased; use `method = \"delta\"`,",
                       "or a larger `min_shared`\\.$"),
                 class = "kovrin_error_not_applicable")
  }
  # Raters 1 and 2 rate category 1 but once each: replicates without those two items
  # leave their pair no chance disagreement.
  constant <- cbind(c(2, rep(1, 29)), c(1, 2, rep(1, 28)), x[1:30, 3])
  set.seed(1)
  expect_error(confint(light_kappa(constant), method = "bootstrap", R = 200),
               "^(\\d+) of the 200 bootstrap replicates have no Light's kappa: in \\1 a pair has no chance disagreement\\.",
               class = "kovrin_error_not_applicable")
  # Without rater 4 every pair shares enough for an interval; with min_shared = 4 the
  # estimate and its replicates leave rater 4's pairs out, and give that interval.
  set.seed(1)
  without <- confint(light_kappa(x[, 1:3]), method = "bootstrap", R = 200)
  set.seed(1)
  expect_identical(confint(light_kappa(x, min_shared = 4), method = "bootstrap", R = 200), without)
  # The BCa interval's jackknife refuses alike, naming what it deleted: here item 1,
  # the one item rater 4 shares with the others.
  x[1, ] <- c(1, 1, 1, 2)
  x[-1, 4] <- NA
  expect_error(jackknife_estimates(resampling_summary(light_kappa(x))),
               paste("^1 of the 60 groups the BCa interval's jackknife deletes have no Light's kappa: in 1 a pair",
                     "of raters shares no item \\(the first: raters 1 and 4, who share 1 item in the data\\)\\."),
               class = "kovrin_error_not_applicable")
})

test_that("the jackknife's deleted groups are the coefficient without those items", {
  set.seed(34)
  x <- matrix(sample(1:3, 12 * 3, replace = TRUE), 12)
  x[c(2, 17, 30)] <- NA
  without <- function(f, x) vapply(1:12, function(i) suppressMessages(f(x[-i, ]))$estimate, numeric(1))
  f <- function(r) agreement(r, "absolute", k = 3, values = 1:3)
  for (f in list(f, function(r) hubert_kappa(r, "cohen", values = 1:3))) {
    deleted <- resampling_summary(suppressMessages(f(x)))$deleted()
    expect_identical(deleted$weights, rep(1, 12))
    expect_equal(deleted$estimates, without(f, x), tolerance = 1e-12)
  }
  # Conger's kappa fits each table without one item: the same bits, also where an item's
  # deletion leaves a rater without ratings (rater 3 rates only item 1).
  y <- cbind(x, c(2, rep(NA, 11)))
  for (f in list(function(r) conger_kappa(r, values = 1:3), function(r) conger_kappa(r, "quadratic", values = 1:3))) {
    expect_identical(resampling_summary(suppressMessages(f(y)))$deleted()$estimates, without(f, y))
  }
  # Cohen's kappa under weights in the raters' order.
  two <- matrix(sample(1:3, 24, replace = TRUE), 12)
  f <- function(r) cohen_kappa(r, matrix(c(1, 0.5, 0, 0, 1, 0.5, 0, 0, 1), 3), values = 1:3)
  expect_identical(resampling_summary(f(two))$deleted()$estimates, without(f, two))
})

test_that("every thread count and the sequential and multisession plans give identical intervals", {
  set.seed(33)
  x <- matrix(sample(1:3, 80 * 4, replace = TRUE), 80)
  x[sample(length(x), 40)] <- NA
  fit <- conger_kappa(x)
  light <- light_kappa(x)
  alpha <- krippendorff_alpha(x, "ordinal")
  threads <- if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) c(1L, 2L) else c(1L, 2L, 7L)
  streams <- replicate_streams(50, seed = 3)
  by_threads <- lapply(threads, function(t) {
    # The bytes held grow with the threads; the estimates do not change.
    list(call_cohen_bootstrap(fit$index, fit$resampling$weights, streams, t),
         call_light_bootstrap(light$index, light$resampling$weights, 1, streams, t),
         call_pooled_bootstrap(alpha$index, matrix(0, 3, 3), "ordinal", streams, t)$estimates,
         call_pooled_jackknife(alpha$index, matrix(0, 3, 3), "ordinal", t)[c("estimates", "weights")])
  })
  for (same in by_threads[-1]) expect_identical(same, by_threads[[1]])

  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan))
  intervals <- function() {
    set.seed(2)
    list(confint(fit, method = "bootstrap", R = 200, type = "bca"),
         confint(light, method = "bootstrap", R = 200, type = "bca"),
         confint(alpha, method = "bootstrap", R = 200, type = "bca"))
  }
  sequential <- intervals()
  future::plan(future::multisession, workers = 2)
  expect_identical(intervals(), sequential)
})
