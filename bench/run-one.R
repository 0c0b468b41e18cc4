# Runs one workload in this R process against the kovrin installed in the library
# given as the first argument: median time over repeated runs, peak resident memory
# of the process, and the result saved for the bit-for-bit comparison.
# Usage: Rscript bench/run-one.R LIB ID MIN_RUNS MIN_SECONDS OUT.rds
args <- commandArgs(trailingOnly = TRUE)
lib <- args[[1]]
id <- args[[2]]
min_runs <- as.integer(args[[3]])
min_seconds <- as.double(args[[4]])
out <- args[[5]]

library(kovrin, lib.loc = lib)
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "workloads.R"))

peak_kib <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)))
}

w <- workloads[[id]]
invisible(gc())
rss_before <- peak_kib()
now <- function() as.numeric(Sys.time())  # microsecond resolution on Linux
times <- numeric()
started <- now()
repeat {
  t0 <- now()
  result <- w$run()
  times <- c(times, now() - t0)
  if (length(times) >= min_runs && now() - started >= min_seconds) break
  if (length(times) >= 500) break
}
saveRDS(list(id = id, label = w$label, evaluations = w$evaluations, times = times,
             median = median(times), peak_kib = peak_kib(), rss_before_kib = rss_before,
             result = result), out)
