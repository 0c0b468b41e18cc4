too_long <- "r is 4294967295, longer than the 1048576 values a rating tuple may hold (a negative r arrives as 2^32 + r); use a smaller r"
not_an_index <- function(row, col, value) {
  sprintf("rater_groups[%d, %d] is %s, which is not a column index: group entries must be finite and below 2^32",
          row, col, value)
}
column1 <- function(...) matrix(as.numeric(c(...)), ncol = 1)
empty <- matrix(numeric(), 0, 0)

# Two items, three raters, three values: the fixture of the edge cases below.
X <- matrix(c(0, 1, 2, 1, 1, 0), 2)
v <- c(0, 1, 2)
P <- matrix(c(0.2, 0.3, 0.5, 0.6, 0.3, 0.1, 0.1, 0.1, 0.8), 3)

test_that("the worked examples give 0.375 (Cohen type) and 0.625 (Fleiss type)", {
  with(example, {
    expect_bits(mus_cohen(ratings, values, probs, 2, 1, groups), column1(0.375))
    expect_bits(mus_fleiss(ratings, values, probs, 2, 1), column1(0.625))
  })
})

test_that("matrix and scalar arguments convert as the other routines' do", {
  cohen <- function(ratings = example$ratings, probs = example$probs, r = 2, kind = 1,
                    groups = example$groups) {
    mus_cohen(ratings, example$values, probs, r, kind, groups)
  }
  fleiss <- function(ratings = example$ratings, probs = example$probs, r = 2, kind = 1) {
    mus_fleiss(ratings, example$values, probs, r, kind)
  }
  # Refusals of each argument kind come from the reliability table (helper-stress.R);
  # here the conversions particular to r: a missing value is 0, -1 is 2^32 - 1.
  failures <- list(
    list(\() cohen(r = NA), "std::invalid_argument", r_zero),
    list(\() fleiss(r = NA_real_), "std::invalid_argument", r_zero),
    list(\() cohen(r = -1), "std::length_error", too_many(2, 4294967295)),
    list(\() fleiss(r = -1), "std::length_error", too_many(2, 4294967295))
  )
  for (case in failures) expect_cpp_error(case[[1]](), case[[2]], case[[3]])

  # r: 2.9 acts as 2 and TRUE as 1 (single-value tuples never disagree).
  expect_bits(cohen(r = 2.9), column1(0.375))
  expect_bits(fleiss(r = 2.9), column1(0.625))
  expect_bits(cohen(r = TRUE), column1(0))
  expect_bits(fleiss(r = TRUE), column1(0))
  # kind: 2.9 acts as 2, TRUE as 1, -1 as hubert and NA as nominal.
  for (case in list(list(2.9, 2), list(TRUE, 1), list(-1, 3), list(NA, 0), list(NA_integer_, 0))) {
    with(example, {
      expect_bits(cohen(kind = case[[1]]), ref_mus_cohen(ratings, values, probs, 2, ref_kind(case[[2]]), groups))
      expect_bits(fleiss(kind = case[[1]]), ref_mus_fleiss(ratings, values, probs, 2, ref_kind(case[[2]])))
    })
  }
  # Logical matrices are matrices of 0 and 1, integer ones are taken as doubles.
  expect_bits(cohen(ratings = matrix(c(FALSE, TRUE), 1), groups = matrix(c(0L, 1L), 1)),
              column1(0.375))
  expect_bits(cohen(groups = matrix(c(FALSE, TRUE), 1)), column1(0.375))
  expect_bits(fleiss(ratings = matrix(c(FALSE, TRUE), 1)), column1(0.625))
  expect_cpp_error(fleiss(ratings = matrix(c(NA, TRUE), 1)), "std::logic_error",
                   "median(): detected NaN")
})

test_that("every kind code selects the function of the disagreement table", {
  ratings <- matrix(c(0, 2, 1, 1, 0.5, 2), 2)
  values <- c(0, 1, 2.5)
  probs <- matrix(c(0.1, 0.3, 0.6, 0.2, 0.2, 0.6, 0.7, 0.2, 0.1), 3)
  groups <- matrix(c(0, 1, 2, 1, 2, 0), 2, byrow = TRUE)
  for (kind in c(0, 1, 2, 3, 4, 100, 4294967295)) {
    expect_bits(mus_cohen(ratings, values, probs, 3, kind, groups),
                ref_mus_cohen(ratings, values, probs, 3, ref_kind(kind), groups), info = kind)
    expect_bits(mus_fleiss(ratings, values, probs, 3, kind),
                ref_mus_fleiss(ratings, values, probs, 3, ref_kind(kind)), info = kind)
  }
  # Distinct functions give distinct results here, so the table is really consulted.
  results <- vapply(0:3, function(kind) mus_fleiss(ratings, values, probs, 3, kind)[[1]], 0)
  expect_length(unique(results), 4)
})

