# Turns a user's table of ratings into what the routines take: a matrix of category
# numbers (the index of each rating in the scale), the numeric matrix for the kinds
# that measure distances, and the scale itself.

weighted_kinds <- c("absolute", "quadratic")

# Whole-number ratings spanning at most this many values are indexed by arithmetic
# instead of hashing: on large tables that is several times faster.
max_dense_span <- 1e6

# Returns a list:
#   index   integer matrix of category numbers 1..K (NA where a rating is missing)
#   numbers the ratings the routines get, as doubles: the numeric ratings for
#           absolute and quadratic on a numeric scale, else the category numbers
#   values  the values the routines get: the numeric scale, or 1..K
#   scale   the categories as the user knows them (numbers or strings)
#   type    "numeric", "ordered" or "categorical"
#   complete whether no rating is missing
#   counts  the number of ratings of each category, when known on the way, else NULL
#   items   the row names, or NULL
#   numbers_are_index whether numbers hold the category numbers (index as doubles)
prepare_ratings <- function(ratings, values, kind) {
  table <- ratings_table(ratings)
  type <- table$type
  x <- table$x
  weighted <- kind %in% weighted_kinds
  if (type == "categorical" && weighted) {
    stopf(paste0("`kind = \"%s\"` needs a numeric or ordinal scale, but `ratings` holds strings or ",
                 "unordered factors; make them an ordered factor, or use `kind = \"nominal\"` or \"hubert\"."),
          kind)
  }
  if (type == "ordered" && !is.null(values)) {
    stopf("`values` cannot be given for factor ratings: set the factor's levels instead.")
  }

  complete <- !anyNA(x)
  coded <- switch(type,
    numeric = index_numbers(x, values, complete),
    ordered = list(index = x, scale = table$levels),
    categorical = index_strings(x, values, table$levels)
  )
  index <- coded$index
  n_values <- length(coded$scale)
  if (type == "numeric" && weighted) {
    numbers <- x
    routine_values <- as.double(coded$scale)
  } else {
    # Ratings coded 1..K are their own category numbers.
    numbers <- if (isTRUE(coded$own_index)) x else index
    routine_values <- as.double(seq_len(n_values))
  }
  # Integer and double tables are read in place by the routines.
  list(index = index, numbers = numbers, values = routine_values, scale = coded$scale, type = type,
       complete = complete, counts = coded$counts, items = table$items,
       numbers_are_index = !(type == "numeric" && weighted))
}

# The ratings as a plain matrix (numeric or character, or factor codes for ordered
# factors), with their type, levels and item names.
ratings_table <- function(ratings) {
  shape_error <- "`ratings` must be a matrix or data frame with items in rows and raters in columns."
  if (is.data.frame(ratings)) {
    columns <- unclass(ratings)
    names(columns) <- NULL
    items <- attr(ratings, "row.names")
    items <- if (is.character(items)) items else NULL
  } else if (is.matrix(ratings)) {
    columns <- NULL
    items <- rownames(ratings)
  } else {
    stopf(shape_error)
  }
  if (nrow(ratings) == 0L || ncol(ratings) == 0L) stopf("`ratings` has no items or no raters.")

  if (is.null(columns)) {
    if (is.logical(ratings)) storage.mode(ratings) <- "integer"
    if (is.numeric(ratings)) return(list(type = "numeric", x = unname(ratings), items = items))
    if (is.character(ratings)) {
      return(list(type = "categorical", x = unname(ratings), levels = NULL, items = items))
    }
    stopf("`ratings` must hold numbers, strings or factors, not %s.", typeof(ratings))
  }

  # A column that is all NA and logical (what an empty column of a file becomes)
  # fits any type of ratings.
  empty <- vapply(columns, function(col) is.logical(col) && all(is.na(col)), logical(1))
  is_factor <- vapply(columns, is.factor, logical(1))
  is_number <- vapply(columns, function(col) (is.numeric(col) || is.logical(col)) && !is.object(col), logical(1))
  is_string <- vapply(columns, is.character, logical(1))
  if (!all(is_factor | is_number | is_string)) {
    stopf("`ratings` must hold numbers, strings or factors in every column.")
  }
  if (all(is_number)) {
    x <- matrix(unlist(lapply(columns, function(col) if (is.logical(col)) as.integer(col) else col),
                       use.names = FALSE), ncol = length(columns))
    return(list(type = "numeric", x = x, items = items))
  }
  if (any(is_number & !empty)) stopf("`ratings` mixes numeric columns with strings or factors.")

  is_ordered <- vapply(columns, is.ordered, logical(1))
  if (any(is_ordered)) {
    first <- levels(columns[[which(is_ordered)[[1]]]])
    same <- all(is_ordered | empty) &&
      all(vapply(columns[is_ordered], function(col) identical(levels(col), first), logical(1)))
    if (!same) stopf("ordered factor columns of `ratings` must all be ordered factors with the same levels.")
    x <- matrix(unlist(lapply(columns, as.integer), use.names = FALSE), ncol = length(columns))
    return(list(type = "ordered", x = x, levels = first, items = items))
  }
  # Unordered factors keep their levels as the scale, unused ones included.
  factor_levels <- if (all(is_factor | empty)) {
    unique(unlist(lapply(columns[is_factor], levels), use.names = FALSE))
  }
  x <- matrix(unlist(lapply(columns, as.character), use.names = FALSE), ncol = length(columns))
  list(type = "categorical", x = x, levels = factor_levels, items = items)
}

