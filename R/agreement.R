#' Chance-corrected agreement coefficient from a table of ratings
#'
#' Computes an agreement coefficient `1 - observed / chance` from per-item observed
#' and chance disagreement, with its standard error and a confidence interval.
#'
#' The observed disagreement of an item is the disagreement among the ratings of `k`
#' raters, averaged over all subsets of `k` raters ([subset_disagreement()]). The
#' chance disagreement of an item sets each of its ratings against `k - 1` values
#' drawn at random ([fleiss_chance()], [cohen_chance()]):
#'
#' * `chance = "fleiss"` draws them from the pooled shares of the values over all
#'   ratings;
#' * `chance = "cohen"` lets every other rater of each group of `k` raters draw from
#'   its own shares.
#'
#' With `k = 2`, `kind = "nominal"` gives Fleiss' kappa (Fleiss type) or Conger's
#' kappa (Cohen type; Cohen's kappa for two raters), and `"quadratic"` and
#' `"absolute"` give their quadratically and linearly weighted forms. `kind =
#' "hubert"` with `k` equal to the number of raters gives Hubert's kappa, in which
#' agreement means that all raters agree. See [fleiss_kappa()] and its siblings for
#' these under their usual names: with `k = 2`, the nominal, absolute and quadratic
#' kinds are fitted by those coefficients' own fit under the identity, linear and
#' quadratic weights, so both names give the same estimate, standard error,
#' interval, p-value, per-item agreement and bootstrap interval to the last bit; the
#' disagreements are theirs (one minus the weight) times `largest`.
#'
#' The coefficient is 1 when the raters never disagree, 0 when they disagree as
#' much as chance predicts, and negative when they disagree more.
#'
#' The standard error is the delta-method one, `sqrt((1 - n / population) * s / n)`
#' over the `n` items used ([ratio_estimate()] gives `s`), and the interval is the
#' estimate plus or minus `qt((1 + level) / 2, n - 1) * se`, its upper bound capped
#' at 1.
#'
#' @section Scales: The scale is the set of categories a rating can take, which
#'   the chance agreement of some coefficients (Brennan-Prediger's, Gwet's) counts.
#'   For numbers and strings it is the sorted distinct ratings, to which `values`
#'   can add categories nobody used. For factors it is the levels, used or not: the
#'   levels declare the scale, a message names the unused ones, and the print of a
#'   result shows the scale's size; `droplevels()` leaves them out. For the tables
#'   of [ratings_from_counts()] and [ratings_from_table()] it is their categories.
#'   Numeric ratings keep their values, so
#'   `"absolute"` and `"quadratic"` use the real distances between them. Strings and
#'   unordered factors are nominal: only `"nominal"` and `"hubert"` apply to them.
#'   Ordered factors use the position of each level as its value. String categories
#'   are sorted in a locale-independent order.
#'
#' @section Missing ratings: `NA` marks a missing rating. Items and raters without
#'   any rating are dropped, with a message. Let item `i` have `m_i` ratings, let
#'   `n` items remain, and let rater `j` have rated `n_j` of them.
#'
#'   *Observed.* The observed disagreement of an item with `m_i >= k` is the mean of
#'   the disagreement over all `choose(m_i, k)` subsets of `k` of its present
#'   ratings; for Hubert's kappa (all raters at once) it is the disagreement among
#'   all its present ratings, for `m_i >= 2`, so that an item agrees when all its
#'   ratings agree. Items with fewer ratings contribute to chance only: the mean
#'   observed disagreement is the mean over the `n'` items with enough ratings.
#'   For the variance term each such item enters as `(n / n') a_i`, every other
#'   one as the mean chance disagreement, so that the means stay as stated.
#'
#'   *Chance.* A rating `x` of rater `j` has the chance disagreement `g_j(x)` it
#'   would have in a complete table: set against `k - 1` values drawn from the
#'   pooled shares (Fleiss type) or, averaged over the groups of `k` raters that
#'   include `j`, from the other group members' own shares (Cohen type); for
#'   Hubert's kappa the tuple length is the item's number of ratings. Pooled
#'   shares weigh every item equally (the mean over items of each item's shares of
#'   its ratings); a rater's own shares are over the items that rater rated. In a
#'   complete table the chance disagreement of an item is `b_i = (1/R) sum_j
#'   g_j(x_ij)` over its `R` raters, and the mean of `b_i` is `(1/R) sum_j G_j`,
#'   `G_j` the mean term of rater `j`. With missing ratings, the Fleiss type
#'   averages the terms of the ratings present. The Cohen type keeps the mean
#'   `(1/R) sum_j G_j`, `G_j` now over the `n_j` items rater `j` rated, and weighs
#'   each present rating by the inverse of the probability `n_j / n` that it is
#'   present:
#'
#'   `b_i = (1/R) (sum over the raters j of item i of (g_j(x_ij) - G_j) n / n_j + sum_j G_j)`,
#'
#'   an unbiased estimate of each rater's mean term when ratings are missing at
#'   random, whose mean over items is exactly `(1/R) sum_j G_j`. With nothing
#'   missing, `n_j = n` and both forms are the complete-data ones.
#'
#' @param ratings A matrix or data frame of ratings, one row per item and one column
#'   per rater: numbers, strings or factors, `NA` where a rater did not rate an item;
#'   or ratings in another shape from [ratings_from_long()], [ratings_from_counts()]
#'   or [ratings_from_table()]. Blank strings are missing ratings (with a message),
#'   and white space around strings (Unicode's too, such as no-break spaces) and a
#'   leading byte-order mark are trimmed; strings sort by code point. Unused factor
#'   levels stay on the scale (see Scales). A `table` object is refused: its rows
#'   are categories, not items; a matrix or data frame that looks like counts per
#'   category (whole numbers from 0, columns not named like raters, most rows with
#'   the same sum) is read as ratings, with a message pointing to
#'   [ratings_from_counts()].
#' @param kind The disagreement function: `"nominal"` (categories), `"absolute"`
#'   (absolute distances), `"quadratic"` (squared distances) or `"hubert"` (any
#'   difference at all); see [nominal_disagreement()].
#' @param chance The chance model: `"fleiss"` or `"cohen"`.
#' @param k The number of raters whose ratings are compared at a time, from 2 to the
#'   number of raters.
#' @param values The rating scale: the numbers, or for strings the categories, that
#'   a rating can take. `NULL` (the default) takes the distinct ratings.
#' @param population The number of items in the population, for the finite
#'   population correction of the standard error; `Inf` (the default) for none.
#' @param level The confidence level of the interval.
#' @param threads The number of threads for the per-item terms; `NULL` for the
#'   option `kovrin.threads` or half the logical cores (see [kovrin_threads()]).
#'   Results are identical for every number of threads.
#' @param alternative The alternative of the t test of coefficient = 0 (see Test): `"greater"`
#'   (the default, one-sided), `"two.sided"` or `"less"`.
#' @param items The name of the column of `ratings` that labels the items, which is
#'   then not counted as a rater. Without it, a numeric column that holds 1, 2,
#'   ..., n, or one named like item labels (`id`, `item`, `subject`, `patient`,
#'   `unit`), is pointed out in a message, since it would count as a rater; so is
#'   a column of strings that shares no value with the other columns (a group or
#'   a sex beside the ratings), and a table that mixes numeric and string columns
#'   is refused with the names of the odd ones.
#' @param na The strings that mean a missing rating. A string rating, or a level
#'   of an unordered factor, that equals one of them after trimming white space
#'   at both ends (as ratings are trimmed) is missing, and a message counts them
#'   by code. The default covers blanks (what `read.csv()` keeps for empty text
#'   cells) and the usual codes that `read.csv(na.strings = "")` leaves as text.
#'   `na = character()` reads nothing but `NA` as missing: a blank string is then
#'   a category. Numeric columns and ordered factors are not affected. Once the
#'   codes are missing, text columns (strings or unordered factors) whose present
#'   ratings all write decimal numbers are read as numbers, with a message; unused
#'   levels of such factors are then not kept.
#' @references
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#'
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' Fleiss, J. L., Cohen, J. and Everitt, B. S. (1969). Large sample standard errors
#' of kappa and weighted kappa. *Psychological Bulletin*, 72(5), 323--327.
#'
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' @section Test: `p_value` is that of a t test of coefficient = 0, the statistic
#'   `estimate / se` on `n - 1` degrees of freedom, against `alternative`
#'   (one-sided, > 0, by default). `se` is the delta-method standard error around
#'   the estimate, not one computed under the null hypothesis, so the p-value is not
#'   that of the classical z test of Fleiss, Cohen and Everitt (1969). `print()` and
#'   `summary()` name the test beside the p-value.
#' @return An object of class `kovrin_agreement`: a list with the `estimate`, its
#'   standard error `se`, the interval `conf_int` at `level`, the `p_value` of the
#'   test against `alternative`, the numbers of items and raters used (`n_items`,
#'   `n_raters`), the mean `observed` and `chance` disagreement, the variance term
#'   `variance`, the choices made (`kind`, `chance_type`, `k`, `weights`, `scale`,
#'   `population`), `largest`, the largest disagreement of two ratings on the scale
#'   (`NA` where there is no such bound), a `label`, a `method` describing the computation,
#'   `per_item`, a data frame with each item's number of ratings, its `observed`
#'   (`NA` for an item with fewer than two ratings) and `chance` disagreement, and
#'   the same as agreement: `agreement`, the mean agreement weight over the pairs of
#'   its ratings, and `chance_agreement` (both on the scale of agreement weights,
#'   where the largest disagreement of two ratings is 0; `NA` where the disagreement
#'   is not one of pairs, `k > 2` other than Hubert's), and `index`, the ratings as
#'   category numbers, from which [summary.kovrin_agreement()] finds each category's
#'   kappa. See
#'   [format.kovrin_agreement()] for its methods.
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' diagnoses <- read.csv(path)[, -1]
#' agreement(diagnoses)                     # Fleiss' kappa
#' agreement(diagnoses, chance = "cohen")   # Conger's kappa
#' agreement(diagnoses, kind = "hubert", k = 6)
#'
#' # Missing ratings, on an ordinal scale
#' ratings <- rbind(c(1, 1, NA), c(2, 2, 3), c(3, 3, 3), c(1, 2, NA), c(3, NA, 2))
#' fit <- agreement(ratings, kind = "quadratic")
#' confint(fit, level = 0.9)
#' as.data.frame(fit, per_item = TRUE)
#' @export
agreement <- function(ratings, kind = c("nominal", "absolute", "quadratic", "hubert"),
                      chance = c("fleiss", "cohen"), k = 2, values = NULL, population = Inf,
                      level = 0.95, alternative = c("greater", "two.sided", "less"), items = NULL,
                      na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  kind <- match_choice(kind, names(kind_codes), "kind")
  chance <- match_choice(chance, chance_types, "chance")
  k <- check_whole(k, "k", min = 2L)
  ratings <- ratings_input(ratings, items)
  coefficient(ratings, kind, chance, k, values, population, level, alternative, match.call(),
              threads = threads, na = na)
}

