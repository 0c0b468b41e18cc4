#' Kappa coefficients under their usual names
#'
#' Shortcuts for [agreement()] with the choices that give the familiar kappas:
#'
#' * `fleiss_kappa()`: Fleiss' kappa, chance from the pooled shares of the values;
#' * `conger_kappa()`: Conger's kappa, chance from each rater's own shares;
#' * `cohen_kappa()`: Cohen's kappa, the same for exactly two raters;
#' * `hubert_kappa()`: Hubert's kappa, in which agreement means that all raters
#'   agree on an item.
#'
#' `weights` gives the weighted forms: `"linear"` and `"quadratic"` with
#' disagreement proportional to the absolute or squared distance between the values
#' (through the same computation as [agreement()] with `kind = "absolute"` or
#' `"quadratic"`), and every other weighting of [percent_agreement()], or a matrix
#' of agreement weights, through the weight-matrix kernel. With agreement weights
#' `w`, Fleiss' kappa takes the chance agreement `sum_kl w[k, l] pi_k pi_l` from the
#' pooled shares `pi`; Conger's and Cohen's take
#' `sum_kl w[k, l] (pbar_k pbar_l - s_kl / C)`, with `p_gk` rater `g`'s share of
#' category `k` over the items `g` rated, `pbar_k` their mean over the `C` raters
#' and `s_kl` their covariance across raters (divisor `C - 1`).
#'
#' A kappa of 1 is perfect agreement, 0 the agreement raters would reach by
#' chance alone with the same habits, and negative values less than that; Fleiss'
#' kappa suits raters drawn from a pool (columns as positions), Conger's and
#' Cohen's a fixed set of raters whose own habits differ ([benchmark_scale()]
#' names the level reached).
#'
#' @references
#' Cohen, J. (1960). A coefficient of agreement for nominal scales. *Educational
#' and Psychological Measurement*, 20(1), 37--46.
#'
#' Cohen, J. (1968). Weighted kappa: nominal scale agreement with provision for
#' scaled disagreement or partial credit. *Psychological Bulletin*, 70(4),
#' 213--220.
#'
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#'
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' Fleiss, J. L., Cohen, J., & Everitt, B. S. (1969). Large sample standard errors
#' of kappa and weighted kappa. *Psychological Bulletin*, 72(5), 323--327.
#'
#' Fleiss, J. L., Nee, J. C. M., & Landis, J. R. (1979). Large sample variance of
#' kappa in the case of different sets of raters. *Psychological Bulletin*, 86(5),
#' 974--977.
#'
#' Fleiss, J. L., Levin, B., & Paik, M. C. (2003). *Statistical Methods for Rates
#' and Proportions* (3rd ed.). Wiley.
#'
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' @inheritParams agreement
#' @param weights The weighting: `"none"` (nominal categories), `"linear"`,
#'   `"quadratic"`, `"ordinal"`, `"radical"`, `"ratio"`, `"circular"`, `"bipolar"`,
#'   or a matrix of agreement weights (see [percent_agreement()]).
#' @param chance The chance model of Hubert's kappa: `"fleiss"` or `"cohen"`.
#' @param y For Cohen's kappa of two raters given as two vectors: the second
#'   rater's ratings, `ratings` being the first's.
#' @param test `"t"` for the t test of the delta-method standard error, or `"z0"`
#'   for the classical z test with the standard error under the null hypothesis of
#'   chance agreement (see Tests under the null). Only `p_value` changes with it.
#' @section Tests under the null: With `test = "z0"` the p-value is that of
#'   `z = estimate / se0` against the standard normal, `se0` the standard error of
#'   the kappa when the raters agree only by chance, and the result holds `test`,
#'   `se0` and `statistic` (`z`). The interval stays the delta-method one: under
#'   the null the spread is not that of the estimate.
#'
#'   * Cohen's kappa (Fleiss, Cohen & Everitt 1969), weighted or not: with the two
#'     raters' shares `p_1k`, `p_2l` of the categories over the `n` items, agreement
#'     weights `w`, `wr_k = sum_l w_kl p_2l`, `wc_l = sum_k w_kl p_1k` and
#'     `p_e = sum_k p_1k wr_k`, `se0^2 = (sum_kl p_1k p_2l (w_kl - wr_k - wc_l)^2
#'     - p_e^2) / (n (1 - p_e)^2)`.
#'   * Fleiss' kappa, unweighted (Fleiss 1971; Fleiss, Nee & Landis 1979): with
#'     `m` ratings of each item and the pooled shares `p_j`, `q_j = 1 - p_j`,
#'     `P = sum_j p_j q_j`, `se0^2 = 2 (P^2 - sum_j p_j q_j (q_j - p_j)) / (n m
#'     (m - 1) P^2)`. Each category's kappa against the rest, in `summary()`, has
#'     `se0^2 = 2 / (n m (m - 1))` (Fleiss, Levin & Paik 2003).
#'
#'   Both carry the finite-population factor `1 - n / population` and need every
#'   item rated by every rater; elsewhere `test = "z0"` is refused.
#' @section Weights in the raters' order: Cohen (1968) lets the credit for the
#'   first rater's category `k` against the second's `l` differ from that for `l`
#'   against `k`. `cohen_kappa()` takes such a matrix (rows the first rater's
#'   categories, columns the second's) and computes
#'   `p_a = mean_i w(x_i1, x_i2)` and `p_e = sum_kl w_kl p_1k p_2l`, with the
#'   delta-method standard error of the item terms `1 - w(x_i1, x_i2)` and
#'   `1 - (sum_l w(x_i1, l) p_2l + sum_k w(k, x_i2) p_1k) / 2`; it needs both
#'   ratings of every item. Coefficients that pool the raters take only symmetric
#'   weights.
#' @return An object of class `kovrin_agreement` (see [agreement()]).
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' diagnoses <- read.csv(path)[, -1]
#' fleiss_kappa(diagnoses)
#' conger_kappa(diagnoses)
#' hubert_kappa(diagnoses)
#'
#' two <- rbind(c(1, 1), c(2, 2), c(3, 2), c(1, 1), c(2, 3), c(3, 3))
#' cohen_kappa(two, weights = "quadratic")
#' cohen_kappa(two, weights = "ordinal")
#' cohen_kappa(two[, 1], y = two[, 2])
#' fleiss_kappa(diagnoses, test = "z0")
#' fleiss_kappa(read.csv(path), items = "patient")
#' @export
fleiss_kappa <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                         alternative = c("greater", "two.sided", "less"), items = NULL,
                         na = c("", "NA", "N/A", "n/a", "."), threads = NULL, test = c("t", "z0")) {
  test <- match_choice(test, test_choices, "test")
  ratings <- ratings_input(ratings, items)
  with_null_test(kernel_coefficient(ratings, NULL, "fleiss", weights, values, population, level, alternative,
                                    match.call(), threads = threads, na = na), test)
}

