# The benchmark workloads: fixed seed, ratings whole numbers 1 to 5 stored as doubles,
# values 1:5, probs 5 x C with columns of random positive numbers summing to 1.
# Each workload is a function of no arguments returning the routine's result, and the
# number of disagreement evaluations the straightforward algorithm makes. The D rows
# are shapes where a fast path could cost more than the plain loop; each has a twin
# (id ending in "p") that runs the same call through the plain-path routine of the
# current build, so that the report compares fast and plain side by side.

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

# The kind codes of the current build (.lib), asked of a child R, so that the baseline
# build (which predates the table) is called with the same codes.
kind_code <- local({
  shown <- system2(file.path(R.home("bin"), "Rscript"),
                   c("-e", shQuote("k <- kovrin:::kind_codes; writeLines(c(names(k), k))")),
                   stdout = TRUE, env = "R_LIBS=.lib")
  n <- length(shown) / 2
  stats::setNames(as.integer(shown[-seq_len(n)]), shown[seq_len(n)])
})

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

distinct_ratings <- function(n_items, n_raters, seed) {
  set.seed(seed)
  matrix(runif(n_items * n_raters), n_items, n_raters)
}

# A degenerate shape: the routine called on fixed arguments; an error is the result.
degenerate_workload <- function(id, label, routine_name, args, evaluations) {
  list(id = id, label = label, evaluations = evaluations, routine = routine_name, args = args,
       run = function() tryCatch(do.call(.Call, c(list(routine(routine_name)), args)),
                                 error = conditionMessage))
}

plain_names <- c(`_kovrin_muds_simple_cpp` = "_kovrin_muds_plain_cpp",
                 `_kovrin_mus_fleiss_cpp` = "_kovrin_mus_fleiss_plain_cpp",
                 `_kovrin_mus_cohen_cpp` = "_kovrin_mus_cohen_plain_cpp")

plain_twin <- function(w) {
  twin <- degenerate_workload(paste0(w$id, "p"), paste(w$label, "(plain path)"),
                              plain_names[[w$routine]], w$args, w$evaluations)
  twin$current_only <- TRUE
  twin
}

degenerate <- local({
  x <- distinct_ratings(300, 20, 5)
  values <- as.double(1:20)
  probs <- matrix(1 / 20, 20, 20)
  late_nan <- distinct_ratings(300, 22, 6)
  late_nan[300, 22] <- NaN
  list(
    degenerate_workload("D1a", "mus_cohen nominal 300x20 distinct, K=20 r=4, no groups",
                        "_kovrin_mus_cohen_cpp", list(x, values, probs, 4, 0, matrix(0, 0, 4)), 0),
    degenerate_workload("D1b", "mus_cohen nominal 300x20 distinct, K=20 r=4, groups without positions",
                        "_kovrin_mus_cohen_cpp", list(x, values, probs, 4, 0, matrix(0, 3, 0)), 0),
    degenerate_workload("D2", "mus_cohen quadratic 300x20 distinct, K=20 r=2, one group of 2 raters",
                        "_kovrin_mus_cohen_cpp", list(x, values, probs, 2, 2, matrix(c(0, 1), 1)),
                        20 * 2 * 300),
    degenerate_workload("D3", "mus_fleiss quadratic 300x0, K=20 r=4 (no raters)",
                        "_kovrin_mus_fleiss_cpp", list(x[, 0], values, probs, 4, 2), 0),
    degenerate_workload("D4", "muds absolute 300x22 distinct k=11, NaN in the last item",
                        "_kovrin_muds_simple_cpp", list(late_nan, 11, 1), 300)
  )
})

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
workloads <- c(workloads, degenerate, lapply(degenerate, plain_twin))
names(workloads) <- vapply(workloads, `[[`, "", "id")
