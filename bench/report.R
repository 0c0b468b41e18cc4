# Compares the current build with the baseline, workload by workload, from the files
# that run-one.R wrote, and prints a markdown table.
# Usage: Rscript bench/report.R DIR
dir <- commandArgs(trailingOnly = TRUE)[[1]]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "workloads.R"))
fmt_time <- function(s) if (s < 1e-3) sprintf("%.1f µs", s * 1e6) else if (s < 1) sprintf("%.2f ms", s * 1e3) else sprintf("%.2f s", s)
rows <- character()
all_identical <- TRUE
for (id in names(workloads)) {
  files <- file.path(dir, paste0(id, c(".baseline.rds", ".current.rds")))
  if (!all(file.exists(files))) next
  base <- readRDS(files[[1]])
  cur <- readRDS(files[[2]])
  same <- identical(base$result, cur$result, num.eq = FALSE)
  all_identical <- all_identical && same
  rows <- c(rows, sprintf(
    "| %s | %s | %.3g | %s | %s | %.1f× | %.3g | %.1f | %.1f | %s |",
    id, cur$label, cur$evaluations, fmt_time(base$median), fmt_time(cur$median),
    base$median / cur$median, cur$evaluations / cur$median / 1e6,
    (base$peak_kib - base$rss_before_kib) / 1024, (cur$peak_kib - cur$rss_before_kib) / 1024,
    if (same) "yes" else "NO"))
}
cat("| id | workload | evaluations | baseline median | current median | speed-up | Meval/s (current) | peak MiB added (baseline) | peak MiB added (current) | identical |\n")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
cat(rows, sep = "\n")
cat("\n")
twins <- Filter(function(w) isTRUE(w$current_only), workloads)
plain_rows <- character()
for (w in twins) {
  fast_id <- sub("p$", "", w$id)
  files <- file.path(dir, paste0(c(fast_id, w$id), ".current.rds"))
  if (!all(file.exists(files))) next
  fast <- readRDS(files[[1]])
  plain <- readRDS(files[[2]])
  same <- identical(fast$result, plain$result, num.eq = FALSE)
  all_identical <- all_identical && same
  plain_rows <- c(plain_rows, sprintf("| %s | %s | %s | %s | %.2f | %s |", fast_id, fast$label,
                                      fmt_time(plain$median), fmt_time(fast$median),
                                      fast$median / plain$median, if (same) "yes" else "NO"))
}
if (length(plain_rows) > 0) {
  cat("Fast path against the plain path, current build:\n\n")
  cat("| id | workload | plain median | fast median | fast / plain | identical |\n")
  cat("|---|---|---|---|---|---|\n")
  cat(plain_rows, sep = "\n")
  cat("\n")
}
if (!all_identical) {
  cat("Results differ from the baseline.\n")
  quit(status = 1)
}
