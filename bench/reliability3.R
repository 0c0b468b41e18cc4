# The heavy reliability cases: alpha on many distinct values, chance with missing
# ratings on many values, ratings far from zero or of extreme size, and refusals.
# Each case runs in a fresh R process under /usr/bin/time -v (time and peak
# resident memory), with at most 16 GB of address space and 300 s, once for each
# library given (a build before the change and after it), and the table of results
# is written as markdown.
#
#   Rscript bench/reliability3.R before=/path/to/lib after=.lib > table.md   (results: bench/reliability3.md)
args <- commandArgs(trailingOnly = TRUE)
libs <- if (length(args) > 0) {
  stats::setNames(sub("^[^=]*=", "", args), sub("=.*$", "", args))
} else {
  c(after = ".lib")
}

setup <- paste(
  "library(kovrin)",
  "x <- rbind(c(1,1,2), c(2,2,2), c(3,3,1), c(1,1,1), c(2,3,3), c(3,2,3))",
  "continuous <- function(n, raters = 3) { set.seed(1); matrix(round(rnorm(n * raters), 9), n) }",
  "shown <- function(fit) cat(sprintf('estimate %.10g, se %.6g', fit$estimate, fit$se))",
  sep = "; "
)

cases <- c(
  "alpha interval, 1000 x 3 continuous" = "shown(krippendorff_alpha(continuous(1000), 'interval'))",
  "alpha interval, 5000 x 3 continuous" = "shown(krippendorff_alpha(continuous(5000), 'interval'))",
  "alpha nominal, 1e5 x 2, 86,527 values" =
    "set.seed(2); shown(krippendorff_alpha(matrix(sample.int(1e5, 2e5, TRUE), 1e5), 'nominal'))",
  "alpha nominal, 1e6 x 3 continuous" = "shown(krippendorff_alpha(continuous(1e6), 'nominal'))",
  "alpha ordinal, 1e6 x 3 continuous" = "shown(krippendorff_alpha(continuous(1e6), 'ordinal'))",
  "alpha interval, 1e6 x 3 continuous" = "shown(krippendorff_alpha(continuous(1e6), 'interval'))",
  "alpha ratio, 1e6 x 3 continuous (positive)" = "shown(krippendorff_alpha(exp(continuous(1e6)), 'ratio'))",
  "alpha ratio, 3e4 x 3 continuous (positive)" = "shown(krippendorff_alpha(exp(continuous(3e4)), 'ratio'))",
  "agreement quadratic, missing ratings on 30,000 values" = paste(
    "set.seed(7); y <- matrix(sample.int(30000, 9e4, TRUE), 3e4); y[sample(length(y), 9e3)] <- NA;",
    "shown(suppressMessages(agreement(y, kind = 'quadratic')))"
  ),
  "fleiss_kappa(x, 'quadratic')" = "shown(fleiss_kappa(x, weights = 'quadratic'))",
  "fleiss_kappa(x + 2^52, 'quadratic')" = "shown(fleiss_kappa(x + 2^52, weights = 'quadratic'))",
  "agreement(x, 'quadratic', 'cohen', k = 3)" = "shown(agreement(x, kind = 'quadratic', chance = 'cohen', k = 3))",
  "agreement(x + 1e12, 'quadratic', 'cohen', k = 3)" =
    "shown(agreement(x + 1e12, kind = 'quadratic', chance = 'cohen', k = 3))",
  "agreement(x + 1e15, 'quadratic', 'cohen', k = 3)" =
    "shown(agreement(x + 1e15, kind = 'quadratic', chance = 'cohen', k = 3))",
  "conger_kappa(x * 2^-1000, 'linear')" = "shown(conger_kappa(x * 2^-1000, weights = 'linear'))",
  "conger_kappa(x * 2^-1070, 'linear')" = "shown(conger_kappa(x * 2^-1070, weights = 'linear'))",
  "fleiss_kappa(x * 2^-1000, 'quadratic')" = "shown(fleiss_kappa(x * 2^-1000, weights = 'quadratic'))",
  "percent_agreement(x, 'bipolar')" = "shown(percent_agreement(x, weights = 'bipolar'))",
  "percent_agreement(x * 2^-1000, 'bipolar')" = "shown(percent_agreement(x * 2^-1000, weights = 'bipolar'))",
  "percent_agreement(x * 2^1000, 'bipolar')" = "shown(percent_agreement(x * 2^1000, weights = 'bipolar'))",
  "krippendorff_alpha(x * 2^1000, 'interval')" = "shown(krippendorff_alpha(x * 2^1000, 'interval'))",
  "gwet_ac((x - 2) * 1.7e308, 'quadratic')" = "shown(gwet_ac((x - 2) * 1.7e308, weights = 'quadratic'))",
  "fleiss_kappa(ratings_from_counts(diag(3)))" = "shown(fleiss_kappa(ratings_from_counts(diag(3))))",
  "fleiss_kappa(x with repeated row names)" =
    "rownames(x) <- c('a', 'a', 'b', 'c', 'd', 'e'); shown(fleiss_kappa(x))"
)

# One case in a fresh process: seconds, peak resident MB, and what it printed or said.
run_case <- function(code, lib) {
  script <- tempfile(fileext = ".R")
  writeLines(c(setup, sprintf("tryCatch({%s}, error = function(e) cat('refused:', conditionMessage(e)))", code)),
             script)
  out <- tempfile()
  timing <- tempfile()
  command <- sprintf("ulimit -v 16000000; R_LIBS=%s timeout 300 /usr/bin/time -v Rscript %s > %s 2> %s",
                     shQuote(lib), shQuote(script), shQuote(out), shQuote(timing))
  status <- system(command)
  times <- readLines(timing)
  field <- function(name) {
    line <- grep(name, times, fixed = TRUE, value = TRUE)
    if (length(line) == 0) NA_character_ else trimws(sub(".*: ", "", line[[1]]))
  }
  elapsed <- field("Elapsed (wall clock) time")
  parts <- as.numeric(strsplit(elapsed, ":", fixed = TRUE)[[1]])
  seconds <- sum(parts * 60^(rev(seq_along(parts)) - 1))
  said <- paste(readLines(out, warn = FALSE), collapse = " ")
  if (!nzchar(said)) {
    errors <- grep("Error|error|Killed|bad_alloc", times, value = TRUE)
    said <- if (status == 124) "still running after 300 s" else paste("ended:", paste(errors, collapse = " "))
  }
  c(seconds = sprintf("%.2f", seconds), rss_mb = sprintf("%.0f", as.numeric(field("Maximum resident set size")) / 1024),
    said = substr(gsub("\\|", "/", said), 1, 160))
}

rows <- character()
for (name in names(cases)) {
  cells <- unlist(lapply(names(libs), function(which) {
    r <- run_case(cases[[name]], libs[[which]])
    c(r[["seconds"]], r[["rss_mb"]], r[["said"]])
  }))
  rows <- c(rows, paste0("| ", name, " | ", paste(cells, collapse = " | "), " |"))
  message(tail(rows, 1))
}
header <- paste0("| case | ", paste(vapply(names(libs), function(w) sprintf("%s s | %s MB | %s", w, w, w), ""),
                                      collapse = " | "), " |")
rule <- paste0("|", strrep("---|", 1 + 3 * length(libs)))
writeLines(c(header, rule, rows))
