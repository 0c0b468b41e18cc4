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
  m <- matrix(c(1, 2, 3, 1, 2, 3), 2)
  p <- matrix(1 / 3, 3, 3)
  categories <- "must hold category numbers below 2^31 in magnitude for nominal disagreement, not"
  cases <- list(
    list(quote(nominal_disagreement(c(2^32, 0))), paste(categories, "4294967296.")),
    list(quote(nominal_disagreement(c(-1, 2^32 - 1))), paste(categories, "4294967295.")),
    list(quote(nominal_disagreement(c(1e300, 1e299))), paste(categories, "1e+300, 1e+299.")),
    list(quote(subset_disagreement(m + 2^31, 2)), paste("`ratings`", categories, "2147483649, 2147483650")),
    list(quote(subset_disagreement(m, 2, NULL)), "`kind` must be one of"),
    list(quote(nominal_disagreement("a")), "`x` must be a numeric vector, not a string."),
    list(quote(absolute_disagreement(numeric())), "`x` must have at least 1 element"),
    list(quote(quadratic_disagreement(c(1, NA))), "`x` must not contain missing values"),
    list(quote(hubert_disagreement(c(1, Inf))), "`x` must contain finite numbers only"),
    list(quote(hubert_disagreement(factor("a"))), "`x` must be a numeric vector, not a factor."),
    list(quote(subset_disagreement(1:3, 1)), "`ratings` must be a numeric matrix, not a numeric vector of length 3."),
    list(quote(subset_disagreement(data.frame(a = 1, b = 2), 1)), "`ratings` must be a numeric matrix, not a data frame."),
    list(quote(subset_disagreement(matrix(c(1, NA), 1), 1)), "`ratings` must not contain missing values"),
    list(quote(subset_disagreement(m, 4)), "`k` must be between 1 and 3, not 4"),
    list(quote(subset_disagreement(m[, 0], 1)), "`ratings` must have at least one rater"),
    list(quote(subset_disagreement(m, 0)), "`k` must be between 1 and 3, not 0"),
    list(quote(subset_disagreement(m, 1.5)), "`k` must be a single whole number, not 1.5."),
    list(quote(subset_disagreement(m, 1, "ordinal")), "`kind` must be one of \"nominal\", \"absolute\""),
    list(quote(subset_disagreement(matrix(1, 1, 40), 20)), "more than the 2147483647 that can be enumerated"),
    list(quote(fleiss_chance(m, 1:3, p, 2, kind = 2)), "`kind` must be one of"),
    list(quote(fleiss_chance(m, "a", p, 2)), "`values` must be a numeric vector"),
    list(quote(fleiss_chance(m, 1:3, 1:3, 2)), "`probs` must be a numeric matrix"),
    list(quote(fleiss_chance(m, 1:3, p[, 1:2], 2)), "`probs` must have a row for each of `values` (3) and a column for each rater (3), not 3 x 2"),
    list(quote(fleiss_chance(m, 1:4, p, 2)), "`probs` must have a row for each of `values` (4)"),
    list(quote(fleiss_chance(m, 1:3, p, 0)), "`r` must be at least 1, not 0"),
    list(quote(fleiss_chance(m, 1:3, p, NA)), "`r` must be a single whole number, not `NA`."),
    list(quote(fleiss_chance(m, 1:50, matrix(0.02, 50, 3), 7)), "50 values and tuples of length 7 give 1.56e+10 tuples"),
    list(quote(fleiss_chance(m, 1:3, p, 2, NULL)), "`kind` must be one of \"nominal\", \"absolute\", \"quadratic\", \"hubert\", not `NULL`."),
    list(quote(fleiss_chance(m, c(1:3, 3), matrix(0.25, 4, 3), 2)), "`values` must not contain duplicates."),
    list(quote(fleiss_chance(m, 1:3, p - 0.5, 2)), "`probs` must hold probabilities, from 0 to 1."),
    list(quote(fleiss_chance(m, 1:2, p, 2)), "`ratings` has values that are not in `values`: 3."),
    list(quote(fleiss_chance(matrix(0.1 + 0.2, 1, 3), c(0.1, 0.2, 0.3), p, 2)),
         "`ratings` has values that are not in `values`: 0.30000000000000004."),
    list(quote(fleiss_chance(m + 2^32, 1:3 + 2^32, p, 2)), paste("`values`", categories, "4294967297, 4294967298")),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 2), c(3, 3)))),
         "`groups` must not repeat a rater within a group, as row 2 does."),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 2)) - 1)), "`groups` must hold column numbers of `ratings`, from 1 to 3"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 4)))), "`groups` must hold column numbers"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", rbind(c(1, 2.5)))), "`groups` must hold column numbers"),
    list(quote(cohen_chance(m, 1:3, p, 3, "nominal", rbind(c(1, 2)))), "`groups` must have at least one row and at least `r` (3) columns"),
    list(quote(cohen_chance(m, 1:3, p, 2, "nominal", c(1, 2))), "`groups` must be a numeric matrix"),
    list(quote(ratio_estimate(1:3, 1:2, 1)), "`a` and `b` must have the same length, not 3 and 2"),
    list(quote(ratio_estimate(numeric(), numeric(), 1)), "`a` must have at least 1 element"),
    list(quote(ratio_estimate(1:2, c(1, NA), 1)), "`b` must not contain missing values"),
    list(quote(ratio_estimate(1:2, 1:2, 2^31)), "`k` must be a whole number of at most 2147483647 in magnitude, not 2147483648."),
    list(quote(ratio_estimate(1:2, 1:2, "2")), "`k` must be a single whole number, not a string.")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("calls that would run for hours are refused by the work budget, which an option raises", {
  old <- options(kovrin.max_work = NULL)
  on.exit(options(old))
  expect_error(fleiss_chance(matrix(1:3, 3, 2), 1:3, matrix(1 / 3, 3, 2), 20),
               paste("fleiss_chance() with 3 values, tuples of length 20 and 3 x 2 ratings needs about 1.2e+11",
                     "steps of work, more than the budget of 1e+10 steps; to run it anyway, raise the budget",
                     "with `options(kovrin.max_work = 1.3e+11)` (see ?work_budget)."), fixed = TRUE)
  expect_error(subset_disagreement(matrix(seq(0.5, 33), 20, 33, byrow = TRUE), 16, "quadratic"),
               "subset_disagreement() on 20 items with subsets of 16 of 33 raters needs about 3.7e+11 steps", fixed = TRUE)
  expect_error(cohen_chance(matrix(1:3, 3, 20), 1:3, matrix(1 / 3, 3, 20), 20, "absolute", t(1:20)),
               "cohen_chance() with 3 values, tuples of length 20, 1 group of 20 raters and 3 items needs about", fixed = TRUE)
  # Counting the subsets of the whole-number kinds takes no enumeration.
  expect_length(subset_disagreement(matrix(1:2, 20, 33), 16, "hubert"), 20)
  # A closed form's table by held value costs K^2 per rater however few the items:
  # 4 x 3 ratings on 10^5 values hold 3e10 steps.
  few <- rbind(c(1, 2, NA), c(2, 2, 3), c(3, 1, 1), c(1, 1, 2))
  expect_error(agreement(few, "absolute", "cohen", values = seq_len(1e5)),
               "Conger's kappa (linear weights) on 4 items and 3 raters with 100000 values needs about 3e+10 steps",
               fixed = TRUE)
  # The Fleiss type's table has one column: 10^6 steps for 1000 values, not 3 x 10^6.
  options(kovrin.max_work = 2e6)
  expect_s3_class(agreement(few, "hubert", "fleiss", values = seq_len(1000)), "kovrin_agreement")
  expect_error(agreement(few, "absolute", "cohen", values = seq_len(1000)), "needs about 3e+06 steps", fixed = TRUE)
  options(kovrin.max_work = NULL)

  # The budget is a number of steps; a 2 x 3 table with 3 values and pairs takes
  # 3 tuples of 6 terms and 2 steps for each of 3 distinct ratings and 3 raters.
  ratings <- rbind(c(1, 2, 3), c(3, 3, 1))
  probs <- matrix(1 / 3, 3, 3)
  options(kovrin.max_work = 53)
  expect_error(fleiss_chance(ratings, 1:3, probs, 2), "needs about 54 steps of work, more than the budget of 53 steps", fixed = TRUE)
  options(kovrin.max_work = 54)
  expect_length(fleiss_chance(ratings, 1:3, probs, 2), 2)
  options(kovrin.max_work = Inf)
  expect_length(subset_disagreement(ratings, 2, "absolute"), 2)
  for (bad in list("a", 0, NA, c(1, 2))) {
    options(kovrin.max_work = bad)
    expect_error(subset_disagreement(ratings, 2, "absolute"),
                 "`options(kovrin.max_work)` must be a single positive number of steps (Inf for no limit), not", fixed = TRUE)
  }
})
