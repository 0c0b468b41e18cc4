# The classical measures of agreement: intraclass correlations, Kendall's W, agreement
# within a tolerance, marginal homogeneity with Bangdiwala's B, and the number of
# items for testing Cohen's kappa. The core computes; R reads the table and words
# the result.

# A table of numeric ratings as a double matrix, NA where missing; `what` names the
# measure for the refusal of text or factor ratings (ordered factors, by their level
# numbers, where `ordered_ok`).
numeric_ratings <- function(ratings, items, na, what, ordered_ok = FALSE) {
  ratings <- ratings_input(ratings, items)
  if (inherits(ratings, "kovrin_ratings")) ratings <- ratings$ratings
  table <- ratings_table(ratings, na)
  if (!(table$type == "numeric" || (ordered_ok && table$type == "ordered"))) {
    stopf("%s needs numeric ratings%s, not %s ones.", what, if (ordered_ok) " or ordered factors" else "",
          if (table$type == "ordered") "ordered factor" else "text or factor")
  }
  x <- table$x
  if (!is.double(x)) storage.mode(x) <- "double"
  list(x = x, items = table$items)
}

icc_models <- c("oneway", "twoway")
icc_types <- c("agreement", "consistency")
icc_units <- c("single", "average")

# The core's code of a form (IccForm in src/classical/classical.h).
icc_form_code <- function(model, type, unit) {
  core_codes$icc_form[[paste(if (model == "oneway") model else type, unit, sep = "_")]]
}

# McGraw & Wong's name of a form and Shrout & Fleiss' where they gave one.
icc_names <- function(model, type, unit, raters) {
  k <- if (unit == "single") "1" else "k"
  if (model == "oneway") return(c(sprintf("ICC(%s)", k), sprintf("ICC(1,%s)", k)))
  mw <- sprintf("ICC(%s,%s)", if (type == "agreement") "A" else "C", k)
  sf <- if (type == "agreement" && raters == "random") sprintf("ICC(2,%s)", k)
        else if (type == "consistency" && raters == "fixed") sprintf("ICC(3,%s)", k)
        else NA_character_
  c(mw, sf)
}

icc_words <- function(model, type, unit, raters) {
  paste0(if (model == "oneway") "one-way random items" else sprintf("two-way, %s raters", raters),
         if (model == "twoway") sprintf(", %s", if (type == "agreement") "absolute agreement" else "consistency"),
         ", ", if (unit == "single") "single rater" else "mean of the raters")
}

#' Intraclass correlation
#'
#' The intraclass correlation of interval ratings in each of the forms of McGraw &
#' Wong (1996), with its F test against `r0` and its confidence interval by their
#' F-distribution formulas. `icc_table()` gives every form at once.
#'
#' The forms come from the analysis of variance of the table, items in rows and
#' raters in columns. With `n` items, `k` raters and the mean squares of the items
#' (MSR), of the raters (MSC), of the residual (MSE) and of the ratings around their
#' item's mean (MSW):
#' * one-way, single rater, ICC(1) or Shrout & Fleiss' ICC(1,1):
#'   (MSR - MSW) / (MSR + (k - 1) MSW); mean of the raters, ICC(k):
#'   (MSR - MSW) / MSR. The raters are not identified: each item may have its own.
#' * two-way, consistency, ICC(C,1): (MSR - MSE) / (MSR + (k - 1) MSE); ICC(C,k):
#'   (MSR - MSE) / MSR. A rater's constant offset does not count as disagreement.
#'   With fixed raters these are Shrout & Fleiss' ICC(3,1) and ICC(3,k).
#' * two-way, absolute agreement, ICC(A,1):
#'   (MSR - MSE) / (MSR + (k - 1) MSE + k (MSC - MSE) / n); ICC(A,k):
#'   (MSR - MSE) / (MSR + (MSC - MSE) / n). With random raters these are Shrout &
#'   Fleiss' ICC(2,1) and ICC(2,k).
#'
#' `raters` (random or fixed) changes what the coefficient describes (the
#' population of raters, or these raters) and its label, not the number: the ten
#' forms of McGraw & Wong are six computations. The one-way model has no `type`.
#'
#' The F test of the form being `r0` and the interval are those of McGraw & Wong's
#' Tables 7 and 8; for absolute agreement the denominator's mixture of mean squares
#' has Satterthwaite's degrees of freedom. There is no standard error: `se` is NA and
#' `confint(fit, level = )` recomputes the F interval.
#'
#' Which to report: the two-way consistency form when raters' offsets do not matter
#' (only the order and spacing of the items), absolute agreement when they do (raters
#' are to be interchangeable), the one-way form when raters differ from item to
#' item; the single-rater form for the reliability of one rater's rating, the average
#' form when the mean of the `k` raters is what will be used.
#'
#' Missing ratings. Items without any rating are left out, and the result and its
#' print say how many. The one-way forms use the unbalanced analysis of variance of
#' the remaining ratings: MSR and MSW on `n - 1` and `N - n` degrees of freedom for
#' `N` ratings, with the group size `k` replaced by Searle's
#' `n0 = (N - sum(n_i^2) / N) / (n - 1)` for item sizes `n_i` (the interval is then
#' approximate). The two-way forms need every rater's rating of each item: the
#' items' and raters' effects are no longer orthogonal and the usual mean squares
#' do not estimate the forms, so they are refused with a message that says so.
#'
#' @references
#' Shrout, P. E. and Fleiss, J. L. (1979). Intraclass correlations: uses in assessing
#' rater reliability. *Psychological Bulletin*, 86(2), 420--428.
#'
#' McGraw, K. O. and Wong, S. P. (1996). Forming inferences about some intraclass
#' correlation coefficients. *Psychological Methods*, 1(1), 30--46.
#'
#' Searle, S. R. (1971). *Linear Models*. Wiley, section 9.8 (n0 of the unbalanced
#' one-way classification).
#'
#' @param ratings A matrix or data frame of numeric ratings, items in rows and
#'   raters in columns (NA where missing), or an object of [ratings_from_long()].
#' @param model `"oneway"` or `"twoway"`.
#' @param type `"agreement"` (absolute agreement) or `"consistency"`; two-way only.
#' @param unit `"single"` (one rater's rating) or `"average"` (the mean of the raters').
#' @param raters `"random"` or `"fixed"`: the interpretation and label; two-way only.
#' @param r0 The value of the null hypothesis of the F test, in \[0, 1).
#' @param level The confidence level.
#' @param items The name of a column that labels the items, taken out of the raters.
#' @param na Strings that mean a missing rating in text columns.
#' @param x An `icc_table()` result.
#' @param digits Significant digits shown.
#' @param ... Ignored.
#' @return An object of class `kovrin_icc`: a list with `estimate`, `se` (NA),
#'   `conf_int`, `level`, `statistic`, `df` (both), `p_value`, `r0`, the `label`,
#'   `model`, `type`, `unit`, `raters`, the `anova` (mean squares and degrees of
#'   freedom), `n_items`, `n_raters` and `empty_items` (items left out).
#'   `icc_table()`: a data frame, one row per form.
#' @examples
#' ratings <- rbind(c(9, 2, 5, 8), c(6, 1, 3, 2), c(8, 4, 6, 8),
#'                  c(7, 1, 2, 6), c(10, 5, 6, 9), c(6, 2, 4, 7))
#' icc(ratings, model = "twoway", type = "agreement")
#' confint(icc(ratings, model = "twoway", type = "consistency", raters = "fixed"), level = 0.9)
#' icc_table(ratings)
#' @export
icc <- function(ratings, model = c("oneway", "twoway"), type = c("agreement", "consistency"),
                unit = c("single", "average"), raters = c("random", "fixed"), r0 = 0, level = 0.95,
                items = NULL, na = c("", "NA", "N/A", "n/a", ".")) {
  model <- match_choice(model, icc_models, "model")
  type <- match_choice(type, icc_types, "type")
  unit <- match_choice(unit, icc_units, "unit")
  raters <- match_choice(raters, c("random", "fixed"), "raters")
  check_r0(r0)
  check_level(level)
  anova <- icc_anova(ratings, items, na)
  icc_fit(anova, model, type, unit, raters, r0, level)
}

