# Argument checks shared by the exported functions. Each names the argument it
# checks, so that an error points at what the caller passed.

# stop() with a sprintf() format and no call: each message names the argument instead.
stopf <- function(...) stop(sprintf(...), call. = FALSE)

# Up to five offending values, for messages that list what was wrong.
show_values <- function(x) {
  x <- unique(x)
  shown <- paste(distinct_text(utils::head(x, 5)), collapse = ", ")
  if (length(x) > 5) paste0(shown, ", ...") else shown
}

# Numbers with the fewest digits that give back the same double, so that a message
# tells 0.30000000000000004 from 0.3.
distinct_text <- function(x) {
  if (!is.double(x)) return(as.character(x))
  vapply(x, function(v) {
    for (digits in 15:16) {
      text <- format(v, digits = digits)
      if (as.double(text) == v) return(text)
    }
    format(v, digits = 17)
  }, character(1))
}

# Armadillo's 32-bit sizes bound every table the routines take.
max_elements <- 2^32 - 1

check_size <- function(n_elements, name) {
  if (n_elements > max_elements) {
    stopf("`%s` has %s entries, more than the %s that kovrin can take in one call.",
          name, format(n_elements, big.mark = ",", scientific = FALSE),
          format(max_elements, big.mark = ",", scientific = FALSE))
  }
}

# A category is a 32-bit number (the whole part of the rating), so larger ratings
# would silently share categories.
check_categories <- function(x, name) {
  large <- abs(x) >= 2^31
  if (any(large)) {
    stopf("`%s` must hold category numbers below 2^31 in magnitude for nominal disagreement, not %s.",
          name, show_values(x[large]))
  }
  x
}

# `index` is match(x, scale): NA where x is a rating outside the scale.
check_in_scale <- function(index, x) refuse_outside(x[is.na(index) & !is.na(x)])

refuse_outside <- function(outside) {
  if (length(outside) > 0L) stopf("`ratings` has values that are not in `values`: %s.", show_values(outside))
}

check_whole <- function(x, name, min = NULL, max = NULL) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x)) {
    stopf("`%s` must be a single whole number.", name)
  }
  if (abs(x) > .Machine$integer.max) {
    stopf("`%s` must be a whole number of at most %d in magnitude.", name, .Machine$integer.max)
  }
  if ((!is.null(min) && x < min) || (!is.null(max) && x > max)) {
    if (is.null(max)) stopf("`%s` must be at least %d, not %s.", name, as.integer(min), format(x))
    stopf("`%s` must be between %d and %d, not %s.", name, as.integer(min), as.integer(max), format(x))
  }
  as.integer(x)
}

check_level <- function(level) {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1) {
    stopf("`level` must be a single number between 0 and 1 (exclusive).")
  }
  level
}

check_population <- function(population) {
  if (!is.numeric(population) || length(population) != 1L || is.na(population) || population <= 0) {
    stopf("`population` must be a single positive number (Inf for an infinite population).")
  }
  population
}

check_numeric_matrix <- function(x, name) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) {
    stopf("`%s` must be a numeric matrix.", name)
  }
  check_size(length(x), name)
  if (anyNA(x)) stopf("`%s` must not contain missing values.", name)
  if (any(is.infinite(x))) stopf("`%s` must contain finite numbers only.", name)
  x
}

check_numeric_vector <- function(x, name, min_length = 1L) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x)) {
    stopf("`%s` must be a numeric vector.", name)
  }
  if (length(x) < min_length) stopf("`%s` must have at least %s.", name, count_of(min_length, "element"))
  check_size(length(x), name)
  if (anyNA(x)) stopf("`%s` must not contain missing values.", name)
  if (any(is.infinite(x))) stopf("`%s` must contain finite numbers only.", name)
  x
}

# One of `choices`, or a unique abbreviation of one; the full vector of choices (the
# default) selects the first. NULL is refused: it is no choice.
match_choice <- function(arg, choices, name) {
  if (identical(arg, choices)) return(choices[[1]])
  chosen <- if (is.character(arg) && length(arg) == 1L && !is.na(arg)) pmatch(arg, choices) else NA
  if (is.na(chosen)) stopf("`%s` must be one of %s.", name, paste0('"', choices, '"', collapse = ", "))
  choices[[chosen]]
}

# A method of a generic that takes `...` would drop a misspelt argument without a word.
refuse_unused <- function(..., call, known) {
  n <- ...length()
  if (n == 0L) return(invisible())
  named <- ...names()
  if (is.null(named)) named <- rep("", n)
  shown <- ifelse(named == "", "unnamed arguments", sprintf("`%s`", named))
  stopf("%s takes only %s, not %s.", call, known, paste(unique(shown), collapse = ", "))
}

# The noun for a count, singular for 1, and the count with it: "1 item", "2 items".
noun_for <- function(n, singular, plural = paste0(singular, "s")) if (n == 1) singular else plural
count_of <- function(n, singular, plural = paste0(singular, "s")) {
  sprintf("%s %s", format(n, scientific = FALSE), noun_for(n, singular, plural))
}
