# What the benchmarks share: their command line (items, rounds) and a complete table
# of integer ratings 1..5 drawn at random, the same on every run.
bench_settings <- function(default_items, default_rounds = 5L) {
  args <- commandArgs(trailingOnly = TRUE)
  list(n_items = if (length(args) >= 1) as.numeric(args[[1]]) else default_items,
       rounds = if (length(args) >= 2) as.integer(args[[2]]) else default_rounds)
}

random_ratings <- function(n_items, n_raters) {
  matrix(sample.int(5L, n_items * n_raters, replace = TRUE), n_items, n_raters)
}
