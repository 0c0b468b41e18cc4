# The errors of kovrin, and the argument checks shared by the exported functions.
# Each check names the argument it checks, so that an error points at what the
# caller passed.

#' Errors of kovrin
#'
#' Every error raised by kovrin's functions is a condition of class `kovrin_error`
#' and of one subclass that says what kind of refusal it is, so that a program can
#' tell them apart without reading the message:
#'
#' * `kovrin_error_input`: an argument is wrong (its type, its length, a value out
#'   of range, ratings that are not ratings). Its message names the argument and says
#'   what was passed, as in "`level` must be a single number between 0 and 1, not a
#'   string.". Refusals of the compiled routines under kovrin's functions come in this
#'   class too, with the routine's message.
#' * `kovrin_error_not_applicable`: the coefficient does not apply to these data: no
#'   item has two or more ratings, counts per category without rater identities for a
#'   coefficient that needs them, Cohen's kappa or Scott's pi without exactly two
#'   raters, one rater only, no pair of raters sharing `min_shared` items in Light's
#'   kappa (or a bootstrap replicate that leaves one of its pairs without a shared item),
#'   a bootstrap of one item, or a BCa jackknife that leaves the coefficient undefined,
#'   or more categories than a weight matrix over the scale can hold, for the
#'   coefficients computed from one. [agreement_summary()] leaves out the
#'   coefficients that signal it.
#' * `kovrin_error_budget`: the call would take more work, or hold more memory, than
#'   the budget allows (see [work_budget]).
#'
#' The class vector is, for example, `c("kovrin_error_input", "kovrin_error",
#' "error", "condition")`. The conditions record no call. An interrupt (Ctrl-C) stays
#' R's `interrupt` condition, which `tryCatch(error = )` does not catch. The raw
#' routines called through `.Call` keep the classes of their own errors.
#'
#' @examples
#' apart <- rbind(c(1, NA), c(NA, 2), c(1, NA))
#' tryCatch(light_kappa(apart),
#'          kovrin_error_not_applicable = function(e) conditionMessage(e))
#' tryCatch(fleiss_kappa(diag(3) + 1, level = "95%"),
#'          kovrin_error_input = function(e) class(e))
#' @name kovrin_errors
NULL

# The one constructor of kovrin's errors (see ?kovrin_errors). None records the
# call: each message names the argument instead.
kovrin_error <- function(message, subclass) {
  errorCondition(message, class = c(paste0("kovrin_error_", subclass), "kovrin_error"), call = NULL)
}

stop_kovrin <- function(subclass, ...) stop(kovrin_error(sprintf(...), subclass))

# stop() with a sprintf() format, for a bad argument, the usual refusal.
stopf <- function(...) stop_kovrin("input", ...)

# For a coefficient that does not apply to the data given, which no other argument mends.
stop_not_applicable <- function(...) stop_kovrin("not_applicable", ...)

# The one shape of a refused argument: "`name` must be <what>, not <passed>.", with
# `passed` the offending value or a description of it.
stop_must_be <- function(name, what, passed) stopf("`%s` must be %s, not %s.", name, what, passed)

stop_input_type <- function(x, what, name) stop_must_be(name, what, describe_value(x))

# What a value is, in a few words: "`NULL`", "a string", "a numeric vector of length
# 3", "a data frame", ...
describe_value <- function(x) {
  if (is.null(x)) return("`NULL`")
  if (is.function(x)) return("a function")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.object(x)) return(sprintf("an object of class `%s`", class(x)[[1]]))
  if (is.list(x)) return(if (length(x) == 0L) "an empty list" else "a list")
  if (!is.atomic(x)) return(sprintf("an object of type %s", typeof(x)))
  type <- switch(typeof(x), double = , integer = "numeric", typeof(x))
  if (is.matrix(x)) return(sprintf("a %d x %d %s matrix", nrow(x), ncol(x), type))
  if (is.array(x)) return(sprintf("a %s array", type))
  if (length(x) == 0L) return(sprintf("an empty %s vector", type))
  if (length(x) > 1L) return(sprintf("a %s vector of length %d", type, length(x)))
  if (is.logical(x)) return(sprintf("`%s`", x))
  if (is.nan(x)) return("`NaN`")
  if (is.na(x)) return(sprintf("a %s `NA`", type))
  switch(type, numeric = "a number", character = "a string", complex = "a complex number", sprintf("a %s value", type))
}