index_numbers <- function(x, values, complete) {
  if (is.double(x) && any(is.infinite(x))) stopf("`ratings` must contain finite numbers or NA.")
  if (!is.null(values)) {
    check_numeric_vector(values, "values")
    if (anyDuplicated(values)) stopf("`values` must not contain duplicates.")
    scale <- sort(as.double(values), method = "radix")
    return(list(index = index_in_scale(x, scale), scale = scale))
  }
  # The full scan runs only when the first rating is missing.
  if (!complete && is.na(x[[1]]) && all(is.na(x))) stopf("`ratings` has no ratings at all.")
  dense <- dense_index(x)
  if (!is.null(dense)) return(dense)
  scale <- distinct_sorted(x)
  list(index = index_in_scale(x, scale), scale = scale)
}

# Whole numbers in a narrow range: the category number is x - min + 1, mapped through
# the used values, with no hashing of the whole table. Ratings coded 1..K are their
# own category numbers (offset 0) and need one pass each for the extremes and the
# counts.
dense_index <- function(x) {
  if (is.double(x) && !all(x == trunc(x), na.rm = TRUE)) return(NULL)
  highest <- max(x, na.rm = TRUE)
  lowest <- min(x, na.rm = TRUE)
  offset <- if (lowest >= 1 && highest < max_dense_span) 0 else lowest - 1
  if (highest - offset > max_dense_span) return(NULL)
  shifted <- if (offset == 0) x else x - offset
  counts <- tabulate(shifted, highest - offset)
  used <- counts > 0L
  scale <- as.double(seq(offset + 1, highest)[used])
  own_index <- offset == 0 && all(used)
  if (own_index && is.integer(x)) return(list(index = x, scale = scale, counts = counts, own_index = TRUE))
  index <- if (all(used)) as.integer(shifted) else cumsum(used)[shifted]
  dim(index) <- dim(x)
  list(index = index, scale = scale, counts = counts[used], own_index = own_index)
}

index_strings <- function(x, values, factor_levels) {
  if (!is.null(values)) {
    if (!is.character(values) || anyNA(values) || length(values) == 0L) {
      stopf("`values` must be a character vector of categories without missing values.")
    }
    if (anyDuplicated(values)) stopf("`values` must not contain duplicates.")
    scale <- values
  } else if (!is.null(factor_levels)) {
    scale <- factor_levels
  } else {
    if (all(is.na(x))) stopf("`ratings` has no ratings at all.")
    scale <- distinct_sorted(x)
  }
  list(index = index_in_scale(x, scale), scale = scale)
}

index_in_scale <- function(x, scale) {
  index <- match(x, scale)
  outside <- is.na(index) & !is.na(x)
  if (any(outside)) stopf("`ratings` has values that are not in `values`: %s.", show_values(x[outside]))
  dim(index) <- dim(x)
  index
}

# Sorted by bytes or numbers, whatever the locale.
distinct_sorted <- function(x) {
  distinct <- unique(c(x))
  sort(distinct[!is.na(distinct)], method = "radix")
}