chance_types <- c("fleiss", "cohen")

# k = NULL compares all raters at once, or with missing ratings all of an item's
# present ratings. The core picks each part's path and estimates its work; a plan it
# refuses comes back without a fit, and is refused here in R's words.
coefficient <- function(ratings, kind, chance, k, values, population, level, alternative, call,
                        name = NULL, threads = NULL, na) {
  alternative <- check_inference(population, level, alternative)
  prepared <- drop_unrated(prepare_ratings(ratings, values, kind, na))
  threads <- fit_threads(threads, length(prepared$index))
  if (chance == "cohen") require_identities(prepared)
  n <- nrow(prepared$index)
  n_raters <- ncol(prepared$index)
  require_two_raters(n_raters)
  all_raters <- is.null(k)
  if (!all_raters && k > n_raters) {
    stopf("`k` (%d) must not exceed the number of raters (%d).", k, n_raters)
  }
  if (population < n) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  }
  fit <- call_agreement_fit(prepared, kind, chance, k, population, level, alternative, max_work(), threads)
  show_steps(fit$trace)
  if (all_raters) k <- n_raters
  if (!fit$computed) refuse_plan(fit$plan, prepared, kind, chance, k, n_raters)
  if (fit$n_paired == 0) refuse_unpaired(if (all_raters || k == 2L) "two" else k)
  if (fit$chance_is_total) warn_no_chance()
  if (n < 2L) warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
  result <- list(estimate = fit$estimate, se = if (n < 2L) NA_real_ else fit$se,
                 conf_int = nan_as_na(fit$conf_int), level = level, variance = fit$variance,
                 observed = fit$observed, chance = fit$chance, p_value = nan_as_na(fit$p_value))
  parts <- list(ratings = fit$ratings, observed = fit$observed_terms, b = fit$b, agreement = fit$agreement,
                chance_agreement = fit$chance_agreement)
  type <- if (chance == "fleiss") "Fleiss-type" else "Cohen-type"
  agreement_result(
    parts, result, prepared, alternative,
    label = coefficient_label(kind, chance, k, n_raters, name),
    method = sprintf("%s disagreement of %s, %s chance", kind, compared_ratings(k, all_raters || k == n_raters), type),
    fields = list(k = k, kind = kind, chance_type = chance,
                  weights = names(weight_kinds)[weight_kinds == kind][1], population = population,
                  largest = nan_as_na(fit$largest),
                  resampling = agreement_resampling(fit$plan, prepared, kind, chance, all_raters)),
    call = call
  )
}

