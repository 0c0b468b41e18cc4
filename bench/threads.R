# What threads buy each coefficient: its time on threads 1, 2, 4 and 8 over 10^6
# items x 10 raters (5 categories, complete, integers), and the default threads
# against one thread on a small table of 10^3 items x 5 raters. Rounds alternate the
# calls so that the machine's load falls on all alike; medians of the rounds.
#
#   R_LIBS=.lib Rscript bench/threads.R [items] [rounds]
library(kovrin)
source(file.path("bench", "ratings.R"))
settings <- bench_settings(1e6)
n_items <- settings$n_items
rounds <- settings$rounds

large <- random_ratings(n_items, 10)
small <- random_ratings(1e3, 5)
coefficients <- c(pooled_coefficients, list(
  conger_kappa = conger_kappa, light_kappa = light_kappa,
  cohen_kappa = function(x, threads) cohen_kappa(x[, 1:2], threads = threads)
))
thread_counts <- c(1L, 2L, 4L, 8L)

# The small table's calls are too short to time one by one: each is repeated.
repeated <- function(f, times = 200L) function() for (r in seq_len(times)) f()
calls <- unlist(lapply(names(coefficients), function(name) {
  f <- coefficients[[name]]
  on_large <- lapply(thread_counts, function(t) function() f(large, threads = t))
  names(on_large) <- sprintf("%s large t%d", name, thread_counts)
  c(on_large, stats::setNames(list(repeated(function() f(small, threads = 1L)), repeated(function() f(small, threads = NULL))),
                              paste(name, c("small t1", "small default"))))
}), recursive = FALSE)
load_before <- load_average()
medians <- median_seconds(calls, rounds)

cat(sprintf("%d logical cores, default %d threads; load average before: %s; medians of %d rounds\n",
            parallel::detectCores(), kovrin_threads(), load_before, rounds))
table <- do.call(rbind, lapply(names(coefficients), function(name) {
  t <- medians[sprintf("%s large t%d", name, thread_counts)]
  data.frame(coefficient = name, t1_s = round(t[[1]], 3),
             speedup_t2 = round(t[[1]] / t[[2]], 2), speedup_t4 = round(t[[1]] / t[[3]], 2),
             speedup_t8 = round(t[[1]] / t[[4]], 2),
             small_t1_ms = round(medians[[paste(name, "small t1")]] / 200 * 1e3, 3),
             small_default_ms = round(medians[[paste(name, "small default")]] / 200 * 1e3, 3))
}))
cat(sprintf("%.0e items x 10 raters (large), 1e3 x 5 (small)\n", n_items))
print(table, row.names = FALSE)
