# The C++ test program recomputes these fits with the core alone; R must still give
# the bits it checks against.
test_that("R gives the published tables' fits that the core alone is checked against", {
  script <- file.path("..", "cpp", "extdata-fits.R")
  skip_if_not(file.exists(script), "the C++ tests are not part of the built package")
  source(script, local = TRUE)
  expected <- utils::read.csv(file.path("..", "cpp", "extdata-fits.csv"), colClasses = "character")
  actual <- extdata_fits()
  rownames(actual) <- NULL
  expect_identical(actual, expected)
  expect_gt(nrow(expected), 0)
})
