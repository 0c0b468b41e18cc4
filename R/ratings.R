# Turns a user's table of ratings into what the routines take: a matrix of category
# numbers (the index of each rating in the scale), the numeric matrix for the kinds
# that measure distances, and the scale itself.

# Returns a list:
#   index   integer matrix of category numbers 1..K (NA where a rating is missing)
#   numbers the ratings the routines get, as doubles: the numeric ratings for
#           absolute and quadratic on a numeric scale, else the category numbers
#   values  the values the routines get: the numeric scale, or 1..K
#   scale   the categories as the user knows them (numbers or strings)
#   type    "numeric", "ordered" or "categorical"
#   complete whether no rating is missing
#   counts  the number of ratings of each category, when known on the way, else NULL
#   per_item, per_rater the numbers of present ratings of each item and each rater
#   items   the row names, or NULL
#   identities whether the columns are raters (FALSE for counts, whose columns are
#           only places for an item's ratings)
#   numbers_are_index whether numbers hold the category numbers (index as doubles)
# Numeric ratings are coded on `threads` threads (NULL: as many as pay on the table).
prepare_ratings <- function(ratings, values, kind, na, threads = 1L) {
  if (inherits(ratings, "kovrin_parts")) {
    stop_not_applicable("a partial result from agreement_parts() serves the coefficients with pooled chance agreement (percent_agreement(), gwet_ac(), brennan_prediger(), fleiss_kappa(), scott_pi(), krippendorff_alpha()), not this one, which needs the ratings themselves.")
  }
  check_missing_codes(na)
  identities <- TRUE
  shape <- NULL
  given <- !is.null(values)
  # Objects of ratings_from_long() and the like told of unused levels when made.
  plain <- !inherits(ratings, "kovrin_ratings")
  if (inherits(ratings, "kovrin_ratings")) {
    if (is.null(values)) values <- ratings$values
    identities <- ratings$identities
    shape <- ratings$shape
    ratings <- wide_table(ratings, "this coefficient")
    # Read once already: its strings are the categories.
    na <- character()
  } else {
    announce_layout(ratings)
  }
  table <- ratings_table(ratings, na)
  type <- table$type
  x <- table$x
  weighted <- kind %in% distance_kinds
  if (type == "ordered" && !is.null(values)) {
    stopf("`values` cannot be given for factor ratings: set the factor's levels instead.")
  }

  coded <- switch(type,
    numeric = index_numbers(x, values, threads),
    ordered = call_code_strings(x, table$levels, "ordered", character()),
    categorical = index_strings(x, values, table$levels, na)
  )
  announce_missing_codes(if (type == "categorical") coded$missing_by_code else table$missing_by_code, na)
  if (plain) announce_unused_levels(coded)
  if (type == "categorical" && weighted) {
    refuse_unordered_scale(sprintf("`kind = \"%s\"`", kind), "`kind = \"nominal\"` or \"hubert\"",
                           list(scale = coded$scale, shape = shape, values_given = given))
  }
  index <- coded$index
  measured <- type == "numeric" && weighted
  routine <- routine_scale(coded$scale, measured, kind)
  if (measured) {
    announce_overflow(coded$scale, routine$unit)
    numbers <- if (routine$unit == 1 && routine$origin == 0) x else (x - routine$origin) / routine$unit
  } else {
    # For ratings coded 1..K, the table itself.
    numbers <- index
  }
  # Integer and double tables are read in place by the routines.
  list(index = index, numbers = numbers, values = routine$values, scale = coded$scale, type = type,
       complete = coded$missing == 0, counts = coded$counts, items = table$items, identities = identities,
       numbers_are_index = !measured, per_item = coded$per_item,
       per_rater = coded$per_rater, shape = shape, values_given = given)
}

