# Krippendorff's alpha on 10^6 items x 3 continuous ratings (about 3 x 10^6 distinct
# values), each metric, for two builds side by side: every run a fresh Rscript under
# /usr/bin/time -v (peak resident memory), the builds alternating, `runs` runs each.
# A run times the whole krippendorff_alpha() call (default threads) and the steps
# that options(kovrin.verbose = TRUE) reports; every run's fit (call dropped) must be
# identical() to the first build's, per-item terms included.
#
#   Rscript bench/alpha.R before=/path/to/lib after=.lib [runs=3]   (results: bench/alpha.md)
args <- commandArgs(trailingOnly = TRUE)
named <- stats::setNames(sub("^[^=]*=", "", args), sub("=.*$", "", args))
runs <- if ("runs" %in% names(named)) as.integer(named[["runs"]]) else 3L
libs <- named[setdiff(names(named), "runs")]
if (length(libs) == 0) libs <- c(after = ".lib")

cases <- c(
  nominal = "krippendorff_alpha(x, 'nominal')",
  ordinal = "krippendorff_alpha(x, 'ordinal')",
  interval = "krippendorff_alpha(x, 'interval')",
  "ratio, 10^4 x 3 positive" = "krippendorff_alpha(exp(x[1:1e4, ]), 'ratio')"
)

# One run in a fresh process: the call's seconds, each step's seconds, peak MB.
run_case <- function(code, lib, fit_file) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(kovrin)",
    "set.seed(1); x <- matrix(rnorm(3e6), 1e6)",
    "options(kovrin.verbose = TRUE)",
    sprintf("elapsed <- system.time(fit <- %s)[['elapsed']]", code),
    "fit$call <- NULL",
    sprintf("saveRDS(unclass(fit), %s, compress = FALSE)", deparse(fit_file)),
    "cat(sprintf('call %.3f\\n', elapsed))"
  ), script)
  out <- tempfile()
  timing <- tempfile()
  system(sprintf("R_LIBS=%s /usr/bin/time -v Rscript %s > %s 2> %s", shQuote(lib), shQuote(script), shQuote(out),
                 shQuote(timing)))
  said <- c(readLines(out), readLines(timing))
  step <- function(pattern) {
    line <- grep(pattern, said, value = TRUE)
    if (length(line) == 0) NA_real_ else as.numeric(sub(".*\\(([0-9.]+) s\\)$", "\\1", line[[1]]))
  }
  rss <- grep("Maximum resident set size", said, value = TRUE)
  c(call = as.numeric(sub("call ", "", grep("^call ", said, value = TRUE))),
    coding = step("^kovrin: coded"), profiles = step("^kovrin: count profiles"),
    finish = step("^kovrin: finish"), spread = step("^kovrin: each item"),
    mb = as.numeric(sub(".*: ", "", rss)) / 1024)
}

cat(sprintf("load before: %s\n", paste(readLines("/proc/loadavg"), collapse = "")), file = stderr())
rows <- character()
for (name in names(cases)) {
  times <- list()
  reference <- NULL
  same <- TRUE
  for (r in seq_len(runs)) {
    for (which in names(libs)) {
      fit_file <- tempfile(fileext = ".rds")
      times[[which]] <- rbind(times[[which]], run_case(cases[[name]], libs[[which]], fit_file))
      fit <- readRDS(fit_file)
      unlink(fit_file)
      if (is.null(reference)) reference <- fit else same <- same && identical(fit, reference)
    }
  }
  medians <- lapply(times, function(t) apply(t, 2, stats::median))
  cell <- function(field, digits = 2) paste(vapply(names(libs), function(w) formatC(medians[[w]][[field]],
                                                     format = "f", digits = digits), ""), collapse = " / ")
  ratio <- medians[[1]][["call"]] / medians[[length(medians)]][["call"]]
  rows <- c(rows, sprintf("| %s | %s | %.2f | %s | %s | %s | %s | %s | %s |", name, cell("call"), ratio,
                          cell("coding"), cell("profiles"), cell("finish"), cell("spread"), cell("mb", 0),
                          if (same) "identical" else "DIFFER"))
  message(tail(rows, 1))
}
cat(sprintf("load after: %s\n", paste(readLines("/proc/loadavg"), collapse = "")), file = stderr())
header <- sprintf(paste("| case | call s (%s) | ratio | coding s | profiles s | finish s | terms spread s |",
                        "peak MB | fits |"), paste(names(libs), collapse = " / "))
writeLines(c(header, "|---|---|---|---|---|---|---|---|---|", rows))
