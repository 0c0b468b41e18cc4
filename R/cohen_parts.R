# Conger's and Cohen's kappa from partials. Their chance agreement sets each rating
# against the other raters' shares over all the items, so a chunk's terms need the
# merged first pass (agreement_parts() of every chunk): the second pass,
# agreement_parts(chunk, given = first), holds the chunk's exact sums of the terms
# that the standard error needs, formed with the global shares. Sums of any split,
# merged in any order, hold the same limbs, and the fit finished from them with the
# first pass has the bits of the fit in memory of the ratings with the raters in the
# first pass's order (a table's columns; for long ratings, the order in which the
# merged chunks first name them).

second_pass_parts <- function(ratings, first, weights, values, na, min_shared) {
  if (inherits(first, "kovrin_cohen_parts")) {
    stopf("`given` is the merged first pass (partials of agreement_parts() without `given`), not a second-pass partial.")
  }
  if (!inherits(first, "kovrin_parts")) stopf("`given` is the merged first pass from agreement_parts(), not %s.", class(first)[[1]])
  check_parts(first)
  chunk <- chunk_ratings(ratings, values, na)
  if (!identical(chunk$type, first$type)) {
    stopf("the chunk's scale (%s) is not of the first pass's type (%s).", chunk$type, first$type)
  }
  position <- match(chunk$scale, first$scale)
  rater <- match(chunk$raters, colnames(first$rater_counts))
  long <- chunk$long
  unknown <- c(if (anyNA(position)) sprintf("categories %s", paste(chunk$scale[is.na(position)], collapse = ", ")),
               if (anyNA(rater[long$rater])) sprintf("raters %s", paste(unique(chunk$raters[long$rater][is.na(rater[long$rater])]), collapse = ", ")))
  if (length(unknown) > 0L) {
    stopf("the chunk holds %s that the first pass `given` does not: make the first pass of every chunk and merge them.",
          paste(unknown, collapse = " and "))
  }
  long$code <- position[long$code]
  long$rater <- rater[long$rater]
  weighting <- resolve_weights(weights, first)
  structure(list(format = parts_format, first = first, weights = weights, sums = call_cohen_chunk_sums(long, first, weighting$matrix),
                 items = chunk$items, min_shared = min_shared,
                 light = light_chunk_sums(long, first, weighting$matrix, min_shared)),
            class = "kovrin_cohen_parts")
}

#' @export
merge.kovrin_cohen_parts <- function(x, y, ..., progress = FALSE) {
  parts <- c(list(x, y), list(...))
  for (part in parts) {
    if (!inherits(part, "kovrin_cohen_parts")) {
      stopf("second-pass partials merge with second-pass partials (agreement_parts(chunk, given = first)), not %s.",
            class(part)[[1]])
    }
    check_layout(part)
  }
  step <- progress_steps(length(parts) - 1L, progress)
  Reduce(function(a, b) {
    step()
    if (!identical(a$first, b$first) || !identical(a$weights, b$weights) || !identical(a$min_shared, b$min_shared)) {
      stopf("second-pass partials made with different first passes, `weights` or `min_shared` cannot merge; make every chunk's with the same `given`, `weights` and `min_shared`.")
    }
    refuse_shared_items(a$items, b$items)
    # The limbs are whole numbers below 2^33 each: their sums are exact in doubles.
    a$sums <- list(deviation = a$sums$deviation + b$sums$deviation, square = a$sums$square + b$sums$square,
                   n_items = a$sums$n_items + b$sums$n_items)
    a$light <- merged_light_sums(a$light, b$light)
    a$items <- c(a$items, b$items)
    a
  }, parts)
}

#' @export
print.kovrin_cohen_parts <- function(x, ...) {
  cat(sprintf("Second-pass partial results of Conger's kappa: %s of the %s of the first pass\n",
              count_of(x$sums$n_items, "item"), count_of(sum(x$first$histogram$multiplicity), "item")))
  invisible(x)
}

# Conger's (Cohen's) kappa of merged second-pass partials: the fit's numbers, with no
# per-item terms.
cohen_parts_coefficient <- function(parts, name, model, weights, population, level, alternative, call, test) {
  check_layout(parts)
  if (model != "cohen") {
    stop_not_applicable("a second-pass partial (agreement_parts(chunk, given = first)) serves Conger's and Cohen's kappa; give this coefficient the merged first pass.")
  }
  alternative <- check_inference(population, level, alternative)
  first <- parts$first
  if ("weights" %in% names(call) && !identical(weights, parts$weights)) {
    stopf("the second-pass partials were made with other `weights`; make them again with agreement_parts(chunk, given = first, weights = ...).")
  }
  n <- sum(first$histogram$multiplicity)
  if (population < n) stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  if (is.null(name)) name <- kappa_name(model, ncol(first$rater_counts))
  weighting <- resolve_weights(parts$weights, first)
  fit <- from_core(call_cohen_parts_fit(first, weighting$matrix, parts$sums, population, level, alternative), level)
  result <- parts_result(fit, first, alternative, label = weighted_label(name, weighting),
                         method = kernel_method(weighting, model), fields = kernel_fields(model, weighting, population),
                         call = call)
  if (!test) result$p_value <- NA_real_
  result
}

refuse_first_pass <- function(name) {
  stop_not_applicable(paste("%s takes its chance agreement from each rater's own shares over all the items, which a",
                            "partial of one pass does not hold: make the second pass of each chunk with the merged",
                            "first pass (`given =`), agreement_parts(chunk, given = first), and merge those."), name)
}
