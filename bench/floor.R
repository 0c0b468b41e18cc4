# How far the pooled-chance coefficients are above the floor of their work: exact
# integer counts per item. On 10^7 items x 10 raters, complete, 5 categories: each
# coefficient's time over tabulate() of the same integer matrix, and over sum() of
# the same ratings stored as doubles; threads 1 and all. Rounds alternate the calls
# so that the machine's load falls on all alike; medians of the rounds.
#
#   R_LIBS=.lib Rscript bench/floor.R [items] [rounds]
library(kovrin)
source(file.path("bench", "ratings.R"))
settings <- bench_settings(1e7)
n_items <- settings$n_items

integers <- random_ratings(n_items, 10)
doubles <- integers + 0
storage.mode(doubles) <- "double"

all_threads <- kovrin_threads()
calls <- c(
  list(`tabulate(integers)` = function() tabulate(integers, 5L), `sum(doubles)` = function() sum(doubles)),
  unlist(lapply(names(pooled_coefficients), function(name) {
    f <- pooled_coefficients[[name]]
    stats::setNames(list(
      function() f(integers, threads = 1L), function() f(integers, threads = all_threads),
      function() f(doubles, threads = 1L), function() f(doubles, threads = all_threads)
    ), paste0(name, c(" int t1", " int tall", " dbl t1", " dbl tall")))
  }), recursive = FALSE)
)
load_before <- load_average()
medians <- median_seconds(calls, settings$rounds)
floor_of <- ifelse(grepl("int", names(medians)), medians[["tabulate(integers)"]], medians[["sum(doubles)"]])
cat(sprintf("%.0e items x 10 raters, 5 categories, complete; %d threads for 'tall' of %d cores; medians of %d rounds\n",
            n_items, all_threads, parallel::detectCores(), settings$rounds))
cat(sprintf("load average before: %s; after: %s\n", load_before, load_average()))
print(data.frame(call = names(medians), seconds = round(medians, 4),
                 over_floor = round(medians / floor_of, 1), row.names = NULL), row.names = FALSE)