# Weights and distances need an order, which text categories lack. The advice
# depends on where they came from: numbers stored as text with a stray value, the
# labels of a counts or contingency table, or categories.
refuse_unordered_scale <- function(choice, instead, prepared) {
  scale <- prepared$scale
  need <- sprintf("%s needs a numeric or ordinal scale", choice)
  numbers <- !is.na(suppressWarnings(as.numeric(scale)))
  if (mean(numbers) > 0.5) {
    stopf("%s, but `ratings` holds numbers stored as text beside text that is not a number (%s): correct those ratings, add them to `na` if they mark missing ratings, or convert the columns with as.numeric().",
          need, show_values(sprintf("\"%s\"", scale[!numbers])))
  }
  if (identical(prepared$shape, "counts") || identical(prepared$shape, "contingency table")) {
    maker <- if (prepared$shape == "counts") "ratings_from_counts()" else "ratings_from_table()"
    stopf("%s, but the categories from %s are unordered: pass `ordered = TRUE` to it to order them as given, or use %s.",
          need, maker, instead)
  }
  example <- sprintf("factor(x, levels = c(%s%s), ordered = TRUE)",
                     paste(sprintf("\"%s\"", utils::head(scale, 4)), collapse = ", "),
                     if (length(scale) > 4) ", ..." else "")
  stopf("%s, but `ratings` holds text categories, which have no order%s: make each column an ordered factor with its levels in order, as in `%s`, or use %s.",
        need, if (isTRUE(prepared$values_given)) " (`values` lists the categories but cannot order text)" else "",
        example, instead)
}

# The item labels that name the rows, if any; names of columns that look like them.
id_pattern <- "^(id|items?|subjects?|patients?|participants?|units?|records?|cases?|mrn)([._ ]?(id|no|number))?$"

# A sequence 1..n in so short a table may well be ratings.
min_id_items <- 5L

# The ratings a coefficient function was given, as a table: `y` joined to `ratings`
# as the second rater, and the column named by `items` taken out of the raters to
# label the items.
ratings_input <- function(ratings, items = NULL, y = NULL) {
  if (!is.null(y)) ratings <- paired_ratings(ratings, y)
  # `items = patient` instead of `items = "patient"` fails when first used.
  items <- tryCatch(items, error = function(e) {
    stopf("`items` must be the name of a column in quotes, as in `items = \"id\"`; it could not be evaluated: %s",
          conditionMessage(e))
  })
  if (is.null(items)) return(refuse_repeated_row_names(ratings))
  if (inherits(ratings, "kovrin_ratings")) {
    stopf("`items` cannot be given for ratings from ratings_from_long(), ratings_from_counts() or ratings_from_table(): they already name the items.")
  }
  columns <- colnames(ratings)
  if (!is.character(items) || length(items) != 1L || is.na(items) || !items %in% columns ||
      !(is.data.frame(ratings) || is.matrix(ratings))) {
    stopf("`items` must be the name of one column of `ratings` (%s).",
          if (is.null(columns)) "it has no column names" else paste0("its columns: ", show_columns(columns)))
  }
  column <- match(items, columns)
  labels <- ratings[, column, drop = TRUE]
  if (is.factor(labels)) labels <- as.character(labels)
  if (anyNA(labels)) stopf("the `items` column `%s` has missing labels.", items)
  if (anyDuplicated(labels)) {
    stopf("the `items` column `%s` labels more than one row with %s: ratings need one row per item; use ratings_from_long() for one row per rating.",
          items, show_values(labels[duplicated(labels)]))
  }
  ratings <- ratings[, -column, drop = FALSE]
  rownames(ratings) <- as.character(labels)
  ratings
}

# Row names label the items, as `items =` does, and so must not repeat (a data frame's cannot).
refuse_repeated_row_names <- function(ratings) {
  labels <- if (is.matrix(ratings)) rownames(ratings)
  if (anyDuplicated(labels)) {
    stopf("the row names of `ratings` label more than one row with %s: ratings need one row per item; use ratings_from_long() for one row per rating.",
          show_values(labels[duplicated(labels)]))
  }
  ratings
}

