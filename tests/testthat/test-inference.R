est_and_sd <- function(a, b, k) call_routine("_kovrin_est_and_sd", a, b, k)

test_that("the estimate and variance term give the values inference.h states", {
  cases <- list(
    list(c(1, 2, 3), c(2, 4, 6), 1L, c(0.5, 0)),
    list(c(1, 2, 3), c(2, 4, 6), 2L, c(0.5, 0.0625)),
    list(c(1, 2, 3), c(2, 4, 6), 0L, c(0.5, 0.0625)),
    list(c(1, 3), c(2, 2), 1L, c(0, 0.5)),
    list(0.5, 2, 3L, c(0.75, 0)),
    list(3, -4, 7L, c(1.75, 0)),
    list(-3, 4, -7L, c(1.75, 0)),
    # b's mean 0: the estimate's sign follows a's mean, and s is not finite
    list(c(1, 2), c(1, -1), 1L, c(-Inf, Inf)),
    list(c(-1, -2), c(1, -1), 1L, c(Inf, Inf)),
    list(c(1, -1), c(1, -1), 1L, c(NaN, NaN)),
    list(c(1, 2, NaN), c(2, 4, 6), 1L, c(NaN, NaN)),
    list(c(1, 2, 3), c(NaN, 4, 6), 0L, c(NaN, NaN))
  )
  for (case in cases) {
    result <- est_and_sd(case[[1]], case[[2]], case[[3]])
    info <- paste(format_bits(case[[1]]), "|", format_bits(case[[2]]), "| k =", case[[3]])
    expect_bits(result, case[[4]], info = info)
    expect_bits(result, reference_est_and_sd(case[[1]], case[[2]], case[[3]]), info = info)
  }
})

test_that("empty or unequal vectors fail in the order of detection", {
  mean_empty <- "mean(): object has no elements"
  cases <- list(
    list(numeric(), numeric(), mean_empty),
    list(numeric(), c(1, 2), mean_empty),
    list(c(1, 2), numeric(), mean_empty),
    list(c(1, 2, 3), c(1, 2), "cov(): incompatible matrix dimensions: 1x3 and 2x1"),
    list(1, c(1, 2), "cov(): incompatible matrix dimensions: 1x1 and 2x1"),
    list(c(1, 2), c(1, 2, 3), "cov(): incompatible matrix dimensions: 1x2 and 3x1"),
    list(c(NaN, 2, 3), c(0, 0), "cov(): incompatible matrix dimensions: 1x3 and 2x1")
  )
  for (case in cases) {
    expect_cpp_error(est_and_sd(case[[1]], case[[2]], 1L), "std::logic_error", case[[3]],
                     info = paste(length(case[[1]]), length(case[[2]])))
  }
})

test_that("the vectors convert as double vectors, the factor as a signed integer", {
  result <- est_and_sd(1:3, matrix(c(2, 4, 6), 1), TRUE)
  expect_bits(result, c(0.5, 0))
  expect_null(attributes(result))
  expect_bits(est_and_sd(c(TRUE, FALSE, TRUE), c(2, 4, 6), 1L),
              reference_est_and_sd(c(1, 0, 1), c(2, 4, 6), 1))

  a <- c(1, 2, 4)
  b <- c(2, 3, 7)
  factor_cases <- list(list(2.9, 2), list(-2.9, -2), list(TRUE, 1), list(NA, -2147483648),
                       list(NA_integer_, -2147483648), list(-2147483647L, -2147483647))
  for (case in factor_cases) {
    expect_bits(est_and_sd(a, b, case[[1]]), reference_est_and_sd(a, b, case[[2]]),
                info = format_bits(case[[1]]))
  }
  expect_warning(
    expect_bits(est_and_sd(a, b, 3e9), reference_est_and_sd(a, b, -2147483648)),
    "NAs introduced by coercion to integer range"
  )
  # Refusals of each argument kind come from the reliability table (helper-stress.R).
})

# The transcription sums the covariance's products in the reference BLAS's order;
# another BLAS may differ in the last bits of s, which the library does not fix.
test_that("results match a plain transcription on generated vectors", {
  same_blas <- grepl("/blas/libblas\\.so", extSoftVersion()[["BLAS"]])
  set.seed(20261223)
  for (n in c(1:12, 31, 32, 33, 100, 1000)) {
    for (shape in 1:3) {
      a <- switch(shape, runif(n), rnorm(n, 5, 3), sample(0:4, n, replace = TRUE))
      b <- switch(shape, runif(n) + 0.5, a * 2 + rnorm(n), sample(1:6, n, replace = TRUE))
      k <- sample(c(-3:3, 100L), 1)
      result <- est_and_sd(a, b, k)
      expected <- reference_est_and_sd(a, b, k)
      info <- paste("n =", n, "k =", k)
      if (same_blas) {
        expect_bits(result, expected, info = info)
      } else {
        expect_bits(result[[1]], expected[[1]], info = info)
        expect_equal(result[[2]], expected[[2]], tolerance = 1e-12, info = info)
      }
    }
  }
})