test_that("Cohen type: the edge cases chance.h lists give their results", {
  G <- matrix(c(0, 1, 2, 2, 0, 1), 2, byrow = TRUE)
  nan2 <- column1(NaN, NaN)
  ref <- function(X, P, r, G, kind = 2) ref_mus_cohen(X, v, P, r, ref_kind(kind), G)
  cases <- list(
    # r = 1: the weight is 1 and probs is never read, whatever its shape.
    list("r = 1", mus_cohen(X, v, empty, 1, 3, G), column1(0, 0)),
    list("r = 1, 1 x 1 groups", mus_cohen(X, v, empty, 1, 2, matrix(2)), column1(0, 0)),
    list("K = 0", mus_cohen(X, numeric(), empty, 3, 2, G), column1(0, 0)),
    list("K = 0, short groups", mus_cohen(X, numeric(), empty, 3, 2, matrix(9, 1, 1)), column1(0, 0)),
    list("K = 0, no groups", mus_cohen(X, numeric(), empty, 3, 2, matrix(0, 0, 3)), nan2),
    list("no rows", mus_cohen(X[0, , drop = FALSE], v, P, 3, 2, G), column1()),
    list("groups without rows", mus_cohen(X, v, P, 2, 2, matrix(0, 0, 3)), nan2),
    list("groups without columns", mus_cohen(X, v, P, 2, 2, matrix(0, 2, 0)), nan2),
    list("r = 1, empty groups", mus_cohen(X, v, empty, 1, 2, empty), nan2),
    list("1.9 selects column 1", mus_cohen(X, v, P, 3, 2, G + 0.9), ref(X, P, 3, G)),
    list("-0.5 selects column 0",
         mus_cohen(X, v, P, 2, 1, matrix(c(-0.5, 1), 1)), ref(X, P, 2, matrix(c(0, 1), 1), 1)),
    list("more columns than r", mus_cohen(X, v, P, 2, 2, G), ref(X, P, 2, G)),
    list("columns of probs beyond the raters",
         mus_cohen(X, v, cbind(P, 1), 2, 2, G), ref(X, P, 2, G)),
    list("no columns, no groups", mus_cohen(matrix(0, 2, 0), v, P, 2, 2, matrix(0, 0, 2)), nan2)
  )
  for (case in cases) expect_bits(case[[2]], case[[3]], info = case[[1]])
  expect_false(identical(ref(X, P, 2, G), ref(X, P, 3, G)))
})

test_that("Cohen type: index faults fail with the bounds message, also without items", {
  G <- matrix(c(0, 1, 2, 2, 0, 1), 2, byrow = TRUE)
  none <- X[0, , drop = FALSE]
  cases <- list(
    list("fewer group columns than r", X, P, 3, matrix(c(0, 1), 1)),
    list("fewer group columns than r, no items", none, P, 3, matrix(c(0, 1), 1)),
    list("one group column, r = 2", none, empty, 2, matrix(0, 1, 1)),
    list("fewer rows of probs than values", X, P[1:2, ], 2, G),
    list("fewer rows of probs than values, no items", none, P[1:2, ], 2, G),
    list("other entry beyond probs", X, P[, 1:2], 2, G),
    list("other entry -1", none, P, 2, matrix(c(0, -1), 1)),
    list("other entry -Inf", none, P, 2, matrix(c(0, -Inf), 1)),
    list("held entry beyond ratings", X, cbind(P, P), 2, matrix(c(0, 3), 1)),
    list("held entry -1", X, P, 1, matrix(-1, 1, 1)),
    list("held entry -4294967295 (low bits 1)", X, P, 1, matrix(-4294967295, 1, 1)),
    list("held entry 2^32 - 0.5", X, P, 1, matrix(2^32 - 0.5, 1, 1)),
    list("ratings without columns", matrix(0, 2, 0), P, 2, G)
  )
  for (case in cases) {
    expect_cpp_error(mus_cohen(case[[2]], v, case[[3]], case[[4]], 2, case[[5]]),
                     "std::out_of_range", index_out_of_bounds, info = case[[1]])
  }
  # The held entry is checked only when there are items.
  expect_bits(mus_cohen(none, v, P, 1, 2, matrix(c(-1, 7), 1)), column1())
  expect_bits(mus_cohen(none, v, P, 2, 2, matrix(c(0, 1, 7), 1)), column1())
})

