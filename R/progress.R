# Progress of long work through progressr, whose handlers the user chooses (and which
# future workers report through); off unless asked for, and silent without progressr.

# A function to call once per step of n, reporting in the caller's frame.
progress_steps <- function(n, progress) {
  if (!isTRUE(progress) || n < 1L || !requireNamespace("progressr", quietly = TRUE)) return(function() invisible())
  progressr::progressor(steps = n, envir = parent.frame())
}