# What the item bootstrap needs beyond the fit's table and per-item parts: pairs the
# core fitted as a weighted kappa resample as that kappa does, under its weights.
agreement_resampling <- function(plan, prepared, kind, chance, all_raters) {
  resampling <- list(all_raters = all_raters && !prepared$complete)
  if (!plan$weighted_pairs) return(resampling)
  name <- names(weight_kinds)[weight_kinds == kind]
  if (chance == "fleiss" && name != "none") {
    # Fleiss' kappa under distances takes only the scale's values, on a scale of any size.
    return(c(resampling, list(pooled = pooled_weights(chance, list(name = name, values = scale_values(prepared))))))
  }
  weighting <- resolve_weights(name, prepared, identity_ok = TRUE)
  c(resampling, list(weights = weighting$matrix, pooled = if (chance == "fleiss") pooled_weights(chance, weighting)))
}

# The refusal of a plan the core would not run: subsets or tuples beyond what can be
# enumerated, the Cohen type's groups beyond memory, or work beyond the budget.
refuse_plan <- function(plan, prepared, kind, chance, k, n_raters) {
  n_values <- length(prepared$values)
  if (plan$too_many_subsets) refuse_subsets(n_raters, k)
  if (plan$too_many_tuples) {
    refuse_tuples(n_values, k, sprintf("%s compared at a time on a scale of %s", count_of(k, "rater"),
                                       count_of(n_values, "value")))
  }
  if (plan$too_many_groups) {
    stopf("the Cohen type needs all %s groups of %d of the %d raters: too many; use `chance = \"fleiss\"`.",
          format(choose(n_raters, k)), k, n_raters)
  }
  refuse_work(plan$steps,
              sprintf("%s on %s and %s with %s", coefficient_label(kind, chance, k, n_raters),
                      count_of(nrow(prepared$index), "item"), count_of(n_raters, "rater"),
                      count_of(n_values, "value")))
}