# A choice named by a string is shown as it was written, anything else described.
describe_choice <- function(x) {
  if (is_single_string(x)) sprintf('"%s"', x) else describe_value(x)
}

is_single_number <- function(x) is.numeric(x) && length(x) == 1L && !is.na(x)
is_single_string <- function(x) is.character(x) && length(x) == 1L && !is.na(x)

# Up to five offending values, for messages that list what was wrong.
show_values <- function(x) {
  x <- unique(x)
  shown <- paste(distinct_text(utils::head(x, 5)), collapse = ", ")
  if (length(x) > 5) paste0(shown, ", ...") else shown
}

# The columns of a table for a message: unnamed ones by their position.
show_columns <- function(columns) {
  unnamed <- is.na(columns) | columns == ""
  show_values(ifelse(unnamed, sprintf("column %d (unnamed)", seq_along(columns)), sprintf("`%s`", columns)))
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
  what <- "a single whole number"
  if (!is_single_number(x)) stop_input_type(x, what, name)
  if (x != trunc(x)) stop_must_be(name, what, distinct_text(x))
  if (abs(x) > .Machine$integer.max) {
    stop_must_be(name, sprintf("a whole number of at most %d in magnitude", .Machine$integer.max), format(x))
  }
  if ((!is.null(min) && x < min) || (!is.null(max) && x > max)) {
    if (is.null(max)) stop_must_be(name, sprintf("at least %d", as.integer(min)), format(x))
    stop_must_be(name, sprintf("between %d and %d", as.integer(min), as.integer(max)), format(x))
  }
  as.integer(x)
}

check_level <- function(level) {
  what <- "a single number between 0 and 1"
  if (!is_single_number(level)) stop_input_type(level, what, "level")
  if (level <= 0 || level >= 1) stop_must_be("level", what, distinct_text(level))
  level
}

# The arguments of a coefficient's inference, checked in this order; the alternative
# matched.
check_inference <- function(population, level, alternative) {
  check_population(population)
  check_level(level)
  match_choice(alternative, alternatives, "alternative")
}

check_population <- function(population) {
  what <- "a single positive number (Inf for an infinite population)"
  if (!is_single_number(population)) stop_input_type(population, what, "population")
  if (population <= 0) stop_must_be("population", what, distinct_text(population))
  population
}

check_numeric_matrix <- function(x, name) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) stop_input_type(x, "a numeric matrix", name)
  check_size(length(x), name)
  if (anyNA(x)) stopf("`%s` must not contain missing values.", name)
  if (any(is.infinite(x))) stopf("`%s` must contain finite numbers only.", name)
  x
}

check_numeric_vector <- function(x, name, min_length = 1L) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x)) stop_input_type(x, "a numeric vector", name)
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
  chosen <- if (is_single_string(arg)) pmatch(arg, choices) else NA
  if (is.na(chosen)) stop_must_be(name, paste("one of", quoted_list(choices)), describe_choice(arg))
  choices[[chosen]]
}

quoted_list <- function(x) paste0('"', x, '"', collapse = ", ")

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

# Data a coefficient does not apply to.
require_two_raters <- function(n_raters, shape = NULL) {
  if (n_raters >= 2L) return(invisible())
  # Counts name no raters: a single column is one rating per item.
  if (identical(shape, "counts")) {
    stop_not_applicable("every item of `ratings` has only one rating; agreement needs items with at least two ratings.")
  }
  stop_not_applicable("`ratings` needs at least two raters with ratings.")
}

refuse_unpaired <- function(size = "two", consequence = "there is no observed agreement") {
  stop_not_applicable("no item of `ratings` has %s or more ratings, so %s.", size, consequence)
}
