# Ratings held in other shapes than one row per item and one column per rater: long
# data, counts per category, and two-rater contingency tables. Each becomes a
# `kovrin_ratings` object, which every coefficient function takes as it takes a table.

#' Ratings from long data, counts or a contingency table
#'
#' Turn ratings held in another shape into an object that every coefficient
#' function and [agreement()] accept in place of a table with one row per item and
#' one column per rater.
#'
#' * `ratings_from_long()` takes one row per rating: the item, the rater and the
#'   rating. Items and raters keep the order in which they first appear (the order
#'   of the levels for factors). An item rated twice by the same rater is an error.
#' * `ratings_from_counts()` takes one row per item and one column per category,
#'   each cell the number of raters who chose that category for that item, as in
#'   Fleiss (1971). Items may have different numbers of ratings. The counts do not
#'   say which rater gave which rating, so the coefficients whose chance agreement
#'   comes from each rater's own shares (Cohen's and Conger's kappa, and the Cohen
#'   type of [agreement()]) refuse them; Fleiss' kappa and the other coefficients
#'   with pooled chance agreement use them.
#' * `ratings_from_table()` takes the square contingency table of two raters, as
#'   printed in Cohen (1960): rows the categories of the first rater, columns those
#'   of the second, cell (i, j) the number of items the first rater put in category
#'   i and the second in category j.
#'
#' The categories of a counts table or a contingency table keep the order in which
#' they are given. Labels that are all numbers give a numeric scale with those
#' values; other labels are nominal categories, unless `ordered = TRUE` orders them
#' as given, like the levels of an ordered factor, so that weights use their
#' positions 1, 2, ..., q. Unused categories stay on the scale.
#'
#' The same ratings give the same coefficient in any shape: a coefficient depends
#' on which ratings each item received (and, for the Cohen type, from whom), not on
#' the shape they were stored in.
#'
#' @references
#' Cohen, J. (1960). A coefficient of agreement for nominal scales. *Educational and
#' Psychological Measurement*, 20(1), 37--46.
#'
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' @inheritParams agreement
#' @param data A data frame with one row per rating.
#' @param item,rater,rating The columns of `data` that hold the item, the rater and
#'   the rating: names as strings, or unquoted.
#' @param counts A matrix or data frame of counts with one row per item and one
#'   column per category, named by the categories (without names, the categories
#'   are 1, 2, ...).
#' @param table A square two-rater contingency table: a `table`, an `xtabs` object,
#'   a matrix or a data frame of counts, with the same categories naming its rows
#'   and its columns.
#' @param ordered Whether text labels are ordered as given: `FALSE` or `NULL` (the
#'   default) leaves them nominal, so that weights other than `"none"` need `ordered
#'   = TRUE`. Labels that are all numbers always give a numeric scale with those
#'   values, ordered by them.
#' @param progress Whether to show the progress of reading and coding the long
#'   columns through `progressr` (when installed), whose handlers the caller
#'   chooses, e.g. within `progressr::with_progress()`. Off by default, and it shows
#'   nothing unless a handler is active. The core reports its work at the points
#'   where it checks for an interrupt, at most every 0.1 s, so short calls show
#'   only their end.
#' @param x A `kovrin_ratings` object.
#' @param ... Ignored.
#' @return An object of class `kovrin_ratings`, which prints the numbers of items,
#'   raters and missing ratings and the scale.
#' @examples
#' long <- data.frame(
#'   patient = rep(1:4, each = 3),
#'   doctor = rep(c("A", "B", "C"), 4),
#'   diagnosis = c("flu", "flu", "cold", "cold", "cold", "cold",
#'                 "flu", "flu", "flu", "cold", "flu", "cold")
#' )
#' ratings <- ratings_from_long(long, patient, doctor, diagnosis)
#' ratings
#' conger_kappa(ratings)
#'
#' # Fleiss' (1971) diagnoses as the counts he printed
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' diagnoses <- read.csv(path)[, -1]
#' counts <- t(apply(diagnoses, 1, function(row) table(factor(row, sort(unique(unlist(diagnoses)))))))
#' fleiss_kappa(ratings_from_counts(counts))
#'
#' # Two raters' contingency table of ordered grades
#' grades <- c("low", "mid", "high")
#' tab <- matrix(c(20, 5, 1, 4, 15, 6, 0, 3, 16), 3, dimnames = list(grades, grades))
#' cohen_kappa(ratings_from_table(tab, ordered = TRUE), weights = "quadratic")
#' @name ratings_from_long
NULL

