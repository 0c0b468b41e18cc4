# The item bootstrap of a coefficient. Items are resampled with replacement; the
# pooled-chance coefficients (percent agreement, Gwet's, Brennan-Prediger, Fleiss',
# Scott's, Krippendorff's alpha) resample their items' count profiles in the core and
# finish each resample by the estimate's own definition, and Conger's and Cohen's kappa
# fit each resampled table in the core. The agreement coefficient and Hubert's kappa
# reweight per-item summaries in the core, which finishes each replicate from its sums.

# A coefficient's summaries for the bootstrap: `n_items` resampled, `replicates(streams)`
# and `deleted()` (with `fit_work`, the core's work per replicate where it is not about
# one unit a cell), each a list of `estimates` (the jackknife's with their `weights`, the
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
  subsets_summary(fit)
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

# The agreement coefficient and Hubert's kappa: each resample reweights the items'
# observed disagreements and counts their ratings, and is finished in the core from
# those sums. Items read the chance table of their tuple length, k or, where all
# raters are compared on items of missing ratings, their number of ratings.
subsets_summary <- function(fit) {
  codes <- fit$index
  measured <- fit$kind %in% distance_kinds && is.numeric(fit$scale)
  resampling <- list(codes = codes, observed = fit$per_item$observed, ratings = as.double(fit$per_item$ratings),
                     values = routine_scale(fit$scale, measured, fit$kind)$values, kind = fit$kind,
                     cohen = fit$chance_type == "cohen", k = fit$k, by_count = fit$resampling$all_raters)
  list(
    n_items = nrow(codes),
    replicates = function(streams) {
      chunks <- over_streams(streams, kovrin_threads(), function(streams, threads) {
        charged(call_agreement_bootstrap(resampling, streams, threads), "the bootstrap's replicates")
      })
      list(estimates = unlist(lapply(chunks, `[[`, "estimates")))
    },
    deleted = function() charged(call_agreement_jackknife(resampling), "the BCa interval's jackknife")
  )
}

# Conger's and Cohen's kappa: each resample's table is fitted in the core by the fit's
# own code, from the codes and the weights the fit used.
cohen_summary <- function(fit) {
  codes <- fit$index
  weights <- fit$resampling$weights
  list(
    n_items = nrow(codes),
    fit_work = cohen_fit_steps(codes),
    replicates = function(streams) {
      check_work(ncol(streams) * cohen_fit_steps(codes), "the bootstrap's replicates")
      list(estimates = unlist(over_streams(streams, kovrin_threads(), call_cohen_bootstrap, codes = codes,
                                           weights = weights)))
    },
    deleted = function() {
      n_groups <- min(nrow(codes), max_jackknife_groups)
      check_work(n_groups * cohen_fit_steps(codes), "the BCa interval's jackknife")
      list(estimates = call_cohen_jackknife(codes, weights, kovrin_threads()), weights = rep(1, n_groups))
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
      resamples <- call_light_jackknife(index, w, min_shared)
      c(resamples, list(weights = rep(1, length(resamples$estimates))))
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
  # Each worker reports its core's work to the caller's progress report, if any.
  unname(future.apply::future_lapply(split(seq_len(replicates), chunk), stream_chunk, fun = fun, streams = streams,
                                     report = progress_report(), ..., future.packages = "kovrin",
                                     future.seed = NULL))
}

stream_chunk <- function(replicates, fun, streams, report, ...) {
  with_progress_report(report, fun(..., streams = streams[, replicates, drop = FALSE], threads = 1L))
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
# groups of consecutive items (every item alone on smaller tables), formed in the core;
# the budget counts them before the call.
max_jackknife_groups <- 1000L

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

bootstrap_interval <- function(fit, level, replicates, type, seed = NULL, progress = FALSE) {
  summary <- resampling_summary(fit)
  if (summary$n_items < 2L) {
    stop_not_applicable(paste("the bootstrap needs at least two items to resample, and %s has %s: every",
                              "resample would be the data itself. Use `method = \"delta\"`."),
                        if (fit$chance_type == "coincidence") "the fit's pairable data" else "the fit",
                        count_of(summary$n_items, "item"))
  }
  streams <- replicate_streams(replicates, seed)
  # The core's work per replicate: about a cell each, or a Cohen-type fit's.
  fits <- replicates + if (type == "bca") min(nrow(fit$index), max_jackknife_groups) else 0
  work <- fits * if (is.null(summary$fit_work)) length(fit$index) else summary$fit_work
  with_core_progress({
    estimates <- bootstrap_estimates(summary, streams)
    deleted <- if (type == "bca") jackknife_estimates(summary) else list(estimates = numeric(), weights = numeric())
  }, work, progress)
  call_bootstrap_interval(estimates, fit$estimate, level, type == "bca", deleted$estimates, deleted$weights)
}
