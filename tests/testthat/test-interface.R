test_that("only the routines built so far are registered, and dynamic lookup is off", {
  routines <- getDLLRegisteredRoutines("kovrin")
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  calls <- routines$.Call
  counts <- vapply(calls, function(r) r$numParameters, integer(1))
  expect_identical(counts[order(names(counts))], c(
    `_kovrin_absolute` = 1L, `_kovrin_hubert` = 1L, `_kovrin_mus_cohen_cpp` = 6L,
    `_kovrin_mus_fleiss_cpp` = 5L, `_kovrin_nominal` = 1L, `_kovrin_quadratic` = 1L
  ))
  expect_false(unclass(getLoadedDLLs()[["kovrin"]])$dynamicLookup)
  expect_error(.Call("R_init_kovrin", PACKAGE = "kovrin"), "not available")
})

test_that("R refuses a call with the wrong number of arguments", {
  expect_error(call_routine("_kovrin_quadratic", 1, 2), "Incorrect number of arguments")
})

test_that("vector arguments accept every numeric storage and coerce as R does", {
  cases <- list(
    list(1:3, 2.0000000000000004),
    list(c(TRUE, FALSE, TRUE), NA),
    list(as.raw(c(1, 2, 3)), 2.0000000000000004),
    list(matrix(c(1, 2, 3), 1), 2.0000000000000004),
    list(structure(c(1, 2, 3), names = c("a", "b", "c"), class = "anything"), 2.0000000000000004)
  )
  for (case in cases) {
    expect_bits(call_routine("_kovrin_quadratic", case[[1]]),
                call_routine("_kovrin_quadratic", as.double(unclass(case[[1]]))))
    expect_bits(call_routine("_kovrin_quadratic", case[[1]]),
                ref_quadratic(as.double(unclass(case[[1]]))))
  }
  expect_bits(call_routine("_kovrin_nominal", c(1L, NA, NA)), 1)
  expect_warning(
    expect_bits(call_routine("_kovrin_quadratic", complex(real = c(1, 2, 3), imaginary = 1)),
                2.0000000000000004),
    "imaginary parts discarded in coercion"
  )
})

test_that("vector arguments of other storage types are refused with Rcpp's message", {
  cases <- list(
    list("a", "character"), list(NULL, "NULL"), list(list(1), "list"),
    list(sum, "builtin"), list(function(x) x, "closure"), list(quote(x), "symbol")
  )
  for (case in cases) {
    expect_cpp_error(call_routine("_kovrin_hubert", case[[1]]), "Rcpp::not_compatible",
                     not_compatible(case[[2]]), info = case[[2]])
  }
})

test_that("one double comes back without attributes", {
  result <- call_routine("_kovrin_hubert", structure(c(2, 3), dim = c(1L, 2L), names = c("a", "b")))
  expect_bits(result, 1)
  expect_null(attributes(result))
})
