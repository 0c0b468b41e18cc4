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
#' `weights = "linear"` and `"quadratic"` give the weighted forms, with disagreement
#' weights proportional to the absolute or squared distance between the values.
#'
#' @inheritParams agreement
#' @param weights `"none"` (nominal categories), `"linear"` or `"quadratic"`.
#' @param chance The chance model of Hubert's kappa: `"fleiss"` or `"cohen"`.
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
#' @export
fleiss_kappa <- function(ratings, weights = c("none", "linear", "quadratic"), values = NULL,
                         population = Inf, level = 0.95, threads = NULL) {
  kind <- weight_kind(weights)
  coefficient(ratings, kind, "fleiss", 2L, values, population, level, threads, match.call())
}

#' @rdname fleiss_kappa
#' @export
conger_kappa <- function(ratings, weights = c("none", "linear", "quadratic"), values = NULL,
                         population = Inf, level = 0.95, threads = NULL) {
  kind <- weight_kind(weights)
  coefficient(ratings, kind, "cohen", 2L, values, population, level, threads, match.call())
}

#' @rdname fleiss_kappa
#' @export
cohen_kappa <- function(ratings, weights = c("none", "linear", "quadratic"), values = NULL,
                        population = Inf, level = 0.95, threads = NULL) {
  kind <- weight_kind(weights)
  if ((is.matrix(ratings) || is.data.frame(ratings)) && ncol(ratings) != 2L) {
    stopf("`ratings` must have two raters for Cohen's kappa, not %d; use conger_kappa() for more.",
          ncol(ratings))
  }
  coefficient(ratings, kind, "cohen", 2L, values, population, level, threads, match.call())
}

#' @rdname fleiss_kappa
#' @export
hubert_kappa <- function(ratings, chance = c("fleiss", "cohen"), values = NULL, population = Inf,
                         level = 0.95, threads = NULL) {
  chance <- match_choice(chance, chance_types, "chance")
  coefficient(ratings, "hubert", chance, NULL, values, population, level, threads, match.call())
}

weight_kinds <- c(none = "nominal", linear = "absolute", quadratic = "quadratic")

weight_kind <- function(weights) weight_kinds[[match_choice(weights, names(weight_kinds), "weights")]]
