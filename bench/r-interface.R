# Speed of the R interface on 10^5 items x 10 raters, 5 categories, complete data:
# Fleiss' and Conger's kappa with standard errors, the native routines they call
# timed apart, and the R layer alone (routines replaced by their precomputed
# results). Medians of several runs; peak memory as the R heap's maximum and, on
# Linux, the process's peak resident size.
#
#   R_LIBS=.lib Rscript bench/r-interface.R [runs]
library(kovrin)
args <- commandArgs(trailingOnly = TRUE)
runs <- if (length(args) > 0) as.integer(args[[1]]) else 7L

set.seed(1)
n <- 1e5
n_raters <- 10
ratings <- matrix(sample(1:5, n * n_raters, replace = TRUE), n, n_raters)
ns <- asNamespace("kovrin")

median_time <- function(expr) {
  expr <- substitute(expr)
  env <- parent.frame()
  eval(expr, env)  # warm-up
  times <- replicate(runs, system.time(eval(expr, env), gcFirst = TRUE)[["elapsed"]])
  stats::median(times)
}

# Peak memory of one evaluation: the R heap's maximum above what was in use before
# (gc's "max used"), and the process's peak resident size, reset just before.
peak_memory <- function(expr) {
  expr <- substitute(expr)
  env <- parent.frame()
  before <- sum(gc(reset = TRUE)[, 2])
  can_reset <- file.exists("/proc/self/clear_refs") &&
    !inherits(try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE), "try-error")
  eval(expr, env)
  heap <- sum(gc()[, 6]) - before
  rss <- NA_real_
  if (can_reset) {
    status <- readLines("/proc/self/status")
    rss <- as.numeric(sub("\\D+(\\d+).*", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
  }
  c(heap_mb = heap, peak_rss_mb = rss)
}

prepared <- ns$prepare_ratings(ratings, NULL, "nominal")
pooled <- tabulate(prepared$index, 5) / length(ratings)
probs_fleiss <- matrix(pooled, 5, n_raters)
probs_cohen <- ns$chance_shares(prepared, "cohen", 1L)
groups <- t(utils::combn(n_raters, 2)) - 1

# Single-threaded, as the totals below (threads = 1).
a <- ns$call_present_means(prepared$numbers, 2L, "nominal", 1L)
b_fleiss <- ns$call_fleiss_threads(prepared$numbers, prepared$values, probs_fleiss, 2L, "nominal", 1L)
b_cohen <- ns$call_cohen_threads(prepared$numbers, prepared$values, probs_cohen, 2L, "nominal", groups, 1L)

routine_times <- c(
  observed = median_time(ns$call_present_means(prepared$numbers, 2L, "nominal", 1L)),
  fleiss_chance = median_time(ns$call_fleiss_threads(prepared$numbers, prepared$values, probs_fleiss, 2L,
                                                     "nominal", 1L)),
  cohen_chance = median_time(ns$call_cohen_threads(prepared$numbers, prepared$values, probs_cohen, 2L,
                                                   "nominal", groups, 1L)),
  estimate = median_time(ns$call_estimate(a, b_fleiss, 2L))
)

total <- c(
  fleiss = median_time(fleiss_kappa(ratings, threads = 1)),
  conger = median_time(conger_kappa(ratings, threads = 1))
)
memory <- rbind(fleiss = peak_memory(fleiss_kappa(ratings, threads = 1)),
                conger = peak_memory(conger_kappa(ratings, threads = 1)))

# The R layer alone: the routines return the results computed above at once.
stub <- function(name, value) {
  original <- get(name, ns)
  unlockBinding(name, ns)
  assign(name, value, ns)
  lockBinding(name, ns)
  original
}
restore <- list(
  call_present_means = stub("call_present_means", function(...) a),
  call_fleiss_threads = stub("call_fleiss_threads", function(...) b_fleiss),
  call_cohen_threads = stub("call_cohen_threads", function(...) b_cohen)
)
r_layer <- c(
  fleiss = median_time(fleiss_kappa(ratings, threads = 1)),
  conger = median_time(conger_kappa(ratings, threads = 1))
)
for (name in names(restore)) stub(name, restore[[name]])

cat(sprintf("10^5 items x %d raters, 5 categories, complete; medians of %d runs (s)\n", n_raters, runs))
cat(sprintf("  routines: observed %.4f, Fleiss chance %.4f, Cohen chance %.4f, estimate %.4f\n",
            routine_times[["observed"]], routine_times[["fleiss_chance"]],
            routine_times[["cohen_chance"]], routine_times[["estimate"]]))
for (coef in c("fleiss", "conger")) {
  cat(sprintf("  %-7s kappa with SE: total %.4f, R layer alone %.4f; peak memory: R heap +%.0f MB, process %.0f MB\n",
              coef, total[[coef]], r_layer[[coef]], memory[coef, "heap_mb"], memory[coef, "peak_rss_mb"]))
}
