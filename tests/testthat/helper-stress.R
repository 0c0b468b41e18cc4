# A table of calls for the reliability tests: every registered routine called with
# valid arguments, with arguments R must coerce, with each kind of argument it must
# refuse, and with the inputs on which its computation fails. A routine enters the
# table with one row in `routine_rows`; the conversion cases follow from its
# argument kinds.

# What a call must give: a value, compared bit for bit, or an error with its first
# class and message; `warning` is the message of a warning R's coercion raises.
succeeds <- function(routine, args, value, warning = NULL) {
  list(routine = routine, args = args, value = value, warning = warning)
}
fails <- function(routine, args, class, message) {
  list(routine = routine, args = args, class = class, message = message)
}

extent <- function(n) sprintf("Expecting a single value: [extent=%d].", n)

# What each kind of argument must refuse, with the first class and message.
argument_refusals <- list(
  vector = list(
    list("a", "Rcpp::not_compatible", not_compatible("character")),
    list(NULL, "Rcpp::not_compatible", not_compatible("NULL")),
    list(list(1), "Rcpp::not_compatible", not_compatible("list"))
  ),
  matrix = list(
    list(c(1, 2), "Rcpp::not_a_matrix", "Not a matrix."),
    list(data.frame(a = 1), "Rcpp::not_a_matrix", "Not a matrix."),
    list(matrix("a"), "Rcpp::not_compatible", not_compatible("character"))
  ),
  unsigned = list(
    list(c(1, 2), "Rcpp::not_compatible", extent(2)),
    list(numeric(), "Rcpp::not_compatible", extent(0)),
    list("a", "Rcpp::not_compatible", not_compatible("character"))
  ),
  signed = list(
    list(c(1L, 2L), "Rcpp::not_compatible", extent(2)),
    list("a", "Rcpp::not_compatible", not_compatible("character", "integer"))
  )
)

imaginary_discarded <- "imaginary parts discarded in coercion"

# One row per routine: the kind of each argument, valid arguments with their result,
# the failures of its computation as fails() cases, and `large`: cases whose
# arguments are big enough (tens of kilobytes) that a copy left behind by any call
# would show in the process's memory.
routine_rows <- list(
  list(routine = "_kovrin_nominal", kinds = "vector", args = list(c(1, 1, 2)), value = 1,
       failures = list(),
       large = list(succeeds("_kovrin_nominal", list(rep(1:4, 1000)), 3000))),
  list(routine = "_kovrin_absolute", kinds = "vector", args = list(c(1, 2, 3, 10)), value = 10,
       failures = list(
         fails("_kovrin_absolute", list(numeric()), "std::logic_error", "median(): object has no elements"),
         fails("_kovrin_absolute", list(c(1, NaN)), "std::logic_error", "median(): detected NaN")
       ),
       large = list(fails("_kovrin_absolute", list(c(seq_len(4999), NaN)), "std::logic_error",
                          "median(): detected NaN"))),
  list(routine = "_kovrin_quadratic", kinds = "vector", args = list(c(1, 2, 3)),
       value = 2.0000000000000004,
       failures = list(
         fails("_kovrin_quadratic", list(numeric()), "std::logic_error", "mean(): object has no elements")
       ),
       large = list(succeeds("_kovrin_quadratic", list(rep(c(1, 3), 2500)), 5000))),
  list(routine = "_kovrin_hubert", kinds = "vector", args = list(c(2, 2, 3)), value = 1,
       failures = list(
         fails("_kovrin_hubert", list(numeric()), "std::out_of_range", "Mat::operator(): index out of bounds")
       ),
       large = list(succeeds("_kovrin_hubert", list(c(rep(2, 4999), 3)), 1)))
)

with_arg <- function(args, position, value) {
  args[position] <- list(value)
  args
}

# Under options(warn = 2) the warning of a case is an R error, and the call must end
# in it like any other failure.
converted_warning <- function(case) {
  c(fails(case$routine, case$args, "simpleError", paste("(converted from warning)", case$warning)),
    list(warn = 2))
}

# Every case of a row: the valid call, the same call with each argument in integer
# storage (where its values allow) and in complex storage (R warns that it drops the
# imaginary parts; under warn = 2 that is an error), each refusal of each argument,
# and the computation's failures.
row_cases <- function(row) {
  tagged <- function(case, tag) c(case, list(tag = tag))
  cases <- list(tagged(succeeds(row$routine, row$args, row$value), "value"))
  for (position in seq_along(row$args)) {
    arg <- row$args[[position]]
    kind <- row$kinds[[position]]
    if (all(is.finite(arg) & arg == trunc(arg) & abs(arg) < 2^31)) {
      storage.mode(arg) <- "integer"
      cases <- c(cases, list(tagged(succeeds(row$routine, with_arg(row$args, position, arg), row$value),
                                    "integer storage")))
    }
    complex_case <- succeeds(row$routine, with_arg(row$args, position, row$args[[position]] + 1i),
                             row$value, warning = imaginary_discarded)
    cases <- c(cases, list(tagged(complex_case, "complex storage"),
                           tagged(converted_warning(complex_case), "complex storage, warn = 2")))
    for (refusal in argument_refusals[[kind]]) {
      cases <- c(cases, list(tagged(fails(row$routine, with_arg(row$args, position, refusal[[1]]),
                                          refusal[[2]], refusal[[3]]),
                                    paste(kind, "refused:", refusal[[2]]))))
    }
  }
  failures <- lapply(seq_along(row$failures), function(i) tagged(row$failures[[i]], paste("failure", i)))
  c(cases, failures)
}

