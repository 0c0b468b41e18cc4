# Progress of long work through progressr, whose handlers the user chooses (and which
# future workers report through); off unless asked for, and silent without progressr.

# A function to call once per step of n, reporting in the caller's frame.
progress_steps <- function(n, progress) {
  if (!isTRUE(progress) || n < 1L || !requireNamespace("progressr", quietly = TRUE)) return(function() invisible())
  progressr::progressor(steps = n, envir = parent.frame())
}

# The value of `expr`, with the work the core's stop checks see while it runs shown
# through progressr: `total` units (about one a rating read) fill the bar, which is
# held short of its end until `expr` is done. The core hands its work over at most
# every 100 ms (src/interface/routine.h), so a short call shows no steps in between.
# Future workers report through copies of the report, each its own share; the steps
# they relay are counted here, so that the end tops the bar up to 100 and no further.
with_core_progress <- function(expr, total, progress) {
  if (!isTRUE(progress) || !requireNamespace("progressr", quietly = TRUE)) return(expr)
  step <- progressr::progressor(steps = 100L)
  uuid <- step(amount = 0)$progressor_uuid
  shown <- 0
  done <- 0
  report <- function(work) {
    done <<- done + work
    percent <- min(99, floor(100 * done / max(total, 1)))
    if (percent > shown) {
      step(amount = percent - shown)
      shown <<- percent
    }
  }
  counted <- 0
  value <- withCallingHandlers(with_progress_report(report, expr), progression = function(p) {
    if (identical(p$progressor_uuid, uuid) && identical(p$type, "update")) counted <<- counted + p$amount
  })
  step(amount = max(0, 100 - counted))
  value
}

# `expr` run with `report` (a function of the work done since its last call, or NULL)
# as the core's progress report; a future worker gets its caller's this way.
with_progress_report <- function(report, expr) {
  old <- options(kovrin.core_progress = report)
  on.exit(options(old))
  expr
}

# The core's progress report now in effect, for the workers of a future plan.
progress_report <- function() getOption("kovrin.core_progress")