check_r0 <- function(r0) {
  what <- "a single number in [0, 1)"
  if (!is_single_number(r0)) stop_input_type(r0, what, "r0")
  if (r0 < 0 || r0 >= 1) stop_must_be("r0", what, distinct_text(r0))
}

icc_anova <- function(ratings, items, na) {
  x <- numeric_ratings(ratings, items, na, "The intraclass correlation")$x
  anova <- call_icc_anova(x)
  if (anova$n_items < 2) stop_not_applicable("the intraclass correlation needs at least two items with ratings.")
  if (ncol(x) < 2 && anova$n_ratings == anova$n_items) {
    stop_not_applicable("the intraclass correlation needs items with at least two ratings.")
  }
  anova
}

icc_fit <- function(anova, model, type, unit, raters, r0, level) {
  if (model == "twoway" && anova$incomplete_items > 0) {
    stop_not_applicable(paste(
      "the two-way intraclass correlations need every rater's rating of each item, and %s of `ratings` lack",
      "some: with ratings missing, items and raters are no longer orthogonal and the two-way mean squares do not",
      "estimate the forms. Use `model = \"oneway\"`, which takes missing ratings, or the items rated by all."),
      count_of(anova$incomplete_items, "item"))
  }
  form <- call_icc_form(anova, icc_form_code(model, type, unit), r0, level)
  if (model == "oneway") type <- NA_character_
  if (model == "oneway") raters <- NA_character_
  names <- icc_names(model, type, unit, raters)
  structure(list(
    label = names[[1]], shrout_fleiss = names[[2]], description = icc_words(model, type, unit, raters),
    estimate = form$estimate, se = NA_real_, conf_int = c(form$lower, form$upper), level = level,
    statistic = form$statistic, df = c(form$df1, form$df2), p_value = form$p_value, r0 = r0,
    model = model, type = type, unit = unit, raters = raters, anova = anova,
    n_items = anova$n_items, n_raters = anova$n_raters, empty_items = anova$empty_items,
    unbalanced = anova$incomplete_items > 0
  ), class = "kovrin_icc")
}

