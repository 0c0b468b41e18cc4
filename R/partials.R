# Partial results: what a chunk of items contributes to the pooled coefficients, held
# as integers (the histogram of the items' count profiles, each rater's counts per
# category) with the scale they are counted on. Partials of any split of the items,
# merged in any order, hold the same integers as the whole, and every coefficient
# finished from them has the bits of the one computed in memory.

# The version of the partials' layout, which saved partials carry.
parts_format <- 1L

#' Partial results that merge exactly
#'
#' `agreement_parts()` reduces ratings, all of them or a chunk of the items, to a
#' small partial result; `merge()` adds partials of different items together. The
#' coefficients with pooled chance agreement, [percent_agreement()], [gwet_ac()],
#' [brennan_prediger()], [fleiss_kappa()], [scott_pi()] and [krippendorff_alpha()]
#' under every metric, take a partial in place of the ratings and give, bit for
#' bit, what they give for all the ratings at once, whatever the split of the items
#' into chunks and the order of merging.
#'
#' A partial holds how many items have each profile of counts per category, each
#' rater's counts per category and the scale, not the ratings: its size grows with
#' the scale, the raters and the distinct profiles, and by one label per item, which
#' lets `merge()` refuse an item whose ratings fall in two partials (group the
#' ratings by item before splitting them). The scales of merged partials are joined
#' by label, as the ratings' own scale would be; `values` fixes the scale up front.
#' `weights` and `metric` are the defaults of the coefficients computed from the
#' partial; a coefficient call may give others.
#'
#' A fit from a partial has no per-item terms: `as.data.frame(fit, per_item =
#' TRUE)`, `plot()` and the bootstrap interval refuse it. Partials can be saved with
#' [saveRDS()]; they carry the version of their layout.
#'
#' Conger's and Cohen's kappa set each rating against the other raters' shares over
#' all the items, so they take a second pass: with `first` the merged partials of
#' every chunk, `agreement_parts(chunk, given = first)` gives each chunk's exact sums
#' of the terms formed with those global shares, and [conger_kappa()] or
#' [cohen_kappa()] of their merge gives the bits of the fit in memory of the ratings
#' with the raters in the order `first` lists them (a table's columns; for long
#' ratings, the order in which the merged chunks first name them), whatever the split
#' and the order of merging. The second pass keeps `first`'s weighting unless given
#' `weights`; the coefficient uses the second pass's.
#'
#' Light's kappa takes two passes too, its first with `pairs = TRUE`, which adds
#' each pair of raters' table of joint categories over the chunk's items (its size
#' grows with the pairs of raters that share an item and the categories squared):
#' the second pass given it also holds the exact sums of the chunk's items' terms
#' for Light's kappa with `min_shared`, and [light_kappa()] of their merge gives the
#' bits of the fit in memory of the ratings with the raters in `first`'s order.
#'
#' @inheritParams agreement
#' @param ratings Ratings in any shape a coefficient takes: a table of one row per
#'   item, or ratings from [ratings_from_long()] and the like.
#' @param weights,metric The weighting and, for Krippendorff's alpha, the metric
#'   that the coefficients computed from the partial use unless told otherwise.
#' @param x,y Partials from `agreement_parts()`.
#' @param ... For `merge()`, further partials.
#' @param given For a second pass of Conger's, Cohen's and Light's kappa, the merged
#'   first pass: partials of every chunk, made without `given`.
#' @param pairs Whether the first pass also holds each pair of raters' table of
#'   joint categories, which the second pass of Light's kappa needs.
#' @param min_shared For a second pass given a first made with `pairs = TRUE`: the
#'   fewest items a pair of raters must share for Light's kappa, as in [light_kappa()].
#' @param progress Whether to report the merging of many partials through
#'   `progressr` (when installed), whose handlers the caller chooses.
#' @return An object of class `kovrin_parts`, or for a second pass of class
#'   `kovrin_cohen_parts`.
#' @examples
#' path <- system.file("extdata", "cac-raw4raters.csv", package = "kovrin")
#' ratings <- read.csv(path)
#' first <- agreement_parts(ratings[1:6, ])
#' second <- agreement_parts(ratings[7:12, ])
#' both <- merge(first, second)
#' identical(fleiss_kappa(both)$estimate, fleiss_kappa(ratings)$estimate)
#' krippendorff_alpha(both, "ordinal")
#'
#' \donttest{
#' # Chunks computed by workers of any future plan
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   future::plan(future::multisession, workers = 2)
#'   chunks <- split(seq_len(nrow(ratings)), rep(1:2, length.out = nrow(ratings)))
#'   # Every call of the package keeps R's generator state, which future.seed declares.
#'   parts <- future.apply::future_lapply(chunks, function(rows) kovrin::agreement_parts(ratings[rows, ]),
#'                                        future.seed = TRUE)
#'   gwet_ac(do.call(merge, unname(parts)))
#'   # Conger's kappa: a second pass over the chunks with the merged first pass
#'   first <- do.call(merge, unname(parts))
#'   given <- future.apply::future_lapply(chunks, function(rows) {
#'     kovrin::agreement_parts(ratings[rows, ], given = first)
#'   }, future.seed = TRUE)
#'   conger_kappa(do.call(merge, unname(given)))
#'   # Light's kappa: its first pass holds the pairs' tables
#'   first <- do.call(merge, unname(future.apply::future_lapply(chunks, function(rows) {
#'     kovrin::agreement_parts(ratings[rows, ], pairs = TRUE)
#'   }, future.seed = TRUE)))
#'   given <- future.apply::future_lapply(chunks, function(rows) {
#'     kovrin::agreement_parts(ratings[rows, ], given = first)
#'   }, future.seed = TRUE)
#'   light_kappa(do.call(merge, unname(given)))
#'   future::plan(future::sequential)
#' }
#' }
#' @export
agreement_parts <- function(ratings, weights = "none", metric = "nominal", values = NULL,
                            na = c("", "NA", "N/A", "n/a", "."), given = NULL, pairs = FALSE, min_shared = 1) {
  if (!is.null(given)) {
    if (missing(weights)) weights <- given$weights
    return(second_pass_parts(ratings, given, weights, values, na, check_whole(min_shared, "min_shared", min = 1L)))
  }
  if (!(isTRUE(pairs) || isFALSE(pairs))) stop_input_type(pairs, "TRUE or FALSE", "pairs")
  if (!gives_weight_matrix(weights)) match_weighting(weights)
  metric <- match_choice(metric, metrics, "metric")
  chunk <- chunk_ratings(ratings, values, na)
  q <- length(chunk$scale)
  long <- chunk$long
  counts <- matrix(tabulate(long$code + q * (long$rater - 1L), q * length(chunk$raters)), q,
                   dimnames = list(NULL, chunk$raters))
  kept <- colSums(counts) > 0
  new_parts(call_long_histogram(long$item, long$code, long$n_items, q), chunk$scale, chunk$type,
            counts[, kept, drop = FALSE], chunk$items, identities = chunk$identities,
            weights = weights, metric = metric,
            pairs = if (pairs) chunk_pair_cells(long, length(chunk$raters), q, kept))
}