# Two raters' ratings given as two vectors.
paired_ratings <- function(x, y) {
  is_vector <- function(v) is.factor(v) || (is.atomic(v) && is.null(dim(v)) && !is.object(v))
  if (!is_vector(x) || !is_vector(y)) {
    stopf("with `y`, `ratings` and `y` must be the two raters' ratings as vectors, one element per item.")
  }
  if (length(x) != length(y)) {
    stopf("`ratings` and `y` must rate the same items: they have %d and %d ratings.", length(x), length(y))
  }
  data.frame(rater1 = x, rater2 = y, stringsAsFactors = FALSE)
}

# Cohen's kappa is for two raters; a table of counts is not two raters' ratings. A
# column of item labels beside two raters is the likelier fault than a third rater.
# `paired` the function that takes a second rater as `y`, if the caller is one.
check_two_raters <- function(ratings, name, instead, paired = NULL) {
  refuse_count_tables(ratings)
  if (!is.null(paired) && (is.factor(ratings) || (is.atomic(ratings) && is.null(dim(ratings))))) {
    stopf("`ratings` is one vector, the ratings of one rater: give the second rater's as `y`, as in `%s(first, y = second)`.",
          paired)
  }
  if (inherits(ratings, "kovrin_ratings") && is.null(ratings$ratings) && n_rater_columns(ratings) != 2L) {
    stop_not_applicable("`ratings` must have two raters for %s, not %d; use %s for more.", name,
                        n_rater_columns(ratings), instead)
  }
  table <- if (inherits(ratings, "kovrin_ratings")) ratings$ratings else ratings
  if ((is.matrix(table) || is.data.frame(table)) && ncol(table) != 2L) {
    labels <- if (!inherits(ratings, "kovrin_ratings") && !is.null(colnames(table))) id_columns(table)
    if (length(labels) > 0L && ncol(table) - length(labels) == 2L) {
      column <- colnames(table)[[as.integer(names(labels)[[1]])]]
      stop_not_applicable("`ratings` must have two raters for %s, not %d; column `%s` %s: pass `items = \"%s\"` if it labels the items.",
                          name, ncol(table), column, labels[[1]], column)
    }
    stop_not_applicable("`ratings` must have two raters for %s, not %d; use %s for more.", name, ncol(table), instead)
  }
  invisible(ratings)
}

refuse_count_tables <- function(ratings) {
  if (inherits(ratings, c("table", "xtabs"))) {
    stopf("`ratings` is a table of counts, not one row per item: use ratings_from_table() for a two-rater contingency table, or ratings_from_counts() for items by categories counts.")
  }
}

# A table read as one row per item and one column per rater that may be something
# else: counts per category, or columns of item labels or covariates among raters.
announce_layout <- function(ratings) {
  if (!is.data.frame(ratings) && !is.matrix(ratings)) return(invisible())
  announce_counts_layout(ratings)
  announce_id_columns(ratings)
}

# Columns that look like item labels, or like a covariate, count as raters: say so.
announce_id_columns <- function(ratings) {
  columns <- colnames(ratings)
  labels <- id_columns(ratings)
  apart <- columns_apart(ratings)
  for (j in seq_len(ncol(ratings))) {
    why <- labels[as.character(j)]
    if (is.na(why) && is.null(apart[[j]])) next
    column <- if (is.null(columns)) sprintf("Column %d", j) else sprintf("Column `%s`", columns[[j]])
    if (is.na(why)) {
      message(sprintf("%s of `ratings` shares no value with the other columns (it holds %s) and is counted as a rater; leave it out of `ratings` if it describes the items rather than rating them.",
                      column, show_values(apart[[j]])))
    } else if (is.null(columns)) {
      message(sprintf("%s of `ratings` %s and is counted as a rater; drop it if it labels the items.", column, why))
    } else {
      message(sprintf("%s of `ratings` %s and is counted as a rater; pass `items = \"%s\"` if it labels the items.",
                      column, why, columns[[j]]))
    }
  }
}

