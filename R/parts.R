# What the coefficients share around the core's fits: the table the core reads, the
# warning of a coefficient without chance disagreement, and the inference of the
# coefficients whose estimate R still finishes.

# The category numbers as doubles, without a conversion where the routines' ratings
# already are the category numbers.
category_numbers <- function(prepared) {
  if (prepared$numbers_are_index) prepared$numbers else prepared$index
}

warn_no_chance <- function() {
  warning("the chance disagreement is 0 (all ratings fall in one category), ",
          "so the coefficient is undefined (NaN).", call. = FALSE)
}

# The standard error sqrt((1 - n / population) * variance / n) over n items, and the
# interval.
inference <- function(estimate, variance, n, population, level) {
  se <- if (n > 1L) {
    # The variance term is that of a - R k b, so a negative one is rounding of 0.
    sqrt((1 - n / population) * max(variance, 0) / n)
  } else {
    warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
    NA_real_
  }
  list(estimate = estimate, se = se, conf_int = interval(estimate, se, n, level), level = level,
       variance = variance)
}

# The lower end of a coefficient's range: 0 for percent agreement, -1 for the others.
coefficient_floor <- function(fit) if (identical(fit$chance_type, "none")) 0 else -1

# The t interval, its ends kept within the coefficient's range [lowest, 1] (but never
# cutting off the estimate); NA without a standard error.
interval <- function(estimate, se, n, level, lowest = -1) {
  nan_as_na(call_t_interval(estimate, se, n, level, lowest))
}
