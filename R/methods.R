#' Methods for agreement coefficients
#'
#' `format()` and `print()` summarise a coefficient in a few lines; `confint()`
#' gives its confidence interval at any level; `as.data.frame()` gives the summary
#' as one row, which binds with other coefficients' rows, or the per-item
#' disagreements.
#'
#' @param x,object An object of class `kovrin_agreement`, from [agreement()] or one
#'   of the kappa functions.
#' @param digits The number of significant digits shown.
#' @param parm Ignored: a coefficient has one parameter.
#' @param level The confidence level; by default the one the coefficient was computed
#'   with.
#' @param method `"delta"` for the interval of the delta-method standard error, or
#'   `"bootstrap"` for the item bootstrap (see Bootstrap).
#' @param R The number of bootstrap replicates.
#' @param type The bootstrap interval: `"percentile"` or `"bca"` (bias-corrected
#'   and accelerated).
#' @param row.names,optional Passed to [as.data.frame()] for the summary row.
#' @param per_item `FALSE` for the summary row; `TRUE` for one row per item, with its
#'   number of ratings, its observed and chance disagreement, and its agreement and
#'   chance agreement.
#' @param ... Ignored.
#' @section Bootstrap: `confint(fit, method = "bootstrap")` resamples the items with
#'   replacement, `R` times, and recomputes the coefficient on each resample: this
#'   is the item bootstrap, not Krippendorff's resampling of pairable values. A
#'   replicate reweights per-item summaries kept in the fit (each item's observed
#'   disagreement and its ratings' category numbers, 4 bytes per rating), from
#'   which the chance shares and terms are recomputed, so that a replicate costs
#'   one pass over those summaries. The percentile interval takes quantiles of the
#'   replicates; the BCa interval (Efron 1987) corrects them for bias and for the
#'   acceleration estimated by a jackknife over at most 1000 groups of consecutive
#'   items. The upper bound is capped at 1.
#'
#'   The replicates run through [future.apply::future_lapply()] when the package
#'   future.apply is installed, on the plan the user set (`future::plan()`:
#'   sequential, multisession on the local cores, or a cluster of machines), else
#'   one after another. Each replicate draws from its own L'Ecuyer-CMRG stream,
#'   made in the calling session from one draw of its random numbers, so that
#'   after `set.seed()` the interval is the same whatever the plan.
#' @return `format()`: a character vector of lines. `print()`: `x`, invisibly.
#'   `confint()`: a 1 x 2 matrix with the lower and upper bounds, the upper bound
#'   capped at 1. `as.data.frame()`: a data frame.
#' @examples
#' ratings <- rbind(c(1, 1, 2), c(2, 2, 2), c(3, 3, 1), c(1, 1, 1), c(2, 3, 3))
#' fit <- fleiss_kappa(ratings)
#' fit
#' format(fit, digits = 3)
#' confint(fit, level = 0.99)
#' set.seed(1)
#' confint(fit, method = "bootstrap", R = 200, type = "bca")
#' rbind(as.data.frame(fit), as.data.frame(conger_kappa(ratings)))
#' as.data.frame(fit, per_item = TRUE)
#' @name format.kovrin_agreement
NULL

#' @rdname format.kovrin_agreement
#' @export
format.kovrin_agreement <- function(x, digits = 4, ...) {
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  percent <- paste0(format(100 * x$level, trim = TRUE, digits = 4), "%")
  test <- if (is.na(x$p_value)) "" else {
    sprintf("; p-value %s (%s)", number(x$p_value), alternative_words[[x$alternative]])
  }
  c(
    sprintf("%s: %s (SE %s)", x$label, number(x$estimate), number(x$se)),
    sprintf("%s confidence interval: %s to %s%s", percent, number(x$conf_int[[1]]),
            number(x$conf_int[[2]]), test),
    sprintf("%d items, %d raters; %s", x$n_items, x$n_raters, x$method),
    sprintf("Mean disagreement: observed %s, chance %s", number(x$observed), number(x$chance))
  )
}

alternative_words <- c(greater = "one-sided, > 0", two.sided = "two-sided", less = "one-sided, < 0")

#' @rdname format.kovrin_agreement
#' @export
print.kovrin_agreement <- function(x, digits = 4, ...) {
  cat(format(x, digits = digits), sep = "\n")
  invisible(x)
}

#' @rdname format.kovrin_agreement
#' @importFrom stats confint
#' @export
confint.kovrin_agreement <- function(object, parm, level = object$level, method = c("delta", "bootstrap"),
                                     R = 2000, type = c("percentile", "bca"), ...) {
  check_level(level)
  method <- match_choice(method, c("delta", "bootstrap"), "method")
  bounds <- if (method == "delta") {
    interval(object$estimate, object$se, object$n_items, level)
  } else {
    R <- check_whole(R, "R", min = 2L)
    type <- match_choice(type, c("percentile", "bca"), "type")
    if (is.null(object$resampling)) stopf("`object` keeps no per-item summaries to resample; compute it again.")
    bootstrap_interval(object, level, R, type)
  }
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  labels <- paste(format(100 * probabilities, trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(bounds, nrow = 1L, dimnames = list("estimate", labels))
}

#' @rdname format.kovrin_agreement
#' @export
as.data.frame.kovrin_agreement <- function(x, row.names = NULL, optional = FALSE, ..., per_item = FALSE) {
  if (isTRUE(per_item)) return(x$per_item)
  data.frame(
    coefficient = x$label, estimate = x$estimate, se = x$se,
    lower = x$conf_int[[1]], upper = x$conf_int[[2]], level = x$level, p_value = x$p_value,
    items = x$n_items, raters = x$n_raters, observed = x$observed, chance = x$chance,
    row.names = row.names, check.names = !optional, stringsAsFactors = FALSE
  )
}
