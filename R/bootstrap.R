# The item bootstrap of a coefficient. Items are resampled with replacement; the
# pooled-chance coefficients (percent agreement, Gwet's, Brennan-Prediger, Fleiss',
# Scott's, Krippendorff's alpha) resample their items' count profiles in the core and
# finish each resample by the estimate's own definition, and Conger's and Cohen's kappa
# fit each resampled table in the core. The others reweight per-item
# summaries (dense per-item values and the category codes), summed in C++ straight
# from the codes, and a small closed step turns a replicate's sums into its estimate.

# A coefficient's summaries for the bootstrap: `n_items` resampled, `replicates(streams)`
# and `deleted()`, each a list of `estimates` (the jackknife's with their `weights`, the
# items each stands for; for Light's kappa also `unshared`), and, where an undefined
# estimate must stop the interval, `refuse`.
resampling_summary <- function(fit) {
  if (is.null(fit$resampling) || (fit$chance_type == "pairs" && is.null(fit$min_shared))) {
    stopf("`object` has no summaries for the bootstrap (made by an earlier version of kovrin?); compute it again.")
  }
  if (fit$chance_type == "pairs") return(light_summary(fit))
  if (fit$kind == "weights" && fit$chance_type %in% names(core_codes$pooled_chance)) return(pooled_summary(fit))
  if (fit$kind == "weights") return(cohen_summary(fit))
  # agreement()'s pairs that the core fitted as a weighted kappa.
  if (!is.null(fit$resampling$pooled)) return(pooled_summary(fit))
  if (!is.null(fit$resampling$weights)) return(cohen_summary(fit))
  sums_summary(disagreement_summary(fit))
}

# The pooled-chance coefficients, from the codes and the weights (alpha: distances) the
# fit used; alpha resamples its pairable items.
pooled_summary <- function(fit) {
  codes <- fit$index
  # Alpha's fit records the distances (or the scale's values) and chance it was fitted with.
  alpha <- fit$chance_type == "coincidence"
  pooled <- if (alpha) fit$resampling else fit$resampling$pooled
  if (is.null(pooled)) pooled <- list(weights = fit$resampling$weights, chance = fit$chance_type)
  weights <- pooled$weights
  chance <- pooled$chance
  list(
    n_items = if (alpha) sum(rowSums(!is.na(codes)) >= 2L) else nrow(codes),
    replicates = function(streams) {
      chunks <- over_streams(streams, kovrin_threads(), function(streams, threads) {
        charged(call_pooled_bootstrap(codes, weights, chance, streams, threads), "the bootstrap's replicates")
      })
      list(estimates = unlist(lapply(chunks, `[[`, "estimates")))
    },
    deleted = function() charged(call_pooled_jackknife(codes, weights, chance, kovrin_threads()),
                                 "the BCa interval's jackknife")
  )
}

# A resampling's result, or the budget's refusal where the core found its cost too high.
charged <- function(resamples, what) {
  check_work(resamples$steps, what)
  check_memory(resamples$bytes, what)
  resamples
}

sums_summary <- function(summary) {
  parts <- summary$parts
  estimate <- summary$estimate
  c(summary, list(
    n_items = nrow(parts$dense),
    replicates = function(streams) {
      check_replicates_memory(parts, ncol(streams))
      check_work(ncol(streams) * (nrow(parts$dense) * (ncol(parts$dense) + ncol(parts$codes)) + sums_size(parts)),
                 "the bootstrap's replicates")
      sums <- do.call(cbind, over_streams(streams, kovrin_threads(), call_bootstrap_sums, parts = parts))
      list(estimates = apply(sums, 2L, estimate))
    },
    deleted = function() {
      groups <- jackknife_groups(nrow(parts$dense))
      by_group <- call_jackknife_sums(parts, groups$group, groups$n_groups)
      list(estimates = apply(rowSums(by_group) - by_group, 2L, estimate), weights = rep(1, groups$n_groups))
    }
  ))
}

