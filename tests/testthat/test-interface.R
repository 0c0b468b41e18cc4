test_that("the eight routines, their plain-path twins, the weight-matrix kernel's, the per-item ones, the bootstrap's, the coding ones, the distribution ones, the kinds', the coefficients' are registered, and dynamic lookup is off", {
  routines <- getDLLRegisteredRoutines("kovrin")
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  calls <- routines$.Call
  counts <- vapply(calls, function(r) r$numParameters, integer(1))
  eight <- c(
    `_kovrin_absolute` = 1L, `_kovrin_est_and_sd` = 3L, `_kovrin_hubert` = 1L,
    `_kovrin_muds_plain_cpp` = 3L, `_kovrin_muds_simple_cpp` = 3L,
    `_kovrin_mus_cohen_cpp` = 6L, `_kovrin_mus_cohen_plain_cpp` = 6L,
    `_kovrin_mus_fleiss_cpp` = 5L, `_kovrin_mus_fleiss_plain_cpp` = 5L,
    `_kovrin_nominal` = 1L, `_kovrin_quadratic` = 1L
  )
  added <- c(
    `_kovrin_category_pass` = 4L, `_kovrin_category_counts` = 3L, `_kovrin_complete_pair_terms` = 6L, `_kovrin_pair_disagreements` = 2L,
    `_kovrin_chance_from_table` = 5L, `_kovrin_cohen_chance_from_counts` = 5L, `_kovrin_cohen_held_chance` = 4L,
    `_kovrin_fleiss_held_chance` = 4L,
    `_kovrin_mus_cohen_threads` = 7L, `_kovrin_mus_fleiss_threads` = 6L, `_kovrin_present_means` = 4L,
    `_kovrin_code_numbers` = 3L, `_kovrin_code_strings` = 4L, `_kovrin_read_numbers` = 2L,
    `_kovrin_bootstrap_sums` = 9L, `_kovrin_jackknife_sums` = 9L, `_kovrin_light_bootstrap` = 5L,
    `_kovrin_light_jackknife` = 3L, `_kovrin_stream_uniforms` = 2L,
    `_kovrin_cdf` = 5L, `_kovrin_quantile` = 4L,
    `_kovrin_disagreement_kinds` = 0L,
    `_kovrin_pooled_fit` = 9L, `_kovrin_cohen_fit` = 7L, `_kovrin_t_interval` = 5L, `_kovrin_ordinal_distances` = 1L,
    `_kovrin_weighting_matrix` = 2L, `_kovrin_metric_distances` = 2L,
    `_kovrin_long_pooled_fit` = 10L, `_kovrin_long_histogram` = 4L, `_kovrin_merged_histogram` = 5L,
    `_kovrin_histogram_pooled_fit` = 9L, `_kovrin_long_cohen_fit` = 10L,
    `_kovrin_icc_anova` = 1L, `_kovrin_icc_form` = 4L, `_kovrin_kendall_w` = 2L, `_kovrin_items_within` = 2L,
    `_kovrin_marginal_tests` = 2L, `_kovrin_cantor_items` = 5L,
    `_kovrin_null_se` = 4L, `_kovrin_z_tests` = 3L, `_kovrin_ordered_cohen` = 5L,
    `_kovrin_code_sets` = 4L, `_kovrin_set_distances` = 2L,
    `_kovrin_seeded_streams` = 2L, `_kovrin_pooled_bootstrap` = 7L, `_kovrin_pooled_jackknife` = 6L,
    `_kovrin_bootstrap_interval` = 6L,
    `_kovrin_agreement_fit` = 14L, `_kovrin_hubert_fit` = 12L,
    `_kovrin_simulated_ratings` = 5L, `_kovrin_category_kappas` = 2L,
    `_kovrin_code_tables` = 0L, `_kovrin_work_steps` = 3L,
    `_kovrin_threads_for_work` = 2L,
    `_kovrin_light_fit` = 6L, `_kovrin_long_light_fit` = 10L,
    `_kovrin_labels_in_order` = 1L, `_kovrin_repeated_pairs` = 4L,
    `_kovrin_cohen_chunk_sums` = 10L, `_kovrin_cohen_parts_fit` = 12L,
    `_kovrin_cohen_bootstrap` = 4L, `_kovrin_cohen_jackknife` = 3L,
    `_kovrin_agreement_bootstrap` = 12L, `_kovrin_agreement_jackknife` = 10L,
    `_kovrin_light_pair_cells` = 6L, `_kovrin_light_chunk_sums` = 9L, `_kovrin_light_parts_fit` = 14L
  )
  expected <- c(eight, added)
  expect_identical(counts[order(names(counts))], expected[order(names(expected))])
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

# Compiles the exception fixture against the package's wrapper template. The template
# lives in the source tree, so this runs from a source checkout only.
load_exception_fixture <- function() {
  src <- normalizePath(file.path("..", "..", "src"), mustWork = FALSE)
  skip_if_not(file.exists(file.path(src, "interface", "routine.h")), "needs the source tree")
  common <- readLines(file.path(src, "Makevars.common"))
  defines <- sub("^ARMA_DEFINES *= *", "", grep("^ARMA_DEFINES", common, value = TRUE))
  old <- Sys.getenv("PKG_CPPFLAGS", unset = NA)
  Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(src), " ", defines))
  on.exit(if (is.na(old)) Sys.unsetenv("PKG_CPPFLAGS") else Sys.setenv(PKG_CPPFLAGS = old))
  env <- new.env()
  Rcpp::sourceCpp(test_path("fixture-exceptions.cpp"), env = env, rebuild = TRUE)
  function(name, ...) .Call(getNativeSymbolInfo(name), ...)
}