# The columns of a table that look like item labels rather than ratings, each with
# why, named by its position: a name like item labels, the numbers 1..n, or whole
# numbers that differ on every item and mostly lie outside the other columns' range
# (record numbers beside ratings; raters on a continuous scale do not give whole
# numbers that far apart).
id_columns <- function(ratings) {
  columns <- colnames(ratings)
  n <- nrow(ratings)
  if (n == 0L) return(character())
  rows <- seq_len(min(n, apart_rows))
  numeric <- vapply(seq_len(ncol(ratings)), function(j) is_plain_number(column_values(ratings, j, 1L)), logical(1))
  reasons <- vapply(seq_len(ncol(ratings)), function(j) {
    if (n >= min_id_items && holds_row_numbers(ratings, j, n)) return(sprintf("holds 1 to %d", n))
    if (!is.null(columns) && grepl(id_pattern, columns[[j]], ignore.case = TRUE)) return("is named like item labels")
    if (n >= min_id_items && numeric[[j]] && holds_record_numbers(ratings, j, rows, setdiff(which(numeric), j))) {
      return("holds whole numbers that differ on every item, most of them outside the other columns' range")
    }
    NA_character_
  }, character(1))
  names(reasons) <- seq_along(reasons)
  reasons[!is.na(reasons)]
}

is_plain_number <- function(x) is.numeric(x) && !is.object(x)

column_values <- function(ratings, j, rows = NULL) {
  if (is.data.frame(ratings)) {
    col <- ratings[[j]]
    if (is.null(rows)) col else col[rows]
  } else if (is.null(rows)) ratings[, j] else ratings[rows, j]
}

# Looked at in the first rows, then, for a column that passes, checked on all of
# them: huge tables pay for no copy of their rating columns.
holds_record_numbers <- function(ratings, j, rows, others) {
  if (length(others) == 0L) return(FALSE)
  x <- column_values(ratings, j, rows)
  if (anyNA(x) || any(x != trunc(x)) || anyDuplicated(x)) return(FALSE)
  around <- unlist(lapply(others, function(o) column_values(ratings, o, rows)), use.names = FALSE)
  around <- around[is.finite(around)]
  if (length(around) == 0L) return(FALSE)
  if (mean(x < min(around) | x > max(around)) <= 0.5) return(FALSE)
  if (length(rows) == nrow(ratings)) return(TRUE)
  all <- column_values(ratings, j)
  !anyNA(all) && !anyDuplicated(all)
}

# Names of rating columns as people give them: "rater1", "coder_2", "Observer3".
rater_pattern <- paste0("^(r|raters?|coders?|judges?|obs|observers?|annotators?|readers?|reviewers?|assessors?|",
                        "examiners?|scorers?|graders?|doctors?|dr|clinicians?)[._ ]?[0-9]*$")

# A table of counts per category (Fleiss' layout) read as ratings counts its
# categories as raters: say so when it holds only whole numbers of at least 0, its
# columns are not named like raters, and most rows hold the same number of ratings.
announce_counts_layout <- function(ratings) {
  n <- nrow(ratings)
  columns <- colnames(ratings)
  if (n < min_id_items || ncol(ratings) < 2L) return(invisible())
  if (!is.null(columns) && any(grepl(rater_pattern, columns, ignore.case = TRUE))) return(invisible())
  rows <- seq_len(min(n, apart_rows))
  if (is.data.frame(ratings)) {
    if (!all(vapply(ratings, is_plain_number, logical(1)))) return(invisible())
    x <- as.matrix(ratings[rows, , drop = FALSE])
  } else {
    if (!is_plain_number(ratings)) return(invisible())
    x <- ratings[rows, , drop = FALSE]
  }
  if (anyNA(x) || any(x < 0) || any(x != trunc(x)) || !any(x == 0)) return(invisible())
  sums <- rowSums(x)
  common <- as.double(names(which.max(table(sums))))
  same <- sum(sums == common)
  if (common < 2 || same < 0.8 * length(sums)) return(invisible())
  message(sprintf(paste0("`ratings` looks like counts per category: whole numbers from 0 in every column, and %s ",
                         "rows of the first %d each sum to %s; its %s are counted as raters. If each cell is the ",
                         "number of raters who chose a category for an item, read it with ratings_from_counts()."),
                  if (same == length(sums)) "all" else format(same), length(sums), format(common),
                  if (is.null(columns)) "columns" else paste("columns", names_and(sprintf("`%s`", utils::head(columns, 5))))))
}

