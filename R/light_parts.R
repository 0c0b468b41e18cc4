# Light's kappa from partials. Each pair of raters' kappa needs the pair's table of
# joint categories over all the items it shares, and the standard error each item's
# influence term formed with those tables: a first pass with `pairs = TRUE` holds the
# nonzero cells of every pair's table (whole counts, which add across chunks), and
# the second pass, given the merged first, the exact sums of its items' influence
# terms and their squares. The fit finished from them has the bits of the fit in
# memory of the ratings with the raters in the first pass's order.

# A chunk's pair cells, rows (first, second, first's category, second's category,
# count) with raters numbered among `kept`, the chunk's raters with a rating.
chunk_pair_cells <- function(long, n_raters, q, kept) {
  cells <- call_light_pair_cells(long, n_raters, q)
  cells[, 1:2] <- cumsum(kept)[cells[, 1:2]]
  cells
}

# The cells of two partials on the merged scale and raters, a pair whose raters
# swap order transposed, the counts of each (pair, cell) added; ordered by pair, then cell.
merged_pair_cells <- function(a, b, scale, raters) {
  if (is.null(a$pairs) != is.null(b$pairs)) {
    stopf("partials made with and without `pairs = TRUE` cannot merge; make every chunk's first pass the same way.")
  }
  if (is.null(a$pairs)) return(NULL)
  q <- length(scale)
  cells <- do.call(rbind, lapply(list(a, b), function(part) {
    x <- part$pairs
    rater <- match(colnames(part$rater_counts), raters)
    category <- match(part$scale, scale)
    g <- rater[x[, 1]]
    h <- rater[x[, 2]]
    k <- category[x[, 3]]
    l <- category[x[, 4]]
    swap <- g > h
    cbind(ifelse(swap, h, g), ifelse(swap, g, h), ifelse(swap, l, k), ifelse(swap, k, l), x[, 5])
  }))
  c_raters <- length(raters)
  key <- (((cells[, 1] - 1) * c_raters + cells[, 2] - 1) * q + cells[, 3] - 1) * q + cells[, 4] - 1
  counts <- rowsum(cells[, 5], key, reorder = TRUE)
  key <- as.numeric(rownames(counts))
  l <- key %% q
  k <- (key %/% q) %% q
  pair <- key %/% (q * q)
  unname(cbind(pair %/% c_raters + 1, pair %% c_raters + 1, k + 1, l + 1, counts[, 1]))
}

# The items the first pass holds with a rating.
rated_items <- function(first) {
  h <- first$histogram
  sum(h$multiplicity[unique(rep(seq_along(h$multiplicity), diff(h$offsets)))])
}

# A chunk's sums for Light's kappa, its raters already numbered as the first pass's.
light_chunk_sums <- function(long, first, weights, min_shared) {
  if (is.null(first$pairs)) return(NULL)
  call_light_chunk_sums(long, ncol(first$rater_counts), first$pairs, rated_items(first), weights, min_shared)
}

merged_light_sums <- function(a, b) {
  if (is.null(a)) return(NULL)
  list(sum = a$sum + b$sum, square = a$square + b$square, n_items = a$n_items + b$n_items)
}

# Light's kappa of merged second-pass partials: the fit's numbers, with no per-item terms.
light_parts_coefficient <- function(parts, weights, min_shared, population, level, alternative, call) {
  check_layout(parts)
  if (is.null(parts$light)) refuse_light_first_pass()
  alternative <- check_inference(population, level, alternative)
  if ("weights" %in% names(call) && !identical(weights, parts$weights)) {
    stopf("the second-pass partials were made with other `weights`; make them again with agreement_parts(chunk, given = first, weights = ...).")
  }
  if ("min_shared" %in% names(call) && !identical(as.numeric(min_shared), as.numeric(parts$min_shared))) {
    stopf("the second-pass partials were made with `min_shared = %s`; make them again with agreement_parts(chunk, given = first, min_shared = ...).",
          format(parts$min_shared))
  }
  first <- parts$first
  n <- sum(first$histogram$multiplicity)
  if (population < n) stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  weighting <- resolve_weights(parts$weights, first)
  light <- call_light_parts_fit(first, weighting$matrix, parts$min_shared, parts$light, population, level, alternative)
  if (light$pairs_used == 0) refuse_no_pairs(light$most_shared, parts$min_shared)
  if (light$chance_is_total) {
    if (length(light$undefined_pair) > 0 && !light$one_category) warn_undefined_pair(light$undefined_pair) else warn_no_chance()
    light$chance_is_total <- FALSE
  }
  fit <- from_core(light, level)
  fields <- c(kernel_fields("pairs", weighting, population),
              list(pairs_used = light$pairs_used, pairs_total = light$pairs_total, min_shared = parts$min_shared))
  parts_result(fit, first, alternative, label = weighted_label("Light's kappa", weighting),
               method = kernel_method(weighting, "cohen", paste("mean of Cohen's kappa over",
                                                               light_pairs_text(light, parts$min_shared))),
               fields = fields, call = call)
}

refuse_light_first_pass <- function() {
  stop_not_applicable(paste("Light's kappa takes each pair of raters' chance agreement from the pair's shares over all",
                            "the items it rated, which a partial of one pass does not hold: make the first pass of",
                            "each chunk with `pairs = TRUE`, merge those, make the second pass of each chunk with",
                            "the merged first pass (`given =`), agreement_parts(chunk, given = first), and merge those."))
}