test_that("exceptions that no routine raises from R still become the R errors routine.h describes", {
  call_fixture <- load_exception_fixture()

  expect_cpp_error(call_fixture("fixture_bad_alloc", 1), "std::bad_alloc", "std::bad_alloc")
  expect_cpp_error(call_fixture("fixture_runtime_error", 1), "std::runtime_error", "raised at run time")

  rcpp <- tryCatch(call_fixture("fixture_rcpp_exception", 1), error = function(e) e)
  expect_identical(class(rcpp), c("Rcpp::exception", "C++Error", "error", "condition"))
  expect_identical(conditionMessage(rcpp), "raised by Rcpp")
  expect_null(rcpp$call)
  expect_null(rcpp$cppstack)

  unknown <- tryCatch(call_fixture("fixture_unknown", 1), error = function(e) e)
  expect_identical(class(unknown), c("simpleError", "error", "condition"))
  expect_identical(conditionMessage(unknown), "c++ exception (unknown reason)")

  interrupted <- tryCatch(call_fixture("fixture_interrupt", 1), interrupt = function(i) "interrupt")
  expect_identical(interrupted, "interrupt")

  # A conversion failure still comes first, and R is usable after each of these.
  expect_cpp_error(call_fixture("fixture_unknown", "a"), "Rcpp::not_compatible", not_compatible("character"))
  expect_bits(call_routine("_kovrin_quadratic", 1:3), 2.0000000000000004)
})

test_that("R calls every registered routine but those kept for the tests, from R/routines.R in table order", {
  registered <- names(getDLLRegisteredRoutines("kovrin")$.Call)
  for_tests <- c("_kovrin_mus_fleiss_plain_cpp", "_kovrin_mus_cohen_plain_cpp", "_kovrin_muds_plain_cpp",
                 "_kovrin_stream_uniforms", "_kovrin_bootstrap_sums", "_kovrin_jackknife_sums")
  called_in <- function(text) {
    found <- regmatches(text, gregexpr("(\\.Call|call_native)\\(`?_kovrin_[A-Za-z0-9_]+", text))
    sub("^(\\.Call|call_native)\\(`?", "", unlist(found))
  }
  ns <- asNamespace("kovrin")
  functions <- Filter(is.function, mget(ls(ns, all.names = TRUE), envir = ns))
  called <- unique(unlist(lapply(functions, function(f) called_in(deparse(f)))))
  expect_setequal(called, setdiff(registered, for_tests))
  source_dir <- test_path("..", "..", "R")
  skip_if_not(file.exists(file.path(source_dir, "routines.R")), "not run from the source tree")
  by_file <- lapply(list.files(source_dir, "\\.R$", full.names = TRUE), function(path) called_in(readLines(path)))
  names(by_file) <- list.files(source_dir, "\\.R$")
  expect_identical(names(Filter(length, by_file)), "routines.R")
  expect_identical(by_file[["routines.R"]], intersect(registered, called))
})
