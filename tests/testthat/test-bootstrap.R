# The item bootstrap: a replicate's reweighted summaries give the coefficient of the
# resampled table, and the intervals do not depend on the plan that runs them.

test_that("each replicate is the coefficient recomputed on its resampled items", {
  set.seed(31)
  x <- matrix(sample(1:3, 25 * 4, replace = TRUE), 25)
  gaps <- x
  gaps[sample(length(gaps), 15)] <- NA
  fits <- list(
    function(r) fleiss_kappa(r), function(r) conger_kappa(r, "quadratic"),
    function(r) agreement(r, "absolute", "cohen", k = 3), function(r) hubert_kappa(r, "cohen"),
    function(r) hubert_kappa(r)
  )
  for (table in list(x, gaps)) for (f in fits) {
    fit <- suppressMessages(f(table))
    summary <- resampling_summary(fit)
    expect_equal(1 - weighted_estimate(summary, rep(1, nrow(table))), 1 - fit$estimate, tolerance = 1e-13)
    set.seed(7)
    replicates <- bootstrap_estimates(summary, 5)
    set.seed(7)
    streams <- replicate_streams(5)
    recomputed <- vapply(streams, function(stream) {
      assign(".Random.seed", stream, envir = globalenv())
      rows <- sample.int(nrow(table), nrow(table), replace = TRUE)
      suppressMessages(f(table[rows, ]))$estimate
    }, numeric(1))
    expect_equal(1 - replicates, 1 - recomputed, tolerance = 1e-12, info = deparse(body(f)))
  }
})

test_that("intervals: percentile quantiles, BCa corrections, a reproducible seed, checked arguments", {
  set.seed(32)
  x <- matrix(sample(1:4, 60 * 3, replace = TRUE, prob = c(0.5, 0.3, 0.1, 0.1)), 60)
  fit <- fleiss_kappa(x)
  set.seed(1)
  percentile <- confint(fit, method = "bootstrap", R = 300)
  set.seed(1)
  replicates <- bootstrap_estimates(resampling_summary(fit), 300)
  expect_equal(unname(percentile[1, ]), stats::quantile(replicates, c(0.025, 0.975), names = FALSE, type = 6))
  set.seed(1)
  expect_identical(confint(fit, method = "bootstrap", R = 300), percentile)
  set.seed(1)
  bca <- confint(fit, method = "bootstrap", R = 300, type = "bca", level = 0.9)
  expect_identical(colnames(bca), c("5 %", "95 %"))
  expect_true(all(is.finite(bca)) && bca[1, 1] < fit$estimate && fit$estimate < bca[1, 2])

  expect_error(confint(fit, method = "jackknife"), "`method` must be one of \"delta\", \"bootstrap\"", fixed = TRUE)
  expect_error(confint(fit, method = "bootstrap", R = 1), "`R` must be at least 2, not 1", fixed = TRUE)
  expect_error(confint(fit, method = "bootstrap", type = "basic"), "`type` must be one of", fixed = TRUE)
})

test_that("sequential and multisession plans give identical intervals", {
  skip_if_not_installed("future.apply")
  set.seed(33)
  x <- matrix(sample(1:3, 80 * 4, replace = TRUE), 80)
  x[sample(length(x), 40)] <- NA
  fit <- conger_kappa(x)
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan))
  set.seed(2)
  sequential <- confint(fit, method = "bootstrap", R = 200, type = "bca")
  future::plan(future::multisession, workers = 2)
  set.seed(2)
  multisession <- confint(fit, method = "bootstrap", R = 200, type = "bca")
  expect_identical(multisession, sequential)
})