test_that("Fleiss type: the edge cases chance.h lists give their results", {
  ref <- function(X, P, r, kind = 2) ref_mus_fleiss(X, v, P, r, ref_kind(kind))
  cases <- list(
    list("r = 1, probs without rows", mus_fleiss(X, v, matrix(0, 0, 3), 1, 3), column1(0, 0)),
    list("no columns", mus_fleiss(matrix(0, 2, 0), v, empty, 3, 2), column1(NaN, NaN)),
    list("no rows, empty probs", mus_fleiss(X[0, , drop = FALSE], v, empty, 3, 2), column1()),
    list("K = 0", mus_fleiss(X, numeric(), empty, 2, 2), column1(0, 0)),
    list("K = 0, r = -1", mus_fleiss(X, numeric(), empty, -1, 2), column1(0, 0)),
    list("columns of probs beyond the raters", mus_fleiss(X, v, cbind(P, 9), 3, 2), ref(X, P, 3)),
    list("rows of probs beyond the values", mus_fleiss(X, v, rbind(P, 9), 2, 1), ref(X, P, 2, 1))
  )
  for (case in cases) expect_bits(case[[2]], case[[3]], info = case[[1]])
  faults <- list(
    list("fewer columns of probs", X, v, P[, 1:2], 2),
    list("fewer columns of probs, r = 1", X, v, P[, 1:2], 1),
    list("fewer columns and rows of probs", X, v, P[1:2, 1:2], 2),
    list("fewer columns, probs without rows", X, v, matrix(0, 0, 2), 2),
    list("probs without columns", X, v, matrix(0, 3, 0), 3)
  )
  for (case in faults) {
    expect_cpp_error(mus_fleiss(case[[2]], case[[3]], case[[4]], case[[5]], 2),
                     "std::out_of_range", column_out_of_bounds, info = case[[1]])
  }
})