routine_cases <- function() unlist(lapply(routine_rows, row_cases), recursive = FALSE)

# The cases run under gctorture: by default the first case of each tag of each
# routine (a valid call, each kind of coercion, of refusal and of warn = 2 error,
# every failure of the computation), but a warned, muffled coercion only once, since
# R's handling of the warning dominates the time and the routine's part of it is an
# ordinary coercion. With KOVRIN_HEAVY set, every case, the large ones included.
torture_cases <- function() {
  if (heavy_run()) return(c(routine_cases(), large_cases()))
  cases <- routine_cases()
  keys <- vapply(cases, function(case) {
    if (identical(case$tag, "complex storage")) case$tag else paste(case$routine, case$tag)
  }, "")
  cases[!duplicated(keys)]
}

# The large cases, and each of their arguments in complex storage under warn = 2,
# which fails only after the earlier arguments are converted.
large_cases <- function() {
  cases <- list()
  for (case in unlist(lapply(routine_rows, `[[`, "large"), recursive = FALSE)) {
    cases <- c(cases, list(case))
    for (position in seq_along(case$args)) {
      cases <- c(cases, list(converted_warning(succeeds(
        case$routine, with_arg(case$args, position, case$args[[position]] + 1i), NULL,
        warning = imaginary_discarded))))
    }
  }
  cases
}

# The call of a case, and what it gave: `value` or `error`, and the warnings raised
# (muffled, except under warn = 2, where they must turn into errors). With `torture`,
# the garbage collector runs at every allocation from the start of .Call until it
# returns or its error unwinds. No expectation is checked here.
run_case <- function(case, torture = FALSE) {
  # Arguments are named in the call, as in the package's own code: R deparses the
  # call when it turns a warning into an error, and inlined values would make that
  # costly under gctorture.
  names <- paste0("arg", seq_along(case$args))
  call <- as.call(c(quote(.Call), quote(routine), lapply(names, as.name)))
  env <- list2env(c(list(routine = get(case$routine, envir = asNamespace("kovrin"))),
                    stats::setNames(case$args, names)), parent = baseenv())
  evaluate <- function() {
    on.exit(gctorture(FALSE))
    gctorture(torture)
    list(value = eval(call, env))
  }
  if (identical(case$warn, 2)) {
    old <- options(warn = 2)
    on.exit(options(old))
    return(c(tryCatch(evaluate(), error = function(e) list(error = e)), list(warnings = character())))
  }
  warnings <- character()
  outcome <- withCallingHandlers(
    tryCatch(evaluate(), error = function(e) list(error = e)),
    warning = function(w) {
      gctorture(FALSE)  # the handler is R's code, not the routine's: keep it fast
      warnings <<- c(warnings, conditionMessage(w))
      gctorture(torture)
      invokeRestart("muffleWarning")
    }
  )
  c(outcome, list(warnings = warnings))
}

# A cheap form of expect_outcome() for loops of thousands of calls.
outcome_holds <- function(outcome, case) {
  if (is.null(case$class)) {
    is.null(outcome$error) && identical(outcome$value, case$value, num.eq = FALSE)
  } else {
    !is.null(outcome$error) && identical(class(outcome$error)[[1]], case$class) &&
      identical(conditionMessage(outcome$error), case$message)
  }
}

describe_case <- function(case) {
  paste(case$routine, paste(vapply(case$args, format_bits, ""), collapse = "; "))
}

# Checks what run_case() gave against the case.
expect_outcome <- function(outcome, case) {
  info <- describe_case(case)
  if (is.null(case$class)) {
    if (!is.null(outcome$error)) {
      expect(FALSE, sprintf("failed with '%s' (%s)", conditionMessage(outcome$error), info))
      return(invisible())
    }
    expect_bits(outcome$value, case$value, info = info)
    expect_identical(outcome$warnings, if (is.null(case$warning)) character() else case$warning,
                     info = info)
  } else if (identical(case$warn, 2)) {
    expect_s3_class(outcome$error, case$class)
    expect_identical(conditionMessage(outcome$error), case$message, info = info)
  } else {
    expect_cpp_error(if (is.null(outcome$error)) outcome$value else stop(outcome$error),
                     case$class, case$message, info = info)
    expect_identical(outcome$warnings, character(), info = info)
  }
}

# run_case() with torture for each case, in a child R session: a crash there (the
# usual sign of an object left unprotected) fails the test instead of ending the
# suite, and the child's small heap keeps each forced collection quick. Each case
# runs once without torture first, so that first-use work is not tortured.
tortured_outcomes <- function(cases) {
  helpers <- list.files(testthat::test_path(), "^helper.*[.]R$", full.names = TRUE)
  callr::r(function(helpers, cases) {
    for (helper in helpers) sys.source(helper, envir = globalenv())
    for (case in cases) run_case(case)
    lapply(cases, run_case, torture = TRUE)
  }, args = list(helpers, cases), libpath = .libPaths())
}

vm_rss_kb <- function() {
  status <- "/proc/self/status"
  if (!file.exists(status)) return(NA_real_)
  line <- grep("^VmRSS:", readLines(status), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

# Set by the sanitizer run, whose allocator keeps freed memory in quarantine.
under_sanitizer <- function() nzchar(Sys.getenv("KOVRIN_SANITIZER"))

# Set by the sanitizer run for its longer variant of the torture and memory tests.
heavy_run <- function() nzchar(Sys.getenv("KOVRIN_HEAVY"))
