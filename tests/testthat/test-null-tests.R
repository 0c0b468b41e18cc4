# The z tests under the null against the published examples and the formulas written
# out in plain R, and Cohen's kappa under weights in the raters' order.

diagnoses <- function() read.csv(system.file("extdata", "diagnoses.csv", package = "kovrin"))[, -1]

# Two raters' codes from a q x q table of counts (rows the first rater's category).
codes_of_table <- function(counts) {
  q <- nrow(counts)
  cbind(rep(rep(seq_len(q), q), c(counts)), rep(rep(seq_len(q), each = q), c(counts)))
}

# Fleiss, Cohen & Everitt (1969), written out from the joint shares.
reference_cohen_se0 <- function(codes, w) {
  q <- nrow(w)
  n <- nrow(codes)
  p1 <- tabulate(codes[, 1], q) / n
  p2 <- tabulate(codes[, 2], q) / n
  row <- drop(w %*% p2)
  column <- drop(p1 %*% w)
  pe <- sum(p1 * row)
  spread <- sum(outer(p1, p2) * (w - outer(row, column, "+"))^2)
  sqrt((spread - pe^2) / (n * (1 - pe)^2))
}

test_that("Fleiss' kappa and its categories under the null match Fleiss' diagnoses and the formulas", {
  x <- diagnoses()
  fit <- fleiss_kappa(x, test = "z0")
  # Fleiss, Nee & Landis (1979) from the pooled shares; n = 30 items of m = 6 ratings.
  p <- table(unlist(x)) / 180
  pq <- sum(p * (1 - p))
  se0 <- sqrt(2 * (pq^2 - sum(p * (1 - p) * (1 - 2 * p))) / (30 * 6 * 5 * pq^2))
  expect_equal(fit$se0, se0, tolerance = 1e-14)
  expect_equal(fit$statistic, fit$estimate / se0, tolerance = 1e-14)
  expect_identical(round(fit$statistic, 1), 17.7)  # as the older packages print it
  expect_equal(fit$p_value, pnorm(fit$statistic, lower.tail = FALSE), tolerance = 1e-12)
  expect_equal(fleiss_kappa(x, test = "z0", alternative = "two.sided")$p_value,
               2 * pnorm(-fit$statistic), tolerance = 1e-12)
  # Only the test's fields change: the rest stays the t test's fit, bit for bit.
  plain <- fleiss_kappa(x)
  same <- setdiff(names(plain), c("p_value", "call"))
  expect_identical(unclass(fit)[same], unclass(plain)[same])
  expect_identical(plain$p_value, fleiss_kappa(x, test = "t")$p_value)
  expect_null(plain$se0)

  categories <- summary(fit)$per_category
  expect_equal(categories$se0, rep(sqrt(2 / (30 * 6 * 5)), 5), tolerance = 1e-15)
  # Depression, Neurosis, Other, Personality Disorder, Schizophrenia, as printed by Fleiss' examples' users.
  expect_equal(round(categories$statistic, 3), c(5.192, 9.994, 12.009, 5.192, 11.031))
  expect_equal(categories$p_value, pnorm(categories$statistic, lower.tail = FALSE), tolerance = 1e-12)
  # Summaries of the t test show the same categories' tests.
  expect_identical(summary(plain)$per_category, categories)
  shown <- capture.output(print(fit), print(summary(fit)))
  expect_match(shown, "z test against 0 with the SE under the null \\(Fleiss, Nee & Landis 1979\\)", all = FALSE)
  expect_match(shown, "under the null 0.02437, z = 17.65", all = FALSE, fixed = TRUE)
  expect_match(shown, "z test under the null, one-sided, > 0", all = FALSE, fixed = TRUE)
  expect_match(capture.output(print(plain)), "t test against 0, one-sided, > 0, 29 df", all = FALSE, fixed = TRUE)
})

test_that("Cohen's kappa under the null follows Fleiss, Cohen & Everitt for any weights", {
  counts <- rbind(c(75, 1, 4), c(5, 4, 1), c(0, 0, 10))
  codes <- codes_of_table(counts)
  # Unweighted, the variance's own closed form: (p_e + p_e^2 - sum p_i. p_.i (p_i. + p_.i)) / (n (1 - p_e)^2).
  p1 <- rowSums(counts) / 100
  p2 <- colSums(counts) / 100
  pe <- sum(p1 * p2)
  fit <- cohen_kappa(codes, test = "z0")
  expect_equal(fit$se0, sqrt((pe + pe^2 - sum(p1 * p2 * (p1 + p2))) / (100 * (1 - pe)^2)), tolerance = 1e-14)
  expect_equal(fit$estimate, (0.89 - pe) / (1 - pe), tolerance = 1e-15)
  weightings <- list(quadratic = kovrin_weights(1:3, "quadratic"),
                     ordered = rbind(c(1, 0.2, 0.6), c(0.5, 1, 0.3), c(0, 0.1, 1)))
  for (w in weightings) {
    fit <- cohen_kappa(codes, weights = w, test = "z0", alternative = "two.sided")
    expect_equal(fit$se0, reference_cohen_se0(codes, w), tolerance = 1e-14)
    expect_equal(fit$p_value, 2 * pnorm(-abs(fit$estimate / fit$se0)), tolerance = 1e-12)
  }
  expect_match(capture.output(print(fit)), "(Fleiss, Cohen & Everitt 1969), two-sided", all = FALSE, fixed = TRUE)
})