test_that("cases without a defined result are refused with a message naming the argument", {
  G <- matrix(c(0, 1, 2, 2, 0, 1), 2, byrow = TRUE)
  few_rows <- "probs has 2 rows but values has 3 entries: with r >= 2, probs needs a row for every value"
  cohen <- function(values = v, r = 2, groups = G, ratings = X) {
    mus_cohen(ratings, values, P, r, 2, groups)
  }
  cases <- list(
    list("r = 0", \() cohen(r = 0), "std::invalid_argument", r_zero),
    list("r = 0, K = 0", \() cohen(values = numeric(), r = 0), "std::invalid_argument", r_zero),
    list("Fleiss r = 0", \() mus_fleiss(X, v, P, 0, 2), "std::invalid_argument", r_zero),
    list("Fleiss r = 0, no items", \() mus_fleiss(X[0, ], v, empty, 0, 2), "std::invalid_argument", r_zero),
    # The count is exact beyond 2^53, where a double would end in ...256.
    list("3^39 tuples", \() cohen(r = 40), "std::length_error", too_many(3, 40, "4052555153018976267")),
    list("3^20 tuples", \() cohen(r = 21, groups = G[, 1:2]), "std::length_error",
         too_many(3, 21, "3486784401")),
    list("2^31 tuples", \() mus_fleiss(X, 0:1, P, 32, 2), "std::length_error",
         too_many(2, 32, "2147483648")),
    list("3^99 tuples", \() mus_fleiss(X[0, ], v, empty, 100, 2), "std::length_error", too_many(3, 100)),
    list("r = -1, K = 1", \() cohen(values = 5, r = -1), "std::length_error", too_long),
    list("Fleiss r = -1, K = 1", \() mus_fleiss(X, 5, P, -1, 2), "std::length_error", too_long),
    list("r = 2^20 + 1, K = 1", \() cohen(values = 5, r = 2^20 + 1, ratings = X[0, ]), "std::length_error",
         sub("4294967295", "1048577", too_long, fixed = TRUE)),
    list("Fleiss, fewer rows of probs", \() mus_fleiss(X, v, P[1:2, ], 2, 2), "std::invalid_argument", few_rows),
    list("Fleiss, probs without rows", \() mus_fleiss(X, 7, matrix(0, 0, 3), 3, 2), "std::invalid_argument",
         "probs has 0 rows but values has 1 entry: with r >= 2, probs needs a row for every value"),
    list("entry NaN", \() cohen(groups = matrix(c(0, NaN), 1)), "std::invalid_argument",
         not_an_index(1, 2, "NaN")),
    list("held entry NA", \() cohen(r = 1, groups = matrix(c(0, NA), 1)), "std::invalid_argument",
         not_an_index(1, 2, "NaN")),
    list("other entry Inf", \() cohen(ratings = X[0, ], groups = matrix(c(0, Inf), 1)), "std::invalid_argument",
         not_an_index(1, 2, "Inf")),
    list("entry 2^32", \() cohen(groups = rbind(c(0, 1), c(2^32, 1))), "std::invalid_argument",
         not_an_index(2, 1, "4294967296")),
    list("entry 1e20", \() cohen(r = 1, groups = matrix(c(0, 1, 1e20), 1)), "std::invalid_argument",
         not_an_index(1, 3, "1e+20"))
  )
  for (case in cases) expect_cpp_error(case[[2]](), case[[3]], case[[4]], info = case[[1]])

  # Just inside the limits: 3^19 tuples are accepted (the groups then fail at once),
  # and a tuple of 2^20 values is built.
  expect_cpp_error(cohen(r = 20, groups = G[, 1:2]), "std::out_of_range", index_out_of_bounds)
  expect_bits(mus_fleiss(matrix(c(5, 4), 1), 5, matrix(1, 1, 2), 2^20, 3), column1(0.5))
  # A refusal never replaces what the computation defines.
  defined <- list(
    list("K = 0, r = -1", cohen(values = numeric(), r = -1), column1(0, 0)),
    list("Fleiss no items, fewer rows", mus_fleiss(X[0, ], v, P[1:2, ], 2, 2), column1()),
    list("Fleiss no columns, fewer rows", mus_fleiss(X[, 0], v, P[1:2, ], 2, 2), column1(NaN, NaN)),
    list("Fleiss r = 1, fewer rows", mus_fleiss(X, v, P[1:2, ], 1, 2), column1(0, 0)),
    list("NaN entry, K = 0", cohen(values = numeric(), groups = matrix(NaN, 1, 2)), column1(0, 0)),
    list("NaN held entry, no items", cohen(r = 1, ratings = X[0, ], groups = matrix(NaN, 1, 1)), column1()),
    list("NaN entry never among the others",
         cohen(ratings = X[0, ], groups = matrix(c(0, 1, NaN), 1)), column1())
  )
  for (case in defined) expect_bits(case[[2]], case[[3]], info = case[[1]])
  # A bounds fault met before the unusable entry is the one reported.
  expect_cpp_error(mus_cohen(X, v, empty, 2, 2, matrix(c(0, NaN), 1)), "std::out_of_range",
                   index_out_of_bounds)
  expect_cpp_error(cohen(groups = rbind(c(0, 5), c(NaN, 0))), "std::out_of_range", index_out_of_bounds)
})

test_that("results match the plain transcription and the plain path bit for bit on generated problems", {
  set.seed(20261222)
  outcome <- function(expr) tryCatch(expr, error = conditionMessage)
  for (n in 1:300) {
    p <- generate_chance_problem()
    if (runif(1) < 0.1) p$groups[1, ncol(p$groups)] <- sample(c(-1, ncol(p$ratings), 9), 1)
    cohen_probs <- if (runif(1) < 0.1 && nrow(p$probs) > 1) p$probs[-1, , drop = FALSE] else p$probs
    f <- ref_kind(p$kind)
    info <- paste("problem", n)
    expect_bits(outcome(mus_cohen(p$ratings, p$values, cohen_probs, p$r, p$kind, p$groups)),
                outcome(ref_mus_cohen(p$ratings, p$values, cohen_probs, p$r, f, p$groups)), info = info)
    expect_bits(outcome(mus_fleiss(p$ratings, p$values, p$probs, p$r, p$kind)),
                outcome(ref_mus_fleiss(p$ratings, p$values, p$probs, p$r, f)), info = info)
    expect_bits(outcome(mus_cohen(p$ratings, p$values, cohen_probs, p$r, p$kind, p$groups)),
                outcome(call_routine("_kovrin_mus_cohen_plain_cpp", p$ratings, p$values, cohen_probs,
                                     p$r, p$kind, p$groups)), info = info)
    expect_bits(outcome(mus_fleiss(p$ratings, p$values, p$probs, p$r, p$kind)),
                outcome(call_routine("_kovrin_mus_fleiss_plain_cpp", p$ratings, p$values, p$probs,
                                     p$r, p$kind)), info = info)
  }
})

