# Every public result of Cohen's and Conger's kappa (estimate, SE, interval, p-value,
# per-item terms, ...) in two builds, on 40 generated tables (mostly two raters, some
# of 3 to 6; 1 to 256 categories; 1 to 10^5 items; some with missing ratings, some
# stored as doubles, some on a scale of non-integer values) under the eight named
# weightings and a random symmetric matrix, on one thread and on four: how many fits
# are identical.
#
#   Rscript bench/cohen-bits.R FIRST_LIB SECOND_LIB
args <- commandArgs(trailingOnly = TRUE)
run <- function(lib) callr::r(function(lib) {
  library(kovrin, lib.loc = lib)
  weightings <- c("none", "linear", "quadratic", "ordinal", "radical", "ratio", "circular", "bipolar")
  out <- list()
  for (seed in 1:40) {
    set.seed(seed)
    n <- sample(c(1, 2, 3, 7, 50, 400, 3000, 20000, 1e5), 1)
    raters <- if (seed %% 4 == 0) sample(3:6, 1) else 2
    q <- if (seed %% 9 == 0) 256 else sample(1:7, 1)
    x <- matrix(sample(seq_len(q), n * raters, replace = TRUE, prob = runif(q)), n, raters)
    if (seed %% 3 == 0) x[sample(length(x), length(x) %/% 5)] <- NA
    if (seed %% 5 == 0) storage.mode(x) <- "double"
    values <- seq_len(q)
    if (seed %% 7 == 0) {
      x <- x / 2 + 0.25
      values <- values / 2 + 0.25
    }
    m <- matrix(runif(q * q), q)
    diag(m) <- 1
    weights <- c(as.list(weightings), list((m + t(m)) / 2))
    f <- if (raters == 2) cohen_kappa else conger_kappa
    for (w in weights) {
      for (threads in c(1, 4)) {
        r <- tryCatch(f(x, weights = w, values = values, threads = threads), error = function(e) conditionMessage(e))
        out[[length(out) + 1]] <- if (is.character(r)) r else unclass(r)
      }
    }
  }
  out
}, list(lib))
a <- run(args[1])
b <- run(args[2])
same <- mapply(identical, a, b)
cat(sum(same), "of", length(same), "fits identical;", sum(vapply(a, is.character, TRUE)), "of them errors\n")
if (!all(same)) print(which(!same))