#' @rdname fleiss_kappa
#' @export
conger_kappa <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                         alternative = c("greater", "two.sided", "less"), items = NULL,
                         na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- ratings_input(ratings, items)
  kernel_coefficient(ratings, NULL, "cohen", weights, values, population, level, alternative, match.call(),
                    threads = threads, na = na)
}

#' @rdname fleiss_kappa
#' @export
cohen_kappa <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                        alternative = c("greater", "two.sided", "less"), items = NULL, y = NULL,
                        na = c("", "NA", "N/A", "n/a", "."), threads = NULL, test = c("t", "z0")) {
  test <- match_choice(test, test_choices, "test")
  ratings <- check_two_raters(ratings_input(ratings, items, y), "Cohen's kappa", "conger_kappa()", paired = "cohen_kappa")
  with_null_test(kernel_coefficient(ratings, NULL, "cohen", weights, values, population, level, alternative,
                                    match.call(), threads = threads, na = na), test)
}

#' @rdname fleiss_kappa
#' @export
hubert_kappa <- function(ratings, chance = c("fleiss", "cohen"), values = NULL, population = Inf,
                         level = 0.95, alternative = c("greater", "two.sided", "less"), items = NULL,
                         na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  chance <- match_choice(chance, chance_types, "chance")
  ratings <- ratings_input(ratings, items)
  coefficient(ratings, "hubert", chance, NULL, values, population, level, alternative, match.call(),
              threads = threads, na = na)
}

# The weightings that agreement() names by their disagreement kinds.
weight_kinds <- c(none = "nominal", linear = "absolute", quadratic = "quadratic")

