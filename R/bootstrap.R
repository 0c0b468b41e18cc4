# The item bootstrap of a coefficient. Items are resampled with replacement; a
# replicate only reweights per-item summaries (dense per-item values and the category
# codes), summed in C++ straight from the codes, and a small closed step turns a
# replicate's sums into its estimate: the chance shares and terms are recomputed from
# the reweighted counts. So a replicate costs one pass over the items, not a
# computation of the coefficient.

# A coefficient's summaries for the bootstrap: `n_items` resampled, `replicates(R)`
# and `deleted(group, n_groups)`, each a list of `estimates` (for Light's kappa also
# `unshared`), and, where an undefined estimate must stop the interval, `refuse`.
# Most coefficients give them from `parts` for the routines (dense per-item values,
# codes, what each rating adds to the counts and the item's layer of counts, per
# rater or pooled) and `estimate`, the closed step from one column of sums to the
# estimate; Light's kappa finishes each resample in compiled code.
resampling_summary <- function(fit) {
  if (is.null(fit$resampling) || (fit$chance_type == "pairs" && is.null(fit$min_shared))) {
    stopf("`object` has no summaries for the bootstrap (made by an earlier version of kovrin?); compute it again.")
  }
  if (fit$chance_type == "pairs") return(light_summary(fit))
  sums_summary(switch(fit$chance_type,
    coincidence = alpha_summary(fit),
    fleiss = ,
    cohen = if (fit$kind == "weights") kernel_summary(fit) else disagreement_summary(fit),
    kernel_summary(fit)
  ))
}

