# The benchmark workloads: fixed seed, ratings whole numbers 1 to 5 stored as doubles,
# values 1:5, probs 5 x C with columns of random positive numbers summing to 1.
# Each workload is a function of no arguments returning the routine's result, and the
# number of disagreement evaluations the straightforward algorithm makes.

routine <- function(name) get(name, envir = asNamespace("kovrin"))

make_ratings <- function(n_items, n_raters, seed) {
  set.seed(seed)
  matrix(as.double(sample(1:5, n_items * n_raters, replace = TRUE)), n_items, n_raters)
}

make_probs <- function(n_raters, seed) {
  set.seed(seed + 1)
  p <- matrix(runif(5 * n_raters, 0.05, 1), 5, n_raters)
  sweep(p, 2, colSums(p), "/")
}

kind_code <- get("kind_codes", envir = asNamespace("kovrin"))

muds_workload <- function(id, kind, n_items, n_raters, k) {
  x <- make_ratings(n_items, n_raters, 1)
  list(id = id, label = sprintf("muds %s %dx%d k=%d", kind, n_items, n_raters, k),
       evaluations = choose(n_raters, k) * n_items,
       run = function() .Call(routine("_kovrin_muds_simple_cpp"), x, k, kind_code[[kind]]))
}

fleiss_workload <- function(id, kind, n_items, n_raters, r) {
  x <- make_ratings(n_items, n_raters, 2)
  p <- make_probs(n_raters, 2)
  list(id = id, label = sprintf("mus_fleiss %s %dx%d r=%d", kind, n_items, n_raters, r),
       evaluations = 5^(r - 1) * n_items * n_raters,
       run = function() .Call(routine("_kovrin_mus_fleiss_cpp"), x, as.double(1:5), p, r,
                              kind_code[[kind]]))
}

cohen_workload <- function(id, kind, n_items, n_raters, r) {
  x <- make_ratings(n_items, n_raters, 3)
  p <- make_probs(n_raters, 3)
  groups <- t(combn(n_raters, r)) - 1
  storage.mode(groups) <- "double"
  list(id = id, label = sprintf("mus_cohen %s %dx%d r=%d, %d groups", kind, n_items,
                                n_raters, r, nrow(groups)),
       evaluations = 5^(r - 1) * nrow(groups) * r * n_items,
       run = function() .Call(routine("_kovrin_mus_cohen_cpp"), x, as.double(1:5), p, r,
                              kind_code[[kind]], groups))
}

est_workload <- function(id, n, k) {
  set.seed(4)
  a <- runif(n)
  b <- runif(n, 0.5, 1.5)
  list(id = id, label = sprintf("est_and_sd N=%d k=%d", n, k), evaluations = n,
       run = function() .Call(routine("_kovrin_est_and_sd"), a, b, k))
}

workloads <- list(
  muds_workload("W1a", "nominal", 2000, 12, 2),
  muds_workload("W1b", "nominal", 2000, 12, 4),
  muds_workload("W1c", "nominal", 2000, 12, 6),
  muds_workload("W2a", "quadratic", 2000, 12, 2),
  muds_workload("W2b", "quadratic", 2000, 12, 4),
  muds_workload("W3", "absolute", 1000, 10, 3),
  muds_workload("W4", "hubert", 2000, 12, 4),
  fleiss_workload("W5a", "quadratic", 2000, 12, 2),
  fleiss_workload("W5b", "quadratic", 2000, 12, 3),
  fleiss_workload("W5c", "quadratic", 2000, 12, 4),
  fleiss_workload("W6", "nominal", 2000, 12, 3),
  cohen_workload("W7a", "nominal", 500, 8, 2),
  cohen_workload("W7b", "nominal", 500, 8, 3),
  cohen_workload("W8", "quadratic", 500, 8, 3),
  est_workload("W9", 1e6, 2L)
)
names(workloads) <- vapply(workloads, `[[`, "", "id")
