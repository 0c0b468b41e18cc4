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
  # The longer loop sharpens only the resident-size bound, which the sanitizer's
  # quarantine voids; R's cells show a leak of one per call in the shorter one.
  longer <- heavy_run() && !under_sanitizer()
  n_large <- if (longer) 100 else 25
  result <- in_child(loop, n_small = if (longer) 150 else 25, phases = 4, n_large = n_large)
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

# The coefficients' own reliability cases: each row a call, what it is held to, and
# the bound it keeps.
scale_ratings <- rbind(c(1, 1, 2), c(2, 2, 2), c(3, 3, 1), c(1, 1, 1), c(2, 3, 3), c(3, 2, 3))

test_that("no coefficient depends on where the scale sits or on its unit", {
  x <- scale_ratings
  # call on moved ratings, the same call on x; the bound is the same bits.
  rows <- list(
    list(quote(fleiss_kappa(x + 2^52, weights = "quadratic")), quote(fleiss_kappa(x, weights = "quadratic"))),
    list(quote(agreement(x + 1e15, kind = "quadratic", chance = "cohen", k = 3)),
         quote(agreement(x, kind = "quadratic", chance = "cohen", k = 3))),
    list(quote(agreement(x + 1e12, kind = "quadratic")), quote(agreement(x, kind = "quadratic"))),
    list(quote(agreement(x + 2^52, kind = "absolute", chance = "cohen")), quote(agreement(x, kind = "absolute", chance = "cohen"))),
    list(quote(agreement(x * 2^-1070, kind = "quadratic")), quote(agreement(x, kind = "quadratic"))),
    list(quote(agreement(x * 2^1000, kind = "absolute")), quote(agreement(x, kind = "absolute"))),
    list(quote(krippendorff_alpha(x + 2^52, "interval")), quote(krippendorff_alpha(x, "interval"))),
    list(quote(krippendorff_alpha(x + 1e15, "ordinal")), quote(krippendorff_alpha(x, "ordinal"))),
    list(quote(krippendorff_alpha(x * 2^1000, "interval")), quote(krippendorff_alpha(x, "interval"))),
    list(quote(krippendorff_alpha(x * 2^-1070, "ratio")), quote(krippendorff_alpha(x, "ratio"))),
    list(quote(krippendorff_alpha(x * 2^1000, weights = "quadratic")), quote(krippendorff_alpha(x, weights = "quadratic"))),
    list(quote(conger_kappa(x * 2^-1000, weights = "linear")), quote(conger_kappa(x, weights = "linear"))),
    list(quote(conger_kappa(x * 2^-1070, weights = "linear")), quote(conger_kappa(x, weights = "linear"))),
    list(quote(fleiss_kappa(x * 2^-1000, weights = "quadratic")), quote(fleiss_kappa(x, weights = "quadratic"))),
    list(quote(percent_agreement(x * 2^-1000, weights = "bipolar")), quote(percent_agreement(x, weights = "bipolar"))),
    list(quote(percent_agreement(x * 2^1000, weights = "bipolar")), quote(percent_agreement(x, weights = "bipolar"))),
    list(quote(gwet_ac((x - 2) * 1.7e308, weights = "quadratic")), quote(gwet_ac(x - 2, weights = "quadratic")))
  )
  numbers <- function(fit) fit[c("estimate", "se", "conf_int", "p_value")]
  for (row in rows) {
    moved <- suppressMessages(eval(row[[1]]))
    expect_identical(numbers(moved), numbers(eval(row[[2]])), info = deparse1(row[[1]]))
    expect_false(anyNA(moved$estimate), info = deparse1(row[[1]]))
  }
  # The weights themselves, at either end of the doubles.
  for (unit in c(2^-1000, 2^1000)) {
    expect_identical(unname(kovrin_weights(c(1, 2, 3) * unit, "bipolar")), unname(kovrin_weights(1:3, "bipolar")))
  }
})

test_that("alpha under a metric on continuous ratings, with no matrix of distances, is Krippendorff's", {
  set.seed(11)
  x <- matrix(round(1e6 + rnorm(120) * 10, 3), 40)
  x[sample(length(x), 20)] <- NA
  # The reference sums distances in doubles, the fit in double-double from exact
  # differences: the bound is the reference's own rounding.
  expect_alpha_metrics(x, c(estimate = 1e-9, se = 1e-7))
})

test_that("large scales are refused by their size, never by the allocator", {
  set.seed(3)
  y <- matrix(rexp(3e4), ncol = 3)
  # 3 x 10^4 values: alpha under every metric but ratio needs memory linear in the ratings.
  for (metric in c("nominal", "ordinal", "interval")) {
    expect_false(is.na(krippendorff_alpha(y, metric)$estimate), info = metric)
  }
  # The ratio metric's chance visits every pair of values: charged to the work budget.
  old <- options(kovrin.max_work = 1e8)
  on.exit(options(old))
  expect_error(krippendorff_alpha(y, "ratio"), class = "kovrin_error_budget",
               regexp = "ratio metric's distances over all pairs of values needs about 1.4e+09 steps",
               fixed = TRUE)
  options(old)
  # The bootstrap of alpha under a metric resamples the items' profiles on the scale's
  # values, with no matrix of distances either.
  fit <- krippendorff_alpha(y[1:3000, ], "interval")
  expect_true(all(is.finite(confint(fit, method = "bootstrap", R = 2, seed = 1))))
})

test_that("refusals name the real problem", {
  rows <- list(
    list(quote(fleiss_kappa(ratings_from_counts(diag(3)))), "kovrin_error_not_applicable",
         "every item of `ratings` has only one rating"),
    list(quote(fleiss_kappa(`rownames<-`(scale_ratings, c("a", "b", "a", "c", "d", "b")))), "kovrin_error_input",
         "the row names of `ratings` label more than one row with a, b: ratings need one row per item"),
    list(quote(krippendorff_alpha(`rownames<-`(scale_ratings, rep("u", 6)), "interval")), "kovrin_error_input",
         "label more than one row with u")
  )
  for (row in rows) expect_error(eval(row[[1]]), class = row[[2]], regexp = row[[3]], fixed = TRUE)
})

test_that("wide tables of raters are fitted or refused by the budget, with their pairs counted, not enumerated", {
  set.seed(25)
  wide <- function(n, raters, missing = 0) {
    x <- matrix(sample(1:3, n * raters, TRUE), n)
    if (missing > 0) x[sample(length(x), round(missing * length(x)))] <- NA
    x
  }
  one_item <- wide(1, 1e5)
  cases <- list(
    list(what = "Fleiss' kappa of one item by 1e5 raters",
         call = function() agreement(one_item)),
    list(what = "Hubert's kappa, 90% missing, on 3000 raters",
         call = function() hubert_kappa(wide(20, 3000, 0.9))),
    list(what = "Light's kappa of one item by 1e5 raters", call = function() light_kappa(one_item),
         class = "kovrin_error_budget")
  )
  for (case in cases) {
    outcome <- tryCatch(suppressWarnings(case$call()), error = identity)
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