#' @rdname icc
#' @export
icc_table <- function(ratings, r0 = 0, level = 0.95, items = NULL, na = c("", "NA", "N/A", "n/a", ".")) {
  check_r0(r0)
  check_level(level)
  anova <- icc_anova(ratings, items, na)
  forms <- list(c("oneway", "agreement", "random"), c("twoway", "agreement", "random"),
                c("twoway", "consistency", "fixed"))
  if (anova$incomplete_items > 0) forms <- forms[1]
  rows <- lapply(unlist(lapply(forms, function(f) lapply(icc_units, function(u) c(f, u))), recursive = FALSE),
                 function(f) {
    fit <- icc_fit(anova, f[[1]], f[[2]], f[[4]], f[[3]], r0, level)
    data.frame(form = fit$label, shrout_fleiss = fit$shrout_fleiss, description = fit$description,
               estimate = fit$estimate, lower = fit$conf_int[[1]], upper = fit$conf_int[[2]],
               statistic = fit$statistic, df1 = fit$df[[1]], df2 = fit$df[[2]], p_value = fit$p_value,
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  attr(out, "anova") <- anova
  class(out) <- c("kovrin_icc_table", "data.frame")
  out
}

#' @rdname icc
#' @export
print.kovrin_icc_table <- function(x, digits = 3, ...) {
  shown <- as.data.frame(unclass(x)[setdiff(names(x), "description")], stringsAsFactors = FALSE)
  print(format(shown, digits = digits), row.names = FALSE)
  anova <- attr(x, "anova")
  cat(icc_counts_line(anova), "\n", sep = "")
  if (anova$incomplete_items > 0) {
    cat("Two-way forms not shown: they need every rater's rating of each item.\n")
  }
  cat(paste(
    "Which to report: consistency (C) when raters' offsets do not matter, absolute agreement (A) when raters",
    "must be interchangeable, one-way when each item has its own raters; the single form for one rater's",
    "rating, the k form for the mean of the raters.\n"))
  invisible(x)
}

icc_counts_line <- function(anova) {
  text <- sprintf("%s, %s, %s", count_of(anova$n_items, "item"), count_of(anova$n_raters, "rater"),
                  count_of(anova$n_ratings, "rating"))
  if (anova$empty_items > 0) text <- sprintf("%s; %s without any rating left out", text, count_of(anova$empty_items, "item"))
  if (anova$incomplete_items > 0) {
    text <- sprintf("%s; %s with missing ratings (unbalanced, n0 = %s)", text,
                    count_of(anova$incomplete_items, "item"), format(anova$n0, digits = 4))
  }
  text
}

#' @rdname format.kovrin_agreement
#' @export
format.kovrin_icc <- function(x, digits = 4, ...) {
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  percent <- paste0(format(100 * x$level, trim = TRUE, digits = 4), "%")
  name <- if (is.na(x$shrout_fleiss)) x$label else sprintf("%s = Shrout & Fleiss %s", x$label, x$shrout_fleiss)
  c(sprintf("Intraclass correlation %s (%s): %s", name, x$description, number(x$estimate)),
    sprintf("%s confidence interval: %s to %s", percent, number(x$conf_int[[1]]), number(x$conf_int[[2]])),
    sprintf("F test against %s: F = %s on %s and %s df, p-value %s", format(x$r0), number(x$statistic),
            format(x$df[[1]], digits = 6), format(x$df[[2]], digits = 6), format_p_value(x$p_value)),
    icc_counts_line(x$anova))
}

#' @rdname format.kovrin_agreement
#' @export
print.kovrin_icc <- function(x, digits = 4, ...) {
  cat(format(x, digits = digits), sep = "\n")
  invisible(x)
}

#' @rdname format.kovrin_agreement
#' @export
confint.kovrin_icc <- function(object, parm, level = object$level, ...) {
  check_level(level)
  form <- call_icc_form(object$anova, icc_form_code(object$model, object$type, object$unit), object$r0, level)
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  labels <- paste(format(100 * probabilities, trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(c(form$lower, form$upper), nrow = 1L, dimnames = list("estimate", labels))
}

#' @rdname summary.kovrin_agreement
#' @export
coef.kovrin_icc <- function(object, ...) c(estimate = object$estimate)

#' @rdname summary.kovrin_agreement
#' @export
nobs.kovrin_icc <- function(object, ...) object$n_items

#' @rdname summary.kovrin_agreement
#' @export
tidy.kovrin_icc <- function(x, conf.int = TRUE, conf.level = x$level, ...) {
  row <- tidy.kovrin_agreement(x, conf.int = conf.int, conf.level = conf.level)
  row$statistic <- x$statistic
  row
}

#' @rdname summary.kovrin_agreement
#' @export
summary.kovrin_icc <- function(object, ...) {
  anova <- object$anova
  two_way <- object$model == "twoway"
  table <- data.frame(
    source = c("items", if (two_way) c("raters", "residual") else "within items"),
    df = c(anova$df_between, if (two_way) c(anova$df_raters, anova$df_error) else anova$df_within),
    mean_square = c(anova$ms_between, if (two_way) c(anova$ms_raters, anova$ms_error) else anova$ms_within)
  )
  structure(list(fit = object, anova = table), class = "summary.kovrin_icc")
}

#' @rdname summary.kovrin_agreement
#' @export
print.summary.kovrin_icc <- function(x, digits = 4, ...) {
  print(x$fit, digits = digits)
  cat("Analysis of variance:\n")
  print(format(x$anova, digits = digits), row.names = FALSE)
  invisible(x)
}

#' Kendall's coefficient of concordance
#'
#' Kendall's W of the raters' rankings of the items: each rater's ratings are ranked
#' over the items (tied ratings at their mean rank), `R_i` is item i's sum of ranks
#' over the `m` raters and `S` the sum of squares of the `R_i` around their mean
#' `m (n + 1) / 2`. Then W = 12 S / (m^2 (n^3 - n) - m T), where T, the correction for
#' ties, is the sum of `t^3 - t` over every group of `t` tied ratings of a rater (0
#' with `correct = FALSE`). W is 1 when all raters rank the items alike and 0 when
#' their rankings show no common order. Its test is the chi-squared statistic
#' `m (n - 1) W` on `n - 1` degrees of freedom, and the mean Spearman correlation
#' over the pairs of raters that W implies is `(m W - 1) / (m - 1)`.
#'
#' W needs every rater's ranking of every item: a table with a missing rating is
#' refused (ranks over different sets of items are not comparable).
#'
#' @references
#' Kendall, M. G. and Babington Smith, B. (1939). The problem of m rankings. *The
#' Annals of Mathematical Statistics*, 10(3), 275--287.
#'
#' Kendall, M. G. (1948). *Rank Correlation Methods*. Griffin, chapter 6 (the
#' correction for ties).
#'
#' @inheritParams icc
#' @param ratings Numeric ratings or ordered factors, items in rows and raters in
#'   columns, without missing ratings.
#' @param correct Whether to correct for ties.
#' @param x A `kovrin_concordance` object.
#' @param digits Significant digits shown.
#' @param ... Ignored.
#' @return An object of class `kovrin_concordance`: a list with `estimate` (W), `se`
#'   (NA), `statistic`, `df`, `p_value`, `mean_spearman`, `correct`, `ties` (the sum
#'   of `t^3 - t`), `n_items` and `n_raters`.
#' @examples
#' path <- system.file("extdata", "anxiety.csv", package = "kovrin")
#' kendall_w(read.csv(path))
#' kendall_w(read.csv(path), correct = FALSE)
#' @export
kendall_w <- function(ratings, correct = TRUE, items = NULL, na = c("", "NA", "N/A", "n/a", ".")) {
  if (!isTRUE(correct) && !isFALSE(correct)) stop_input_type(correct, "`TRUE` or `FALSE`", "correct")
  x <- numeric_ratings(ratings, items, na, "Kendall's W", ordered_ok = TRUE)$x
  if (anyNA(x)) {
    stop_not_applicable(paste(
      "Kendall's W needs every rater's rating of each item, and `ratings` has %s missing: ranks over",
      "different sets of items are not comparable. Use the items rated by all (`ratings[complete.cases(ratings), ]`)."),
      count_of(sum(is.na(x)), "rating"))
  }
  if (nrow(x) < 2L || ncol(x) < 2L) stop_not_applicable("Kendall's W needs at least two items and two raters.")
  w <- call_kendall_w(x, as.integer(correct))
  structure(list(
    label = if (correct) "Kendall's W (corrected for ties)" else "Kendall's W",
    estimate = w$w, se = NA_real_, statistic = w$statistic, df = w$df, p_value = w$p_value,
    mean_spearman = w$mean_spearman, correct = correct, ties = w$tie_sum,
    n_items = w$n_items, n_raters = w$n_raters
  ), class = "kovrin_concordance")
}

#' @rdname kendall_w
#' @export
format.kovrin_concordance <- function(x, digits = 4, ...) {
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  c(sprintf("%s: %s", x$label, number(x$estimate)),
    sprintf("Chi-squared %s on %s df, p-value %s", number(x$statistic), format(x$df), format_p_value(x$p_value)),
    sprintf("Mean Spearman correlation of the raters: %s", number(x$mean_spearman)),
    sprintf("%s, %s", count_of(x$n_items, "item"), count_of(x$n_raters, "rater")))
}

#' @rdname kendall_w
#' @export
print.kovrin_concordance <- function(x, digits = 4, ...) {
  cat(format(x, digits = digits), sep = "\n")
  invisible(x)
}

#' @rdname kendall_w
#' @export
tidy.kovrin_concordance <- function(x, ...) {
  data.frame(term = x$label, estimate = x$estimate, std.error = NA_real_, statistic = x$statistic,
             df = x$df, p.value = x$p_value, stringsAsFactors = FALSE)
}

# Percent agreement of items whose ratings all lie within the tolerance, with its
# binomial standard error over the items with two or more ratings.
items_within_tolerance <- function(ratings, tolerance, items, na, level) {
  x <- numeric_ratings(ratings, items, na, "Agreement within a tolerance")$x
  counts <- call_items_within(x, tolerance)
  n <- counts$rated
  if (n == 0) refuse_unpaired()
  p <- counts$agreeing / n
  se <- sqrt(p * (1 - p) / n)
  z <- core_qnorm((1 + level) / 2)
  structure(list(
    label = sprintf("Percent agreement of items within %s", format(tolerance)),
    estimate = p, se = se, conf_int = c(max(0, p - z * se), min(1, p + z * se)), level = level,
    p_value = NA_real_, agreeing = counts$agreeing, n_items = n, n_raters = ncol(x), tolerance = tolerance,
    dropped = nrow(x) - n
  ), class = "kovrin_tolerance")
}

#' @rdname format.kovrin_agreement
#' @export
print.kovrin_tolerance <- function(x, digits = 4, ...) {
  number <- function(v) formatC(v, digits = digits, format = "fg", flag = "#")
  percent <- paste0(format(100 * x$level, trim = TRUE, digits = 4), "%")
  cat(sprintf("%s: %s (SE %s)\n", x$label, number(x$estimate), number(x$se)))
  cat(sprintf("%s confidence interval: %s to %s (normal, binomial SE over items)\n", percent,
              number(x$conf_int[[1]]), number(x$conf_int[[2]])))
  cat(sprintf("%s of %s agree: every pair of their ratings lies within %s%s\n", format(x$agreeing),
              count_of(x$n_items, "item"), format(x$tolerance),
              if (x$dropped > 0) sprintf("; %s with fewer than two ratings left out", count_of(x$dropped, "item")) else ""))
  invisible(x)
}

#' @rdname format.kovrin_agreement
#' @export
confint.kovrin_tolerance <- function(object, parm, level = object$level, ...) {
  check_level(level)
  z <- core_qnorm((1 + level) / 2)
  bounds <- c(max(0, object$estimate - z * object$se), min(1, object$estimate + z * object$se))
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  labels <- paste(format(100 * probabilities, trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(bounds, nrow = 1L, dimnames = list("estimate", labels))
}

check_tolerance <- function(tolerance) {
  what <- "a single number of at least 0"
  if (!is_single_number(tolerance)) stop_input_type(tolerance, what, "tolerance")
  if (tolerance < 0 || is.infinite(tolerance)) stop_must_be("tolerance", what, distinct_text(tolerance))
  tolerance
}

# Pairs within the tolerance agree: the weights 1 for values at most `tolerance`
# apart, else 0.
tolerance_weights <- function(tolerance) structure(list(tolerance = tolerance), class = "kovrin_tolerance_weights")

tolerance_matrix <- function(tolerance, prepared) {
  if (prepared$type != "numeric") {
    stopf("`tolerance` needs numeric ratings, not %s ones.",
          if (prepared$type == "ordered") "ordered factor" else "text or factor")
  }
  values <- as.double(prepared$scale)
  (abs(outer(values, values, "-")) <= tolerance) * 1
}

# Category codes of two or more raters on one scale, with the scale.
category_codes <- function(ratings, y, values, items, na, what) {
  ratings <- ratings_input(ratings, items, y)
  prepared <- prepare_ratings(ratings, values, "nominal", na)
  if (ncol(prepared$index) < 2L) stop_not_applicable("%s needs at least two raters.", what)
  prepared
}

marginal_tests_words <- c(`stuart-maxwell` = "Stuart-Maxwell test", bhapkar = "Bhapkar's test",
                          mcnemar = "McNemar's test")

#' Rater bias and marginal homogeneity
#'
#' Tests whether raters use the categories with the same shares, on the items every
#' rater rated (the others are left out, and the result and print say how many).
#' The categories no rating uses are left out of the tests, which compare each
#' rater's share of each used category but the last with the last rater's.
#'
#' For two raters on `q` categories, with `d` the vector of differences between the
#' row and column totals of the `q x q` table over the first `q - 1` categories:
#' * Stuart-Maxwell: `d' V^-1 d`, with `V` the covariance of `d` under marginal
#'   homogeneity (`V_ii = n_i. + n_.i - 2 n_ii`, `V_ij = -(n_ij + n_ji)`), on `q - 1`
#'   degrees of freedom;
#' * Bhapkar: the same form with the covariance estimated without assuming
#'   homogeneity, which equals `SM / (1 - SM / n)` for the Stuart-Maxwell statistic
#'   `SM` on `n` items;
#' * McNemar, for two categories: `(b - c)^2 / (b + c)` for the discordant counts `b`
#'   and `c`, or `(|b - c| - 1)^2 / (b + c)` with `correct = TRUE`; on 1 degree of
#'   freedom. It equals the Stuart-Maxwell statistic on two categories.
#'
#' For `m` raters the same Wald statistics are formed from each item's vector of
#' differences, rater j's indicator of each category against the last rater's, over
#' `(m - 1)(q - 1)` contrasts, with their covariance from the items (uncentred for
#' `"stuart-maxwell"`, centred for `"bhapkar"`); the items' dependence between raters
#' is so accounted for. With two categories `"mcnemar"` gives Cochran's Q,
#' `(m - 1)(m sum C_j^2 - N^2) / (m N - sum R_i^2)` for rater totals `C_j`, item totals
#' `R_i` of the first category and `N` their sum, on `m - 1` degrees of freedom.
#' Where the covariance is singular (a category in which raters never disagree,
#' for example) the statistic is NA.
#'
#' @references
#' Stuart, A. (1955). A test for homogeneity of the marginal distributions in a
#' two-way classification. *Biometrika*, 42(3/4), 412--416.
#'
#' Maxwell, A. E. (1970). Comparing the classification of subjects by two
#' independent judges. *British Journal of Psychiatry*, 116, 651--655.
#'
#' Bhapkar, V. P. (1966). A note on the equivalence of two test criteria for
#' hypotheses in categorical data. *Journal of the American Statistical
#' Association*, 61(313), 228--235.
#'
#' McNemar, Q. (1947). Note on the sampling error of the difference between
#' correlated proportions or percentages. *Psychometrika*, 12(2), 153--157.
#'
#' Cochran, W. G. (1950). The comparison of percentages in matched samples.
#' *Biometrika*, 37(3/4), 256--266.
#'
#' @inheritParams icc
#' @param ratings Categorical ratings, items in rows and raters in columns; or, with
#'   `y`, the first rater's ratings as a vector.
#' @param y The second rater's ratings, as a vector.
#' @param test `"stuart-maxwell"`, `"bhapkar"` or `"mcnemar"`.
#' @param correct McNemar's continuity correction (two raters, two categories).
#' @param values The scale, if not the ratings' own categories.
#' @param x A `kovrin_marginal` object.
#' @param digits Significant digits shown.
#' @param ... Ignored.
#' @return An object of class `kovrin_marginal`: a list with `statistic`, `df`,
#'   `p_value`, the `test`, `shares` (raters x categories), `counts`, the two raters'
#'   `table` (or NULL), `n_items` used and `dropped`.
#' @examples
#' path <- system.file("extdata", "table-abstractors-3x3.csv", package = "kovrin")
#' ratings <- ratings_from_table(as.matrix(read.csv(path, row.names = 1)))
#' marginal_homogeneity(ratings)
#' marginal_homogeneity(ratings, test = "bhapkar")
#' marginal_homogeneity(c(1, 1, 2, 2, 1, 2, 1, 1), y = c(1, 2, 2, 2, 2, 2, 1, 2), test = "mcnemar")
#' @export
marginal_homogeneity <- function(ratings, y = NULL, test = c("stuart-maxwell", "bhapkar", "mcnemar"),
                                 correct = FALSE, values = NULL, items = NULL,
                                 na = c("", "NA", "N/A", "n/a", ".")) {
  test <- match_choice(test, names(marginal_tests_words), "test")
  if (!isTRUE(correct) && !isFALSE(correct)) stop_input_type(correct, "`TRUE` or `FALSE`", "correct")
  prepared <- category_codes(ratings, y, values, items, na, "Marginal homogeneity")
  m <- ncol(prepared$index)
  if (correct && (test != "mcnemar" || m != 2L)) {
    stopf("`correct = TRUE` is McNemar's continuity correction, for `test = \"mcnemar\"` with two raters.")
  }
  tests <- call_marginal_tests(prepared$index, length(prepared$scale))
  if (tests$n_used == 0) stop_not_applicable("no item of `ratings` has every rater's rating.")
  used <- colSums(tests$rater_counts) > 0
  if (test == "mcnemar" && sum(used) != 2L) {
    stop_not_applicable("McNemar's test and Cochran's Q are for two categories, and `ratings` uses %d: use `test = \"stuart-maxwell\"` or \"bhapkar\".",
                        sum(used))
  }
  statistic <- switch(test, `stuart-maxwell` = tests$stuart_maxwell, bhapkar = tests$bhapkar,
                      mcnemar = if (correct) tests$mcnemar_corrected else tests$cochran_q)
  statistic <- nan_as_na(statistic)
  df <- if (test == "mcnemar") m - 1 else tests$df
  # Text unpadded, so that print() right-aligns each header over its shares.
  scale <- format(prepared$scale, trim = TRUE, justify = "none")
  raters <- colnames(ratings_input(ratings, items, y))
  if (is.null(raters) || inherits(ratings, "kovrin_ratings")) raters <- sprintf("rater %d", seq_len(m))
  counts <- matrix(tests$rater_counts, m, dimnames = list(raters, scale))
  table <- if (!is.null(tests$table)) matrix(tests$table, length(scale), dimnames = list(scale, scale))
  label <- if (test == "mcnemar" && m > 2L) "Cochran's Q" else marginal_tests_words[[test]]
  if (correct) label <- paste(label, "with continuity correction")
  structure(list(
    label = label, test = test, statistic = statistic, df = df,
    p_value = if (is.na(statistic)) NA_real_ else core_pchisq(statistic, df, FALSE),
    shares = counts / tests$n_used, counts = counts, table = table,
    n_items = tests$n_used, dropped = tests$dropped, n_raters = m
  ), class = "kovrin_marginal")
}

#' @rdname marginal_homogeneity
#' @export
print.kovrin_marginal <- function(x, digits = 4, ...) {
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  cat(sprintf("%s of marginal homogeneity: chi-squared %s on %s df, p-value %s\n", x$label, number(x$statistic),
              format(x$df), format_p_value(x$p_value)))
  if (is.na(x$statistic)) cat("The covariance of the raters' shares is singular: no test.\n")
  cat(sprintf("%s, %s%s\n", count_of(x$n_items, "item"), count_of(x$n_raters, "rater"),
              if (x$dropped > 0) sprintf("; %s without every rater's rating left out", count_of(x$dropped, "item")) else ""))
  cat("Shares of the categories:\n")
  print(round(x$shares, digits))
  invisible(x)
}

#' Bangdiwala's B and the agreement chart
#'
#' Bangdiwala's B for two raters on `q` categories is the sum of the squared
#' diagonal counts of their `q x q` table over the sum of the products of the
#' matching row and column totals, `sum n_ii^2 / sum n_i. n_.i`: the share of the
#' area of the chart's rectangles (row total by column total) that the squares of
#' exact agreement fill. It is 1 for perfect agreement and 0 when no item is rated
#' alike. The agreement chart draws, along the diagonal of an `n x n` square, each
#' category's rectangle of its two totals (grey), the square of exact agreement in it
#' (dark) and, for ordered scales, the partial agreement of the neighbouring
#' categories (light). The items either rater left unrated are left out, and the
#' print and chart say how many.
#'
#' @references
#' Bangdiwala, S. I. (1985). A graphical test for observer agreement. *Proceedings
#' of the 45th Session of the International Statistical Institute*, 1, 307--308.
#'
#' Bangdiwala, S. I. and Shankar, V. (2013). The agreement chart. *BMC Medical
#' Research Methodology*, 13, 97.
#'
#' @inheritParams marginal_homogeneity
#' @param ratings Two raters' categorical ratings, items in rows; or, with `y`, the
#'   first rater's ratings as a vector.
#' @param partial Whether the chart shows the partial agreement of neighbouring
#'   categories (for ordered scales).
#' @param main The chart's title.
#' @param x A `kovrin_bangdiwala` object.
#' @param digits Significant digits shown.
#' @param ... Ignored by `bangdiwala_b()`'s print; passed to [graphics::plot()] by
#'   `agreement_chart()`.
#' @return `bangdiwala_b()`: an object of class `kovrin_bangdiwala`, a list with
#'   `estimate` (B), `table`, `n_items` and `dropped`. `agreement_chart()`: that
#'   object, invisibly.
#' @examples
#' x <- c(1, 1, 2, 2, 3, 3, 1, 2, 3, 3)
#' y <- c(1, 2, 2, 2, 3, 1, 1, 2, 3, 2)
#' bangdiwala_b(x, y = y)
#' agreement_chart(x, y = y)
#' @export
bangdiwala_b <- function(ratings, y = NULL, values = NULL, items = NULL, na = c("", "NA", "N/A", "n/a", ".")) {
  prepared <- category_codes(ratings, y, values, items, na, "Bangdiwala's B")
  if (ncol(prepared$index) != 2L) stop_not_applicable("Bangdiwala's B is for two raters, not %d.", ncol(prepared$index))
  tests <- call_marginal_tests(prepared$index, length(prepared$scale))
  if (tests$n_used == 0) stop_not_applicable("no item of `ratings` has both raters' ratings.")
  scale <- format(prepared$scale, trim = TRUE)
  raters <- colnames(ratings_input(ratings, items, y))
  table <- matrix(tests$table, length(scale), dimnames = stats::setNames(list(scale, scale), raters))
  structure(list(label = "Bangdiwala's B", estimate = tests$bangdiwala, table = table, n_items = tests$n_used,
                 dropped = tests$dropped, ordered = prepared$type != "categorical"),
            class = "kovrin_bangdiwala")
}

#' @rdname bangdiwala_b
#' @export
print.kovrin_bangdiwala <- function(x, digits = 4, ...) {
  cat(sprintf("Bangdiwala's B: %s\n", formatC(x$estimate, digits = digits, format = "fg", flag = "#")))
  cat(sprintf("%s%s\n", count_of(x$n_items, "item"),
              if (x$dropped > 0) sprintf("; %s without both ratings left out", count_of(x$dropped, "item")) else ""))
  print(x$table)
  invisible(x)
}

#' @rdname bangdiwala_b
#' @export
agreement_chart <- function(ratings, y = NULL, values = NULL, items = NULL, partial = NULL,
                            main = NULL, na = c("", "NA", "N/A", "n/a", "."), ...) {
  fit <- bangdiwala_b(ratings, y = y, values = values, items = items, na = na)
  if (is.null(partial)) partial <- fit$ordered
  table <- fit$table
  n <- sum(table)
  rows <- rowSums(table)
  cols <- colSums(table)
  x_ends <- cumsum(c(0, rows))
  y_ends <- cumsum(c(0, cols))
  q <- nrow(table)
  raters <- names(dimnames(table))
  if (is.null(raters)) raters <- c("rater 1", "rater 2")
  if (is.null(main)) {
    main <- sprintf("Agreement chart: B = %s%s", formatC(fit$estimate, digits = 3, format = "f"),
                    if (fit$dropped > 0) sprintf(" (%d items left out)", fit$dropped) else "")
  }
  arguments <- utils::modifyList(list(x = c(0, n), y = c(0, n), type = "n", asp = 1, xaxs = "i", yaxs = "i",
                                      xlab = raters[[1]], ylab = raters[[2]], main = main, xaxt = "n", yaxt = "n"),
                                 list(...))
  old <- graphics::par(pty = "s")
  on.exit(graphics::par(old))
  do.call(graphics::plot, arguments)
  graphics::abline(0, 1, lty = 3, col = "grey40")
  for (i in seq_len(q)) {
    graphics::rect(x_ends[[i]], y_ends[[i]], x_ends[[i + 1]], y_ends[[i + 1]], col = "grey85", border = "grey30")
    # Along rater 1's total of category i lie its cells n_i1, n_i2, ... in order, and
    # along rater 2's the cells n_1i, n_2i, ...: the square of n_ii starts after the
    # cells of the lower categories.
    x_start <- x_ends[[i]] + if (i > 1L) sum(table[i, seq_len(i - 1L)]) else 0
    y_start <- y_ends[[i]] + if (i > 1L) sum(table[seq_len(i - 1L), i]) else 0
    if (partial) {
      near <- max(1L, i - 1L):min(q, i + 1L)
      x_near <- x_ends[[i]] + if (i > 2L) sum(table[i, seq_len(i - 2L)]) else 0
      y_near <- y_ends[[i]] + if (i > 2L) sum(table[seq_len(i - 2L), i]) else 0
      graphics::rect(x_near, y_near, x_near + sum(table[i, near]), y_near + sum(table[near, i]),
                     col = "steelblue1", border = NA)
    }
    graphics::rect(x_start, y_start, x_start + table[i, i], y_start + table[i, i], col = "steelblue4", border = NA)
  }
  centres_x <- (x_ends[-1] + x_ends[-(q + 1)]) / 2
  centres_y <- (y_ends[-1] + y_ends[-(q + 1)]) / 2
  graphics::axis(1, at = centres_x, labels = rownames(table), tick = FALSE)
  graphics::axis(2, at = centres_y, labels = colnames(table), tick = FALSE)
  graphics::axis(3, at = x_ends, labels = FALSE)
  graphics::axis(4, at = y_ends, labels = FALSE)
  graphics::legend("topleft", legend = c("exact agreement", if (partial) "neighbouring categories", "row x column totals"),
                   fill = c("steelblue4", if (partial) "steelblue1", "grey85"), bty = "n", cex = 0.8)
  invisible(fit)
}

#' Number of items for testing Cohen's kappa
#'
#' The number of items two raters must rate on two categories to test
#' `kappa = kappa0` against `kappa = kappa1` at significance `sig_level` with the
#' given power, by Cantor's (1996) normal approximation:
#' `n = ((z_a sqrt(Q0) + z_b sqrt(Q1)) / (kappa1 - kappa0))^2`, rounded up, with `z_a`
#' the normal quantile of `1 - sig_level` (of `1 - sig_level / 2` two-sided), `z_b` that
#' of `power`, and `Q0`, `Q1` the large-sample variance of kappa times `n` of
#' Fleiss, Cohen & Everitt (1969) at `kappa0` and `kappa1`, for the 2 x 2 table whose
#' margins are the raters' shares `p1` and `p2` of the first category and whose
#' kappa is the one given.
#'
#' @references
#' Cantor, A. B. (1996). Sample-size calculations for Cohen's kappa. *Psychological
#' Methods*, 1(2), 150--153.
#'
#' Fleiss, J. L., Cohen, J. and Everitt, B. S. (1969). Large sample standard errors
#' of kappa and weighted kappa. *Psychological Bulletin*, 72(5), 323--327.
#'
#' @param kappa0 Kappa under the null hypothesis.
#' @param kappa1 Kappa under the alternative.
#' @param shares `c(p1, p2)`: the two raters' shares of the first category.
#' @param sig_level The significance level.
#' @param power The power.
#' @param alternative `"greater"` (one-sided, in the direction of `kappa1`) or
#'   `"two.sided"`.
#' @return The number of items, a whole number.
#' @examples
#' sample_size_kappa(kappa0 = 0.85, kappa1 = 0.7, shares = c(0.5, 0.5))
#' sample_size_kappa(kappa0 = 0.6, kappa1 = 0.8, shares = c(0.3, 0.3), alternative = "two.sided")
#' @export
sample_size_kappa <- function(kappa0, kappa1, shares, sig_level = 0.05, power = 0.8,
                              alternative = c("greater", "two.sided")) {
  for (name in c("kappa0", "kappa1", "sig_level", "power")) {
    value <- get(name)
    if (!is_single_number(value)) stop_input_type(value, "a single number", name)
  }
  if (!is.numeric(shares) || length(shares) != 2L || anyNA(shares)) {
    stop_input_type(shares, "two numbers, the raters' shares of the first category", "shares")
  }
  alternative <- match_choice(alternative, c("greater", "two.sided"), "alternative")
  call_cantor_items(c(kappa0, kappa1), shares, sig_level, power, as.integer(alternative == "two.sided"))
}

# For Cohen's kappa of two raters: their confusion table and the tests of marginal
# homogeneity (McNemar's where two categories are used), for summary().
rater_bias <- function(fit) {
  if (!identical(fit$chance_type, "cohen") || !identical(fit$n_raters, 2L) || is.null(fit$index)) return(NULL)
  tests <- call_marginal_tests(fit$index, length(fit$scale))
  if (tests$n_used == 0) return(NULL)
  scale <- format(fit$scale, trim = TRUE)
  two <- sum(colSums(tests$rater_counts) > 0) == 2L
  statistic <- nan_as_na(c(tests$stuart_maxwell, tests$bhapkar, if (two) tests$cochran_q))
  p_value <- rep(NA_real_, length(statistic))
  p_value[!is.na(statistic)] <- core_pchisq(statistic[!is.na(statistic)], tests$df, FALSE)
  list(
    table = matrix(tests$table, length(scale), dimnames = list(`rater 1` = scale, `rater 2` = scale)),
    tests = data.frame(test = c("Stuart-Maxwell", "Bhapkar", if (two) "McNemar"), statistic = statistic,
                       df = tests$df, p_value = p_value, stringsAsFactors = FALSE),
    n_items = tests$n_used
  )
}

print_rater_bias <- function(bias, digits) {
  cat(sprintf("Confusion table (%s rated by both):\n", count_of(bias$n_items, "item")))
  print(bias$table)
  cat("Marginal homogeneity (rater bias):\n")
  tests <- bias$tests
  number <- function(v) if (is.na(v)) "NA" else formatC(v, digits = digits, format = "fg", flag = "#")
  for (i in seq_len(nrow(tests))) {
    cat(sprintf("  %s: chi-squared %s on %s df, p-value %s\n", tests$test[[i]], number(tests$statistic[[i]]),
                format(tests$df[[i]]), format_p_value(tests$p_value[[i]])))
  }
}
