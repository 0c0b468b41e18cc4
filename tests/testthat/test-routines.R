kinds <- c("nominal", "absolute", "quadratic", "hubert")

test_that("the disagreement functions give their definitions' values", {
  x <- c(3, 1, 2, 2, 5)
  expect_bits(nominal_disagreement(x), 3)  # all but the two 2s
  expect_bits(absolute_disagreement(x), 5)  # |3 - 2| + |1 - 2| + |5 - 2| around the median 2
  expect_bits(quadratic_disagreement(1:3), 2.0000000000000004)
  expect_bits(hubert_disagreement(c(2, 2, 3)), 1)
  expect_bits(nominal_disagreement(c(TRUE, FALSE, TRUE)), 1)
})

test_that("subset and chance disagreement follow their definitions for every kind", {
  set.seed(7)
  x <- matrix(sample(1:4, 5 * 4, replace = TRUE), 5)
  values <- 1:4
  probs <- prop.table(matrix(runif(16), 4), 2)
  groups <- t(utils::combn(4, 3))
  for (kind in kinds) {
    f <- definition_disagreement[[kind]]
    for (k in 1:4) {
      expect_equal(subset_disagreement(x, k, kind), definition_observed(x, k, f), tolerance = 1e-14,
                   info = paste(kind, k))
    }
    for (r in 1:3) {
      expect_equal(fleiss_chance(x, values, probs, r, kind), definition_fleiss(x, values, probs, r, f),
                   tolerance = 1e-14, info = paste(kind, r))
      expect_equal(cohen_chance(x, values, probs, r, kind, groups),
                   definition_cohen(x, values, probs, r, f, groups), tolerance = 1e-14, info = paste(kind, r))
    }
  }
  expect_bits(subset_disagreement(x, 2, "quadratic"),
              drop(call_routine("_kovrin_muds_simple_cpp", x, 2, 2L)))
  expect_bits(subset_disagreement(x, 2), subset_disagreement(x, 2, "nominal"))
})

test_that("the worked examples come out exactly", {
  ratings <- rbind(c(0, 1))
  probs <- cbind(c(0.25, 0.75), c(0.5, 0.5))
  expect_bits(fleiss_chance(ratings, c(0, 1), probs, 2, "absolute"), 0.625)
  expect_bits(cohen_chance(ratings, c(0, 1), probs, 2, "absolute", rbind(1:2)), 0.375)
  expect_bits(subset_disagreement(rbind(c(1, 1, 2), c(3, 3, 3)), 2, "hubert"), c(2 / 3, 0))
  expect_bits(ratio_estimate(c(1, 2, 3), c(2, 4, 6), 2), c(estimate = 0.5, variance = 0.0625))
  expect_bits(ratio_estimate(0.5, 2, 3), c(estimate = 0.75, variance = 0))
})

test_that("the routine functions refuse bad arguments, naming the argument", {
  m <- matrix(1:6, 2)
  p <- matrix(1 / 3, 3, 3)
  cases <- list(
    list(quote(nominal_disagreement("a")), "`x` must be a numeric vector"),
    list(quote(absolute_disagreement(numeric())), "`x` must have at least 1 element"),
    list(quote(quadratic_disagreement(c(1, NA))), "`x` must not contain missing values"),
    list(quote(hubert_disagreement(c(1, Inf))), "`x` must contain finite numbers only"),
    list(quote(hubert_disagreement(factor("a"))), "`x` must be a numeric vector"),
    list(quote(subset_disagreement(1:3, 1)), "`ratings` must be a numeric matrix"),
    list(quote(subset_disagreement(data.frame(a = 1, b = 2), 1)), "`ratings` must be a numeric matrix"),
    list(quote(subset_disagreement(matrix(c(1, NA), 1), 1)), "`ratings` must not contain missing values"),
    list(quote(subset_disagreement(m, 4)), "`k` must be between 1 and 3, not 4"),
    list(quote(subset_disagreement(m[, 0], 1)), "`ratings` must have at least one rater"),
    list(quote(subset_disagreement(m, 0)), "`k` must be between 1 and 3, not 0"),
    list(quote(subset_disagreement(m, 1.5)), "`k` must be a single whole number"),
    list(quote(subset_disagreement(m, 1, "ordinal")), "`kind` must be one of \"nominal\", \"absolute\""),
    list(quote(subset_disagreement(matrix(1, 1, 40), 20)), "more than the 2147483647 that can be enumerated"),
    list(quote(fleiss_chance(m, 1:3, p, 2, kind = 2)), "`kind` must be one of"),
    list(quote(fleiss_chance(m, "a", p, 2)), "`values` must be a numeric vector"),
    list(quote(fleiss_chance(m, 1:3, 1:3, 2)), "`probs` must be a numeric matrix"),
    list(quote(fleiss_chance(m, 1:3, p[, 1:2], 2)), "`probs` must have a row for each of `values` (3) and a column for each rater (3), not 3 x 2"),
    list(quote(fleiss_chance(m, 1:4, p, 2)), "`probs` must have a row for each of `values` (4)"),
    list(quote(fleiss_chance(m, 1:3, p, 0)), "`r` must be at least 1, not 0"),
    list(quote(fleiss_chance(m, 1:3, p, NA)), "`r` must be a single whole number"),
    list(quote(fleiss_chance(m, 1:50, matrix(0.02, 50, 3), 7)), "50 values and tuples of length 7"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 2)) - 1)), "`groups` must hold column numbers of `ratings`, from 1 to 3"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 4)))), "`groups` must hold column numbers"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 2.5)))), "`groups` must hold column numbers"),
    list(quote(cohen_chance(m, 1:3, p, 3, "nominal", rbind(c(1, 2)))), "`groups` must have at least one row and at least `r` (3) columns"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", c(1, 2))), "`groups` must be a numeric matrix"),
    list(quote(ratio_estimate(1:3, 1:2, 1)), "`a` and `b` must have the same length, not 3 and 2"),
    list(quote(ratio_estimate(numeric(), numeric(), 1)), "`a` must have at least 1 element"),
    list(quote(ratio_estimate(1:2, c(1, NA), 1)), "`b` must not contain missing values"),
    list(quote(ratio_estimate(1:2, 1:2, 2^31)), "`k` must be a whole number of at most 2147483647 in magnitude"),
    list(quote(ratio_estimate(1:2, 1:2, "2")), "`k` must be a single whole number")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})
