# Every coefficient of the weight-matrix kernel beside fleiss_kappa() on one table of
# 10^5 items x 10 raters, 5 categories, complete and with 20% of the ratings missing
# at random, unweighted and with quadratic weights. Runs alternate between the
# functions (each round times every function once), so that the machine's load
# falls on all alike; medians of the rounds, and the ratio to fleiss_kappa() on the
# same table and weights. Peak memory of one call alone in a fresh R process: the R
# heap's maximum above what was in use before, and the process's peak resident size
# (Linux) above its size before, each with its ratio to fleiss_kappa()'s.
#
#   R_LIBS=.lib Rscript bench/coefficients.R [rounds]
#   R_LIBS=.lib Rscript bench/coefficients.R --memory FUNCTION DATA WEIGHTS   (one call)
library(kovrin)
args <- commandArgs(trailingOnly = TRUE)

functions <- list(
  fleiss_kappa = fleiss_kappa, percent_agreement = percent_agreement, gwet_ac = gwet_ac,
  brennan_prediger = brennan_prediger,
  krippendorff_alpha = function(x, weights) krippendorff_alpha(x, weights = weights),
  conger_kappa = conger_kappa, light_kappa = light_kappa,
  # Through the kernel with either data: ordinal weights stand in for quadratic.
  fleiss_kernel = function(x, weights) fleiss_kappa(x, if (weights == "none") diag(5) else "ordinal"),
  conger_kernel = function(x, weights) conger_kappa(x, if (weights == "none") diag(5) else "ordinal")
)

make_table <- function(data) {
  set.seed(1)
  x <- matrix(sample(1:5, 1e6, replace = TRUE), 1e5, 10)
  if (data == "missing") x[sample.int(length(x), 0.2 * length(x))] <- NA
  x
}

resident_kb <- function(field) {
  status <- readLines("/proc/self/status")
  as.numeric(sub("\\D+(\\d+).*", "\\1", grep(paste0("^", field, ":"), status, value = TRUE)))
}

if (length(args) == 4 && args[[1]] == "--memory") {
  x <- make_table(args[[3]])
  f <- functions[[args[[2]]]]
  before <- sum(gc(reset = TRUE)[, 2])
  rss_before <- resident_kb("VmRSS")
  writeLines("5", "/proc/self/clear_refs")
  suppressMessages(f(x, args[[4]]))
  heap <- sum(gc()[, 6]) - before
  cat(heap, (resident_kb("VmHWM") - rss_before) / 1024, "\n")
  quit(save = "no")
}

rounds <- if (length(args) > 0) as.integer(args[[1]]) else 7L
one_call_memory <- function(name, data, weights) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/coefficients.R", "--memory", name, data, weights), stdout = TRUE)
  stats::setNames(as.numeric(strsplit(trimws(out[[length(out)]]), " ")[[1]]), c("heap", "rss"))
}

cat(sprintf("10^5 items x 10 raters, 5 categories; time: medians of %d alternating rounds\n", rounds))
cat(sprintf("%-19s %-9s %-9s %9s %8s %8s %8s %8s %8s\n", "function", "data", "weights", "median s",
            "x fleiss", "heap MB", "x fleiss", "peak MB", "x fleiss"))
for (data in c("complete", "missing")) {
  x <- make_table(data)
  for (weights in c("none", "quadratic")) {
    for (f in functions) suppressMessages(f(x, weights))  # warm-up
    times <- matrix(NA_real_, rounds, length(functions), dimnames = list(NULL, names(functions)))
    for (round in seq_len(rounds)) {
      for (name in names(functions)) {
        times[round, name] <- system.time(suppressMessages(functions[[name]](x, weights)),
                                          gcFirst = TRUE)[["elapsed"]]
      }
    }
    medians <- apply(times, 2, stats::median)
    memory <- vapply(names(functions), one_call_memory, c(heap = 0, rss = 0), data = data, weights = weights)
    for (name in names(functions)) {
      cat(sprintf("%-19s %-9s %-9s %9.4f %8.2f %8.1f %8.2f %8.1f %8.2f\n", name,
                  if (data == "missing") "20% NA" else data, weights,
                  medians[[name]], medians[[name]] / medians[["fleiss_kappa"]],
                  memory["heap", name], memory["heap", name] / memory["heap", "fleiss_kappa"],
                  memory["rss", name], memory["rss", name] / memory["rss", "fleiss_kappa"]))
    }
  }
}