#' @rdname ratings_from_long
#' @export
ratings_from_long <- function(data, item = "item", rater = "rater", rating = "rating",
                              na = c("", "NA", "N/A", "n/a", "."), progress = FALSE) {
  if (!is.data.frame(data)) stopf("`data` must be a data frame with one row per rating.")
  env <- parent.frame()
  item <- column_name(substitute(item), data, "item", env)
  rater <- column_name(substitute(rater), data, "rater", env)
  rating <- column_name(substitute(rating), data, "rating", env)
  if (anyDuplicated(c(item, rater, rating))) stopf("`item`, `rater` and `rating` must name three different columns of `data`.")
  if (nrow(data) == 0L) stopf("`data` has no ratings.")
  check_missing_codes(na)
  # The core reports about one and a half units a rating for the items' codes, the
  # raters' and the repeated pairs.
  long <- with_core_progress(long_columns(data, item, rater, rating, na), 1.5 * nrow(data), progress)
  if (!wide_fits(long)) return(new_long_ratings(long))
  new_ratings(wide_of_long(long), NULL, identities = TRUE, shape = "long data")
}

# The columns of long ratings: items and raters coded in order of first appearance,
# each pair at most once, and the ratings read as ratings_from_long() reads them.
long_columns <- function(data, item, rater, rating, na) {
  items <- labels_in_order(data[[item]], "item")
  raters <- labels_in_order(data[[rater]], "rater")
  values <- data[[rating]]
  if (!(is.factor(values) || ((is.numeric(values) || is.character(values) || is.logical(values)) && !is.object(values)))) {
    stopf("the `rating` column `%s` must hold numbers, strings or factors.", rating)
  }

  refuse_repeated_ratings(items, raters)
  if (is.character(values) || (is.factor(values) && !is.ordered(values))) {
    read <- call_read_numbers(as.character(values), na)
    if (!is.null(read$numbers)) {
      message(sprintf("Read the `rating` column `%s` as numbers: its text holds only numbers.", rating))
      announce_missing_codes(read$missing_by_code, na)
      values <- read$numbers
    }
  }
  if (is.factor(values)) {
    coding <- factor_coding(values, na)
    announce_missing_codes(coding$missing_by_code, na)
    announce_unused_levels(coding)
    # Levels read as missing codes leave the scale.
    if (!is.ordered(values)) values <- factor(coding$x, levels = coding$scale)
  } else if (is.character(values)) {
    cleaned <- cleaned_strings(values, na = na)
    announce_missing_codes(cleaned$missing_by_code, na)
    values <- cleaned$x
  }
  list(item = items$codes, rater = raters$codes, rating = values, items = items$labels, raters = raters$labels)
}

#' @rdname ratings_from_long
#' @export
ratings_from_counts <- function(counts, ordered = NULL) {
  counts <- count_matrix(counts, "counts")
  announce_label_columns(counts)
  n <- nrow(counts)
  n_categories <- ncol(counts)
  if (n == 0L || n_categories == 0L) stopf("`counts` has no items or no categories.")
  categories <- category_labels(colnames(counts), n_categories, "counts", ordered)
  per_item <- rowSums(counts)
  if (sum(per_item) == 0) stopf("`counts` has no ratings: every count is 0.")
  if (n * max(per_item) > .Machine$integer.max) {
    stopf("`counts` has too many ratings per item (%s) for a table of one row per item.", format(max(per_item)))
  }

  structure(list(ratings = NULL, values = categories$values, identities = FALSE, shape = "counts", counts = counts,
                 categories = categories), class = "kovrin_ratings")
}

# The table of codes that counts stand for: each item's ratings side by side in
# category order, NA after its last one.
table_of_counts <- function(counts, categories) {
  n <- nrow(counts)
  per_item <- rowSums(counts)
  cells <- rep(seq_len(n * ncol(counts)), as.vector(counts))
  item <- (cells - 1L) %% n + 1L
  category <- (cells - 1L) %/% n + 1L
  order <- order(item, category, method = "radix")
  place <- sequence(per_item[per_item > 0])
  codes <- matrix(NA_integer_, n, max(per_item))
  codes[cbind(item[order], place)] <- category[order]
  rownames(codes) <- rownames(counts)
  colnames(codes) <- paste("rating", seq_len(ncol(codes)))
  coded_table(codes, categories)
}

