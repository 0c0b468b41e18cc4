#' Methods for agreement coefficients
#'
#' `format()` and `print()` summarise a coefficient in a few lines; `confint()`
#' gives its confidence interval at any level; `as.data.frame()` gives the summary
#' as one row, which binds with other coefficients' rows, or the per-item
#' disagreements.
#'
#' @param x,object An object of class `kovrin_agreement`, from [agreement()] or one
#'   of the kappa functions.
#' @param digits The number of significant digits shown, from 1 to 22.
#' @param style `"lines"` for the summary in lines, or `"report"` for the sentence
#'   of [report()], to which the other arguments (`format`, `digits`, ...) go.
#' @param parm Ignored: a coefficient has one parameter.
#' @param level The confidence level; by default the one the coefficient was computed
#'   with.
#' @param method `"delta"` for the interval of the delta-method standard error, or
#'   `"bootstrap"` for the item bootstrap (see Bootstrap).
#' @param R The number of bootstrap replicates.
#' @param type The bootstrap interval: `"percentile"` or `"bca"` (bias-corrected
#'   and accelerated).
#' @param seed `NULL` to draw the bootstrap's streams from the session's random
#'   numbers, or a whole number that fixes them: the same seed gives the same
#'   interval in R and in Python, and leaves the session's random numbers untouched.
#' @param progress Whether to show the bootstrap's progress through `progressr`
#'   (when installed), whose handlers the caller chooses, e.g. within
#'   `progressr::with_progress()`; the workers of a `future` plan report through it
#'   too. Off by default. The bar follows the work the core reports where it checks
#'   for an interrupt (at most every 0.1 s), against an estimate of the whole.
#' @param row.names,optional Passed to [as.data.frame()] for the summary row.
#' @param per_item `FALSE` for the summary row; `TRUE` for one row per item, with its
#'   number of ratings, its observed and chance disagreement, and its agreement and
#'   chance agreement.
#' @param ... Ignored.
#' @section Bootstrap: `confint(fit, method = "bootstrap")` resamples the items with
#'   replacement, `R` times, and recomputes the coefficient on each resample: this
#'   is the item bootstrap, not Krippendorff's resampling of pairable values
#'   (Krippendorff's alpha resamples its pairable items), for every coefficient.
#'   The scale stays the fit's, also where a resample misses a category. For the
#'   coefficients of pooled chance (percent agreement, Gwet's, Brennan-Prediger,
#'   Fleiss', Scott's and Krippendorff's alpha) a resample is how many drawn items
#'   have each distinct count profile, finished by the estimate's own definition, so a
#'   replicate equals the coefficient of the resampled table bit for bit and costs the
#'   draws and one finish, never the table again. The other coefficients reweight
#'   per-item summaries kept in the fit (each item's observed disagreement or pair
#'   agreement and its ratings' category numbers, 4 bytes per rating), from which the
#'   chance shares and terms are recomputed. Both run in compiled code on the threads
#'   of `options(kovrin.threads = )`, and both are charged to the work budget (see
#'   [work_budget]) before they start. Light's kappa sums each pair of raters' table
#'   of the items both rated and averages over the pairs the estimate used (see
#'   `min_shared`); where a replicate leaves one of them without a shared item (or
#'   a pair without chance disagreement), its kappa is undefined, and rather than
#'   give an interval from the other replicates, which would be biased, `confint()`
#'   refuses with an error of class `kovrin_error_not_applicable` that suggests
#'   `method = "delta"`. The percentile interval takes quantiles of the replicates
#'   (type 6 of [stats::quantile()]); the BCa interval (Efron 1987) corrects them for
#'   bias and for the acceleration estimated by a jackknife: for the coefficients of
#'   pooled chance with at most 1000 distinct count profiles, delete-one over every
#'   item (one finish per distinct profile); else over at most 1000 groups of
#'   consecutive items. The upper bound is
#'   capped at 1. A fit of one item (for alpha, one pairable item) has nothing to
#'   resample, and is refused.
#'
#'   Each replicate draws its items from its own L'Ecuyer-CMRG stream, exactly as
#'   `sample.int(n, n, replace = TRUE)` would under that stream; the streams are
#'   those `set.seed(seed, kind = "L'Ecuyer-CMRG")` and [parallel::nextRNGStream()]
#'   give, with `seed` given or else drawn once from the session's random numbers.
#'   When the package future.apply is installed and the plan the user set
#'   (`future::plan()`: multisession on the local cores, or a cluster of machines)
#'   has several workers, chunks of replicates go to the workers through
#'   [future.apply::future_lapply()], each with its streams. So after `set.seed()`,
#'   or with `seed =`, the interval is the same whatever the plan and the number of
#'   threads.
#' @return `format()`: a character vector of lines, or the sentence. `print()`: `x`, invisibly.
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
format.kovrin_agreement <- function(x, digits = 4, style = c("lines", "report"), ...) {
  style <- match_choice(style, c("lines", "report"), "style")
  if (style == "report") return(if (missing(digits)) report(x, ...) else report(x, digits = digits, ...))
  digits <- check_whole(digits, "digits", min = 1L, max = 22L)
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  percent <- paste0(format(100 * x$level, trim = TRUE, digits = 4), "%")
  test <- if (is.na(x$p_value)) "" else {
    sprintf("; p-value %s (%s)", format_p_value(x$p_value), test_words(x))
  }
  c(
    sprintf("%s: %s (SE %s%s)", x$label, number(x$estimate), number(x$se),
            if (is.null(x$se0)) "" else sprintf("; under the null %s, z = %s", number(x$se0), number(x$statistic))),
    sprintf("%s confidence interval: %s to %s%s", percent, number(x$conf_int[[1]]),
            number(x$conf_int[[2]]), test),
    sprintf("%s, %s; %s", count_of(x$n_items, "item"), count_of(x$n_raters, "rater"), x$method),
    sprintf("Mean disagreement: observed %s, chance %s", number(x$observed), number(x$chance)),
    unused_scale_line(x)
  )
}

