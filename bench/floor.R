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
rounds <- settings$rounds

set.seed(1)
integers <- random_ratings(n_items, 10)
doubles <- integers + 0
storage.mode(doubles) <- "double"

coefficients <- list(
  fleiss_kappa = fleiss_kappa, gwet_ac = gwet_ac, brennan_prediger = brennan_prediger,
  percent_agreement = percent_agreement, krippendorff_alpha = krippendorff_alpha
)
all_threads <- kovrin_threads()
calls <- c(
  list(`tabulate(integers)` = function() tabulate(integers, 5L), `sum(doubles)` = function() sum(doubles)),
  unlist(lapply(names(coefficients), function(name) {
    f <- coefficients[[name]]
    stats::setNames(list(
      function() f(integers, threads = 1L), function() f(integers, threads = all_threads),
      function() f(doubles, threads = 1L), function() f(doubles, threads = all_threads)
    ), paste0(name, c(" int t1", " int tall", " dbl t1", " dbl tall")))
  }), recursive = FALSE)
)
elapsed <- function(f) { gc(); system.time(f())[["elapsed"]] }
for (f in calls) invisible(f())  # warm-up
times <- replicate(rounds, vapply(calls, elapsed, numeric(1)))
medians <- apply(times, 1, stats::median)
floor_of <- ifelse(grepl("int", names(medians)), medians[["tabulate(integers)"]], medians[["sum(doubles)"]])
cat(sprintf("%.0e items x 10 raters, 5 categories, complete; %d threads for 'tall'; medians of %d rounds\n",
            n_items, all_threads, rounds))
print(data.frame(call = names(medians), seconds = round(medians, 4),
                 over_floor = round(medians / floor_of, 1), row.names = NULL), row.names = FALSE)
