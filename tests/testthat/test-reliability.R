# Calls that succeed and calls that fail, in every way the table of
# helper-stress.R lists, must give exactly their result or their condition, also
# while the garbage collector runs at every allocation, and must leave nothing behind.

test_that("every registered routine has a row of reliability cases", {
  registered <- names(getDLLRegisteredRoutines("kovrin")$.Call)
  expect_setequal(vapply(routine_rows, `[[`, "", "routine"), registered)
})

test_that("each case gives its value or its condition", {
  for (case in c(routine_cases(), large_cases())) expect_outcome(run_case(case), case)
})

test_that("under gctorture each case still gives its value or its condition", {
  cases <- torture_cases()
  outcomes <- tortured_outcomes(cases)
  for (i in seq_along(cases)) expect_outcome(outcomes[[i]], cases[[i]])
  message(sprintf("gctorture: %d calls", length(cases)))
})

test_that("every call leaves the random-number scope, however it ends", {
  # Leaving the scope stores the generator's state as .Random.seed, so a seed
  # removed before the call is back after it.
  old_seed <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (!is.null(old_seed)) assign(".Random.seed", old_seed, globalenv()))
  for (case in routine_cases()) {
    if (exists(".Random.seed", globalenv())) rm(".Random.seed", envir = globalenv())
    run_case(case)
    expect_true(exists(".Random.seed", globalenv()), info = describe_case(case))
  }
})

test_that("under warn = 2 a warning of the random-number scope ends the call in an R error", {
  old_seed <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(old_seed)) rm(".Random.seed", envir = globalenv())
          else assign(".Random.seed", old_seed, globalenv()))
  assign(".Random.seed", "not a seed", globalenv())
  old <- options(warn = 2)
  condition <- tryCatch(call_routine("_kovrin_hubert", c(2, 2)), error = identity)
  options(old)
  rm(".Random.seed", envir = globalenv())
  expect_s3_class(condition, "simpleError")
  expect_match(conditionMessage(condition), "^\\(converted from warning\\) '\\.Random\\.seed' is not")
  expect_bits(call_routine("_kovrin_hubert", c(2, 2)), 0)
})

test_that("thousands of calls, failures included, leave R's memory and the process's as they were", {
  cases <- c(routine_cases(), large_cases())
  rounds <- function(n) {
    broken <- 0L
    for (round in seq_len(n)) {
      for (case in cases) if (!outcome_holds(run_case(case), case)) broken <- broken + 1L
    }
    broken
  }
  memory <- function() {
    used <- gc(full = TRUE)[, "used"]
    c(ncells = used[[1]], vcells = used[[2]], rss_kb = vm_rss_kb())
  }
  rounds(50)
  before <- memory()
  n <- if (heavy_run()) 1000 else 500
  expect_identical(rounds(n), 0L)
  after <- memory()
  growth <- after - before
  message(sprintf("memory loop: %d calls, growth %s", n * length(cases),
                  paste(names(growth), growth, collapse = ", ")))
  # A few hundred cells of slack for R's own caches; a cell left per call is thousands.
  expect_lt(growth[["ncells"]], 500)
  expect_lt(growth[["vcells"]], 5000)
  if (under_sanitizer()) skip("resident size means little under the sanitizer's quarantine")
  skip_if(is.na(growth[["rss_kb"]]), "no /proc/self/status")
  # The smallest large argument, left behind once per round, would add n times its size.
  smallest_kb <- min(vapply(large_cases(), function(case) 8 * max(lengths(case$args)), 0)) / 1024
  expect_lt(growth[["rss_kb"]], n * smallest_kb / 4)
})
