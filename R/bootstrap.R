# The item bootstrap of a coefficient. Items are resampled with replacement; a
# replicate only reweights per-item summaries computed once (observed terms, each
# item's shares of its ratings, each rater's ratings), and the chance shares and
# per-value chance terms are recomputed from the reweighted counts. So a replicate
# costs a pass over the items' summaries, not a computation of the coefficient.

# Per-item summaries of a fit, for any weights of its items.
resampling_summary <- function(fit) {
  index <- fit$index
  n <- nrow(index)
  n_values <- length(fit$resampling$values)
  per_item <- fit$per_item$ratings
  all_raters <- fit$resampling$all_raters
  # Items read the chance table of their tuple length: k, or their number of ratings.
  lengths <- if (all_raters) seq.int(2L, ncol(index)) else fit$k
  layer <- if (all_raters) pmax(per_item, 2L) - 1L else rep(1L, n)
  paired <- !is.na(fit$per_item$observed)
  # Columns whose weighted sums a replicate needs: the observed terms (0 where an
  # item has too few ratings), the indicator of the items that have them, and for the
  # Fleiss type each item's shares of its ratings, one block per tuple length.
  sums <- cbind(ifelse(paired, fit$per_item$observed, 0), as.numeric(paired))
  summary <- list(values = fit$resampling$values, kind = fit$kind, chance = fit$chance_type,
                  lengths = lengths, n = n, n_values = n_values)
  if (fit$chance_type == "fleiss") {
    item_shares <- matrix(0, n, n_values)
    for (j in seq_len(ncol(index))) {
      rated <- which(!is.na(index[, j]))
      cells <- cbind(rated, index[rated, j])
      item_shares[cells] <- item_shares[cells] + 1
    }
    item_shares <- item_shares / per_item
    for (l in seq_along(lengths)) sums <- cbind(sums, item_shares * (layer == l))
  } else {
    summary$index <- index
    summary$layer <- layer
  }
  summary$sums <- sums
  summary
}

# The estimate with item i counted weights[i] times.
weighted_estimate <- function(summary, weights) {
  sums <- drop(crossprod(summary$sums, weights))
  chance <- if (summary$chance == "fleiss") {
    fleiss_weighted_chance(summary, sums[-(1:2)] / sum(weights))
  } else {
    cohen_weighted_chance(summary, weights)
  }
  1 - (sums[[1]] / sums[[2]]) / chance
}

# The mean chance disagreement from the weighted shares of the items of each tuple
# length (a block of n_values per length): pooled shares are their sum, and each
# block meets the chance terms of its length.
fleiss_weighted_chance <- function(summary, by_length) {
  by_length <- matrix(by_length, summary$n_values)
  pooled <- rowSums(by_length)
  sum(vapply(seq_along(summary$lengths), function(l) {
    held <- call_fleiss_held(summary$values, matrix(pooled), summary$lengths[[l]], summary$kind)
    sum(by_length[, l] * held)
  }, numeric(1)))
}

# The mean over raters of each rater's mean chance term over the items it rated.
cohen_weighted_chance <- function(summary, weights) {
  index <- summary$index
  counts <- call_rater_counts(index, weights, summary$n_values)
  shares <- counts / rep(colSums(counts), each = nrow(counts))
  mean_terms <- 0
  for (l in seq_along(summary$lengths)) {
    in_layer <- summary$layer == l
    if (!any(in_layer & weights > 0)) next
    layer_counts <- if (all(in_layer)) counts else call_rater_counts(index, weights * in_layer, summary$n_values)
    held <- call_cohen_held(summary$values, shares, summary$lengths[[l]], summary$kind)
    mean_terms <- mean_terms + colSums(layer_counts * held)
  }
  mean(mean_terms / colSums(counts))
}

# One L'Ecuyer-CMRG stream per replicate, made here from the session's random
# numbers (one draw), so that a seed set by the user fixes every replicate whichever
# process computes it. The session's generator is left as it was after that draw.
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
  streams <- vector("list", replicates)
  stream <- get(".Random.seed", envir = globalenv())
  for (b in seq_len(replicates)) {
    streams[[b]] <- stream
    stream <- parallel::nextRNGStream(stream)
  }
  streams
}

# The replicate estimates, through future.apply when it is installed (on whatever
# plan the user set), else one after another; each replicate draws from its stream.
bootstrap_estimates <- function(summary, replicates) {
  streams <- replicate_streams(replicates)
  n <- summary$n
  one <- function(b) weighted_estimate(summary, tabulate(sample.int(n, n, replace = TRUE), n))
  if (requireNamespace("future.apply", quietly = TRUE)) {
    estimates <- future.apply::future_lapply(seq_len(replicates), one, future.seed = streams,
                                             future.packages = "kovrin")
    return(unlist(estimates, use.names = FALSE))
  }
  saved <- get(".Random.seed", envir = globalenv())
  on.exit(assign(".Random.seed", saved, envir = globalenv()))
  vapply(seq_len(replicates), function(b) {
    assign(".Random.seed", streams[[b]], envir = globalenv())
    one(b)
  }, numeric(1))
}

# Jackknife acceleration of the BCa interval, from at most max_jackknife_groups
# groups of consecutive items deleted in turn (every item alone on smaller tables).
max_jackknife_groups <- 1000L

jackknife_acceleration <- function(summary) {
  n <- summary$n
  groups <- min(n, max_jackknife_groups)
  group <- ((seq_len(n) - 1L) * groups) %/% n + 1L
  deleted <- vapply(seq_len(groups), function(g) weighted_estimate(summary, as.numeric(group != g)), numeric(1))
  deviation <- mean(deleted) - deleted
  sum(deviation^3) / (6 * sum(deviation^2)^1.5)
}

bootstrap_interval <- function(fit, level, replicates, type) {
  summary <- resampling_summary(fit)
  estimates <- bootstrap_estimates(summary, replicates)
  finite <- is.finite(estimates)
  if (!all(finite)) {
    warning(sprintf("%d of %d bootstrap replicates gave no estimate (no chance disagreement) and are left out.",
                    sum(!finite), replicates), call. = FALSE)
    estimates <- estimates[finite]
  }
  probabilities <- c((1 - level) / 2, (1 + level) / 2)
  if (type == "bca") {
    bias <- stats::qnorm(mean(estimates < fit$estimate) + mean(estimates == fit$estimate) / 2)
    acceleration <- jackknife_acceleration(summary)
    z <- bias + stats::qnorm(probabilities)
    probabilities <- stats::pnorm(bias + z / (1 - acceleration * z))
  }
  bounds <- stats::quantile(estimates, probabilities, names = FALSE, type = 6)
  c(bounds[[1]], min(bounds[[2]], 1))
}