# A chunk's ratings as long ratings (item, code, rater), with its scale, its raters'
# labels and its items' labels (NULL for items numbered by their rows, which no label
# tells apart across chunks).
chunk_ratings <- function(ratings, values, na) {
  long_only <- is_long_only(ratings)
  prepared <- if (long_only) prepare_long(ratings, values, na) else prepare_ratings(ratings, values, "nominal", na)
  labelled <- long_only || !is.null(prepared$items)
  if (!long_only) prepared <- drop_unrated(prepared)
  list(long = if (long_only) prepared$long else long_of_index(prepared$index), scale = prepared$scale,
       type = prepared$type, raters = as.character(if (long_only) prepared$raters else column_labels(ratings, prepared$index)),
       items = if (labelled) as.character(prepared$items), identities = isTRUE(prepared$identities))
}

# The raters' labels, from the ratings' own columns: a coded table of numbers has none,
# and chunks held wide list their raters in different orders.
column_labels <- function(ratings, index) {
  columns <- colnames(if (inherits(ratings, "kovrin_ratings")) ratings$ratings else ratings)
  if (length(columns) != ncol(index)) seq_len(ncol(index)) else columns
}

new_parts <- function(histogram, scale, type, rater_counts, items, identities, weights, metric, pairs = NULL) {
  structure(list(format = parts_format, histogram = histogram, scale = scale, type = type,
                 rater_counts = rater_counts, items = items, identities = identities, weights = weights,
                 metric = metric, pairs = pairs), class = "kovrin_parts")
}

