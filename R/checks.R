# Argument checks shared by the exported functions. Each names the argument it
# checks, so that an error points at what the caller passed.

# stop() with a sprintf() format and no call: each message names the argument instead.
stopf <- function(...) stop(sprintf(...), call. = FALSE)

# Up to five offending values, for messages that list what was wrong.
show_values <- function(x) {
  x <- unique(x)
  shown <- paste(utils::head(x, 5), collapse = ", ")
  if (length(x) > 5) paste0(shown, ", ...") else shown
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
  if (anyNA(x)) stopf("`%s` must not contain missing values.", name)
  if (any(is.infinite(x))) stopf("`%s` must contain finite numbers only.", name)
  x
}

check_numeric_vector <- function(x, name, min_length = 1L) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x)) {
    stopf("`%s` must be a numeric vector.", name)
  }
  if (length(x) < min_length) stopf("`%s` must have at least %d element(s).", name, min_length)
  if (anyNA(x)) stopf("`%s` must not contain missing values.", name)
  if (any(is.infinite(x))) stopf("`%s` must contain finite numbers only.", name)
  x
}

# match.arg, with a message that names the argument; the full vector of choices (the
# default) selects the first.
match_choice <- function(arg, choices, name) {
  if (identical(arg, choices)) return(choices[[1]])
  tryCatch(match.arg(arg, choices),
           error = function(e) stopf("`%s` must be one of %s.", name, paste0('"', choices, '"', collapse = ", ")))
}