# Rows looked at for columns apart: enough to see a rater share categories with the
# others, few enough that huge tables pay nothing noticeable.
apart_rows <- 1000L

# For each column of strings or factors, its values if it shares none of them with
# the other such columns in the first rows (a group or a sex beside raters' ratings),
# else NULL. With fewer than three such columns there is no telling which is apart.
columns_apart <- function(ratings) {
  k <- ncol(ratings)
  none <- vector("list", k)
  if (k < 3L || nrow(ratings) < min_id_items) return(none)
  rows <- seq_len(min(nrow(ratings), apart_rows))
  seen <- lapply(seq_len(k), function(j) {
    col <- if (is.data.frame(ratings)) ratings[[j]][rows] else ratings[rows, j]
    if (!is.character(col) && !is.factor(col)) return(NULL)
    found <- unique(cleaned_strings(as.character(col), na = character())$x)
    found[!is.na(found)]
  })
  strings <- which(lengths(seen) > 0L)
  if (length(strings) < 3L) return(none)
  for (j in strings) {
    if (!any(seen[[j]] %in% unlist(seen[setdiff(strings, j)], use.names = FALSE))) none[j] <- list(seen[[j]])
  }
  none
}

# Whether column j holds 1..n; the ends are looked at first, so that rating columns
# are passed over without a copy.
holds_row_numbers <- function(ratings, j, n) {
  frame <- is.data.frame(ratings)
  if (frame && (!is.numeric(ratings[[j]]) || is.object(ratings[[j]]))) return(FALSE)
  if (!frame && !is.numeric(ratings)) return(FALSE)
  ends <- if (frame) ratings[[j]][c(1L, n)] else ratings[c(1L, n), j]
  if (anyNA(ends) || ends[[1]] != 1 || ends[[2]] != n) return(FALSE)
  column <- if (frame) ratings[[j]] else ratings[, j]
  !anyNA(column) && all(column == seq_len(n))
}

# Strings as raters wrote them in files, cleaned by the coding's rule (see
# src/coding/strings.h): white space around them trimmed, and those equal to a code
# in `na` missing; with `levels`, those of unordered factors, cleaned alike. Returns
# the cleaned strings `x` beside the coding.
cleaned_strings <- function(x, levels = NULL, na) {
  coded <- call_code_strings(x, levels, if (is.null(levels)) "sorted" else "declared", na)
  cleaned <- coded$scale[coded$index]
  dim(cleaned) <- dim(x)
  c(list(x = cleaned), coded)
}

# The coding of a factor's ratings on its levels (an NA level marks missing ratings
# and is left out).
factor_coding <- function(f, na) {
  if (anyNA(levels(f))) f <- factor(f, levels = levels(f)[!is.na(levels(f))], ordered = is.ordered(f))
  if (is.ordered(f)) return(call_code_strings(matrix(as.integer(f)), levels(f), "ordered", character()))
  cleaned_strings(as.character(f), levels(f), na)
}

check_missing_codes <- function(na) {
  if (!is.character(na) || anyNA(na)) {
    stopf("`na` must be a character vector of the strings that mean a missing rating, without NA; use `na = character()` for none.")
  }
}

# `counts` the ratings read as each code of `na` (NULL or empty for none).
announce_missing_codes <- function(counts, na) {
  if (is.null(counts) || sum(counts) == 0) return(invisible())
  read <- counts > 0
  shown <- ifelse(trimws(na[read]) == "", "\"\" (blank)", sprintf("\"%s\"", na[read]))
  message(sprintf("Read %s as missing: %s.", count_of(sum(counts), "rating"),
                  paste(format(counts[read], scientific = FALSE), shown, collapse = ", ")))
}

# Factor levels that no rating uses still count as categories, which some
# coefficients' chance agreement depends on.
announce_unused_levels <- function(coded) {
  unused <- coded$scale[coded$unused]
  if (length(unused) == 0L) return(invisible())
  one <- length(unused) == 1L
  message(sprintf("%s %s of `ratings` %s not used by any rating and %s on the scale; drop %s with droplevels() to leave %s out.",
                  if (one) "Level" else "Levels", show_values(sprintf("\"%s\"", unused)), if (one) "is" else "are",
                  if (one) "stays" else "stay", if (one) "it" else "them", if (one) "it" else "them"))
}

