# What the benchmarks share: their command line (items, rounds), a complete table of
# integer ratings 1..5 drawn at random (the same on every run), the coefficients of
# pooled chance, and the timing of calls in alternating rounds so that the machine's
# load falls on all alike.
bench_settings <- function(default_items, default_rounds = 5L) {
  args <- commandArgs(trailingOnly = TRUE)
  set.seed(1)
  list(n_items = if (length(args) >= 1) as.numeric(args[[1]]) else default_items,
       rounds = if (length(args) >= 2) as.integer(args[[2]]) else default_rounds)
}

random_ratings <- function(n_items, n_raters) {
  matrix(sample.int(5L, n_items * n_raters, replace = TRUE), n_items, n_raters)
}

pooled_coefficients <- list(
  fleiss_kappa = fleiss_kappa, gwet_ac = gwet_ac, brennan_prediger = brennan_prediger,
  percent_agreement = percent_agreement, krippendorff_alpha = krippendorff_alpha
)

# Each call's median elapsed seconds over the rounds, after one warm-up call each.
median_seconds <- function(calls, rounds) {
  elapsed <- function(f) { gc(); system.time(f())[["elapsed"]] }
  for (f in calls) invisible(f())
  times <- replicate(rounds, vapply(calls, elapsed, numeric(1)))
  apply(times, 1, stats::median)
}

load_average <- function() paste(readLines("/proc/loadavg"), collapse = "")