# A table's category codes as long ratings: its present cells, item by item.
long_of_index <- function(index) {
  present <- which(!is.na(index))
  n <- nrow(index)
  list(item = as.integer((present - 1) %% n) + 1L, code = index[present], n_items = n,
       rater = as.integer((present - 1) %/% n) + 1L)
}

#' @rdname agreement_parts
#' @export
merge.kovrin_parts <- function(x, y, ..., progress = FALSE) {
  parts <- c(list(x, y), list(...))
  for (part in parts) check_parts(part)
  step <- progress_steps(length(parts) - 1L, progress)
  Reduce(function(a, b) {
    step()
    merged_pair(a, b)
  }, parts)
}

check_parts <- function(part) {
  if (!inherits(part, "kovrin_parts")) stopf("`merge()` merges partials from agreement_parts(), not %s.", class(part)[[1]])
  check_layout(part)
}

check_layout <- function(part) {
  if (!identical(part$format, parts_format)) {
    stopf("this partial has layout version %s, which this version of kovrin (layout %d) does not read; make it again with agreement_parts().",
          format(part$format), parts_format)
  }
}

merged_pair <- function(a, b) {
  if (!identical(a$type, b$type)) {
    stopf("partials on scales of different types cannot merge: %s and %s.", a$type, b$type)
  }
  if (!identical(a$weights, b$weights) || !identical(a$metric, b$metric)) {
    stopf("partials made with different `weights` or `metric` cannot merge; make them with the same ones.")
  }
  refuse_shared_items(a$items, b$items)
  scale <- merged_scale(a, b)
  q <- length(scale)
  histogram <- call_merged_histogram(joined_histograms(rescaled(a$histogram, match(a$scale, scale)),
                                                       rescaled(b$histogram, match(b$scale, scale))), q)
  raters <- union(colnames(a$rater_counts), colnames(b$rater_counts))
  counts <- matrix(0, q, length(raters), dimnames = list(NULL, raters))
  for (part in list(a, b)) {
    rows <- match(part$scale, scale)
    columns <- match(colnames(part$rater_counts), raters)
    counts[rows, columns] <- counts[rows, columns] + part$rater_counts
  }
  new_parts(histogram, scale, a$type, counts, c(a$items, b$items), a$identities && b$identities, a$weights, a$metric,
            pairs = merged_pair_cells(a, b, scale, raters))
}

refuse_shared_items <- function(a, b) {
  shared <- intersect(a, b)
  if (length(shared) > 0L) {
    stopf("the ratings of %s fall in two partials (%s%s), which would count them twice; split the ratings by item, each item's ratings in one chunk.",
          count_of(length(shared), "item"), paste(utils::head(shared, 5L), collapse = ", "),
          if (length(shared) > 5L) ", ..." else "")
  }
}

# The scale of both partials' categories, ordered as the ratings' own scale would be.
merged_scale <- function(a, b) {
  if (identical(a$scale, b$scale)) return(a$scale)
  if (a$type == "ordered") stopf("partials of ordered factors with different levels cannot merge; give the factors the same levels.")
  joined <- if (a$type == "numeric") c(a$scale, b$scale) else union(a$scale, b$scale)
  prepare_ratings(new_ratings(matrix(joined), NULL, TRUE, "partials"), NULL, "nominal", character())$scale
}

# A histogram's categories renumbered by `position` (1-based positions on the new
# scale, increasing, so that each profile's categories stay increasing).
rescaled <- function(h, position) {
  h$categories <- position[h$categories + 1L] - 1L
  h
}