# The standard error squares each item's disagreement, so it overflows for quadratic
# distances between ratings beyond about 1e77 and absolute ones beyond 1e154, and
# underflows as far below 1; with room for the sums over raters and items, scales
# beyond 2^225 and 2^450 (or below their inverses) are divided by a power of two,
# which is exact and changes no coefficient. Every other scale keeps its values, and
# its results their bits.
overflow_unit <- function(values, kind) {
  power <- if (kind == "quadratic") 2 else 1
  largest <- max(abs(values))
  if (!(largest > 0) || (largest <= 2^(450 / power) && largest >= 2^(-450 / power))) return(1)
  # 2^1024 is not a double; 2^1023 still brings every rating within [-2, 2].
  2^min(ceiling(log2(largest)), 1023)
}

announce_overflow <- function(values, unit) {
  if (unit == 1) return(invisible())
  message(sprintf(paste0("Ratings as %s as %s would %s the sums of squares behind the ",
                         "coefficient, so they are divided by 2^%d first: the coefficient and its ",
                         "standard error are unchanged, the disagreements are in those units."),
                  if (unit > 1) "large" else "small", format(max(abs(values)), digits = 3),
                  if (unit > 1) "overflow" else "underflow", log2(unit)))
}

# Distances are differences, so a scale that sits far from 0 against its range loses
# digits in the routines' sums of squares. Past 2^16 ranges away, every value is
# within a factor 2 of the lowest, so the differences from it are exact and the
# routines read those; nearer scales keep their values and their results' bits.
scale_origin <- function(values) {
  range <- values[[length(values)]] - values[[1]]
  offset <- min(abs(values))
  if (!is.finite(range) || range == 0 || offset <= 2^16 * range || values[[1]] * values[[length(values)]] <= 0) {
    return(0)
  }
  values[[1]]
}

# The values the disagreement routines read, their origin and the unit they are in:
# a numeric scale's numbers for the kinds that measure distances (`measured`), else
# the category numbers 1..K.
routine_scale <- function(scale, measured, kind) {
  if (!measured) return(list(values = as.double(seq_along(scale)), origin = 0, unit = 1))
  origin <- scale_origin(as.double(scale))
  unit <- overflow_unit(as.double(scale) - origin, kind)
  list(values = (as.double(scale) - origin) / unit, origin = origin, unit = unit)
}

