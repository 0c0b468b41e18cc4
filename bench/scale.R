# Coefficients on large random tables (5 categories, 20% of ratings missing where
# stated), medians of repeated runs, for the installed build given as the first
# argument's library (default .lib) with 1 thread and all threads; then the scale
# curve 10^5 .. 10^7 items x 10 raters with the peak memory of each call, and the
# item bootstrap's time. Usage: Rscript bench/scale.R LIB [curve] [bootstrap [BASE_LIB]]; the
# curve is also drawn in bench/scale-curve.png.
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) args[[1]] else ".lib"
library(kovrin, lib.loc = lib)
threaded <- "threads" %in% names(formals(fleiss_kappa))
# Calls first (`warm`), so that R's byte compiler and the first allocations are not
# timed.
median_time <- function(f, times = 5, warm = 2) {
  for (i in seq_len(warm)) f()
  median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}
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
# A scale of many values (1000 whole numbers) with 20% missing, linearly weighted:
# the tables by pair of values grow with the square of the values, never faster.
set.seed(1)
x <- matrix(sample(1:1000, 1e6, replace = TRUE), 1e5)
x[sample(length(x), 0.2 * length(x))] <- NA
for (chance in c("fleiss", "cohen")) {
  run <- if (threaded) function() agreement(x, "absolute", chance, threads = 1) else function() agreement(x, "absolute", chance)
  cat(sprintf("1e+05 x 10, 20%% missing, 1000 values, absolute, %s, threads 1: %.4f s\n", chance, median_time(run, 3, warm = 0)))
}

# Peak resident size of the process during one evaluation (Linux), in MiB.
peak_rss <- function(expr) {
  writeLines("5", "/proc/self/clear_refs")
  force(expr)
  status <- readLines("/proc/self/status")
  as.numeric(sub("\\D+(\\d+).*", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
}
if ("curve" %in% args) {
  curve <- NULL
  for (n in c(1e5, 3e5, 1e6, 3e6, 1e7)) {
    set.seed(1)
    x <- matrix(sample.int(5L, n * 10, replace = TRUE), n)
    input <- as.numeric(object.size(x)) / 2^20
    invisible(gc())
    before <- peak_rss(NULL)
    time <- median_time(function() fleiss_kappa(x, threads = 1), if (n < 1e7) 3 else 1)
    peak <- peak_rss(fleiss_kappa(x, threads = 1)) - before
    curve <- rbind(curve, data.frame(items = n, seconds = time, input_mib = input, added_peak_mib = peak))
    cat(sprintf("curve %g x 10 (integer codes, %.0f MiB): fleiss %.3f s, %.2f us per item, peak resident size +%.0f MiB (%.2fx input)\n",
                n, input, time, 1e6 * time / n, peak, peak / input))
    rm(x)
  }
  grDevices::png("bench/scale-curve.png", width = 640, height = 480)
  plot(curve$items, curve$seconds, log = "xy", type = "b", pch = 19, xlab = "items (10 raters, complete)",
       ylab = "seconds (median)", main = "Fleiss' kappa with SE, one thread")
  graphics::lines(curve$items, curve$seconds[[1]] * curve$items / curve$items[[1]], lty = 2)
  graphics::legend("topleft", c("measured", "linear from 10^5"), lty = c(1, 2), pch = c(19, NA))
  invisible(grDevices::dev.off())
}
# The item bootstrap, R = 2000 on 10^5 x 10 with 20% missing, for this build and, when
# a second library follows "bootstrap", for that build in the same run (each call in
# a fresh R session through callr, the plan set there); NA where a build refuses the
# coefficient. Also the memory of the summaries a replicate reads.
if ("bootstrap" %in% args) {
  libs <- c(after = lib)
  base <- args[which(args == "bootstrap") + 1L]
  if (!is.na(base)) libs <- c(before = base, libs)
  boot_time <- function(lib, coefficient, workers) {
    callr::r(function(lib, coefficient, workers) {
      library(kovrin, lib.loc = lib)
      set.seed(1)
      x <- matrix(sample(1:5, 1e6, replace = TRUE), 1e5)
      x[sample(length(x), 0.2 * length(x))] <- NA
      fit <- get(coefficient, asNamespace("kovrin"))(x)
      if (workers > 1) future::plan(future::multisession, workers = workers) else future::plan(future::sequential)
      set.seed(1)
      time <- tryCatch(system.time(confint(fit, method = "bootstrap", R = 2000))[["elapsed"]],
                       error = function(e) NA_real_)
      summary <- if (exists("resampling_summary", asNamespace("kovrin")) && !is.na(time)) {
        tryCatch(kovrin:::resampling_summary(fit)$parts, error = function(e) NULL)
      }
      c(time = time, mib = as.numeric(object.size(summary)) / 2^20)
    }, list(lib, coefficient, workers), libpath = c(lib, .libPaths()))
  }
  for (coefficient in c("fleiss_kappa", "conger_kappa", "gwet_ac", "krippendorff_alpha")) {
    for (workers in c(1, 4)) {
      times <- lapply(libs, boot_time, coefficient = coefficient, workers = workers)
      cat(sprintf("bootstrap %s, %s: %s; summaries %.1f MiB\n", coefficient,
                  if (workers > 1) "multisession, 4 workers" else "sequential",
                  paste(sprintf("%s %.2f s", names(libs), vapply(times, `[[`, 0, "time")), collapse = ", "),
                  times[[length(times)]][["mib"]]))
    }
  }
}