# `counting`: what the ratings count in, "pooled" counts, each "rater"'s, or each of
# the "pairs" of raters' table of the items both rated.
summary_parts <- function(dense, codes, factor, layer, counting, n_layers = 1L, n_values) {
  list(dense = dense, codes = codes, factor = factor, layer = layer, n_values = n_values,
       counting = counting, n_layers = n_layers)
}

countings <- c(pooled = 0L, rater = 1L, pairs = 2L)

# The columns of counts per layer: 1 pooled, one per rater, or values x pairs.
count_columns <- function(parts) {
  raters <- ncol(parts$codes)
  switch(parts$counting, pooled = 1, rater = raters, pairs = parts$n_values * raters * (raters - 1) / 2)
}

# One column of sums split into the dense sums and the counts: values x columns x layers.
split_sums <- function(parts, sums) {
  p <- ncol(parts$dense)
  list(dense = sums[seq_len(p)],
       counts = array(sums[-seq_len(p)], c(parts$n_values, count_columns(parts), parts$n_layers)))
}

# The entries of one replicate's sums.
sums_size <- function(parts) ncol(parts$dense) + parts$n_values * count_columns(parts) * parts$n_layers

# Every replicate's sums are held at once.
check_replicates_memory <- function(parts, replicates) {
  check_memory(8 * sums_size(parts) * replicates,
               sprintf("`R` = %d replicates of %s sums each", replicates, format(sums_size(parts))))
}

# The observed terms of the items with enough ratings (0 elsewhere), their indicator
# and 1, whose weighted sums give the mean observed disagreement and the items' total.
observed_columns <- function(observed) {
  paired <- !is.na(observed)
  cbind(ifelse(paired, observed, 0), as.numeric(paired), 1)
}

# The disagreement coefficients: items read the chance table of their tuple length,
# k or with all_raters their number of ratings. Fleiss type: each rating adds
# 1 / (the item's ratings) to the pooled counts of its length; Cohen type: 1 to its
# rater's counts of its length.
disagreement_summary <- function(fit) {
  index <- fit$index
  per_item <- fit$per_item$ratings
  all_raters <- fit$resampling$all_raters
  lengths <- if (all_raters) seq.int(2L, ncol(index)) else fit$k
  layer <- if (all_raters) pmax(per_item, 2L) - 2L else rep(0L, nrow(index))
  fleiss <- fit$chance_type == "fleiss"
  parts <- summary_parts(observed_columns(fit$per_item$observed), index,
                         if (fleiss) 1 / per_item else rep(1, nrow(index)), layer,
                         counting = if (fleiss) "pooled" else "rater",
                         n_layers = length(lengths), n_values = length(fit$scale))
  values <- routine_scale(fit$scale, fit$kind %in% distance_kinds && is.numeric(fit$scale), fit$kind)$values
  n_values <- length(values)
  kind <- fit$kind
  chance <- if (fleiss) {
    function(counts, total) {
      by_length <- matrix(counts, dim(counts)[[1]]) / total
      pooled <- matrix(rowSums(by_length))
      sum(vapply(seq_along(lengths), function(l) {
        sum(by_length[, l] * call_fleiss_held(values, pooled, lengths[[l]], kind))
      }, numeric(1)))
    }
  } else {
    function(counts, total) {
      counts <- counts[, apply(counts, 2L, sum) > 0, , drop = FALSE]
      all_counts <- rowSums(counts, dims = 2L)
      shares <- all_counts / rep(colSums(all_counts), each = nrow(all_counts))
      mean_terms <- 0
      for (l in seq_along(lengths)) {
        layer_counts <- matrix(counts[, , l], n_values)
        if (!any(layer_counts > 0)) next
        held <- call_cohen_held(values, shares, lengths[[l]], kind)
        mean_terms <- mean_terms + colSums(layer_counts * held)
      }
      mean(mean_terms / colSums(all_counts))
    }
  }
  list(parts = parts, estimate = function(sums) {
    split <- split_sums(parts, sums)
    1 - (split$dense[[1]] / split$dense[[2]]) / chance(split$counts, split$dense[[3]])
  })
}