# Single-item sums in other orders than the one chance.h states: loops swapped, weight
# factors multiplied from the last, division by multiplying with the reciprocal.
fleiss_variant <- function(X, v, P, r, f, loops = "tj", weight = "forward", divide = "true") {
  K <- length(v)
  term <- function(t, j) {
    d <- ref_index_tuple(t, K, r - 1)
    m <- 1
    for (s in if (weight == "forward") d else rev(d)) m <- m * P[[s + 1, j + 1]]
    f(c(X[[1, j + 1]], v[d + 1])) * m
  }
  ts <- seq_len(K^(r - 1)) - 1
  js <- seq_len(ncol(X)) - 1
  w <- 0
  if (loops == "tj") for (t in ts) for (j in js) w <- w + term(t, j)
  if (loops == "jt") for (j in js) for (t in ts) w <- w + term(t, j)
  if (divide == "true") w / ncol(X) else w * (1 / ncol(X))
}

cohen_variant <- function(X, v, P, r, f, G, loops = "tah", weight = "forward", divide = "true") {
  K <- length(v)
  term <- function(t, a, h) {
    d <- ref_index_tuple(t, K, r - 1)
    m <- 1
    for (k in if (weight == "forward") seq_along(d) else rev(seq_along(d))) {
      o <- if (k - 1 < h) k - 1 else k
      m <- m * P[[d[[k]] + 1, G[[a + 1, o + 1]] + 1]]
    }
    f(c(X[[1, G[[a + 1, h + 1]] + 1]], v[d + 1])) * m
  }
  ts <- seq_len(K^(r - 1)) - 1
  as <- seq_len(nrow(G)) - 1
  hs <- seq_len(ncol(G)) - 1
  w <- 0
  if (loops == "tah") for (t in ts) for (a in as) for (h in hs) w <- w + term(t, a, h)
  if (loops == "aht") for (a in as) for (h in hs) for (t in ts) w <- w + term(t, a, h)
  N <- nrow(G) * ncol(G)
  if (divide == "true") w / N else w * (1 / N)
}

test_that("terms, weight factors and the division come in the order chance.h states", {
  f <- reference_disagreement$absolute
  fleiss_cases <- list(
    list(X = matrix(c(0, 2, 1), 1), P = matrix(c(0.45, 0.1, 0.9, 0.1, 0.7, 0.9, 0.1, 0.2, 0.3), 3),
         others = list(list(loops = "jt"), list(divide = "reciprocal"))),
    list(X = matrix(c(1, 0, 1), 1), P = matrix(c(0.2, 0.2, 0.9, 0.1, 0.3, 0.1, 0.35, 0.35, 0.3), 3),
         others = list(list(weight = "reverse")))
  )
  for (case in fleiss_cases) {
    promised <- fleiss_variant(case$X, 0:2, case$P, 4, f)
    expect_bits(mus_fleiss(case$X, 0:2, case$P, 4, 1), column1(promised))
    for (other in case$others) {
      expect_false(identical(do.call(fleiss_variant, c(list(case$X, 0:2, case$P, 4, f), other)), promised))
    }
  }
  cohen_cases <- list(
    list(X = matrix(c(1, 0, 1), 1), P = matrix(c(0.35, 0.2, 0.3, 0.9, 0.35, 0.3), 2), r = 3,
         others = list(list(loops = "aht"), list(divide = "reciprocal"))),
    list(X = matrix(c(1, 0, 0, 0), 1), P = matrix(c(0.35, 0.7, 0.3, 0.45, 0.9, 0.2, 0.3, 0.45), 2), r = 4,
         others = list(list(loops = "aht"), list(weight = "reverse")))
  )
  for (case in cohen_cases) {
    G <- matrix(seq_len(ncol(case$X)) - 1, 1)
    promised <- cohen_variant(case$X, 0:1, case$P, case$r, f, G)
    expect_bits(mus_cohen(case$X, 0:1, case$P, case$r, 1, G), column1(promised))
    expect_bits(ref_mus_cohen(case$X, 0:1, case$P, case$r, f, G), column1(promised))
    for (other in case$others) {
      expect_false(identical(do.call(cohen_variant, c(list(case$X, 0:1, case$P, case$r, f, G), other)),
                             promised))
    }
  }
})
