# Coefficients on tables with missing ratings, for any k and for Hubert's kappa,
# against the plain-R definition; and the per-value closed forms of the chance terms
# against the enumeration.

test_that("missing ratings with any k follow the definition", {
  set.seed(11)
  x <- matrix(sample(1:3, 14 * 5, replace = TRUE), 14)
  x[sample(length(x), 20)] <- NA
  x[1, ] <- c(2, NA, NA, NA, NA)  # chance only
  x[2, ] <- c(1, 3, NA, NA, NA)   # observed only for k = 2
  cases <- expand.grid(kind = c("nominal", "absolute", "quadratic", "hubert"), chance = c("fleiss", "cohen"),
                       k = 2:3, stringsAsFactors = FALSE)
  for (case in split(cases, seq_len(nrow(cases)))) {
    fit <- agreement(x, case$kind, case$chance, k = case$k, threads = 2)
    reference <- definition_missing(x, 1:3, case$kind, case$chance, case$k)
    info <- paste(case, collapse = " ")
    expect_equal(fit$estimate, reference$estimate, tolerance = 1e-13, info = info)
    expect_equal(fit$se, reference$se, tolerance = 1e-13, info = info)
    expect_equal(fit$per_item$observed, reference$observed, tolerance = 1e-13, info = info)
    expect_equal(fit$per_item$chance, reference$chance, tolerance = 1e-13, info = info)
  }
})

test_that("Hubert's kappa with missing ratings: an item agrees when all its present ratings agree", {
  x <- rbind(c(1, 1, NA, 1), c(2, NA, 2, NA), c(1, 2, 2, NA), c(NA, 3, NA, NA), c(3, 3, 1, 3), c(2, 2, 2, 2))
  for (chance in c("fleiss", "cohen")) {
    fit <- hubert_kappa(x, chance = chance)
    reference <- definition_missing(x, 1:3, "hubert", chance, NULL)
    expect_identical(fit$per_item$observed, c(0, 0, 1, NA, 1, 0))
    expect_equal(fit$estimate, reference$estimate, tolerance = 1e-13, info = chance)
    expect_equal(fit$se, reference$se, tolerance = 1e-13, info = chance)
    expect_equal(fit$per_item$chance, reference$chance, tolerance = 1e-13, info = chance)
  }
})

test_that("with nothing missing, the missing-data terms are the complete-data ones", {
  set.seed(12)
  x <- matrix(sample(1:4, 30 * 4, replace = TRUE), 30)
  numbers <- x + 0
  for (kind in c("nominal", "absolute", "quadratic", "hubert")) {
    for (k in 2:4) {
      expect_identical(call_present_means(numbers, k, kind, 3L), call_muds(numbers, k, kind), info = kind)
    }
  }
  shares <- vapply(1:4, function(j) tabulate(x[, j], 4) / 30, numeric(4))
  pooled <- matrix(rowMeans(shares), 4, 4)
  for (kind in c("nominal", "absolute", "quadratic", "hubert")) {
    for (r in 2:4) {
      fleiss <- call_chance_from_table(numbers, call_fleiss_held(as.double(1:4), pooled, r, kind), FALSE, FALSE, 2L)
      expect_equal(fleiss, call_fleiss(numbers, as.double(1:4), pooled, r, kind), tolerance = 1e-13)
      groups <- t(utils::combn(4, r)) - 1
      cohen <- call_chance_from_table(numbers, call_cohen_held(as.double(1:4), shares, r, kind), FALSE, TRUE, 2L)
      expect_equal(cohen, call_cohen(numbers, as.double(1:4), shares, r, kind, groups), tolerance = 1e-13,
                   info = paste(kind, r))
    }
  }
})