#' @rdname ratings_from_long
#' @export
ratings_from_table <- function(table, ordered = NULL) {
  counts <- count_matrix(table, "table")
  q <- nrow(counts)
  if (q != ncol(counts) || q == 0L) refuse_unsquare(counts, names(dimnames(table)))
  labels <- rownames(counts)
  if (is.null(labels)) labels <- colnames(counts)
  if (!is.null(colnames(counts)) && !identical(labels, colnames(counts))) {
    stopf("`table` must name its rows and columns by the same categories in the same order; rows: %s; columns: %s.%s",
          show_values(labels), show_values(colnames(counts)),
          if (is.data.frame(table)) " (read.csv() rewrites names unless `check.names = FALSE`.)" else "")
  }
  categories <- category_labels(labels, q, "table", ordered)
  cells <- rep(seq_len(q * q), as.vector(counts))
  codes <- cbind((cells - 1L) %% q + 1L, (cells - 1L) %/% q + 1L)
  raters <- names(dimnames(table))
  colnames(codes) <- if (length(raters) == 2L && all(nzchar(raters))) raters else c("rater 1", "rater 2")
  if (nrow(codes) == 0L) stopf("`table` has no items: every count is 0.")
  new_ratings(coded_table(codes, categories), categories$values, identities = TRUE, shape = "contingency table")
}

# Every rating after an (item, rater) pair's first is counted; the first five are shown
# with the row they repeat. The core says whether any pair repeats; only then are the
# pairs found by sorting, which needs no index of cells (items x raters passes 2^31 on
# crowd data) but copies of the columns.
refuse_repeated_ratings <- function(items, raters) {
  if (!call_repeated_pairs(items$codes, raters$codes, length(items$labels), length(raters$labels))) return(invisible())
  order <- order(items$codes, raters$codes, method = "radix")
  item <- items$codes[order]
  rater <- raters$codes[order]
  n <- length(order)
  same <- n > 1L & c(FALSE, item[-1L] == item[-n] & rater[-1L] == rater[-n])
  if (!any(same)) return(invisible())
  # The stable sort keeps each pair's rows in row order: a run's first row is the original.
  run_start <- cummax(ifelse(same, 0L, seq_len(n)))
  repeated <- order[same]
  original <- order[run_start[same]]
  by_row <- order(repeated)
  repeated <- repeated[by_row]
  original <- original[by_row]
  shown <- utils::head(seq_along(repeated), 5L)
  where <- sprintf("item %s by rater %s (row %d, as row %d)", items$labels[items$codes[repeated[shown]]],
                   raters$labels[raters$codes[repeated[shown]]], repeated[shown], original[shown])
  stopf("`data` rates an item by the same rater more than once %s: %s%s. Each rater rates an item once: keep one rating of each pair, or aggregate them first.",
        if (length(repeated) == 1L) "(1 repeated rating)" else sprintf("(%d repeated ratings)", length(repeated)),
        paste(where, collapse = "; "), if (length(repeated) > 5L) sprintf("; and %d more", length(repeated) - 5L) else "")
}

# A rater who never used a category leaves table() without its row or column: name
# the categories each side lacks, and the levels that keep them all.
refuse_unsquare <- function(counts, raters) {
  shape <- sprintf("`table` must be square, the same categories in rows (rater 1) and columns (rater 2), not %d x %d",
                   nrow(counts), ncol(counts))
  rows <- rownames(counts)
  columns <- colnames(counts)
  if (is.null(rows) || is.null(columns)) stopf("%s.", shape)
  named <- length(raters) == 2L && all(nzchar(raters))
  sides <- if (named) sprintf("%s (%s)", c("rows", "columns"), raters) else c("rows (rater 1)", "columns (rater 2)")
  if (!named) raters <- c("x", "y")
  lacking <- function(side, have, other) {
    missing <- setdiff(other, have)
    if (length(missing) > 0L) sprintf("the %s lack %s", side, show_values(sprintf("\"%s\"", missing)))
  }
  all <- union(rows, columns)
  levels <- sprintf("c(%s)", paste(sprintf("\"%s\"", all), collapse = ", "))
  stopf("%s: %s. Give both raters every category before tabulating, as in `table(factor(%s, levels = %s), factor(%s, levels = %s))`.",
        shape, paste(c(lacking(sides[[1]], rows, columns), lacking(sides[[2]], columns, rows)), collapse = " and "),
        raters[[1]], levels, raters[[2]], levels)
}

