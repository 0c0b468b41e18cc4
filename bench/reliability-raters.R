# Wide tables of raters: each case in a fresh R process under /usr/bin/time -v, for
# each library given, with its time, peak resident memory and result or refusal.
#
#   Rscript bench/reliability-raters.R LIB [LIB ...]       the table, one row per case and library
#   Rscript bench/reliability-raters.R --case CASE FUNCTION    one case (what the table runs)
args <- commandArgs(trailingOnly = TRUE)
cases <- list(
  c("one", "agreement"), c("one", "hubert"), c("one", "light"),
  c("wide", "light"), c("wide", "hubert"),
  c("sparse", "hubert"), c("sparse", "hubert_cohen"), c("sparse", "light")
)

run_case <- function(shape_name, coefficient) {
  library(kovrin)
  set.seed(1)
  shape <- switch(shape_name, one = c(1, 1e5, 0), wide = c(20, 12000, 0.05), sparse = c(100, 6000, 0.9))
  x <- matrix(sample(1:3, shape[1] * shape[2], TRUE), shape[1])
  if (shape[3] > 0) x[sample(length(x), round(shape[3] * length(x)))] <- NA
  f <- switch(coefficient, agreement = agreement, light = light_kappa, hubert = hubert_kappa,
              hubert_cohen = function(x) hubert_kappa(x, "cohen"))
  seconds <- system.time(fit <- tryCatch(suppressWarnings(suppressMessages(f(x))), error = identity))[["elapsed"]]
  outcome <- if (inherits(fit, "error")) paste(class(fit)[[1]], substr(conditionMessage(fit), 1, 60)) else
    format(fit$estimate, digits = 6)
  cat(sprintf("%.2f\t%s\n", seconds, outcome))
}

if (identical(args[[1]], "--case")) {
  run_case(args[[2]], args[[3]])
} else {
  rows <- list()
  for (case in cases) for (lib in args) {
    out <- suppressWarnings(system2("timeout", c("120", "/usr/bin/time", "-v", "Rscript", "bench/reliability-raters.R",
                                               "--case", case), stdout = TRUE, stderr = TRUE,
                                    env = paste0("R_LIBS=", lib)))
    timed <- grep("^[0-9.]+\t", out, value = TRUE)
    rss <- sub(".*: ", "", grep("Maximum resident", out, value = TRUE))
    rows[[length(rows) + 1]] <- data.frame(
      case = case[[1]], coefficient = case[[2]], library = lib,
      seconds = if (length(timed)) sub("\t.*", "", timed) else ">120",
      peak_mb = if (length(rss)) round(as.numeric(rss) / 1024) else NA,
      outcome = if (length(timed)) sub("^[^\t]*\t", "", timed) else "timed out")
  }
  print(do.call(rbind, rows), row.names = FALSE, right = FALSE)
}