alternatives <- c("greater", "two.sided", "less")

# What the observed disagreement compares, for the method line: the raters' count
# says nothing where items have different numbers of ratings.
compared_ratings <- function(k, all_raters) {
  if (k == 2L) return("pairs of ratings")
  if (all_raters) "all ratings of each item at once" else sprintf("%d ratings at a time", k)
}

# The kovrin_agreement object: the estimate and its inference, the test, and the
# per-item table, for every coefficient.
agreement_result <- function(parts, result, prepared, alternative, label, method, fields, call) {
  n <- length(parts$b)
  per_item <- item_frame(list(item = prepared$items, ratings = parts$ratings, observed = nan_as_na(parts$observed),
                              chance = parts$b, agreement = nan_as_na(parts$agreement),
                              chance_agreement = nan_as_na(parts$chance_agreement)))
  p <- if (is.null(result$p_value)) p_value(result$estimate, result$se, n, alternative) else result$p_value
  structure(c(result[result_fields], list(
    p_value = p, alternative = alternative,
    n_items = n, n_raters = raters_of(prepared)
  ), fields, list(
    scale = prepared$scale, label = label, method = method, per_item = per_item,
    index = prepared$index, call = call
  )), class = "kovrin_agreement")
}

result_fields <- c("estimate", "se", "conf_int", "level", "variance", "observed", "chance")

