# The intraclass correlation beside fleiss_kappa() on one table of 10^6 items x 10
# raters (5 categories as numbers, complete, and with 20% of the ratings missing for
# the one-way form), with kovrin's default threads; runs alternate between the
# functions, medians of the rounds and the ratio to fleiss_kappa() on the same table.
#
#   R_LIBS=.lib Rscript bench/classical.R [rounds]
library(kovrin)
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args)) as.integer(args[[1]]) else 5L

set.seed(1)
complete <- matrix(sample(1:5, 1e7, replace = TRUE), 1e6, 10)
missing <- complete
missing[sample.int(length(missing), 0.2 * length(missing))] <- NA
storage.mode(complete) <- "double"
storage.mode(missing) <- "double"

calls <- list(
  `fleiss_kappa, complete` = function() fleiss_kappa(complete),
  `icc twoway agreement, complete` = function() icc(complete, "twoway", "agreement"),
  `icc_table, complete` = function() icc_table(complete),
  `kendall_w, complete` = function() kendall_w(complete),
  `fleiss_kappa, 20% missing` = function() fleiss_kappa(missing),
  `icc oneway, 20% missing` = function() icc(missing)
)
for (f in calls) f()
times <- matrix(NA_real_, rounds, length(calls), dimnames = list(NULL, names(calls)))
for (r in seq_len(rounds)) for (name in names(calls)) times[r, name] <- system.time(calls[[name]]())[["elapsed"]]
medians <- apply(times, 2, median)
reference <- ifelse(grepl("missing", names(medians)), medians[["fleiss_kappa, 20% missing"]],
                    medians[["fleiss_kappa, complete"]])
print(data.frame(seconds = round(medians, 3), ratio_to_fleiss = round(medians / reference, 2)))
cat(sprintf("threads: %d\n", kovrin_threads()))