# The ratings as a plain matrix (numeric or character, or factor codes for ordered
# factors), with their type, levels and item names.
ratings_table <- function(ratings, na) {
  shape_error <- "`ratings` must be a matrix or data frame with items in rows and raters in columns."
  refuse_count_tables(ratings)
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
  check_size(as.double(nrow(ratings)) * ncol(ratings), "ratings")

  if (is.null(columns)) {
    refuse_times(ratings, "`ratings`")
    if (is.logical(ratings)) storage.mode(ratings) <- "integer"
    if (is.numeric(ratings)) return(list(type = "numeric", x = unname(ratings), items = items))
    if (is.character(ratings)) {
      read <- call_read_numbers(ratings, na)
      if (!is.null(read$numbers)) {
        message("Read `ratings` as numbers: its text holds only numbers.")
        return(list(type = "numeric", x = matrix(read$numbers, nrow(ratings)), items = items,
                    missing_by_code = read$missing_by_code))
      }
      return(list(type = "categorical", x = unname(ratings), levels = NULL, items = items))
    }
    stopf("`ratings` must hold numbers, strings or factors, not %s.", typeof(ratings))
  }
  for (j in seq_along(columns)) refuse_times(columns[[j]], sprintf("column %d of `ratings`", j))
  columns <- without_na_levels(columns)

  # A column that is all NA and logical (what an empty column of a file becomes)
  # fits any type of ratings.
  empty <- vapply(columns, function(col) is.logical(col) && all(is.na(col)), logical(1))
  is_factor <- vapply(columns, is.factor, logical(1))
  is_number <- vapply(columns, function(col) (is.numeric(col) || is.logical(col)) && !is.object(col), logical(1))
  is_string <- vapply(columns, is.character, logical(1))
  if (!all(is_factor | is_number | is_string)) {
    stopf("`ratings` must hold numbers, strings or factors in every column.")
  }
  is_ordered <- vapply(columns, is.ordered, logical(1))
  missing_by_code <- NULL
  first_text <- character()
  # Ordered factors are a declared scale, and the columns beside them are read alike.
  text <- !is_number & !any(is_ordered)
  if (any(text)) {
    read <- lapply(columns[text], function(col) call_read_numbers(as.character(col), na))
    first_text <- vapply(read, function(r) r$first_text, character(1))
    names(first_text) <- which(text)
    if (all(is.na(first_text))) {
      columns[text] <- lapply(read, function(r) r$numbers)
      is_number[text] <- TRUE
      missing_by_code <- Reduce(`+`, lapply(read, function(r) r$missing_by_code))
      announce_numbers_from_text(colnames(ratings), which(text))
    }
  }
  if (all(is_number)) {
    x <- matrix(unlist(lapply(columns, function(col) if (is.logical(col)) as.integer(col) else col),
                       use.names = FALSE), ncol = length(columns))
    return(list(type = "numeric", x = x, items = items, missing_by_code = missing_by_code))
  }
  if (any(is_number & !empty)) {
    refuse_stray_text(colnames(ratings), columns, first_text[!is.na(first_text)], na)
    refuse_mixed_columns(colnames(ratings), is_number & !empty, !is_number, first_text[!is.na(first_text)])
  }

  if (any(is_ordered)) {
    first <- levels(columns[[which(is_ordered)[[1]]]])
    same <- all(is_ordered | empty) &&
      all(vapply(columns[is_ordered], function(col) identical(levels(col), first), logical(1)))
    if (!same) stopf("ordered factor columns of `ratings` must all be ordered factors with the same levels.")
    x <- matrix(unlist(lapply(columns, as.integer), use.names = FALSE), ncol = length(columns))
    return(list(type = "ordered", x = x, levels = first, items = items))
  }
  # Unordered factors keep their levels as the scale, unused ones included; the
  # coding cleans them as it cleans the ratings.
  factor_levels <- if (all(is_factor | empty)) unique(unlist(lapply(columns[is_factor], levels), use.names = FALSE))
  x <- matrix(unlist(lapply(columns, as.character), use.names = FALSE), ncol = length(columns))
  list(type = "categorical", x = x, levels = factor_levels, items = items)
}

announce_numbers_from_text <- function(columns, read) {
  if (is.null(columns)) columns <- sprintf("%d", seq_len(max(read)))
  one <- length(read) == 1L
  message(sprintf("Read %s %s as numbers: %s text holds only numbers.", noun_for(length(read), "column"),
                  names_and(sprintf("`%s`", columns[read])), if (one) "its" else "their"))
}

names_and <- function(x) {
  if (length(x) == 1L) return(x)
  paste(paste(utils::head(x, -1L), collapse = ", "), "and", x[[length(x)]])
}

# A text column whose ratings are mostly numbers is a numeric rater with a stray
# value, not a column of categories: name it and the value.
refuse_stray_text <- function(names, columns, first_text, na) {
  if (is.null(names)) names <- sprintf("%d", seq_along(columns))
  for (j in as.integer(names(first_text))) {
    text <- trimws(as.character(columns[[j]]))
    text <- text[!is.na(text) & !text %in% trimws(na)]
    if (mean(!is.na(suppressWarnings(as.numeric(text)))) <= 0.5) next
    value <- first_text[[as.character(j)]]
    stopf("column `%s` of `ratings` holds numbers stored as text, but \"%s\" is not a number: correct it, add it to `na` if it marks a missing rating, or convert the column with as.numeric() (which makes it NA).",
          names[[j]], value)
  }
}