new_ratings <- function(table, values, identities, shape) {
  structure(list(ratings = table, values = values, identities = identities, shape = shape),
            class = "kovrin_ratings")
}

#' @rdname ratings_from_long
#' @export
format.kovrin_ratings <- function(x, ...) {
  if (is_long_only(x)) return(format_long(x))
  prepared <- prepare_ratings(x, NULL, "nominal", character())
  index <- prepared$index
  n_missing <- if (prepared$complete) 0L else sum(is.na(index))
  raters <- if (x$identities) {
    count_of(ncol(index), "rater")
  } else {
    per_item <- rowSums(!is.na(index))
    counts <- unique(range(per_item))
    sprintf("%s ratings per item (raters not identified)", paste(counts, collapse = " to "))
  }
  c(sprintf("Ratings from %s: %s, %s", x$shape, count_of(nrow(index), "item"), raters),
    sprintf("Scale: %s", format_scale(prepared)),
    sprintf("Missing ratings: %d", n_missing))
}

format_scale <- function(prepared) {
  scale <- prepared$scale
  switch(prepared$type,
    numeric = paste(count_of(length(scale), "number"), show_values(format(scale, trim = TRUE))),
    ordered = paste(count_of(length(scale), "ordered category", "ordered categories"),
                    paste0(paste(utils::head(scale, 6), collapse = " < "), if (length(scale) > 6) " < ..." else "")),
    categorical = paste(count_of(length(scale), "category", "categories"), show_values(scale))
  )
}

# Long ratings without a wide table: its cells are not missing ratings but pairs
# never rated.
format_long <- function(x) {
  long <- x$long
  prepared <- suppressMessages(prepare_long(x, NULL, character()))
  c(sprintf("Ratings from long data: %s, %s; %s (%s per item on average)", count_of(length(long$items), "item"),
            count_of(length(long$raters), "rater"), count_of(length(long$item), "rating"),
            format(length(long$item) / length(long$items), digits = 3)),
    sprintf("Scale: %s", format_scale(prepared)),
    sprintf("Missing ratings: %d", length(long$item) - length(prepared$long$item)))
}

#' @rdname ratings_from_long
#' @export
print.kovrin_ratings <- function(x, ...) {
  cat(format(x), sep = "\n")
  invisible(x)
}

# The coefficients whose chance agreement comes from each rater's own shares cannot
# use counts, which lose who gave which rating.
require_identities <- function(prepared) {
  if (isTRUE(prepared$identities)) return(invisible(TRUE))
  stop_not_applicable(paste0("`ratings` holds counts per category (from ratings_from_counts()), which do not say which rater ",
                             "gave which rating, but this coefficient takes its chance agreement from each rater's own shares; ",
                             "use a coefficient with pooled chance agreement such as fleiss_kappa(), or give the ratings ",
                             "with one column per rater."))
}

# The column of `data` an argument names: an unquoted name of a column, or an
# expression giving the name as a string.
column_name <- function(expr, data, arg, env) {
  if (is.symbol(expr) && as.character(expr) %in% names(data)) return(as.character(expr))
  name <- tryCatch(eval(expr, env), error = function(e) NULL)
  if (!is.character(name) || length(name) != 1L || !name %in% names(data)) {
    stopf("`%s` must name a column of `data` (its columns: %s).", arg, show_columns(names(data)))
  }
  name
}

# Distinct labels in order of appearance (used levels in level order for a factor),
# and each row's code.
# Plain vectors are coded in the core, without R's hash tables and match vectors.
labels_in_order <- function(x, arg) {
  if (anyNA(x)) stopf("the `%s` column of `data` has missing values.", arg)
  if (is.factor(x)) {
    used <- tabulate(x, nlevels(x)) > 0L
    codes <- if (all(used)) as.integer(x) else cumsum(used)[x]
    return(list(labels = levels(x)[used], codes = codes))
  }
  plain <- (is.integer(x) || is.double(x) || is.character(x)) && !is.object(x) && is.null(attributes(x))
  coded <- if (plain) call_labels_in_order(x)
  if (!is.null(coded)) return(list(labels = x[coded$first], codes = coded$codes))
  labels <- unique(x)
  list(labels = labels, codes = match(x, labels))
}