# An item without a value (too few ratings) reads NA in every coefficient's table,
# whichever way its routine marks it.
nan_as_na <- function(x) {
  # anyNA() finds NaN too, without is.nan()'s vector as long as x.
  if (is.double(x) && anyNA(x) && any(is.nan(x))) x[is.nan(x)] <- NA_real_
  x
}

# A data frame of columns of one entry per item, as data.frame() makes it from plain
# vectors, without its checks and conversions, which cost more than the columns on
# large tables.
item_frame <- function(columns) {
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns[[1]])))
}

# The t test of coefficient = 0 on n - 1 degrees of freedom; NA without a standard
# error, or where the statistic is undefined (0 / 0).
p_value <- function(estimate, se, n, alternative) {
  statistic <- estimate / se
  if (is.na(statistic)) return(NA_real_)
  switch(alternative,
    greater = core_pt(statistic, n - 1, lower_tail = FALSE),
    less = core_pt(statistic, n - 1),
    two.sided = 2 * core_pt(-abs(statistic), n - 1)
  )
}

# Drops the items and the raters without any rating, with a message. Items are then
# numbered by their row in the caller's table unless it named them. The counts of
# ratings, per category and per item or rater kept, stay as they are.
drop_unrated <- function(prepared) {
  items <- if (is.null(prepared$items)) seq_len(nrow(prepared$index)) else prepared$items
  prepared$items <- items
  if (prepared$complete) return(prepared)
  keep_items <- prepared$per_item > 0L
  keep_raters <- prepared$per_rater > 0L
  if (all(keep_items) && all(keep_raters)) return(prepared)
  if (!any(keep_items)) stopf("`ratings` has no ratings at all.")
  dropped <- c(if (!all(keep_items)) count_of(sum(!keep_items), "item"),
               if (!all(keep_raters)) count_of(sum(!keep_raters), "rater"))
  message(sprintf("Dropped %s without any rating.", paste(dropped, collapse = " and ")))
  prepared$index <- prepared$index[keep_items, keep_raters, drop = FALSE]
  prepared$numbers <- prepared$numbers[keep_items, keep_raters, drop = FALSE]
  prepared$items <- items[keep_items]
  prepared$per_item <- prepared$per_item[keep_items]
  prepared$per_rater <- prepared$per_rater[keep_raters]
  prepared$complete <- all(prepared$per_item == length(prepared$per_rater))
  prepared
}

coefficient_label <- function(kind, chance, k, n_raters, name = NULL) {
  if (kind == "hubert") {
    name <- if (chance == "fleiss") "Hubert's kappa" else "Hubert's kappa (chance from each rater's own shares)"
    return(if (k == n_raters) name else sprintf("%s, %s at a time", name, count_of(k, "rater")))
  }
  if (is.null(name)) name <- kappa_name(chance, n_raters)
  weights <- c(nominal = "", absolute = " (linear weights)", quadratic = " (quadratic weights)")
  label <- paste0(name, weights[[kind]])
  if (k == 2L) label else sprintf("%s, %s at a time", label, count_of(k, "rater"))
}

kappa_name <- function(chance, n_raters) {
  if (chance == "fleiss") "Fleiss' kappa" else if (n_raters == 2L) "Cohen's kappa" else "Conger's kappa"
}
