# Every coefficient is bit-identical for every number of threads, with and without
# missing ratings; the thread count follows the argument, the option and the
# check-limit environment.

test_that("results are identical for 1, 2 and 7 threads", {
  set.seed(21)
  # Over 8192 items, so that blocks hold several chunks of items.
  complete <- matrix(sample(1:5, 9000 * 5, replace = TRUE), 9000)
  gaps <- complete
  gaps[sample(length(gaps), 0.2 * length(gaps))] <- NA
  counts <- if (cores_limited()) c(1, 2) else c(1, 2, 7)
  fits <- function(x, threads) {
    list(
      fleiss_kappa(x, threads = threads), conger_kappa(x, "quadratic", threads = threads),
      agreement(x, "absolute", "cohen", k = 3, threads = threads), hubert_kappa(x, threads = threads),
      gwet_ac(x, "ordinal", threads = threads), conger_kappa(x, "ordinal", threads = threads),
      krippendorff_alpha(x, "ordinal", threads = threads), light_kappa(x, threads = threads),
      percent_agreement(x, threads = threads), brennan_prediger(x, threads = threads)
    )
  }
  drop_call <- function(fit) unclass(fit)[names(fit) != "call"]
  for (x in list(complete, gaps)) {
    one <- lapply(fits(x, 1), drop_call)
    for (threads in counts[-1]) expect_identical(lapply(fits(x, threads), drop_call), one)
  }
})

test_that("the thread count comes from the argument, then the option, and is checked", {
  old <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  on.exit(if (is.na(old)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else Sys.setenv(`_R_CHECK_LIMIT_CORES_` = old))
  Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
  expect_identical(kovrin_threads(3), 3L)
  expect_identical(kovrin_threads(1e6), max(8L, 2L * parallel::detectCores()))
  local({
    old_option <- options(kovrin.threads = 5)
    on.exit(options(old_option))
    expect_identical(kovrin_threads(), 5L)
    expect_identical(kovrin_threads(1), 1L)
  })
  expect_identical(kovrin_threads(), max(1L, parallel::detectCores() %/% 2L))
  Sys.setenv(`_R_CHECK_LIMIT_CORES_` = "TRUE")
  expect_identical(kovrin_threads(8), 2L)
  expect_error(kovrin_threads(0), "`threads` must be at least 1, not 0", fixed = TRUE)
  local({
    old_option <- options(kovrin.threads = "many")
    on.exit(options(old_option))
    expect_error(fleiss_kappa(matrix(1:4, 2)), "`options(kovrin.threads)` must be a single whole number",
                 fixed = TRUE)
  })
})

test_that("a fit without a threads argument uses no more threads than its table fills", {
  old <- options(kovrin.threads = 4)
  on.exit(options(old))
  withr_unset <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  on.exit(if (is.na(withr_unset)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else
    Sys.setenv(`_R_CHECK_LIMIT_CORES_` = withr_unset), add = TRUE)
  Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
  fit_threads <- getFromNamespace("fit_threads", "kovrin")
  per_thread <- 2^15
  cases <- list(
    list(threads = NULL, ratings = 5000, used = 1L),
    list(threads = NULL, ratings = 2 * per_thread - 1, used = 1L),
    list(threads = NULL, ratings = 3 * per_thread, used = 3L),
    list(threads = NULL, ratings = 1e9, used = 4L),
    list(threads = NULL, ratings = 1e13, used = 4L),
    list(threads = NULL, ratings = 0, used = 1L),
    list(threads = 3, ratings = 10, used = 3L)
  )
  for (case in cases) expect_identical(fit_threads(case$threads, case$ratings), case$used)
})