test_that("the SE under the null is the spread of the kappa when raters agree by chance alone", {
  # Independent raters with unequal habits; the weights credit them in order.
  set.seed(7)
  w <- rbind(c(1, 0.2, 0.6), c(0.5, 1, 0.3), c(0, 0.1, 1))
  n <- 400
  kappa_of <- function(codes) {
    p1 <- tabulate(codes[, 1], 3) / n
    p2 <- tabulate(codes[, 2], 3) / n
    pe <- sum(outer(p1, p2) * w)
    (mean(w[codes]) - pe) / (1 - pe)
  }
  draws <- replicate(3000, kappa_of(cbind(sample(3, n, TRUE, c(0.5, 0.3, 0.2)), sample(3, n, TRUE, c(0.3, 0.3, 0.4)))))
  codes <- cbind(sample(3, n, TRUE, c(0.5, 0.3, 0.2)), sample(3, n, TRUE, c(0.3, 0.3, 0.4)))
  expect_equal(cohen_kappa(codes, weights = w, test = "z0")$se0, sd(draws), tolerance = 0.08)
})

test_that("the tests under the null are refused where their formulas do not hold", {
  x <- diagnoses()
  gappy <- replace(x, cbind(3, 2), NA)
  two <- rbind(c(1, 1), c(2, 2), c(1, NA), c(2, 1))
  refusals <- list(
    list(quote(fleiss_kappa(gappy, test = "z0")), "holds for items rated by every rater, and 1 item lacks ratings (the first is item 3)"),
    list(quote(cohen_kappa(two, test = "z0")), "(Fleiss, Cohen & Everitt 1969) holds for items rated by every rater"),
    list(quote(fleiss_kappa(rbind(1:3, 1:3), weights = "linear", test = "z0")), "defined for Fleiss' kappa without weights"),
    list(quote(cohen_kappa(two, test = "normal")), "`test` must be one of")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], fixed = TRUE, info = deparse(r[[1]]))
  # Missing ratings leave each category's test undefined, not wrong.
  categories <- summary(fleiss_kappa(gappy))$per_category
  expect_true(all(is.na(categories[c("se0", "statistic", "p_value")])))
  expect_false(anyNA(categories$kappa))
})

test_that("Cohen's kappa takes weights in the raters' order, as its definition reads", {
  w <- rbind(c(1, 0.2, 0.6), c(0.5, 1, 0.3), c(0, 0.1, 1))
  codes <- rbind(c(1, 1), c(1, 2), c(2, 1), c(3, 1), c(2, 2), c(3, 3), c(1, 3), c(2, 3), c(3, 3), c(1, 1))
  n <- nrow(codes)
  p1 <- tabulate(codes[, 1], 3) / n
  p2 <- tabulate(codes[, 2], 3) / n
  pa <- mean(w[codes])
  pe <- sum(outer(p1, p2) * w)
  # The delta method on a_i = 1 - w[x, y] and b_i = 1 - (w p_2)[x] / 2 - (p_1 w)[y] / 2.
  a <- 1 - w[codes]
  b <- 1 - (drop(w %*% p2)[codes[, 1]] + drop(p1 %*% w)[codes[, 2]]) / 2
  se <- sqrt(var(a - 2 * mean(a) / mean(b) * b) / mean(b)^2 / n)
  fit <- cohen_kappa(codes, weights = w)
  expect_equal(fit$estimate, (pa - pe) / (1 - pe), tolerance = 1e-15)
  expect_equal(fit$se, se, tolerance = 1e-14)
  expect_equal(fit$per_item$agreement, w[codes])
  expect_identical(fit$label, "Cohen's kappa (custom weights in the raters' order)")
  # Swapping the raters is transposing the weights.
  expect_equal(cohen_kappa(codes[, 2:1], weights = t(w))$estimate, fit$estimate, tolerance = 1e-15)
  expect_false(isTRUE(all.equal(cohen_kappa(codes[, 2:1], weights = w)$estimate, fit$estimate)))
  # On symmetric weights the ordered fit is the kernel's.
  s <- (w + t(w)) / 2
  ordered <- kovrin:::call_ordered_cohen(codes, s, Inf, 0.95, "greater")
  kernel <- cohen_kappa(codes, weights = s)
  expect_equal(ordered[c("estimate", "se", "p_value")], unclass(kernel)[c("estimate", "se", "p_value")], tolerance = 1e-14)
  # The bootstrap recomputes the chance in the raters' order too, so its interval is near the delta
  # method's (the symmetrised chance would centre it on 0.277).
  set.seed(3)
  big <- cohen_kappa(codes[rep(seq_len(n), 30), ], weights = w)
  expect_equal(c(confint(big, method = "bootstrap", R = 1000)), c(confint(big)), tolerance = 0.05)

  refusals <- list(
    list(quote(fleiss_kappa(codes, weights = w)), "only Cohen's kappa of two raters credits them in order"),
    list(quote(conger_kappa(cbind(codes, codes[, 1]), weights = w)), "`weights` must be symmetric"),
    list(quote(cohen_kappa(rbind(codes, c(1, NA)), weights = w)), "item 11 lacks a rating: weights that are not symmetric need both raters on every item")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], fixed = TRUE, info = deparse(r[[1]]))
})