# The columns of the rarer kind are the likely intruders: a group beside numeric
# ratings, or item numbers beside strings. `first_text` the first value that is not a
# number of each text column, named by its position.
refuse_mixed_columns <- function(columns, numeric, strings, first_text) {
  if (is.null(columns)) columns <- sprintf("%d", seq_along(numeric))
  odd <- which(if (sum(numeric) <= sum(strings)) numeric else strings)
  kinds <- c("numbers", "strings or factors")
  if (!numeric[[odd[[1]]]]) kinds <- rev(kinds)
  one <- length(odd) == 1L
  advice <- if (one) {
    sprintf("Pass `items = \"%s\"` if it labels the items, or leave it out of `ratings` if it is not a rater.", columns[odd])
  } else {
    "Leave them out of `ratings` if they are not raters."
  }
  # The text that kept a column from being numbers matters where text is the odd kind.
  texts <- if (numeric[[odd[[1]]]]) integer() else as.integer(names(first_text))
  why <- if (length(texts) > 0L) {
    sprintf(" Text that is not a number: %s.",
            paste(utils::head(sprintf("`%s` has \"%s\"", columns[texts], first_text), 5), collapse = ", "))
  }
  stopf("`ratings` mixes numeric columns with strings or factors: %s %s %s %s, the others %s.%s %s",
        noun_for(length(odd), "column"), paste0("`", columns[odd], "`", collapse = ", "), if (one) "holds" else "hold",
        kinds[[1]], kinds[[2]], paste(why, collapse = ""), advice)
}

# Dates and times are stored as numbers, but they are not ratings.
refuse_times <- function(x, where) {
  if (inherits(x, c("Date", "POSIXt", "difftime"))) {
    stopf("%s holds dates or times (class %s), which are not ratings; convert them to numbers or strings first.",
          where, class(x)[[1]])
  }
}

# An NA level (from addNA() or factor(exclude = NULL)) marks missing ratings, as NA
# does, rather than a category; otherwise it would count as one, or top an ordinal scale.
without_na_levels <- function(columns) {
  has_na_level <- vapply(columns, function(col) is.factor(col) && anyNA(levels(col)), logical(1))
  if (!any(has_na_level)) return(columns)
  marked <- 0
  for (j in which(has_na_level)) {
    col <- columns[[j]]
    marked <- marked + sum(is.na(levels(col))[col], na.rm = TRUE)
    columns[[j]] <- factor(col, levels = levels(col)[!is.na(levels(col))], ordered = is.ordered(col))
  }
  if (marked > 0) message(sprintf("Treated %s at the NA level of a factor as missing.", count_of(marked, "rating")))
  columns
}

# The coding of a numeric table (see src/coding/numbers.h); ratings coded 1..K are
# their own category numbers, integers or doubles, and are not copied.
index_numbers <- function(x, values, threads) {
  if (!is.null(values)) {
    check_numeric_vector(values, "values")
    if (anyDuplicated(values)) stopf("`values` must not contain duplicates.")
    values <- as.double(values)
  }
  coded <- call_code_numbers(x, values, fit_threads(threads, length(x)))
  if (coded$infinite) stopf("`ratings` must contain finite numbers or NA.")
  refuse_outside(if (is.integer(x)) as.integer(coded$outside) else coded$outside)
  if (is.null(values) && coded$missing == length(x)) stopf("`ratings` has no ratings at all.")
  if (coded$own_index) coded$index <- x
  coded
}

index_strings <- function(x, values, factor_levels, na) {
  if (!is.null(values)) {
    if (!is.character(values) || anyNA(values) || length(values) == 0L) {
      stopf("`values` must be a character vector of categories without missing values.")
    }
    if (anyDuplicated(values)) stopf("`values` must not contain duplicates.")
  }
  source <- if (!is.null(values)) "given" else if (!is.null(factor_levels)) "declared" else "sorted"
  coded <- call_code_strings(x, if (is.null(values)) factor_levels else values, source, na)
  if (source == "sorted" && length(coded$scale) == 0L) stopf("`ratings` has no ratings at all.")
  refuse_outside(coded$outside)
  coded
}
