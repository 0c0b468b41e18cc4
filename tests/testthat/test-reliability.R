# Calls that succeed and calls that fail, in every way the table of
# helper-stress.R lists, must give exactly their result or their condition, also
# while the garbage collector runs at every allocation, and must leave nothing behind.

test_that("every registered routine has a row of reliability cases", {
  registered <- names(getDLLRegisteredRoutines("kovrin")$.Call)
  expect_setequal(vapply(routine_rows, `[[`, "", "routine"), registered)
})

test_that("each case gives its value or its condition", {
  cases <- routine_cases()
  expect_identical(case_problems(lapply(cases, run_case), cases), character())
})

test_that("under gctorture each case still gives its value or its condition", {
  cases <- torture_cases()
  expect_identical(case_problems(tortured_outcomes(cases), cases), character())
  message(sprintf("gctorture: %d calls", length(cases)))
})

test_that("every call leaves the random-number scope, however it ends", {
  # Leaving the scope stores the generator's state as .Random.seed, so a seed
  # removed before the call is back after it.
  old_seed <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (!is.null(old_seed)) assign(".Random.seed", old_seed, globalenv()))
  unbalanced <- character()
  for (case in routine_cases()) {
    if (exists(".Random.seed", globalenv())) rm(".Random.seed", envir = globalenv())
    run_case(case)
    if (!exists(".Random.seed", globalenv())) unbalanced <- c(unbalanced, describe_case(case))
  }
  expect_identical(unbalanced, character())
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
  loop <- function(n_small, phases, n_large) {
    small <- routine_cases()
    large <- large_cases()
    rounds <- function(n, cases) {
      problems <- character()
      for (round in seq_len(n)) problems <- c(problems, case_problems(lapply(cases, run_case), cases))
      unique(problems)
    }
    memory <- function() {
      used <- gc(full = TRUE)[, "used"]
      c(ncells = used[[1]], vcells = used[[2]], rss_kb = vm_rss_kb())
    }
    rounds(10, small)
    rounds(10, large)
    before <- memory()
    problems <- rounds(n_small, small)
    # The heap and the allocator grow in steps for a while, at moments no warm-up
    # predicts, while a leak grows the resident size in every phase.
    rss <- memory()[["rss_kb"]]
    for (phase in seq_len(phases)) {
      problems <- c(problems, rounds(n_large, large))
      rss <- c(rss, memory()[["rss_kb"]])
    }
    list(problems = unique(problems), growth = memory() - before, phase_growth = diff(rss),
         calls = n_small * length(small) + phases * n_large * length(large),
         smallest_kb = min(vapply(large, function(case) 8 * max(lengths(case$args)), 0)) / 1024)
  }
  n_large <- if (heavy_run()) 100 else 25
  result <- in_child(loop, n_small = if (heavy_run()) 150 else 25, phases = 4, n_large = n_large)
  growth <- result$growth
  message(sprintf("memory loop: %d calls, growth %s; resident growth by phase (kB): %s", result$calls,
                  paste(names(growth), growth, collapse = ", "), paste(result$phase_growth, collapse = ", ")))
  expect_identical(result$problems, character())
  # A few hundred cells of slack for R's own caches; a cell left per call is thousands.
  expect_lt(growth[["ncells"]], 500)
  expect_lt(growth[["vcells"]], 5000)
  if (under_sanitizer()) skip("resident size means little under the sanitizer's quarantine")
  skip_if(anyNA(result$phase_growth), "no /proc/self/status")
  # The smallest large argument, left behind once per round, would add n_large times
  # its size in every phase.
  expect_lt(min(result$phase_growth), n_large * result$smallest_kb / 4)
})

test_that("wide tables of raters are fitted or refused quickly, with their pairs counted, not enumerated", {
  set.seed(25)
  wide <- function(n, raters, missing = 0) {
    x <- matrix(sample(1:3, n * raters, TRUE), n)
    if (missing > 0) x[sample(length(x), round(missing * length(x)))] <- NA
    x
  }
  one_item <- wide(1, 1e5)
  cases <- list(
    list(what = "Fleiss' kappa of one item by 1e5 raters",
         call = function() agreement(one_item), seconds = 5),
    list(what = "Hubert's kappa, 90% missing, on 3000 raters",
         call = function() hubert_kappa(wide(20, 3000, 0.9)), seconds = 5),
    list(what = "Light's kappa of one item by 1e5 raters", call = function() light_kappa(one_item),
         class = "kovrin_error_budget", seconds = 2)
  )
  for (case in cases) {
    started <- proc.time()[["elapsed"]]
    outcome <- tryCatch(suppressWarnings(case$call()), error = identity)
    expect_lt(proc.time()[["elapsed"]] - started, case$seconds)
    if (is.null(case$class)) {
      expect_s3_class(outcome, "kovrin_agreement")
    } else {
      expect_s3_class(outcome, case$class)
    }
  }
  # A pair of raters with chance agreement 1 is named, with its reason.
  flat_pair <- cbind(c(1, 1, 1, 1), c(1, 1, 1, 1), c(1, 2, 3, 2))
  expect_warning(fit <- light_kappa(flat_pair), "raters 1 and 2 (columns 1 and 2) rate the 4 items they share with chance agreement 1", fixed = TRUE)
  expect_identical(fit$estimate, NaN)
})
