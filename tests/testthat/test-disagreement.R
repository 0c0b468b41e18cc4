disagreement_routines <- c(
  nominal = "_kovrin_nominal", absolute = "_kovrin_absolute",
  quadratic = "_kovrin_quadratic", hubert = "_kovrin_hubert"
)

disagree <- function(kind, x) call_routine(disagreement_routines[[kind]], x)

test_that("the disagreement functions give the values disagreement.h states", {
  cases <- list(
    list("nominal", numeric(), 0), list("nominal", 3, 0), list("nominal", c(1, 1, 2), 1),
    list("nominal", c(1, 2, 3), 2), list("nominal", c(1, 1, 2, 2), 2),
    list("nominal", c(1.2, 1.9, 1), 0), list("nominal", c(-1, 4294967295), 0),
    list("nominal", c(NaN, 0), 0), list("nominal", c(NaN, 5), 1),
    list("nominal", c(-0.5, 0.7, Inf, -Inf, 2^63), 0),
    list("absolute", 5, 0), list("absolute", c(1, 2, 3), 2), list("absolute", c(3, 1, 2), 2),
    list("absolute", c(1, 2, 3, 10), 10), list("absolute", c(1, Inf), NaN),
    list("quadratic", c(1, 1, 3, 3), 4), list("quadratic", c(1, 2, 3), 2.0000000000000004),
    list("quadratic", c(1, 2), 0.5000000000000001), list("quadratic", 4, 0),
    list("quadratic", c(1e308, 1e308), 0), list("quadratic", c(1, NaN), NaN),
    list("quadratic", c(1, Inf), NaN), list("quadratic", c(1e-200, -1e-200), 2e-400 * 1e0),
    list("hubert", c(2, 2, 2), 0), list("hubert", c(2, 2, 3), 1), list("hubert", NaN, 1),
    list("hubert", c(NaN, NaN), 1), list("hubert", c(0, -0), 0)
  )
  for (case in cases) {
    expect_bits(disagree(case[[1]], case[[2]]), case[[3]],
                info = paste(case[[1]], format_bits(case[[2]])))
  }
})

test_that("the disagreement functions fail on empty and NaN input with Armadillo's messages", {
  cases <- list(
    list("absolute", numeric(), "std::logic_error", "median(): object has no elements"),
    list("absolute", c(1, NaN), "std::logic_error", "median(): detected NaN"),
    list("absolute", c(1L, NA), "std::logic_error", "median(): detected NaN"),
    list("quadratic", numeric(), "std::logic_error", "mean(): object has no elements"),
    list("hubert", numeric(), "std::out_of_range", "Mat::operator(): index out of bounds")
  )
  for (case in cases) {
    expect_cpp_error(disagree(case[[1]], case[[2]]), case[[3]], case[[4]], info = case[[1]])
  }
})

test_that("results match a plain transcription on generated vectors of every length", {
  set.seed(20261221)
  for (kind in names(disagreement_routines)) {
    for (n in c(0:40, 63, 64, 65, 257, 1000)) {
      x <- generate_ratings(n)
      if (kind != "nominal" && n > 3 && runif(1) < 0.7) x <- x[is.finite(x)]
      if (kind == "quadratic" && n > 3 && runif(1) < 0.5) x <- runif(length(x), -3, 3)
      expected <- tryCatch(reference_disagreement[[kind]](x), error = conditionMessage)
      actual <- tryCatch(disagree(kind, x), error = conditionMessage)
      expect_bits(actual, expected, info = paste(kind, "n =", length(x)))
    }
  }
})

test_that("the caller's vector is left untouched", {
  x <- c(3, 1, 2, NaN)
  before <- x
  for (kind in names(disagreement_routines)) try(disagree(kind, x), silent = TRUE)
  expect_bits(x, before)
})

test_that("each kind the library reports selects its own function and has the traits it states", {
  kinds <- call_routine("_kovrin_disagreement_kinds")
  expect_identical(kovrin:::kind_codes, stats::setNames(kinds$code, kinds$name))
  expect_identical(kovrin:::distance_kinds, kinds$name[kinds$distances])
  # (2, 5) is (1, 2.5) twice as spread: only a distance grows with it.
  x <- rbind(c(1, 2.5), c(2, 5), c(3, 3))
  for (i in seq_len(nrow(kinds))) {
    own <- apply(x, 1, function(r) call_routine(paste0("_kovrin_", kinds$name[[i]]), r))
    expect_identical(drop(call_routine("_kovrin_muds_simple_cpp", x, 2, kinds$code[[i]])), own)
    expect_identical(all(own == round(own)), kinds$whole_numbers[[i]])
    expect_identical(own[[2]] != own[[1]], kinds$distances[[i]])
  }
})
