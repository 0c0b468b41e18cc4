# The bootstrap of the pooled-chance coefficients before and after it resampled count
# profiles, on 3000 items x 3 raters: Fleiss' kappa under quadratic weights on 2027
# distinct values (sample.int(2048) per rating; a weight matrix holds at most 2048
# categories), confint(method = "bootstrap", R = 100) and its BCa interval with R = 2
# (the jackknife alone), and the ordinal alpha on 2852 values (sample.int(3000)) with
# R = 2; and a common shape, Gwet's AC1 on 10^5 items x 10 raters, 5 categories, 10%
# missing, with R = 2000 and the BCa interval. Every run is a fresh process under /usr/bin/time -v, which gives its
# peak resident memory; builds alternate, and each row gives the median of its runs.
#
#   Rscript bench/bootstrap.R BEFORE_LIB AFTER_LIB [runs] [memory cap in kB]
#
# A run beyond the cap (ulimit -v) fails instead of taking the machine's memory.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[[1]] == "--case") {
  suppressMessages(library(kovrin))
  options(kovrin.max_work = Inf, kovrin.max_memory = Inf)
  set.seed(1)
  x <- matrix(sample.int(3000L, 9000L, replace = TRUE), 3000L)
  # Weight matrices hold at most 2048 categories: Fleiss' kappa gets 2027 values.
  y <- matrix(sample.int(2048L, 9000L, replace = TRUE), 3000L)
  call <- switch(args[[2]],
    fleiss_r100 = quote(confint(fleiss_kappa(y, weights = "quadratic"), method = "bootstrap", R = 100)),
    fleiss_bca = quote(confint(fleiss_kappa(y, weights = "quadratic"), method = "bootstrap", R = 2, type = "bca")),
    alpha_ordinal = quote(confint(krippendorff_alpha(x, "ordinal"), method = "bootstrap", R = 2)),
    gwet_bca = quote(confint(gwet_ac(z), method = "bootstrap", R = 2000, type = "bca")))
  if (args[[2]] == "gwet_bca") {
    z <- matrix(sample.int(5L, 1e6, replace = TRUE, prob = c(0.4, 0.25, 0.15, 0.1, 0.1)), 1e5)
    z[sample.int(1e6, 1e5)] <- NA
  }
  started <- proc.time()[["elapsed"]]
  bounds <- eval(call)
  cat(sprintf("seconds %.3f interval %.6f %.6f\n", proc.time()[["elapsed"]] - started, bounds[[1]], bounds[[2]]))
  quit(save = "no")
}

libs <- c(before = args[[1]], after = args[[2]])
runs <- if (length(args) >= 3) as.integer(args[[3]]) else 3L
cap_kb <- if (length(args) >= 4) as.numeric(args[[4]]) else 8e6
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))

run_case <- function(lib, case) {
  command <- sprintf("ulimit -v %.0f; R_LIBS=%s /usr/bin/time -v Rscript %s --case %s 2>&1", cap_kb, shQuote(lib),
                     shQuote(script), case)
  out <- suppressWarnings(system(command, intern = TRUE))
  seconds <- as.numeric(sub(".*seconds ([0-9.]+).*", "\\1", grep("^seconds", out, value = TRUE)))
  rss <- as.numeric(sub(".*: ", "", grep("Maximum resident set size", out, value = TRUE)))
  interval <- sub(".*interval ", "", grep("^seconds", out, value = TRUE))
  failed <- length(seconds) == 0L
  list(seconds = if (failed) NA_real_ else seconds, rss_gb = rss / 2^20,
       result = if (failed) paste("failed:", substr(paste(grep("Error|cannot", out, value = TRUE), collapse = " "), 1, 80))
                else interval)
}

cases <- c(fleiss_r100 = "fleiss_kappa(y, weights = \"quadratic\"), R = 100, percentile",
           fleiss_bca = "fleiss_kappa(y, weights = \"quadratic\"), R = 2, BCa",
           alpha_ordinal = "krippendorff_alpha(x, \"ordinal\"), R = 2, percentile",
           gwet_bca = "gwet_ac(z), 10^5 x 10, 5 categories, 10% missing, R = 2000, BCa")
rows <- list()
for (case in names(cases)) {
  outcomes <- list(before = list(), after = list())
  for (r in seq_len(runs)) for (build in names(libs)) outcomes[[build]][[r]] <- run_case(libs[[build]], case)
  for (build in names(libs)) {
    o <- outcomes[[build]]
    rows[[length(rows) + 1L]] <- data.frame(
      call = cases[[case]], build = build, runs = length(o),
      median_s = stats::median(vapply(o, `[[`, 0, "seconds")),
      peak_rss_gb = stats::median(vapply(o, `[[`, 0, "rss_gb")),
      result = o[[1]]$result)
  }
}
table <- do.call(rbind, rows)
cat(sprintf("| %s | %s | %d | %s | %.2f | %s |\n", table$call, table$build, table$runs,
            ifelse(is.na(table$median_s), "-", sprintf("%.2f", table$median_s)), table$peak_rss_gb, table$result),
    sep = "")

# Interrupt latency of the BCa path (the jackknife's finishes) in the new build: the
# call interrupted 2 s in, twice in one session, each time the seconds until the
# session answers.
session <- callr::r_session$new()
session$run(function(lib) {
  library(kovrin, lib.loc = lib)
  options(kovrin.max_work = Inf)
  set.seed(1)
  y <<- matrix(sample.int(2048L, 9000L, replace = TRUE), 3000L)
  fit <<- fleiss_kappa(y, weights = "quadratic")
  NULL
}, list(libs[["after"]]))
for (round in 1:2) {
  session$call(function() tryCatch(confint(fit, method = "bootstrap", R = 2, type = "bca"),
                                   interrupt = function(i) "interrupted"))
  Sys.sleep(2)
  sent <- Sys.time()
  session$interrupt()
  session$poll_process(10000)
  answer <- session$read()$result
  cat(sprintf("BCa interrupt %d: %.3f s, answer %s\n", round, as.numeric(difftime(Sys.time(), sent, units = "secs")),
              paste(format(answer), collapse = " ")))
}
session$close()
