# The classical z tests with the standard error under the null, beside the house's
# t test; the formulas are in the core (src/coefficients/null_tests.h).

test_choices <- c("t", "z0")

# Where each kappa's standard error under the null comes from.
null_sources <- c(cohen = "Fleiss, Cohen & Everitt 1969", fleiss = "Fleiss, Nee & Landis 1979")

# A fit with its z test under the null when `test` is "z0", else the fit as it is.
with_null_test <- function(fit, test) {
  if (test == "t") return(fit)
  model <- fit$chance_type
  if (model == "fleiss" && !identical(fit$weights, "none")) {
    stop_not_applicable(paste("`test = \"z0\"` is defined for Fleiss' kappa without weights (%s); use",
                              "`test = \"t\"` for the weighted kappa."), null_sources[[model]])
  }
  refuse_incomplete_for_null(fit$index, model)
  se0 <- call_null_se(fit$index, fit$resampling$weights, model, fit$population)[[1]]
  z <- call_z_tests(fit$estimate, se0, fit$alternative)
  fit$test <- "z0"
  fit$se0 <- se0
  fit$statistic <- z[[1, 1]]
  fit$p_value <- nan_as_na(z[[1, 2]])
  fit
}

refuse_incomplete_for_null <- function(index, model) {
  missing <- which(rowSums(is.na(index)) > 0L)
  if (length(missing) == 0L) return(invisible())
  stop_not_applicable(paste("`test = \"z0\"`: the standard error under the null (%s) holds for items rated by",
                            "every rater, and %s lacks ratings (the first is item %d); use `test = \"t\"`,",
                            "whose standard error allows missing ratings."),
                      null_sources[[model]], count_of(length(missing), "item"), missing[[1]])
}

# Each category's kappa with its z test under the null, 2 / (n m (m - 1)), where every
# item has all its ratings; NA otherwise.
category_tests <- function(categories, index, alternative, population) {
  q <- nrow(categories)
  if (anyNA(index) || ncol(index) < 2L) {
    categories[c("se0", "statistic", "p_value")] <- NA_real_
    return(categories)
  }
  se0 <- call_null_se(index, matrix(0, 0, q), "fleiss", population)[[2]]
  z <- call_z_tests(categories$kappa, rep(se0, q), alternative)
  categories$se0 <- se0
  categories$statistic <- z[, 1]
  categories$p_value <- nan_as_na(z[, 2])
  categories
}

# Which test the p-value is from: the t test of the estimate over its standard error
# on n - 1 degrees of freedom, or the z test under the null.
test_words <- function(fit) {
  if (identical(fit$test, "z0")) {
    return(sprintf("z test against 0 with the SE under the null (%s), %s", null_sources[[fit$chance_type]],
                   alternative_words[[fit$alternative]]))
  }
  sprintf("t test against 0, %s, %s", alternative_words[[fit$alternative]], count_of(fit$n_items - 1, "df", "df"))
}
