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
#' these under their usual names.
#'
#' The standard error is the delta-method one, `sqrt((1 - n / population) * s / n)`
#' over the `n` items used ([ratio_estimate()] gives `s`), and the interval is the
#' estimate plus or minus `qt((1 + level) / 2, n - 1) * se`, its upper bound capped
#' at 1.
#'
#' @section Scales: By default the scale is the sorted distinct ratings; `values`
#'   can add categories nobody used. Numeric ratings keep their values, so
#'   `"absolute"` and `"quadratic"` use the real distances between them. Strings and
#'   unordered factors are nominal: only `"nominal"` and `"hubert"` apply to them.
#'   Ordered factors use the position of each level as its value. String categories
#'   are sorted in a locale-independent order.
#'
#' @section Missing ratings: `NA` marks a missing rating. Items and raters without
#'   any rating are dropped, with a message. With `k = 2`, every item with at least
#'   two ratings contributes its observed disagreement, and every rating contributes
#'   to the chance disagreement; the estimate reduces to the complete-data one when
#'   nothing is missing. Missing ratings with `k > 2` are not supported.
#'
#' @param ratings A matrix or data frame of ratings, one row per item and one column
#'   per rater: numbers, strings or factors, `NA` where a rater did not rate an item;
#'   or ratings in another shape from [ratings_from_long()], [ratings_from_counts()]
#'   or [ratings_from_table()]. Blank strings are missing ratings (with a message),
#'   and white space around strings is trimmed. A `table` is refused: its rows are
#'   categories, not items.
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
#' @param items The name of the column of `ratings` that labels the items, which is
#'   then not counted as a rater. Without it, a numeric column that holds 1, 2,
#'   ..., n, or one named like item labels (`id`, `item`, `subject`, `patient`,
#'   `unit`), is pointed out in a message, since it would count as a rater.
#' @return An object of class `kovrin_agreement`: a list with the `estimate`, its
#'   standard error `se`, the interval `conf_int` at `level`, the numbers of items
#'   and raters used (`n_items`, `n_raters`), the mean `observed` and `chance`
#'   disagreement, the variance term `variance`, the choices made (`kind`,
#'   `chance_type`, `k`, `scale`, `population`), a `label`, and `per_item`, a data
#'   frame with each item's number of ratings and its `observed` (`NA` for an item
#'   with fewer than two ratings) and `chance` disagreement, and `index`, the
#'   ratings as category numbers, from which [summary.kovrin_agreement()] finds each
#'   category's kappa. See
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
                      level = 0.95, items = NULL) {
  kind <- match_choice(kind, names(kind_codes), "kind")
  chance <- match_choice(chance, chance_types, "chance")
  k <- check_whole(k, "k", min = 2L)
  ratings <- ratings_input(ratings, items)
  coefficient(ratings, kind, chance, k, values, population, level, match.call())
}

chance_types <- c("fleiss", "cohen")

# The Cohen type passes every group of k raters to the routine; refuse tables of
# groups that would not fit comfortably in memory.
max_group_entries <- 2^26

# k = NULL compares all raters at once.
coefficient <- function(ratings, kind, chance, k, values, population, level, call) {
  check_population(population)
  check_level(level)
  prepared <- drop_unrated(prepare_ratings(ratings, values, kind))
  if (chance == "cohen") require_identities(prepared)
  index <- prepared$index
  n <- nrow(index)
  n_raters <- ncol(index)
  if (n_raters < 2L) stopf("`ratings` needs at least two raters with ratings.")
  if (is.null(k)) k <- n_raters
  if (k > n_raters) stopf("`k` (%d) must not exceed the number of raters (%d).", k, n_raters)
  if (population < n) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  }
  n_values <- length(prepared$values)
  check_tuples(n_values, k, sprintf("%d raters compared at a time on a scale of %d values", k, n_values))
  check_subsets(n_raters, k)
  if (chance == "cohen" && choose(n_raters, k) * k > max_group_entries) {
    stopf("the Cohen type needs all %s groups of %d of the %d raters: too many; use `chance = \"fleiss\"`.",
          format(choose(n_raters, k)), k, n_raters)
  }
  check_work(coefficient_steps(n, n_raters, n_values, kind, chance, k, prepared$complete),
             sprintf("%s on %d items and %d raters with %d values",
                     coefficient_label(kind, chance, k, n_raters), n, n_raters, n_values))

  parts <- if (prepared$complete) {
    complete_parts(prepared, kind, chance, k)
  } else if (k == 2L) {
    missing_parts(prepared, kind, chance)
  } else {
    stopf("missing ratings are supported with `k = 2` only (here `k` is %d); remove the items with missing ratings to use a larger `k`.", k)
  }
  result <- estimate_parts(parts, k, population, level)
  per_item <- data.frame(item = prepared$items, ratings = parts$ratings, observed = parts$observed,
                         chance = drop_dim(parts$b))
  structure(c(result, list(
    n_items = n, n_raters = n_raters, k = k, kind = kind, chance_type = chance,
    scale = prepared$scale, population = population,
    label = coefficient_label(kind, chance, k, n_raters), per_item = per_item,
    index = index, call = call
  )), class = "kovrin_agreement")
}

# Drops the items and the raters without any rating, with a message. Items are then
# numbered by their row in the caller's table unless it named them.
drop_unrated <- function(prepared) {
  index <- prepared$index
  items <- if (is.null(prepared$items)) seq_len(nrow(index)) else prepared$items
  prepared$items <- items
  if (prepared$complete) return(prepared)
  present <- !is.na(index)
  keep_items <- rowSums(present) > 0
  keep_raters <- colSums(present) > 0
  if (all(keep_items) && all(keep_raters)) return(prepared)
  if (!any(keep_items)) stopf("`ratings` has no ratings at all.")
  message(sprintf("Dropped %d item(s) and %d rater(s) without any rating.",
                  sum(!keep_items), sum(!keep_raters)))
  prepared$index <- index[keep_items, keep_raters, drop = FALSE]
  prepared$numbers <- prepared$numbers[keep_items, keep_raters, drop = FALSE]
  prepared$items <- items[keep_items]
  prepared$complete <- !anyNA(prepared$index)
  prepared$counts <- NULL
  prepared
}

coefficient_label <- function(kind, chance, k, n_raters) {
  if (kind == "hubert") {
    name <- if (chance == "fleiss") "Hubert's kappa" else "Hubert's kappa (chance from each rater's own shares)"
    return(if (k == n_raters) name else sprintf("%s, %d raters at a time", name, k))
  }
  name <- if (chance == "fleiss") "Fleiss' kappa" else if (n_raters == 2L) "Cohen's kappa" else "Conger's kappa"
  weights <- c(nominal = "", absolute = " (linear weights)", quadratic = " (quadratic weights)")
  label <- paste0(name, weights[[kind]])
  if (k == 2L) label else sprintf("%s, %d raters at a time", label, k)
}
