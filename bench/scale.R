# Coefficients on large random tables (5 categories, 20% of ratings missing where
# stated), medians of repeated runs, for the installed build given as the first
# argument's library (default .lib) with 1 thread and all threads; then the scale
# curve 10^5 .. 10^7 items x 10 raters with the peak memory of each call, and the
# item bootstrap's time. Usage: Rscript bench/scale.R LIB [curve] [bootstrap]
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) args[[1]] else ".lib"
library(kovrin, lib.loc = lib)
threaded <- "threads" %in% names(formals(fleiss_kappa))
median_time <- function(f, times = 5) median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
table_of <- function(n, raters, missing) {
  set.seed(1)
  x <- matrix(sample(1:5, n * raters, replace = TRUE), n)
  if (missing > 0) x[sample(length(x), missing * length(x))] <- NA
  x
}
shapes <- list(c(1e5, 10, 0), c(1e5, 10, 0.2), c(1e5, 50, 0.2), c(1e6, 10, 0.2))
thread_counts <- if (threaded) c(1, parallel::detectCores()) else NA
for (shape in shapes) {
  x <- table_of(shape[[1]], shape[[2]], shape[[3]])
  for (threads in thread_counts) {
    run <- function(f) if (threaded) function() f(x, threads = threads) else function() f(x)
    times <- c(fleiss = median_time(run(fleiss_kappa), if (shape[[1]] > 1e5) 3 else 5),
               conger = median_time(run(conger_kappa), if (shape[[1]] > 1e5) 3 else 5))
    cat(sprintf("%g x %d, %d%% missing, threads %s: fleiss %.4f s, conger %.4f s\n",
                shape[[1]], shape[[2]], round(100 * shape[[3]]), format(threads), times[[1]], times[[2]]))
  }
}
if ("curve" %in% args) {
  for (n in c(1e5, 1e6, 1e7)) {
    x <- matrix(sample.int(5L, n * 10, replace = TRUE), n)
    input <- as.numeric(object.size(x)) / 2^20
    gc(reset = TRUE)
    time <- system.time(fit <- fleiss_kappa(x))[["elapsed"]]
    peak <- sum(gc()[, 6])
    cat(sprintf("curve %g x 10 (integer codes, %.0f MiB): fleiss %.3f s, R heap peak %.0f MiB (%.1fx input)\n",
                n, input, time, peak, peak / input))
    rm(x, fit)
  }
}
if ("bootstrap" %in% args) {
  x <- table_of(1e5, 10, 0.2)
  for (f in list(fleiss = fleiss_kappa, conger = conger_kappa)) {
    fit <- f(x)
    set.seed(1)
    time <- system.time(confint(fit, method = "bootstrap", R = 2000))[["elapsed"]]
    cat(sprintf("bootstrap %s, 10^5 x 10, 20%% missing, R = 2000: %.1f s; the fit keeps %.1f MiB for it\n",
                fit$label, time, as.numeric(object.size(fit$resampling)) / 2^20))
  }
}