test_that("Conger's kappa on thousands of raters and Hubert's kappa on many raters need no enumeration", {
  set.seed(13)
  wide <- matrix(sample(1:5, 10 * 8000, replace = TRUE), 10)
  fit <- conger_kappa(wide)
  shares <- vapply(1:8000, function(j) tabulate(wide[, j], 5) / 10, numeric(5))
  others <- (rowSums(shares) - shares) / 7999
  chance <- vapply(1:10, function(i) mean(1 - others[cbind(wide[i, ], 1:8000)]), 0)
  expect_equal(fit$per_item$chance, chance, tolerance = 1e-12)

  many <- matrix(sample(1:2, 40 * 30, replace = TRUE, prob = c(0.9, 0.1)), 40)
  fit <- hubert_kappa(many)
  pooled <- tabulate(many, 2) / length(many)
  expect_equal(fit$per_item$chance, rowMeans(1 - matrix(pooled[many], 40)^29), tolerance = 1e-13)
})

test_that("a scale of many categories, most unused, counts each rater's and the pooled shares", {
  set.seed(14)
  x <- matrix(sample(c(1:4, 97:100), 24 * 3, replace = TRUE), 24)
  x[sample(length(x), 14)] <- NA
  for (chance in c("fleiss", "cohen")) {
    fit <- agreement(x, "absolute", chance, values = 1:100, threads = 1)
    reference <- definition_missing(x, 1:100, "absolute", chance, 2L)
    expect_equal(fit$estimate, reference$estimate, tolerance = 1e-13, info = chance)
    expect_equal(fit$per_item$chance, reference$chance, tolerance = 1e-13, info = chance)
    expect_identical(agreement(x, "absolute", chance, values = 1:100, threads = 7)$per_item, fit$per_item)
  }
})

test_that("Cohen-type terms from the pass's counts follow the definition on sparse tables with many raters", {
  # The definition: g the held term of each rating, g_j rater j's mean over its
  # ratings, n the items with a rating, n_j those rater j rated; raters without
  # ratings leave the sums and the count C.
  definition <- function(index, held) {
    rated <- !is.na(index)
    g <- matrix(held[cbind(c(index), c(col(index)))], nrow(index))
    n_j <- colSums(rated)
    keep <- n_j > 0
    g_j <- colMeans(g, na.rm = TRUE)
    n <- sum(rowSums(rated) > 0)
    deviation <- (g - rep(g_j, each = nrow(index))) * rep(n / n_j, each = nrow(index))
    b <- (rowSums(deviation[, keep, drop = FALSE], na.rm = TRUE) + sum(g_j[keep])) / sum(keep)
    replace(b, rowSums(rated) == 0, NA)
  }
  set.seed(14)
  index <- matrix(sample(1:5, 300 * 40, replace = TRUE), 300)
  index[sample(length(index), 0.7 * length(index))] <- NA
  index[, 3] <- NA         # a rater without ratings
  index[-7, 5] <- NA       # a rater with one rating
  index[1, ] <- NA         # an item without ratings
  index[2, ] <- c(4, rep(NA, 39))  # an item with one rating
  held <- matrix(runif(5 * 40), 5)
  pass <- call_pass(index, diag(5), 1L)
  expected <- definition(index, held)
  counts <- if (cores_limited()) c(1L, 2L) else c(1L, 2L, 7L)
  for (codes in list(index, index + 0)) {
    one <- call_cohen_from_counts(codes, held, pass$ratings, pass$rater_counts, 1L)
    expect_equal(drop(one), expected, tolerance = 1e-13)
    for (threads in counts[-1]) {
      expect_identical(call_cohen_from_counts(codes, held, pass$ratings, pass$rater_counts, threads), one)
    }
  }

  # Through both coefficients' paths: disagreement routines and weight matrix.
  x <- index[2:80, c(1:2, 4:16)]
  x <- x[rowSums(!is.na(x)) > 0, ]
  fit <- conger_kappa(x, threads = 2)
  reference <- definition_missing(x, 1:5, "nominal", "cohen", 2L)
  expect_equal(fit$estimate, reference$estimate, tolerance = 1e-13)
  expect_equal(fit$se, reference$se, tolerance = 1e-13)
  expect_equal(fit$per_item$chance, reference$chance, tolerance = 1e-13)
  kernel <- conger_kappa(x, weights = diag(5), threads = 2)
  expect_equal(kernel$per_item$chance, reference$chance, tolerance = 1e-13)
  expect_equal(c(kernel$estimate, kernel$se), c(reference$estimate, reference$se), tolerance = 1e-13)
})
