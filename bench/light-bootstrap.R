# The item bootstrap of Light's kappa on long annotation data: 2,000 items, 40
# annotators, 3 to 5 annotators per item, 4 categories, so that some pairs of
# annotators share only a handful of items ("sparse"); and the same design on 20,000
# items, where every pair shares enough items that no replicate loses one ("dense").
# Times confint(method = "bootstrap", R = 2000), percentile and BCa, on one thread,
# median of the rounds, and says what each call gave (an interval, or the refusal).
#
#   R_LIBS=.lib Rscript bench/light-bootstrap.R [rounds]     (results: bench/light-bootstrap.md)
library(kovrin)
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
options(kovrin.threads = 1L)

annotations <- function(n_items, n_raters = 40L, seed = 1L) {
  set.seed(seed)
  x <- matrix(NA_integer_, n_items, n_raters)
  truth <- sample.int(4L, n_items, replace = TRUE, prob = c(0.4, 0.3, 0.2, 0.1))
  for (i in seq_len(n_items)) {
    raters <- sample.int(n_raters, sample(3:5, 1L))
    correct <- stats::runif(length(raters)) < 0.7
    x[i, raters] <- ifelse(correct, truth[[i]], sample.int(4L, length(raters), replace = TRUE))
  }
  x
}

time_call <- function(call) {
  started <- proc.time()[["elapsed"]]
  outcome <- tryCatch(suppressWarnings(eval(call)), error = function(e) e)
  list(seconds = proc.time()[["elapsed"]] - started, outcome = outcome)
}

describe <- function(outcome) {
  if (inherits(outcome, "error")) return(paste("refused:", substr(conditionMessage(outcome), 1, 90)))
  sprintf("interval %.4f to %.4f", outcome[[1]], outcome[[2]])
}

for (shape in c(sparse = 2000L, dense = 20000L)) {
  x <- annotations(shape)
  fit <- light_kappa(x)
  shared <- crossprod(!is.na(x))[upper.tri(diag(ncol(x)))]
  cat(sprintf("%d items x 40 annotators, pairs share %d to %d items; estimate %.4f\n",
              nrow(x), min(shared), max(shared), fit$estimate))
  for (type in c("percentile", "bca")) {
    runs <- lapply(seq_len(rounds), function(r) {
      set.seed(r)
      time_call(quote(confint(fit, method = "bootstrap", R = 2000, type = type)))
    })
    seconds <- vapply(runs, `[[`, 0, "seconds")
    cat(sprintf("  %-10s R = 2000: median %.3f s (of %s); %s\n", type, stats::median(seconds),
                paste(sprintf("%.3f", seconds), collapse = ", "), describe(runs[[1]]$outcome)))
  }
}
