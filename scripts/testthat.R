# Runs the R-level suite against the package installed in .lib/ and writes the
# counts of passed and failed expectations to the file named by the first argument,
# if any; exits non-zero when an expectation failed.
args <- commandArgs(trailingOnly = TRUE)
library(testthat)
results <- as.data.frame(test_dir(
  "tests/testthat", package = "kovrin", load_package = "installed",
  reporter = ProgressReporter$new(show_praise = FALSE), stop_on_failure = FALSE
))
failed <- sum(results$failed) + sum(results$error)
if (length(args)) writeLines(c(as.character(sum(results$passed)), as.character(failed)), args[[1]])
if (failed > 0) quit(status = 1)