sums_summary <- function(summary) {
  parts <- summary$parts
  estimate <- summary$estimate
  c(summary, list(
    n_items = nrow(parts$dense),
    replicates = function(replicates) {
      check_replicates_memory(parts, replicates)
      list(estimates = apply(bootstrap_sums(parts, replicates), 2L, estimate))
    },
    deleted = function(group, n_groups) {
      by_group <- call_jackknife_sums(parts, group, n_groups)
      list(estimates = apply(rowSums(by_group) - by_group, 2L, estimate))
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

# Every replicate's sums are held at once; the routines refuse more than 1 GiB.
check_replicates_memory <- function(parts, replicates) {
  per_replicate <- ncol(parts$dense) + parts$n_values * count_columns(parts) * parts$n_layers
  gib <- 8 * per_replicate * replicates / 2^30
  if (gib > 1) {
    stopf("`R` = %d replicates of %s sums each would take %.1f GiB; use at most %d.", replicates,
          format(per_replicate), gib, floor(2^27 / per_replicate))
  }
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

# The weight-matrix coefficients: (p_a - p_e) / (1 - p_e), p_a from the items' pair
# agreement, p_e from the reweighted shares of the chance model (see kernel_parts()).
kernel_summary <- function(fit) {
  w <- fit$resampling$weights
  if (nrow(w) == 0L) w <- diag(ncol(w))  # the identity, held without its entries
  model <- fit$chance_type
  n_values <- nrow(w)
  per_rater <- model == "cohen"
  ratings <- fit$per_item$ratings
  parts <- summary_parts(observed_columns(1 - fit$per_item$agreement), fit$index,
                         if (per_rater) rep(1, length(ratings)) else 1 / ratings, rep(0L, length(ratings)),
                         counting = if (per_rater) "rater" else "pooled", n_values = n_values)
  chance_agreement <- switch(model,
    none = function(counts, total) 0,
    uniform = function(counts, total) sum(w) / n_values^2,
    gwet = function(counts, total) {
      if (n_values == 1L) return(1)
      shares <- drop(counts) / total
      sum(w) / (n_values * (n_values - 1)) * sum(shares * (1 - shares))
    },
    fleiss = function(counts, total) {
      shares <- drop(counts) / total
      sum(shares * (w %*% shares))
    },
    cohen = if (!isSymmetric(w)) function(counts, total) {
      # Weights in the raters' order: the first rater's shares against the second's.
      shares <- matrix(counts, n_values)
      shares <- shares / rep(colSums(shares), each = n_values)
      sum(shares[, 1] * (w %*% shares[, 2]))
    } else function(counts, total) {
      counts <- matrix(counts, n_values)
      counts <- counts[, colSums(counts) > 0, drop = FALSE]
      shares <- counts / rep(colSums(counts), each = n_values)
      mean(colSums(shares * (w %*% other_raters_shares(counts))))
    }
  )
  list(parts = parts, estimate = function(sums) {
    split <- split_sums(parts, sums)
    expected <- chance_agreement(split$counts, split$dense[[3]])
    (1 - split$dense[[1]] / split$dense[[2]] - expected) / (1 - expected)
  })
}

# Light's kappa: each resample's tables of the pairs of raters are summed and finished
# in compiled code by the estimate's own definition, over the estimate's pairs.
light_summary <- function(fit) {
  index <- fit$index
  w <- fit$resampling$weights
  min_shared <- fit$min_shared
  list(
    n_items = nrow(index),
    replicates = function(replicates) {
      chunks <- over_streams(replicates, kovrin_threads(), call_light_bootstrap, index = index, w = w,
                             min_shared = min_shared)
      list(estimates = unlist(lapply(chunks, `[[`, "estimates")), unshared = unlist(lapply(chunks, `[[`, "unshared")))
    },
    deleted = function(group, n_groups) call_light_jackknife(index, w, min_shared, group, n_groups),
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

# Krippendorff's alpha over the pairable items: D_o from each item's m_u o_u (or, for
# distances that depend on the counts, from its coincidences), D_e from the
# reweighted pairable counts (see alpha_parts()).
alpha_summary <- function(fit) {
  index <- fit$index
  index <- index[rowSums(!is.na(index)) >= 2L, , drop = FALSE]
  n_values <- length(fit$scale)
  m <- fit$per_item$ratings
  distances <- fit$resampling$distances
  if (is.list(distances)) {
    check_square_matrix(n_values, "the bootstrap of alpha under a metric")
    distances <- call_metric_distances(distances$metric, distances$values)
  }
  by_counts <- identical(distances, "ordinal")
  dense <- if (by_counts) cbind(coincidences(index, n_values), m) else cbind(m * fit$per_item$observed, m)
  if (!by_counts) distances <- distances / max(distances, 1e-300)
  parts <- summary_parts(dense, index, rep(1, nrow(index)), rep(0L, nrow(index)), counting = "pooled",
                         n_values = n_values)
  list(parts = parts, estimate = function(sums) {
    split <- split_sums(parts, sums)
    counts <- drop(split$counts)
    total <- split$dense[[length(split$dense)]]
    delta <- if (by_counts) call_ordinal_distances(counts) else distances
    disagreement <- if (by_counts) sum(delta * matrix(split$dense[-length(split$dense)], n_values)) else split$dense[[1]]
    1 - (disagreement / total) / (sum(counts * (delta %*% counts)) / (total * (total - 1)))
  })
}

# Each item's coincidences (values x values, column by column): the ordered pairs of
# its ratings by two different raters in categories c and k, over its ratings less 1.
coincidences <- function(index, n_values) {
  counts <- matrix(0, nrow(index), n_values)
  for (j in seq_len(ncol(index))) {
    rated <- which(!is.na(index[, j]))
    cells <- cbind(rated, index[rated, j])
    counts[cells] <- counts[cells] + 1
  }
  pairs <- rowSums(counts) - 1
  do.call(cbind, lapply(seq_len(n_values), function(k) {
    same <- outer(rep(1, nrow(index)), seq_len(n_values) == k)
    (counts * counts[, k] - same * counts) / pairs
  }))
}

# One L'Ecuyer-CMRG stream per replicate, made here from the session's random
# numbers (one draw), so that a seed set by the user fixes every replicate whichever
# process computes it. The session's generator is left as it was after that draw.
# Column b: replicate b's state, the six numbers after the kind in .Random.seed.
replicate_streams <- function(replicates) {
  start <- sample.int(.Machine$integer.max, 1L)
  saved <- get(".Random.seed", envir = globalenv())
  kind <- RNGkind()
  on.exit({
    RNGkind(kind[[1]], kind[[2]], kind[[3]])
    assign(".Random.seed", saved, envir = globalenv())
  })
  RNGkind("L'Ecuyer-CMRG")
  set.seed(start)
  streams <- matrix(0, 6L, replicates)
  stream <- get(".Random.seed", envir = globalenv())
  for (b in seq_len(replicates)) {
    streams[, b] <- stream[-1L] %% 2^32
    stream <- parallel::nextRNGStream(stream)
  }
  streams
}

# fun(..., streams, threads) over the replicates' streams, as a list of results: one
# call on the session's threads, or, with future.apply installed and a plan of several
# workers, one per chunk of replicates, each on one worker with its streams. A
# replicate depends on its stream alone, so every plan and thread count gives the
# same bits.
over_streams <- function(replicates, threads, fun, ...) {
  streams <- replicate_streams(replicates)
  workers <- if (requireNamespace("future.apply", quietly = TRUE)) future::nbrOfWorkers() else 1L
  if (workers <= 1L) return(list(fun(..., streams = streams, threads = threads)))
  chunk <- ceiling(seq_len(replicates) * min(workers, replicates) / replicates)
  unname(future.apply::future_lapply(split(seq_len(replicates), chunk), stream_chunk, fun = fun, streams = streams,
                                     ..., future.packages = "kovrin", future.seed = NULL))
}

stream_chunk <- function(replicates, fun, streams, ...) {
  fun(..., streams = streams[, replicates, drop = FALSE], threads = 1L)
}

# The sums of the replicates, one column each.
bootstrap_sums <- function(parts, replicates, threads = kovrin_threads()) {
  do.call(cbind, over_streams(replicates, threads, call_bootstrap_sums, parts = parts))
}

# The replicates' estimates; where one is undefined, the coefficient's `refuse` stops,
# or else the replicate is left out with a warning.
bootstrap_estimates <- function(summary, replicates) {
  resamples <- summary$replicates(replicates)
  estimates <- resamples$estimates
  finite <- is.finite(estimates)
  if (all(finite)) return(estimates)
  if (!is.null(summary$refuse)) summary$refuse(resamples, "bootstrap replicates")
  warning(sprintf("%d of %d bootstrap replicates gave no estimate (no chance disagreement) and are left out.",
                  sum(!finite), replicates), call. = FALSE)
  estimates[finite]
}

# Jackknife acceleration of the BCa interval, from at most max_jackknife_groups
# groups of consecutive items deleted in turn (every item alone on smaller tables).
max_jackknife_groups <- 1000L

jackknife_acceleration <- function(summary) {
  n <- summary$n_items
  groups <- min(n, max_jackknife_groups)
  group <- ((seq_len(n) - 1L) * groups) %/% n + 1L
  resamples <- summary$deleted(group, groups)
  if (!is.null(summary$refuse) && !all(is.finite(resamples$estimates))) {
    summary$refuse(resamples, "groups the BCa interval's jackknife deletes")
  }
  deleted <- resamples$estimates
  deviation <- mean(deleted) - deleted
  sum(deviation^3) / (6 * sum(deviation^2)^1.5)
}

bootstrap_interval <- function(fit, level, replicates, type) {
  summary <- resampling_summary(fit)
  estimates <- bootstrap_estimates(summary, replicates)
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  if (type == "bca") {
    bias <- core_qnorm(mean(estimates < fit$estimate) + mean(estimates == fit$estimate) / 2)
    acceleration <- jackknife_acceleration(summary)
    z <- bias + core_qnorm(probabilities)
    probabilities <- core_pnorm(bias + z / (1 - acceleration * z))
  }
  bounds <- stats::quantile(estimates, probabilities, names = FALSE, type = 6)
  c(bounds[[1]], min(bounds[[2]], 1))
}
