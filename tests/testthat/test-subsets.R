muds <- function(ratings, k, kind) call_routine("_kovrin_muds_simple_cpp", ratings, k, kind)

column <- function(...) matrix(c(...), ncol = 1)

outcome <- function(expr) tryCatch(expr, error = conditionMessage)

example_ratings <- rbind(c(1, 1, 2), c(3, 3, 3))

test_that("the subset means give the values subsets.h states", {
  cases <- list(
    list(example_ratings, 2, 3, column(2 / 3, 0)),
    list(example_ratings, 3, 3, column(1, 0)),
    list(example_ratings, 1, 3, column(0, 0)),
    list(example_ratings, 2, 0, column(2 / 3, 0)),
    list(rbind(c(1, 2, 3, 10)), 4, 1, column(10)),
    list(rbind(c(1, 2, 3)), 3, 2, column(2.0000000000000004)),
    # k = 1: the mean of the one-element disagreements; absolute and quadratic give 0
    list(rbind(c(1, 5, 9), c(2, NaN, 4)), 1, 2, column(0, NaN)),
    list(rbind(c(1, 5, 9)), 1, 1, column(0)),
    # NaN reaches only its own item: nominal puts it in category 0, hubert counts it unequal
    list(rbind(c(0, NaN, 0), c(1, 2, 1)), 2, 0, column(0, 2 / 3)),
    list(rbind(c(1, NaN, 1), c(1, 1, 1)), 2, 3, column(2 / 3, 0)),
    list(rbind(c(1, NaN, 1), c(1, 2, 3)), 3, 2, column(NaN, 2.0000000000000004)),
    # k = 0: one empty subset, and nominal of an empty vector is 0
    list(example_ratings, 0, 0, column(0, 0)),
    list(matrix(numeric(), 2, 0), 0, 0, column(0, 0)),
    # no items: the subsets are still enumerated, nothing is scored
    list(matrix(numeric(), 0, 3), 2, 3, matrix(numeric(), 0, 1)),
    list(matrix(numeric(), 0, 3), 0, 3, matrix(numeric(), 0, 1)),
    list(matrix(numeric(), 0, 0), 0, 1, matrix(numeric(), 0, 1))
  )
  for (case in cases) {
    expect_bits(muds(case[[1]], case[[2]], case[[3]]), case[[4]],
                info = paste("k =", case[[2]], "kind =", case[[3]], format_bits(case[[1]])))
  }
})

test_that("an error of the disagreement function ends the whole computation", {
  cases <- list(
    list(example_ratings, 0, 1, "std::logic_error", "median(): object has no elements"),
    list(example_ratings, 0, 2, "std::logic_error", "mean(): object has no elements"),
    list(example_ratings, 0, 3, "std::out_of_range", "Mat::operator(): index out of bounds"),
    list(matrix(numeric(), 3, 0), 0, 2, "std::logic_error", "mean(): object has no elements"),
    list(matrix(numeric(), 3, 0), 0, 7, "std::out_of_range", "Mat::operator(): index out of bounds"),
    list(rbind(c(1, 2, 3), c(1, NaN, 1)), 2, 1, "std::logic_error", "median(): detected NaN")
  )
  for (case in cases) {
    expect_cpp_error(muds(case[[1]], case[[2]], case[[3]]), case[[4]], case[[5]],
                     info = paste("k =", case[[2]], "kind =", case[[3]]))
  }
})

test_that("a subset size above the number of raters, or too many subsets, is refused at once", {
  too_large <- function(k, n) {
    sprintf("muds(): k = %s exceeds the number of raters (%d columns of ratings)", k, n)
  }
  too_many <- function(k, n) {
    sprintf("muds(): k = %d of %d raters gives more than 2147483647 subsets, the most one run can count", k, n)
  }
  cases <- list(
    list(example_ratings, 4, "std::invalid_argument", too_large(4, 3)),
    list(example_ratings, -1, "std::invalid_argument", too_large("4294967295", 3)),
    list(matrix(numeric(), 0, 0), 1, "std::invalid_argument", too_large(1, 0)),
    list(matrix(numeric(), 2, 0), 1, "std::invalid_argument", too_large(1, 0)),
    # C(34, 16), C(34, 17) and C(34, 18) exceed 2^31 - 1, the first k that do
    list(matrix(numeric(), 0, 34), 16, "std::length_error", too_many(16, 34)),
    list(matrix(numeric(), 0, 34), 17, "std::length_error", too_many(17, 34)),
    list(matrix(numeric(), 3, 34), 18, "std::length_error", too_many(18, 34)),
    # C(65537, 2) = 2147516416
    list(matrix(numeric(), 0, 65537), 2, "std::length_error", too_many(2, 65537)),
    list(matrix(numeric(), 0, 2^31 - 1), 3, "std::length_error", too_many(3, 2^31 - 1))
  )
  for (case in cases) {
    # A guard against a hang, not a timing: enumerating the subsets first would take
    # minutes, the refusal takes microseconds.
    elapsed <- system.time(
      expect_cpp_error(muds(case[[1]], case[[2]], 3), case[[3]], case[[4]], info = case[[4]]),
      gcFirst = FALSE
    )[["elapsed"]]
    expect_lt(elapsed, 30)
  }
})

