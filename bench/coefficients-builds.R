# The coefficients' whole calls in two builds side by side: each round times every
# function once in a fresh R process of each build, the builds alternating, on
# 10^5 items x 10 raters, 5 categories, complete and with 20% missing, unweighted and
# quadratic; medians of the rounds and the ratio of the second build to the first.
#
#   Rscript bench/coefficients-builds.R FIRST_LIB SECOND_LIB [rounds]
args <- commandArgs(trailingOnly = TRUE)
libs <- args[1:2]
rounds <- if (length(args) >= 3) as.integer(args[[3]]) else 3L

time_build <- function(lib) {
  callr::r(function(lib) {
    library(kovrin, lib.loc = lib)
    functions <- list(
      fleiss_kappa = fleiss_kappa, percent_agreement = percent_agreement, gwet_ac = gwet_ac,
      brennan_prediger = brennan_prediger, conger_kappa = conger_kappa,
      krippendorff_alpha = function(x, weights) krippendorff_alpha(x, weights = weights)
    )
    set.seed(1)
    complete <- matrix(sample(1:5, 1e6, replace = TRUE), 1e5, 10)
    missing <- complete
    missing[sample.int(length(missing), 0.2 * length(missing))] <- NA
    out <- list()
    for (data in c("complete", "missing")) for (weights in c("none", "quadratic")) for (name in names(functions)) {
      x <- if (data == "complete") complete else missing
      f <- functions[[name]]
      invisible(f(x, weights))
      seconds <- median(replicate(3, system.time(f(x, weights))[["elapsed"]]))
      out[[length(out) + 1]] <- data.frame(coefficient = name, data = data, weights = weights, seconds = seconds)
    }
    do.call(rbind, out)
  }, list(lib), libpath = c(lib, .libPaths()))
}

results <- list(list(), list())
for (round in seq_len(rounds)) for (b in 1:2) results[[b]][[round]] <- time_build(libs[[b]])
median_of <- function(rs) {
  times <- sapply(rs, `[[`, "seconds")
  cbind(rs[[1]][1:3], seconds = apply(times, 1, median))
}
first <- median_of(results[[1]])
second <- median_of(results[[2]])
table <- cbind(first[1:3], first = round(first$seconds, 4), second = round(second$seconds, 4),
               ratio = round(second$seconds / first$seconds, 2))
cat(sprintf("%s against %s, medians of %d rounds, %d cores\n", libs[[2]], libs[[1]], rounds, parallel::detectCores()))
print(table, row.names = FALSE)
