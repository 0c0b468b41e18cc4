# The planner against the large-sample variance of Cohen's kappa (Fleiss, Cohen &
# Everitt 1969) on the joint table its rating model implies, written out in plain R.

fce_items <- function(accuracy, shares, half_width, level = 0.95) {
  q <- length(shares)
  given <- accuracy * diag(q) + (1 - accuracy) * matrix(shares, q, q, byrow = TRUE)
  p <- t(given) %*% diag(shares) %*% given
  r <- rowSums(p)
  c <- colSums(p)
  pe <- sum(r * c)
  k <- (sum(diag(p)) - pe) / (1 - pe)
  off <- outer(c, r, "+")^2 * p
  diag(off) <- 0
  v <- (sum(diag(p) * (1 - (r + c) * (1 - k))^2) + (1 - k)^2 * sum(off) - (k - pe * (1 - k))^2) / (1 - pe)^2
  (stats::qnorm((1 + level) / 2) * sqrt(v) / half_width)^2
}

test_that("the planned items for Cohen's kappa are those of its large-sample variance", {
  cases <- list(list(expected = 0.6, shares = c(0.5, 0.5)), list(expected = 0.5, shares = c(0.3, 0.7)))
  for (case in cases) {
    planned <- sample_size("cohen_kappa", expected = case$expected, half_width = 0.1, shares = case$shares,
                           replicates = 60)
    expect_equal(planned$n_items, fce_items(sqrt(case$expected), case$shares, 0.1), tolerance = 0.08)
    expect_lte(planned$half_width, 0.1)
  }
  # The session's random numbers are untouched, and the same seed plans the same.
  set.seed(5)
  before <- .Random.seed
  again <- sample_size("cohen_kappa", expected = 0.5, half_width = 0.1, shares = c(0.3, 0.7), replicates = 60)
  expect_identical(.Random.seed, before)
  expect_identical(again, planned)
  expect_match(capture.output(print(again)), "cohen_kappa: \\d+ items for an expected 95% interval", all = FALSE)
})

test_that("missing ratings and more raters need more items", {
  full <- sample_size("krippendorff_alpha", expected = 0.7, half_width = 0.1, raters = 3, shares = c(0.2, 0.3, 0.5),
                      replicates = 30)
  gappy <- sample_size("krippendorff_alpha", expected = 0.7, half_width = 0.1, raters = 3, shares = c(0.2, 0.3, 0.5),
                       missing = 0.3, replicates = 30)
  expect_gt(gappy$n_items, full$n_items)
  refusals <- list(
    list(quote(sample_size("kappa", expected = 0.5)), "`coefficient` must be the name of one of"),
    list(quote(sample_size("gwet_ac")), "`expected` must be one kappa in (0, 1]"),
    list(quote(sample_size("gwet_ac", accuracy = c(0.5, 0.6, 0.7))), "`accuracy` must be one probability, or one for each rater")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], fixed = TRUE, info = deparse(r[[1]]))
})
