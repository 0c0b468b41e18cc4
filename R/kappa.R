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
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' @inheritParams agreement
#' @param weights The weighting: `"none"` (nominal categories), `"linear"`,
#'   `"quadratic"`, `"ordinal"`, `"radical"`, `"ratio"`, `"circular"`, `"bipolar"`,
#'   or a matrix of agreement weights (see [percent_agreement()]).
#' @param chance The chance model of Hubert's kappa: `"fleiss"` or `"cohen"`.
#' @param y For Cohen's kappa of two raters given as two vectors: the second
#'   rater's ratings, `ratings` being the first's.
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
#' fleiss_kappa(read.csv(path), items = "patient")
#' @export
fleiss_kappa <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                         alternative = c("greater", "two.sided", "less"), items = NULL,
                         na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- ratings_input(ratings, items)
  kernel_coefficient(ratings, NULL, "fleiss", weights, values, population, level, alternative, match.call(),
                    threads = threads, na = na)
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
                        na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- check_two_raters(ratings_input(ratings, items, y), "Cohen's kappa", "conger_kappa()", paired = "cohen_kappa")
  kernel_coefficient(ratings, NULL, "cohen", weights, values, population, level, alternative, match.call(),
                    threads = threads, na = na)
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

