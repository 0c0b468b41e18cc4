#' Work budget
#'
#' Enumerating subsets of raters and combinations of values grows as a binomial
#' coefficient and as a power, so a call with many raters, many values or a large
#' `k` can run for hours. Every function that enumerates estimates its work before it
#' starts and refuses a call whose estimate exceeds the budget, with a message that
#' gives the estimate and the option that raises the budget: [agreement()] and the
#' kappa functions (their observed and chance parts together), [light_kappa()], [subset_disagreement()],
#' [fleiss_chance()] and [cohen_chance()].
#'
#' The bootstrap of [confint()][format.kovrin_agreement] and its BCa jackknife are
#' charged too, before they start: a step is one item drawn, one pair of categories
#' of a distinct count profile finished, or one weight read, for every replicate (and
#' for the jackknife, every distinct profile of ratings). They also hold at most the
#' memory budget, the option `kovrin.max_memory`, in bytes (default `2^30`, 1 GiB).
#'
#' The refusal is an error of class `kovrin_error_budget` (see [kovrin_errors]).
#'
#' The budget is the option `kovrin.max_work`, a number of steps (default `1e10`,
#' about a minute or less on a current machine; `Inf` for no limit). A step is one
#' rating scored or one weighted term added:
#'
#' * observed disagreement over subsets of `k` of `C` raters: `n * choose(C, k) * k`
#'   for `n` items, or `n * C * k` where the whole-number kinds (`"nominal"`,
#'   `"hubert"`) count the subsets instead of enumerating them;
#' * Fleiss-type chance with `K` values and tuples of length `r`: `K^(r - 1)` tuples,
#'   each costing `n * C` terms and `r` steps per distinct rating and per rater;
#' * Cohen-type chance with `G` groups of `g` raters: `K^(r - 1)` tuples, each costing
#'   `G * g * (n + r)` steps and `r` per distinct rating;
#' * Light's kappa of `N` ratings on `q` categories, item `i` with `r_i` of them:
#'   `4 N` steps for the lists of ratings (and `2 n C` for reading a table of `n`
#'   items and `C` raters), `4 M` for the `M = sum_i r_i (r_i - 1) / 2` pairs of
#'   ratings within items, visited twice, and `4 q^2` for the table of each pair of
#'   raters met, at most `min(M, C (C - 1) / 2)` of them; pairs of raters who share
#'   no item cost nothing;
#' * where the chance terms come from a table per held value instead (Hubert's
#'   kappa, the Cohen type for pairs with missing ratings or on large tables):
#'   `K^2` steps per column of that table (one for the Fleiss type, `C` for the Cohen
#'   type), and for Hubert's kappa of the Cohen type `K * C^2 * r` more, for each
#'   tuple length `r` it needs (every length from 2 to `C` when all of an item's
#'   ratings are compared and ratings are missing).
#'
#' @examples
#' ratings <- matrix(rep(1:5, 12), 12, 5)
#' old <- options(kovrin.max_work = 1e4)
#' try(fleiss_chance(ratings, 1:5, matrix(0.2, 5, 5), 5, "quadratic"))
#' options(old)
#' @name work_budget
NULL

default_max_work <- 1e10

max_work <- function() budget_option("kovrin.max_work", default_max_work, "steps")

# The one gate every enumerating entry point passes: `steps` from the estimates
# below, `what` saying where they come from in the caller's terms.
check_work <- function(steps, what) {
  if (steps > max_work()) refuse_work(steps, what)
  invisible(steps)
}

# The memory a computation may hold at once beyond its input, in bytes.
default_max_memory <- 2^30

max_memory <- function() budget_option("kovrin.max_memory", default_max_memory, "bytes")

check_memory <- function(bytes, what) {
  refuse_beyond(bytes, max_memory(), what, "would hold about %s of memory at once, more than the budget of %s",
                "kovrin.max_memory", bytes_text)
}

budget_option <- function(option, default, unit) {
  budget <- getOption(option, default)
  what <- sprintf("a single positive number of %s (Inf for no limit)", unit)
  name <- sprintf("options(%s)", option)
  if (!is_single_number(budget)) stop_input_type(budget, what, name)
  if (budget <= 0) stop_must_be(name, what, distinct_text(budget))
  budget
}

refuse_beyond <- function(amount, budget, what, needs, option, shown) {
  if (amount > budget) refuse_over(amount, budget, what, needs, option, shown)
  invisible(amount)
}

# `needs` words the amount against the budget, each shown by `shown`.
refuse_over <- function(amount, budget, what, needs, option, shown) {
  stop_kovrin("budget", paste0("%s ", needs, "; to run it anyway, raise the budget with `options(%s = %s)` ",
                               "(see ?work_budget)."),
              what, shown(amount), shown(budget), option, steps_text(rounded_up(amount)))
}

bytes_text <- function(x) {
  units <- c("bytes", "KiB", "MiB", "GiB", "TiB")
  power <- max(0, min(length(units) - 1, floor(log(x, 1024))))
  sprintf("%s %s", format(x / 1024^power, digits = 3), units[[power + 1]])
}

refuse_work <- function(steps, what) {
  refuse_over(steps, max_work(), what, "needs about %s steps of work, more than the budget of %s steps",
              "kovrin.max_work", steps_text)
}

steps_text <- function(x) format(x, digits = 2, scientific = x >= 1e6)

# Up to two significant digits, so that the budget suggested covers the estimate.
rounded_up <- function(x) {
  unit <- 10^(floor(log10(x)) - 1)
  ceiling(x / unit) * unit
}

# Light's kappa of ratings per_item[i] for item i: the lists of the ratings (read
# from a table of `cells` cells), the pairs of ratings within items visited twice, and
# a table for each pair of raters met, no more than those pairs or all pairs of raters.
light_steps <- function(per_item, n_raters, n_categories, cells = 0) {
  per_item <- as.double(per_item)
  within <- sum(per_item * (per_item - 1) / 2)
  pairs <- min(within, as.double(n_raters) * (n_raters - 1) / 2)
  2 * as.double(cells) + 4 * sum(per_item) + 4 * within + pairs * 4 * as.double(n_categories)^2
}

# A q x q matrix of doubles is formed only on a scale small enough to hold it; past
# that the refusal says how large it would be.
check_square_matrix <- function(n_values, what) {
  if (n_values > max_categories) {
    stop_kovrin("budget", paste0("%s needs a %d x %d matrix (%s of memory) for %d values, more than the %d values ",
                                 "such a matrix may have; pool the ratings into fewer values."),
                what, n_values, n_values, bytes_text(8 * as.double(n_values)^2), n_values, max_categories)
  }
  invisible(n_values)
}