test_that("the ratings convert as a matrix, the size and the kind as unsigned integers", {
  # Refusals of each argument kind come from the reliability table (helper-stress.R).
  logical_ratings <- matrix(c(TRUE, FALSE, NA, TRUE, TRUE, FALSE), 2)
  integer_ratings <- matrix(c(1L, 1L, 2L, NA, 3L, 3L), 2)
  # R's own coercion: a missing value becomes NA_real_, a NaN with R's payload
  for (kind in 0:3) {
    name <- names(reference_disagreement)[[kind + 1]]
    for (ratings in list(logical_ratings, integer_ratings)) {
      expect_bits(outcome(muds(ratings, 2, kind)),
                  outcome(reference_muds(matrix(as.double(ratings), 2), 2, name)), info = name)
    }
  }

  # kinds 0 to 3 give four different values on this row with k = 3, and sizes 0 to 3
  # four different outcomes with kind 2, so a wrong conversion shows
  ratings <- rbind(c(1, 2, 4), c(1, 1, 3))
  scalar_cases <- list(list(2.9, 2), list(TRUE, 1), list(NA, 0), list(-1, 4294967295),
                       list(3L, 3), list(1e10, 1410065408))
  for (case in scalar_cases) {
    expect_bits(muds(ratings, 3, case[[1]]), muds(ratings, 3, case[[2]]),
                info = paste("kind", format_bits(case[[1]])))
    expect_bits(outcome(muds(ratings, case[[1]], 2)), outcome(muds(ratings, case[[2]], 2)),
                info = paste("k", format_bits(case[[1]])))
  }
})

test_that("the kind codes select the disagreement functions", {
  ratings <- rbind(c(1, 2, 4), c(1, 1, 3))  # four different results with k = 3
  cases <- list(list(0, "nominal"), list(1, "absolute"), list(2, "quadratic"), list(3, "hubert"),
                list(4, "hubert"), list(100, "hubert"), list(4294967295, "hubert"))
  for (case in cases) {
    expect_bits(muds(ratings, 3, case[[1]]), reference_muds(ratings, 3, case[[2]]),
                info = paste("kind", case[[1]]))
  }
})

test_that("results match a plain transcription and the plain path on generated ratings", {
  set.seed(20261222)
  kinds <- kovrin:::kind_codes
  sizes <- list(c(0, 0), c(1, 0), c(0, 4), c(1, 1), c(3, 2), c(4, 5), c(2, 6), c(5, 7), c(8, 8))
  for (size in sizes) {
    for (kind in names(kinds)) {
      for (k in 0:size[[2]]) {
        pool <- if (runif(1) < 0.5) c(1:5, 2.5, 0.1, -0) else c(1:5, 2.5, NaN, Inf, -1, 1e308, 4294967295)
        ratings <- matrix(if (kind == "quadratic" && runif(1) < 0.5) runif(prod(size), -3, 3)
                          else generate_ratings(prod(size), pool), size[[1]], size[[2]])
        expected <- tryCatch(reference_muds(ratings, k, kind), error = conditionMessage)
        actual <- tryCatch(muds(ratings, k, kinds[[kind]]), error = conditionMessage)
        info <- paste(kind, "k =", k, "size", size[[1]], "x", size[[2]])
        expect_bits(actual, expected, info = info)
        plain <- tryCatch(call_routine("_kovrin_muds_plain_cpp", ratings, k, kinds[[kind]]),
                          error = conditionMessage)
        expect_bits(actual, plain, info = info)
      }
    }
  }
})

test_that("the caller's matrix is left untouched", {
  ratings <- rbind(c(3, 1, 2), c(NaN, 2, 2))
  before <- ratings
  for (kind in 0:3) try(muds(ratings, 2, kind), silent = TRUE)
  expect_bits(ratings, before)
})
