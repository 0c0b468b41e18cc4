# Long ratings held as they came, one entry per rating: the items' and raters' codes
# and the ratings, in storage proportional to the ratings. A wide table of items x
# raters is formed only where it takes no more memory than the ratings themselves (a
# cell of four bytes against a rating's three columns of four); crowd data, a few of
# thousands of raters per item, never gets one. The pooled coefficients, Conger's
# and Light's kappa read the long ratings directly; the others need the wide table.

# Whether the wide table takes no more memory than the long ratings.
wide_fits <- function(long) {
  as.double(length(long$items)) * length(long$raters) <= 3 * length(long$item)
}

wide_of_long <- function(long) {
  values <- long$rating
  n_items <- length(long$items)
  cell <- (long$rater - 1) * n_items + long$item
  names <- list(as.character(long$items), as.character(long$raters))
  if (is.factor(values)) {
    codes <- matrix(NA_integer_, n_items, length(long$raters))
    codes[cell] <- as.integer(values)
    return(factor_columns(codes, levels(values), is.ordered(values), names))
  }
  filled <- matrix(values[NA_integer_], n_items, length(long$raters), dimnames = names)
  filled[cell] <- values
  filled
}

new_long_ratings <- function(long) {
  structure(list(ratings = NULL, values = NULL, identities = TRUE, shape = "long data", long = long),
            class = "kovrin_ratings")
}

# The columns of the wide table, without forming it: raters, or for counts the most
# ratings of an item.
n_rater_columns <- function(ratings) {
  if (!is.null(ratings$counts)) return(as.integer(max(rowSums(ratings$counts))))
  if (is_long_only(ratings)) return(length(ratings$long$raters))
  ncol(ratings$ratings)
}

# The raters of prepared ratings: the table's columns, or as counted without one.
raters_of <- function(prepared) if (is.null(prepared$n_raters)) ncol(prepared$index) else prepared$n_raters

# Whether ratings are held long only, without a wide table.
is_long_only <- function(ratings) inherits(ratings, "kovrin_ratings") && !is.null(ratings$long) && is.null(ratings$ratings)

# The wide table of ratings in any shape, refused where it would be larger than the
# long ratings it comes from.
wide_table <- function(ratings, need = "this computation") {
  if (!is.null(ratings$counts)) return(table_of_counts(ratings$counts, ratings$categories))
  if (!is_long_only(ratings)) return(ratings$ratings)
  long <- ratings$long
  stop_not_applicable(paste("%s needs a table of items x raters (%s x %s = %s cells), larger than the %s ratings it",
                            "would hold; long ratings of so few raters per item serve percent_agreement(), gwet_ac(),",
                            "brennan_prediger(), fleiss_kappa(), krippendorff_alpha(), conger_kappa() and light_kappa()."),
                      need, format(length(long$items)), format(length(long$raters)),
                      format(as.double(length(long$items)) * length(long$raters), big.mark = ","),
                      format(length(long$item), big.mark = ","))
}

# Counts per category on the scale the table they stand for would have: the counts'
# columns in the scale's order, the items without a rating dropped (with a message).
prepare_counts <- function(ratings, values) {
  categories <- ratings$categories
  q <- ncol(ratings$counts)
  one_each <- coded_table(matrix(seq_len(q), 1L), categories)
  prepared <- prepare_ratings(new_ratings(one_each, ratings$values, identities = FALSE, shape = "counts"), values,
                              "nominal", character())
  counts <- ratings$counts
  scaled <- matrix(0, nrow(counts), length(prepared$scale))
  scaled[, prepared$index[1L, ]] <- counts
  per_item <- rowSums(counts)
  rated <- per_item > 0
  if (!all(rated)) {
    message(sprintf("Dropped %s without any rating.", count_of(sum(!rated), "item")))
    scaled <- scaled[rated, , drop = FALSE]
  }
  prepared$index <- NULL
  prepared$numbers <- NULL
  prepared$count_table <- scaled
  prepared$items <- if (is.null(rownames(counts))) which(rated) else rownames(counts)[rated]
  prepared$n_raters <- max(per_item)
  prepared$identities <- FALSE
  prepared$shape <- "counts"
  prepared
}

# Long ratings coded on their scale: `item` 1..n_items, `rater` 1..n_raters and
# `code` 1..q for each present rating (missing ones dropped, and then the items and
# raters left without any, with a message), the scale as prepare_ratings() finds it
# for the same ratings in a table.
prepare_long <- function(ratings, values, na) {
  long <- ratings$long
  column <- if (is.factor(long$rating)) {
    structure(list(long$rating), names = "rating", class = "data.frame", row.names = .set_row_names(length(long$item)))
  } else {
    matrix(long$rating)
  }
  prepared <- prepare_ratings(structure(list(ratings = column, values = ratings$values, identities = TRUE,
                                             shape = "long data"), class = "kovrin_ratings"),
                              values, "nominal", na)
  # The codes keep the column's dimensions: dropping them would copy the codes while the
  # prepared list, now garbage, still holds them.
  code <- prepared$index
  prepared$index <- NULL
  prepared$numbers <- NULL
  item <- long$item
  rater <- long$rater
  # Every item and rater of the long data has a row: with no rating missing, all stay,
  # and no vector of the rows present is formed.
  if (!prepared$complete) {
    present <- !is.na(code)
    rated_items <- tabulate(item[present], length(long$items)) > 0L
    rated_raters <- tabulate(rater[present], length(long$raters)) > 0L
    if (!any(rated_items)) stopf("`ratings` has no ratings at all.")
    dropped <- c(if (!all(rated_items)) count_of(sum(!rated_items), "item"),
                 if (!all(rated_raters)) count_of(sum(!rated_raters), "rater"))
    if (length(dropped) > 0L) message(sprintf("Dropped %s without any rating.", paste(dropped, collapse = " and ")))
    item <- cumsum(rated_items)[item[present]]
    code <- code[present]
    # Raters renumbered over those with a rating, in order of appearance as the table's columns.
    rater <- cumsum(rated_raters)[rater[present]]
  }
  prepared$long <- list(item = as.integer(item), code = code,
                        n_items = if (prepared$complete) length(long$items) else sum(rated_items),
                        rater = as.integer(rater))
  prepared$items <- if (prepared$complete) long$items else long$items[rated_items]
  prepared$n_raters <- if (prepared$complete) length(long$raters) else sum(rated_raters)
  prepared$raters <- if (prepared$complete) long$raters else long$raters[rated_raters]
  prepared$per_rater <- NULL
  prepared$per_item <- NULL
  prepared
}

# Prepared long ratings, after a collection of R's garbage where they are many: the
# copies their coding left behind (of the rating column, as a table and as codes), and
# what earlier fits left, are freed before the core allocates, which then reuses that
# memory instead of adding to the peak. A minor collection, of what was allocated since
# the last one, frees them at no measurable cost.
collected <- function(prepared) {
  if (length(prepared$long$item) >= 2^20) invisible(gc(verbose = FALSE, full = FALSE))
  prepared
}
