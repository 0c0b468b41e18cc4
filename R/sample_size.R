#' Plan the number of items for an agreement coefficient by simulation
#'
#' The number of items for which the expected half-width of a coefficient's
#' confidence interval (its delta-method t interval) is at most `half_width`, found
#' by simulating ratings from a model the user states: each item has a true category
#' drawn with the probabilities `shares`; each rater gives it with probability
#' `accuracy` (one value for all raters, or one per rater), and otherwise a category
#' drawn again from `shares`; each rating is then missing with probability
#' `missing`. Under this model Cohen's, Conger's and Fleiss' kappa of raters of equal
#' accuracy `a` are `a^2` in expectation, so `expected` (a kappa) gives
#' `accuracy = sqrt(expected)` when `accuracy` is not given.
#'
#' The expected half-width at `n` items is the mean of `t_{n-1}((1 + level) / 2) se`
#' over `replicates` simulated tables. The search starts from 100 items, scales by
#' the square of the ratio of half-widths (the width shrinks as `1 / sqrt(n)`), and
#' then bisects. Table `r` of every size is drawn from the `r`-th L'Ecuyer-CMRG
#' stream of `seed`, item by item (the truth, then each rater's draws), so that a
#' larger table extends a smaller one and the half-width falls smoothly with `n`.
#' The core draws the tables, so Python's `sample_size()` plans the same number of
#' items from the same seed; the session's random numbers are not used.
#'
#' @param coefficient The name of a coefficient function of kovrin, as
#'   `"krippendorff_alpha"`, `"gwet_ac"`, `"conger_kappa"` or `"fleiss_kappa"`.
#' @param expected The coefficient's expected value, a kappa in `(0, 1]`, used when
#'   `accuracy` is `NULL`.
#' @param half_width The largest acceptable expected half-width of the interval.
#' @param level The confidence level of the interval.
#' @param raters The number of raters.
#' @param shares The true categories' probabilities.
#' @param accuracy Each rater's probability of giving the true category: one value,
#'   or one per rater.
#' @param missing The probability that a rating is missing.
#' @param seed The seed of the simulation.
#' @param replicates The simulated tables at each size.
#' @param ... Further arguments of the coefficient, as `weights` or `metric`.
#' @return An object of class `kovrin_sample_size`: `n_items`, the expected
#'   `half_width` reached there, the `target`, and the model.
#' @examples
#' sample_size("cohen_kappa", expected = 0.6, half_width = 0.1, shares = c(0.5, 0.5),
#'             replicates = 50)
#' @export
sample_size <- function(coefficient, expected = NULL, half_width = 0.1, level = 0.95, raters = 2,
                        shares = c(0.5, 0.5), accuracy = NULL, missing = 0, seed = 1, replicates = 200, ...) {
  if (!is_single_string(coefficient) || !coefficient %in% coefficient_table$name) {
    stop_must_be("coefficient", sprintf("the name of one of %s", quoted_list(coefficient_table$name)),
                 describe_value(coefficient))
  }
  fit <- get(coefficient, mode = "function")
  raters <- check_whole(raters, "raters", min = 2L)
  check_level(level)
  if (!is.numeric(half_width) || length(half_width) != 1L || !(half_width > 0)) {
    stop_must_be("half_width", "one positive number", describe_value(half_width))
  }
  if (!is.numeric(shares) || length(shares) < 2L || anyNA(shares) || any(shares < 0) || sum(shares) <= 0) {
    stop_must_be("shares", "two or more probabilities of the categories", describe_value(shares))
  }
  shares <- shares / sum(shares)
  if (is.null(accuracy)) {
    if (!is.numeric(expected) || length(expected) != 1L || !(expected > 0 && expected <= 1)) {
      stop_must_be("expected", "one kappa in (0, 1] when `accuracy` is not given", describe_value(expected))
    }
    accuracy <- sqrt(expected)
  }
  if (!is.numeric(accuracy) || !length(accuracy) %in% c(1L, raters) || anyNA(accuracy) ||
      any(accuracy < 0 | accuracy > 1)) {
    stop_must_be("accuracy", "one probability, or one for each rater", describe_value(accuracy))
  }
  if (!is.numeric(missing) || length(missing) != 1L || !(missing >= 0 && missing < 1)) {
    stop_must_be("missing", "one probability below 1", describe_value(missing))
  }
  replicates <- check_whole(replicates, "replicates", min = 2L)
  accuracy <- rep_len(as.double(accuracy), raters)
  seed <- check_whole(seed, "seed")
  streams <- call_seeded_streams(seed, replicates)
  width_at <- function(n) {
    widths <- vapply(seq_len(replicates), function(r) {
      x <- call_simulated_ratings(n, shares, accuracy, missing, streams[, r])
      se <- suppressMessages(suppressWarnings(fit(x, level = level, ...)))$se
      core_qt((1 + level) / 2, n - 1) * se
    }, numeric(1))
    mean(widths, na.rm = TRUE)
  }
  n <- 100L
  width <- width_at(n)
  for (step in 1:3) {
    n <- max(10L, as.integer(ceiling(n * (width / half_width)^2)))
    width <- width_at(n)
  }
  # Bisect between a size that misses the target and one that reaches it.
  low <- if (width <= half_width) max(9L, as.integer(floor(n * 0.9))) else n
  high <- if (width <= half_width) n else as.integer(ceiling(n * 1.2))
  while (width_at(high) > half_width) high <- as.integer(ceiling(high * 1.2))
  while (low > 9L && width_at(low) <= half_width) low <- as.integer(floor(low * 0.9))
  while (high - low > 1L) {
    middle <- (low + high) %/% 2L
    if (width_at(middle) <= half_width) high <- middle else low <- middle
  }
  structure(list(n_items = high, half_width = width_at(high), target = half_width, level = level,
                 coefficient = coefficient, raters = raters, shares = shares, accuracy = accuracy,
                 missing = missing, replicates = replicates, seed = seed),
            class = "kovrin_sample_size")
}

#' @export
print.kovrin_sample_size <- function(x, ...) {
  cat(sprintf("%s: %s for an expected %s%% interval half-width of %s at most (%s there)\n", x$coefficient,
              count_of(x$n_items, "item"), format(100 * x$level), format(x$target), format(x$half_width, digits = 3)))
  cat(sprintf("Model: %s, true shares %s, accuracy %s, %s%% of ratings missing; %d simulated tables a size, seed %s\n",
              count_of(x$raters, "rater"), paste(format(x$shares, digits = 3), collapse = " "),
              paste(format(x$accuracy, digits = 3), collapse = " "), format(100 * x$missing), x$replicates,
              format(x$seed)))
  invisible(x)
}
