# Ratings that are sets of labels: each distinct set is one category of the scale, and
# a set distance between the distinct sets gives the distances (Krippendorff's alpha)
# or agreement weights (percent agreement) over it. The coding and the MASI and
# Jaccard distances are the core's (src/coding/sets.h); a user's distance is called
# here, once for each pair of distinct sets.

set_metrics <- c("masi", "jaccard")

set_metric_labels <- c(masi = "MASI", jaccard = "Jaccard")

# Whether the ratings are to be read as sets: a list column holds them, or a separator
# was named.
is_set_valued <- function(ratings, sep) {
  !is.null(sep) || (is.data.frame(ratings) && any(vapply(ratings, is.list, logical(1))))
}

# The prepared ratings of prepare_ratings(), with each distinct set a category and its
# labels in `sets` (label numbers into `labels`).
prepare_sets <- function(ratings, sep, na) {
  check_missing_codes(na)
  if (!is.null(sep) && !is_single_string(sep)) stop_must_be("sep", "one string", describe_value(sep))
  if (!is.null(sep) && !nzchar(sep)) stopf("`sep` must not be empty.")
  if (inherits(ratings, "kovrin_ratings")) {
    stopf("set-valued ratings are read from a table of items in rows and raters in columns, not from ratings_from_long() and the like.")
  }
  if (!is.data.frame(ratings) && !(is.matrix(ratings) && is.character(ratings))) {
    stop_must_be("ratings", "a data frame of list columns or of strings, or a character matrix, for set-valued ratings",
                 describe_value(ratings))
  }
  lists <- is.data.frame(ratings) && all(vapply(ratings, is.list, logical(1)))
  cells <- if (lists) {
    unlist(lapply(ratings, as.list), recursive = FALSE, use.names = FALSE)
  } else if (is.matrix(ratings)) {
    c(ratings)
  } else {
    if (any(vapply(ratings, is.list, logical(1)))) {
      stopf("`ratings` mixes list columns with other columns: give every rater's sets as a list column, or all as strings with `sep`.")
    }
    unlist(lapply(ratings, as.character), use.names = FALSE)
  }
  coded <- call_code_sets(cells, sep, na, nrow(ratings))
  index <- coded$index
  present <- !is.na(index)
  labels <- coded$labels
  list(index = index, numbers = index, values = as.double(seq_along(coded$sets)),
       scale = vapply(coded$sets, function(s) paste0("{", paste(labels[s], collapse = ", "), "}"), character(1)),
       type = "categorical", complete = all(present), counts = NULL,
       items = if (!is.data.frame(ratings) || .row_names_info(ratings) > 0L) rownames(ratings),
       identities = TRUE, numbers_are_index = TRUE, per_item = as.integer(.rowSums(present, nrow(index), ncol(index))),
       per_rater = as.integer(.colSums(present, nrow(index), ncol(index))), shape = NULL, values_given = FALSE,
       sets = coded$sets, labels = labels)
}

# The distances between the distinct sets of the prepared ratings under a set metric
# or a user's function of two character vectors.
set_distance_matrix <- function(metric, prepared) {
  q <- length(prepared$sets)
  if (is.null(prepared$sets)) {
    stopf("a set distance needs set-valued ratings: list columns of character vectors, or strings split at `sep`.")
  }
  if (q > max_categories) {
    stop_not_applicable("`ratings` has %d distinct sets, more than the %d a matrix of their distances can hold.",
                        q, max_categories)
  }
  if (!is.function(metric)) return(call_set_distances(prepared$sets, metric))
  sets <- lapply(prepared$sets, function(s) prepared$labels[s])
  d <- matrix(0, q, q)
  pairs <- which(upper.tri(d), arr.ind = TRUE)
  distances <- vapply(seq_len(nrow(pairs)), function(p) {
    value <- metric(sets[[pairs[[p, 1]]]], sets[[pairs[[p, 2]]]])
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value < 0) {
      stopf("the set distance must return one number of at least 0 for each pair of sets, but gave %s for %s and %s.",
            describe_value(value), prepared$scale[[pairs[[p, 1]]]], prepared$scale[[pairs[[p, 2]]]])
    }
    as.double(value)
  }, numeric(1))
  d[pairs] <- distances
  d[pairs[, 2:1, drop = FALSE]] <- distances
  d
}

set_metric_label <- function(metric) if (is.function(metric)) "custom set distance" else set_metric_labels[[metric]]

# Agreement weights 1 - d of a set distance, for the coefficients of agreement weights.
set_weighting <- function(distance, prepared) {
  if (!is.function(distance)) distance <- match_choice(distance, set_metrics, "distance")
  d <- set_distance_matrix(distance, prepared)
  if (any(d > 1)) stopf("`distance` must give distances between 0 and 1 for agreement weights; the largest is %s.",
                        format(max(d)))
  label <- sprintf("%s distances", set_metric_label(distance))
  list(matrix = 1 - d, name = "matrix", label = label)
}