# Categories no rating used still count in some chance models: show the scale then.
unused_scale_line <- function(fit) {
  if (is.null(fit$index) || length(fit$scale) == 0L) return(NULL)
  unused <- fit$scale[tabulate(fit$index, length(fit$scale)) == 0L]
  if (length(unused) == 0L) return(NULL)
  sprintf("Scale: %s, %s unused (%s)", count_of(length(fit$scale), "category", "categories"),
          format(length(unused)), show_values(format(unused, trim = TRUE)))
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
                                     R = 2000, type = c("percentile", "bca"), seed = NULL, progress = FALSE,
                                     ...) {
  check_level(level)
  method <- match_choice(method, c("delta", "bootstrap"), "method")
  bounds <- if (method == "delta") {
    interval(object$estimate, object$se, object$n_items, level, lowest = coefficient_floor(object))
  } else {
    refuse_from_parts(object, "The bootstrap interval")
    R <- check_whole(R, "R", min = 2L)
    type <- match_choice(type, c("percentile", "bca"), "type")
    if (!is.null(seed)) seed <- check_whole(seed, "seed")
    bootstrap_interval(object, level, R, type, seed, progress)
  }
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  labels <- paste(format(100 * probabilities, trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(bounds, nrow = 1L, dimnames = list("estimate", labels))
}

#' @rdname format.kovrin_agreement
#' @export
as.data.frame.kovrin_agreement <- function(x, row.names = NULL, optional = FALSE, ..., per_item = FALSE) {
  if (isTRUE(per_item)) {
    refuse_from_parts(x, "`per_item`")
    return(x$per_item)
  }
  data.frame(
    coefficient = x$label, estimate = x$estimate, se = x$se,
    lower = x$conf_int[[1]], upper = x$conf_int[[2]], level = x$level, p_value = x$p_value,
    items = x$n_items, raters = x$n_raters, observed = x$observed, chance = x$chance,
    row.names = row.names, check.names = !optional, stringsAsFactors = FALSE
  )
}

#' Estimate, variance and summary of an agreement coefficient
#'
#' The standard model methods for a coefficient: `coef()` gives the estimate,
#' `vcov()` its variance (the squared standard error) as a 1 x 1 matrix, `nobs()`
#' the number of items it was computed from, and `summary()` everything users
#' report: the estimate with its standard error, interval and p-value, the observed
#' and chance agreement, the items and ratings used, the weighting, the benchmark
#' level ([benchmark_scale()]) and, for nominal coefficients, each category's
#' kappa. `tidy()` and `glance()` give the coefficient and its fit as one-row data
#' frames, for the methods of the `generics` package (so `broom::tidy()` works too).
#'
#' Observed and chance agreement are the disagreements turned around: one minus the
#' disagreement over the largest disagreement the ratings can have (1 for nominal
#' categories; the range of the scale for linear weights, half its square for
#' quadratic weights, with two raters), so that the coefficient is
#' (observed - chance) / (1 - chance), as in Cohen (1960, 1968); the coefficients
#' under agreement weights (Gwet's, Brennan-Prediger, Scott's and the weighted
#' kappas) are already on that scale. Light's kappa, a mean of Cohen's kappas over
#' pairs of raters, shows the mean agreements of the pairs, from which it is not
#' computed. Where the disagreements have no
#' such bound (Krippendorff's distances, more than two raters at a time other than
#' Hubert's kappa), the summary shows the observed and chance disagreement instead.
#' The p-value is that of the t test of the coefficient being 0: the estimate over
#' its standard error (the delta-method one, not one computed under the null), on
#' `n - 1` degrees of freedom for `n` items, against the alternative the coefficient
#' was computed with (one-sided, > 0, by default); print and summary name it.
#'
#' With `test = "z0"` (for [fleiss_kappa()] and [cohen_kappa()]) the p-value is
#' instead that of the z test with the standard error under the null, and print
#' and summary say so.
#'
#' The per-category kappa of Fleiss (1971) is Fleiss' kappa of one category
#' against all the others taken together: it is high for a category the raters
#' tell apart well, and low for one they confuse with others. It is defined in
#' Fleiss' form, from the pooled shares, and shown so for every nominal
#' coefficient; no other coefficient here has a per-category form with a
#' published variance. Where every item has all `m` of its ratings, each category's
#' kappa comes with its standard error under the null, `sqrt(2 / (n m (m - 1)))`
#' for `n` items (Fleiss, Levin & Paik 2003), its `z` and its p-value against the
#' coefficient's alternative; with missing ratings these are `NA`, since the
#' variance needs a fixed number of ratings per item.
#'
#' @references
#' Cohen, J. (1960). A coefficient of agreement for nominal scales. *Educational and
#' Psychological Measurement*, 20(1), 37--46.
#'
#' Cohen, J. (1968). Weighted kappa: nominal scale agreement with provision for
#' scaled disagreement or partial credit. *Psychological Bulletin*, 70(4), 213--220.
#'
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' Fleiss, J. L., Levin, B., & Paik, M. C. (2003). *Statistical Methods for Rates
#' and Proportions* (3rd ed.). Wiley.
#'
#' @param object,x An object of class `kovrin_agreement` (for `print()`, of class
#'   `summary.kovrin_agreement`).
#' @param scale The benchmark scale of [benchmark_scale()].
#' @param level The confidence level of the summary's interval; by default the one
#'   the coefficient was computed with. The benchmark level is placed with
#'   probability 0.95 whatever `level` is, as the print says.
#' @param conf.int,conf.level Whether `tidy()` gives the interval, and at which
#'   level (by default the coefficient's).
#' @param digits The number of significant digits shown.
#' @param ... Ignored, except by `summary()`, which refuses arguments it does not
#'   know (a misspelt `level` would otherwise pass unnoticed).
#' @return `coef()`: the estimate, named `"estimate"`. `vcov()`: a 1 x 1 matrix.
#'   `nobs()`: an integer. `summary()`: an object of class
#'   `summary.kovrin_agreement`, a list with the `coefficient` (a one-row data frame),
#'   `agreement` (observed and chance, or `NULL`), `disagreement` (observed and
#'   chance), `ratings` (used and missing), the `method`, the `benchmark`,
#'   `per_category` (or `NULL`: columns `category`, `share`, `kappa`, `se0`,
#'   `statistic`, `p_value`) and, for Cohen's kappa of two raters, `rater_bias`:
#'   their confusion `table` and the `tests` of marginal homogeneity of
#'   [marginal_homogeneity()] (Stuart-Maxwell, Bhapkar, and McNemar's on two
#'   categories), which the print shows (else `NULL`). `tidy()`: a data frame with
#'   `term`, `estimate`, `std.error`, `p.value` and `conf.low`, `conf.high`.
#'   `glance()`: a one-row data frame of the fit.
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' fit <- fleiss_kappa(read.csv(path)[, -1])
#' coef(fit)
#' sqrt(vcov(fit))
#' nobs(fit)
#' summary(fit)
#' tidy(fit)
#' glance(fit)
#' @name summary.kovrin_agreement
NULL

#' @rdname summary.kovrin_agreement
#' @importFrom stats coef
#' @export
coef.kovrin_agreement <- function(object, ...) c(estimate = object$estimate)

#' @rdname summary.kovrin_agreement
#' @importFrom stats vcov
#' @export
vcov.kovrin_agreement <- function(object, ...) {
  matrix(object$se^2, 1L, 1L, dimnames = list("estimate", "estimate"))
}

#' @rdname summary.kovrin_agreement
#' @importFrom stats nobs
#' @export
nobs.kovrin_agreement <- function(object, ...) object$n_items

#' @rdname summary.kovrin_agreement
#' @export
summary.kovrin_agreement <- function(object, scale = c("landis-koch", "fleiss", "altman"), level = object$level,
                                     ...) {
  check_level(level)
  refuse_unused(..., call = "summary()", known = "`scale` and `level`")
  used <- if (isTRUE(object$from_parts)) object$n_ratings else sum(object$per_item$ratings)
  structure(list(
    label = object$label, level = level, alternative = alternative_words[[object$alternative]],
    test = test_words(object),
    coefficient = tidy.kovrin_agreement(object, conf.level = level),
    agreement = agreement_shares(object),
    disagreement = c(observed = object$observed, chance = object$chance),
    ratings = c(items = object$n_items, raters = object$n_raters, used = used,
                missing = object$n_items * object$n_raters - used),
    method = object$method,
    benchmark = benchmark_scale(object, scale),
    per_category = if (is_nominal(object)) {
      category_tests(category_kappas(object$index, object$scale), object$index, object$alternative,
                     object$population)
    },
    rater_bias = rater_bias(object)
  ), class = "summary.kovrin_agreement")
}

# Whether a coefficient compares pairs of ratings on categories alone, so that
# each category's kappa against the rest says which categories raters confuse.
is_nominal <- function(fit) {
  identical(fit$k, 2L) && identical(fit$weights, "none") && !is.null(fit$index) &&
    (is.null(fit$metric) || fit$metric == "nominal")
}

#' @rdname summary.kovrin_agreement
#' @export
print.summary.kovrin_agreement <- function(x, digits = 4, ...) {
  number <- function(v) ifelse(is.na(v), "NA", formatC(v, digits = digits, format = "fg", flag = "#"))
  row <- x$coefficient
  percent <- paste0(format(100 * x$level, trim = TRUE, digits = 4), "%")
  ratings <- x$ratings
  cat(x$label, "\n", sep = "")
  cat(sprintf("  estimate %s, SE %s, %s interval %s to %s, p-value %s%s\n", number(row$estimate),
              number(row$std.error), percent, number(row$conf.low), number(row$conf.high),
              format_p_value(row$p.value), if (is.na(row$p.value)) "" else sprintf(" (%s)", x$test)))
  shares <- if (is.null(x$agreement)) x$disagreement else x$agreement
  cat(sprintf("%s: observed %s, chance %s\n", if (is.null(x$agreement)) "Disagreement" else "Agreement",
              number(shares[["observed"]]), number(shares[["chance"]])))
  cat(sprintf("Ratings: %s, %s, %s used, %s missing\n", count_of(ratings[["items"]], "item"),
              count_of(ratings[["raters"]], "rater"), count_of(ratings[["used"]], "rating"), format(ratings[["missing"]])))
  cat(sprintf("Method: %s\n", x$method))
  benchmark <- x$benchmark
  cat(sprintf("Benchmark (%s): %s\n", benchmark_sources[[attr(benchmark, "scale")]],
              benchmark_reached(attr(benchmark, "level"))))
  if (!is.null(x$per_category)) {
    categories <- x$per_category
    tested <- !all(is.na(categories$se0))
    cat(sprintf("Each category against the rest (Fleiss, 1971)%s:\n",
                if (tested) sprintf(", z test under the null, %s", x$alternative) else ""))
    labels <- format(c("category", as.character(categories$category)))
    shown <- data.frame(labels[-1], number(categories$share), number(categories$kappa), stringsAsFactors = FALSE)
    names(shown) <- c(labels[[1]], "share", "kappa")
    if (tested) {
      shown$se0 <- number(categories$se0)
      shown$z <- number(categories$statistic)
      shown$p <- vapply(categories$p_value, format_p_value, character(1))
    }
    print(shown, row.names = FALSE)
  }
  if (!is.null(x$rater_bias)) print_rater_bias(x$rater_bias, digits)
  invisible(x)
}

# One form of a p-value for every print: two significant digits, or a bound.
format_p_value <- function(p) {
  if (is.null(p) || is.na(p)) return("NA")
  if (p < 1e-4) return("< 0.0001")
  formatC(p, digits = 2, format = "fg", flag = "#")
}

#' @importFrom generics tidy
#' @export
generics::tidy

#' @importFrom generics glance
#' @export
generics::glance

#' @rdname summary.kovrin_agreement
#' @export
tidy.kovrin_agreement <- function(x, conf.int = TRUE, conf.level = x$level, ...) {
  row <- data.frame(term = x$label, estimate = x$estimate, std.error = x$se,
                    p.value = if (is.null(x$p_value)) NA_real_ else x$p_value, stringsAsFactors = FALSE)
  if (isTRUE(conf.int)) {
    bounds <- confint(x, level = conf.level)
    row$conf.low <- bounds[[1]]
    row$conf.high <- bounds[[2]]
  }
  row
}

#' @rdname summary.kovrin_agreement
#' @export
glance.kovrin_agreement <- function(x, ...) {
  data.frame(coefficient = x$label, nobs = x$n_items, raters = x$n_raters, k = x$k, kind = x$kind,
             chance_type = x$chance_type, observed = x$observed, chance = x$chance, level = x$level,
             stringsAsFactors = FALSE)
}