# Conger's and Cohen's kappa: each resample's table is fitted in the core by the fit's
# own code, from the codes and the weights the fit used.
cohen_summary <- function(fit) {
  codes <- fit$index
  weights <- fit$resampling$weights
  list(
    n_items = nrow(codes),
    replicates = function(streams) {
      check_work(ncol(streams) * cohen_fit_steps(codes), "the bootstrap's replicates")
      list(estimates = unlist(over_streams(streams, kovrin_threads(), call_cohen_bootstrap, codes = codes,
                                           weights = weights)))
    },
    deleted = function() {
      groups <- jackknife_groups(nrow(codes))
      check_work(groups$n_groups * cohen_fit_steps(codes), "the BCa interval's jackknife")
      list(estimates = call_cohen_jackknife(codes, weights, groups$group, groups$n_groups, kovrin_threads()),
           weights = rep(1, groups$n_groups))
    }
  )
}

# A fit of a table of that size reads each cell a few times: to copy it, for its
# profiles, its raters' counts and its chance terms.
cohen_fit_steps <- function(codes) 4 * as.double(length(codes))

# Light's kappa: each resample's tables of the pairs of raters are summed and finished
# in compiled code by the estimate's own definition, over the estimate's pairs.
light_summary <- function(fit) {
  index <- fit$index
  if (is.null(index)) {
    stop_not_applicable(paste("the bootstrap of Light's kappa resamples a table of items x raters, which long ratings",
                              "of so few raters per item do not form; use `method = \"delta\"`."))
  }
  w <- fit$resampling$weights
  min_shared <- fit$min_shared
  list(
    n_items = nrow(index),
    replicates = function(streams) {
      chunks <- over_streams(streams, kovrin_threads(), call_light_bootstrap, index = index, w = w,
                             min_shared = min_shared)
      list(estimates = unlist(lapply(chunks, `[[`, "estimates")), unshared = unlist(lapply(chunks, `[[`, "unshared")))
    },
    deleted = function() {
      groups <- jackknife_groups(nrow(index))
      c(call_light_jackknife(index, w, min_shared, groups$group, groups$n_groups),
        list(weights = rep(1, groups$n_groups)))
    },
    refuse = function(resamples, what) refuse_undefined_light(fit, resamples, what)
  )
}

# A resample without Light's kappa: it left one of the estimate's pairs of raters
# without a shared item, or a pair without chance disagreement. An interval from the
# other resamples would lean toward the pairs that share many items, so none is given.
refuse_undefined_light <- function(fit, resamples, what) {
  undefined <- sum(!is.finite(resamples$estimates))
  unshared <- resamples$unshared[resamples$unshared > 0]
  reasons <- character()
  if (length(unshared) > 0L) {
    raters <- pair_raters(unshared[[1]], ncol(fit$index))
    shared <- sum(!is.na(fit$index[, raters[[1]]]) & !is.na(fit$index[, raters[[2]]]))
    reasons <- sprintf("in %d a pair of raters shares no item (the first: raters %d and %d, who share %s in the data)",
                       length(unshared), raters[[1]], raters[[2]], count_of(shared, "item"))
  }
  if (undefined > length(unshared)) {
    reasons <- c(reasons, sprintf("in %d a pair has no chance disagreement", undefined - length(unshared)))
  }
  stop_not_applicable(paste("%d of the %d %s have no Light's kappa: %s. An interval from the rest would be biased;",
                            "use `method = \"delta\"`, or a larger `min_shared`."),
                      undefined, length(resamples$estimates), what, paste(reasons, collapse = "; "))
}

# Raters g < h of pair number `pair` in the order (1, 2), (1, 3), ..., (2, 3), ...
pair_raters <- function(pair, n_raters) {
  last <- cumsum(seq.int(n_raters - 1L, 1L))
  g <- which(last >= pair)[[1]]
  c(g, g + pair - c(0, last)[[g]])
}

