# Coverage of the one-way intraclass correlation's 95% interval with missing ratings
# (the unbalanced analysis of variance with Searle's n0): items' effects and errors
# normal with variances rho and 1 - rho, 4 raters' places per item, each rating
# missing with probability 0.25 (an item keeps at least one), 2000 tables for each
# number of items and each rho.
#
#   R_LIBS=.lib Rscript bench/icc-coverage.R [replicates]
library(kovrin)
args <- commandArgs(trailingOnly = TRUE)
replicates <- if (length(args)) as.integer(args[[1]]) else 2000L

one_way_table <- function(n, k, rho, missing) {
  x <- rnorm(n, sd = sqrt(rho)) + matrix(rnorm(n * k, sd = sqrt(1 - rho)), n, k)
  drop <- matrix(runif(n * k) < missing, n, k)
  drop[cbind(seq_len(n), sample.int(k, n, replace = TRUE))] <- FALSE
  x[drop] <- NA
  x
}

set.seed(20261226)
rows <- list()
for (rho in c(0.2, 0.5, 0.8)) for (n in c(30, 100, 300)) {
  covered <- vapply(seq_len(replicates), function(r) {
    ci <- icc(one_way_table(n, 4, rho, 0.25))$conf_int
    ci[[1]] <= rho && rho <= ci[[2]]
  }, logical(1))
  rows[[length(rows) + 1]] <- data.frame(rho = rho, items = n, coverage = mean(covered),
                                         mc_se = sqrt(mean(covered) * (1 - mean(covered)) / replicates))
}
print(do.call(rbind, rows), row.names = FALSE)