# Counts as an integer-valued double matrix, checked.
# A column of item labels in a table of counts would count as a category: say so.
announce_label_columns <- function(counts) {
  columns <- colnames(counts)
  n <- nrow(counts)
  for (j in seq_len(ncol(counts))) {
    named <- !is.null(columns) && grepl(id_pattern, columns[[j]], ignore.case = TRUE)
    counting <- n >= min_id_items && holds_row_numbers(counts, j, n)
    if (!named && !counting) next
    message(sprintf("%s of `counts` %s and is counted as a category; put item labels in the row names instead.",
                    if (is.null(columns)) sprintf("Column %d", j) else sprintf("Column `%s`", columns[[j]]),
                    if (counting) sprintf("holds 1 to %d", n) else "is named like item labels"))
  }
  invisible()
}

count_matrix <- function(counts, arg) {
  if (is.data.frame(counts)) {
    if (!all(vapply(counts, function(col) is.numeric(col) && !is.object(col), logical(1)))) {
      stopf("`%s` must hold counts in every column; put item or category labels in the row names.", arg)
    }
    counts <- as.matrix(counts)
  }
  if (!is.numeric(counts) || !is.matrix(counts) || length(dim(counts)) != 2L) {
    stopf("`%s` must be a matrix, data frame or two-way table of counts.", arg)
  }
  if (anyNA(counts) || any(counts < 0) || any(counts != trunc(counts)) || any(is.infinite(counts))) {
    stopf("`%s` must hold whole numbers of ratings: no negative, fractional or missing counts.", arg)
  }
  if (sum(counts) > .Machine$integer.max) stopf("`%s` holds more ratings than fit in memory.", arg)
  dims <- dimnames(counts)
  counts <- matrix(as.double(counts), nrow(counts), ncol(counts))
  if (!is.null(dims)) dimnames(counts) <- unname(dims)
  counts
}

# The scale that category labels give: numbers when every label is one, else the
# labels as levels, ordered or not.
category_labels <- function(labels, n, arg, ordered) {
  if (!is.null(ordered) && !isTRUE(ordered) && !isFALSE(ordered)) {
    stop_input_type(ordered, "TRUE, FALSE or NULL (the default: TRUE for labels that are all numbers)", "ordered")
  }
  if (is.null(labels)) labels <- as.character(seq_len(n))
  labels <- cleaned_strings(labels, na = "")$x
  if (anyNA(labels) || any(labels == "")) stopf("`%s` has unnamed categories.", arg)
  if (anyDuplicated(labels)) stopf("`%s` names a category twice: %s.", arg, show_values(labels[duplicated(labels)]))
  numbers <- suppressWarnings(as.numeric(labels))
  if (all(is.finite(numbers))) {
    if (anyDuplicated(numbers)) stopf("`%s` names the same number twice: %s.", arg, show_values(labels[duplicated(numbers)]))
    return(list(labels = labels, values = numbers, ordered = TRUE))
  }
  list(labels = labels, values = NULL, ordered = isTRUE(ordered))
}

# Category numbers 1..q as ratings on the categories' scale.
coded_table <- function(codes, categories) {
  if (!is.null(categories$values)) {
    table <- categories$values[codes]
    dim(table) <- dim(codes)
    dimnames(table) <- dimnames(codes)
    return(table)
  }
  factor_columns(codes, categories$labels, ordered = categories$ordered, dimnames(codes))
}

factor_columns <- function(codes, levels, ordered, names) {
  class <- if (ordered) c("ordered", "factor") else "factor"
  columns <- lapply(seq_len(ncol(codes)), function(j) structure(codes[, j], levels = levels, class = class))
  names(columns) <- if (is.null(names[[2]])) paste("rater", seq_len(ncol(codes))) else names[[2]]
  table <- as.data.frame(columns, optional = TRUE, stringsAsFactors = FALSE)
  if (!is.null(names[[1]])) attr(table, "row.names") <- names[[1]]
  table
}