# One L'Ecuyer-CMRG stream per replicate (column b: replicate b's state, the six
# numbers after the kind in .Random.seed), those that set.seed(seed, kind =
# "L'Ecuyer-CMRG") and parallel::nextRNGStream() give, derived in the core so that
# every binding gets them from the same seed. Without a seed, the seed is one draw of
# the session's random numbers, so that set.seed() fixes every replicate whichever
# process computes it.
replicate_streams <- function(replicates, seed = NULL) {
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  call_seeded_streams(seed, replicates)
}

# fun(..., streams, threads) over the replicates' streams, as a list of results: one
# call on the session's threads, or, with future.apply installed and a plan of several
# workers, one per chunk of replicates, each on one worker with its streams. A
# replicate depends on its stream alone, so every plan and thread count gives the
# same bits.
over_streams <- function(streams, threads, fun, ...) {
  replicates <- ncol(streams)
  workers <- if (requireNamespace("future.apply", quietly = TRUE)) future::nbrOfWorkers() else 1L
  if (workers <= 1L) return(list(fun(..., streams = streams, threads = threads)))
  chunk <- ceiling(seq_len(replicates) * min(workers, replicates) / replicates)
  unname(future.apply::future_lapply(split(seq_len(replicates), chunk), stream_chunk, fun = fun, streams = streams,
                                     ..., future.packages = "kovrin", future.seed = NULL))
}

stream_chunk <- function(replicates, fun, streams, ...) {
  fun(..., streams = streams[, replicates, drop = FALSE], threads = 1L)
}

# The replicates' estimates; where one is undefined, the coefficient's `refuse` stops,
# or else the replicate is left out with a warning.
bootstrap_estimates <- function(summary, streams) {
  resamples <- summary$replicates(streams)
  estimates <- resamples$estimates
  finite <- is.finite(estimates)
  if (all(finite)) return(estimates)
  if (!is.null(summary$refuse)) summary$refuse(resamples, "bootstrap replicates")
  warning(sprintf("%d of %d bootstrap replicates gave no estimate (no chance disagreement) and are left out.",
                  sum(!finite), length(estimates)), call. = FALSE)
  estimates[finite]
}

# The jackknife of the summaries that need groups deletes at most max_jackknife_groups
# groups of consecutive items (every item alone on smaller tables).
max_jackknife_groups <- 1000L

jackknife_groups <- function(n) {
  n_groups <- min(n, max_jackknife_groups)
  list(group = ((seq_len(n) - 1L) * n_groups) %/% n + 1L, n_groups = n_groups)
}

# The jackknife estimates of the BCa interval's acceleration, each with its weight.
jackknife_estimates <- function(summary) {
  resamples <- summary$deleted()
  used <- resamples$weights > 0
  if (all(is.finite(resamples$estimates[used]))) return(resamples)
  if (!is.null(summary$refuse)) summary$refuse(resamples, "groups the BCa interval's jackknife deletes")
  stop_not_applicable(paste("without some of the items the coefficient is undefined (no chance disagreement,",
                            "or no item of two ratings left), so the BCa interval's jackknife has no acceleration;",
                            "use `type = \"percentile\"`."))
}

bootstrap_interval <- function(fit, level, replicates, type, seed = NULL) {
  summary <- resampling_summary(fit)
  if (summary$n_items < 2L) {
    stop_not_applicable(paste("the bootstrap needs at least two items to resample, and %s has %s: every",
                              "resample would be the data itself. Use `method = \"delta\"`."),
                        if (fit$chance_type == "coincidence") "the fit's pairable data" else "the fit",
                        count_of(summary$n_items, "item"))
  }
  estimates <- bootstrap_estimates(summary, replicate_streams(replicates, seed))
  deleted <- if (type == "bca") jackknife_estimates(summary) else list(estimates = numeric(), weights = numeric())
  call_bootstrap_interval(estimates, fit$estimate, level, type == "bca", deleted$estimates, deleted$weights)
}