joined_histograms <- function(a, b) {
  list(offsets = c(a$offsets, b$offsets[-1L] + a$offsets[[length(a$offsets)]]),
       categories = c(a$categories, b$categories), counts = c(a$counts, b$counts),
       multiplicity = c(a$multiplicity, b$multiplicity))
}

#' @export
print.kovrin_parts <- function(x, ...) {
  h <- x$histogram
  cat(sprintf("Partial agreement results: %s, %s with ratings, %s (%s distinct count profiles)\n",
              count_of(sum(h$multiplicity), "item"), count_of(ncol(x$rater_counts), "rater"),
              count_of(sum(x$rater_counts), "rating"), format(length(h$multiplicity))))
  cat(sprintf("Scale: %s\n", format_scale(x)))
  invisible(x)
}

# The pooled coefficient of a partial: the fit's numbers, with no per-item terms.
parts_coefficient <- function(parts, name, model, weights, population, level, alternative, call, test = TRUE) {
  check_parts(parts)
  alternative <- check_inference(population, level, alternative)
  if (!"weights" %in% names(call)) weights <- parts$weights
  if (is.null(name)) name <- kappa_name(model, ncol(parts$rater_counts))
  if (model == "cohen") refuse_first_pass(name)
  weighting <- resolve_weights(weights, parts, identity_ok = model == "fleiss")
  pooled <- pooled_weights(model, weighting)
  fit <- parts_fit(parts, pooled$weights, pooled$chance, population, level, alternative)
  result <- parts_result(fit, parts, alternative, label = weighted_label(name, weighting),
                         method = kernel_method(weighting, model),
                         fields = kernel_fields(model, weighting, population), call = call)
  if (!test) result$p_value <- NA_real_
  result
}

parts_alpha <- function(parts, metric, weights, population, level, alternative, call) {
  check_parts(parts)
  alternative <- check_inference(population, level, alternative)
  if (!"metric" %in% names(call) && is.null(weights)) metric <- parts$metric
  distances <- alpha_distances(metric, weights, parts)
  weighting <- distances$weighting
  # The population is checked against the pairable items, which only the fit counts.
  fit <- parts_fit(parts, as.matrix(distances$scale), distances$chance, population, level, alternative,
                   consequence = "no value is pairable", items = "paired")
  if (population < fit$n_items) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), fit$n_items)
  }
  parts_result(fit, parts, alternative, label = sprintf("Krippendorff's alpha (%s)", weighting$label),
               method = sprintf("%s distances over pairable values, coincidence-matrix chance", weighting$label),
               fields = c(kernel_fields("coincidence", weighting, population), list(metric = metric)), call = call)
}

# `items`: what the population is checked against before the fit, all the items or
# (for alpha) the pairable ones, which the fit counts.
parts_fit <- function(parts, weights, chance, population, level, alternative,
                      consequence = "there is no observed agreement", items = "all") {
  n <- sum(parts$histogram$multiplicity)
  if (items == "all" && population < n) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  }
  from_core(call_histogram_pooled_fit(parts$histogram, weights, chance, population, level, alternative), level,
            consequence)
}

parts_result <- function(fit, parts, alternative, label, method, fields, call) {
  structure(c(fit[result_fields], list(
    p_value = fit$p_value, alternative = alternative,
    n_items = as.integer(fit$n_items), n_raters = ncol(parts$rater_counts), n_ratings = fit$n_ratings
  ), fields, list(
    scale = parts$scale, label = label, method = method, per_item = NULL, index = NULL, call = call,
    from_parts = TRUE
  )), class = "kovrin_agreement")
}

# A fit made from partials has no per-item terms: what needs them says so.
refuse_from_parts <- function(fit, what) {
  if (!isTRUE(fit$from_parts)) return(invisible())
  stop_not_applicable("%s needs each item's terms, which a fit from partial results (agreement_parts()) does not hold: it was computed from counts over the items, not from the items themselves; fit the ratings in memory for it.",
                      what)
}
