same_coefficient <- function(fit, expected) {
  keep <- setdiff(names(fit), "call")
  expect_identical(unclass(fit)[keep], unclass(expected)[keep])
}

# The kappas are fitted from the items' counts under weights, agreement() from its
# subsets and tuples: the same numbers within rounding, the disagreements on their
# own scales.
same_inference <- function(fit, expected) {
  keep <- c("estimate", "se", "conf_int", "p_value", "variance", "n_items", "n_raters", "level")
  expect_equal(unclass(fit)[keep], unclass(expected)[keep], tolerance = 1e-14)
}

test_that("the kappa functions are agreement() with the familiar choices", {
  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1), c(2, 2, 3))
  weights <- c(none = "nominal", linear = "absolute", quadratic = "quadratic")
  for (w in names(weights)) {
    same_inference(fleiss_kappa(x, w, level = 0.9), agreement(x, weights[[w]], "fleiss", level = 0.9))
    same_inference(conger_kappa(x, w, population = 10), agreement(x, weights[[w]], "cohen", population = 10))
    same_inference(cohen_kappa(x[, 1:2], w), agreement(x[, 1:2], weights[[w]], "cohen"))
  }
  same_inference(fleiss_kappa(x), agreement(x))
  same_coefficient(hubert_kappa(x), agreement(x, "hubert", k = 3))
  same_coefficient(hubert_kappa(x, "cohen", values = 1:4), agreement(x, "hubert", "cohen", k = 3, values = 1:4))

  expect_identical(cohen_kappa(x[, 1:2])$label, "Cohen's kappa")
  expect_identical(conger_kappa(x)$label, "Conger's kappa")
  expect_identical(fleiss_kappa(x, "quadratic")$label, "Fleiss' kappa (quadratic weights)")
  expect_identical(conger_kappa(x, "linear")$label, "Conger's kappa (linear weights)")
  expect_identical(hubert_kappa(x)$label, "Hubert's kappa")
  expect_identical(hubert_kappa(x, "cohen")$label, "Hubert's kappa (chance from each rater's own shares)")
  expect_identical(agreement(x, k = 3)$label, "Fleiss' kappa, 3 raters at a time")
  expect_identical(agreement(cbind(x, x[, 1]), "quadratic", "cohen", k = 3)$label,
                   "Conger's kappa (quadratic weights), 3 raters at a time")
  expect_identical(agreement(cbind(x, x[, 1]), "hubert", k = 3)$label, "Hubert's kappa, 3 raters at a time")
  expect_identical(fleiss_kappa(x)$call, quote(fleiss_kappa(ratings = x)))
})

test_that("the kappa functions refuse bad arguments, naming the argument", {
  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2))
  expect_error(cohen_kappa(x), "`ratings` must have two raters for Cohen's kappa, not 3", fixed = TRUE)
  expect_error(fleiss_kappa(x, "squared"), "`weights` must be one of \"none\", \"linear\", \"quadratic\"", fixed = TRUE)
  expect_error(conger_kappa(x, level = 2), "`level` must be", fixed = TRUE)
  expect_error(hubert_kappa(x, "conger"), "`chance` must be one of", fixed = TRUE)
  expect_error(hubert_kappa(rbind(c(1, NA, NA), c(NA, 1, NA))), "no item of `ratings` has two or more ratings",
               fixed = TRUE)
})
