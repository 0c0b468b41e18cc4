#' Seeing what a coefficient does
#'
#' With `options(kovrin.verbose = TRUE)`, each coefficient says, in a message per
#' step, what it did and how long it took: how the ratings were read and coded, how
#' the core told the items apart (their count profiles, by which path, and how many
#' distinct ones), the finishing step, and the spreading of each item's terms. The
#' steps inside the core are the core's own report, so every binding shows the same.
#'
#' @name kovrin_verbose
#' @examples
#' old <- options(kovrin.verbose = TRUE)
#' fit <- fleiss_kappa(matrix(c(1, 2, 2, 1, 1, 2, 3, 3, 3), 3))
#' options(old)
NULL

is_verbose <- function() isTRUE(getOption("kovrin.verbose"))

# Each step as a message: "kovrin: what (0.012 s)".
show_steps <- function(steps) {
  if (!is_verbose() || is.null(steps)) return(invisible())
  for (i in seq_len(nrow(steps))) message(sprintf("kovrin: %s (%.3f s)", steps$step[[i]], steps$seconds[[i]]))
}

# The value of expr, its time shown as a step when verbose; describe(value) says what
# was done.
timed_step <- function(expr, describe) {
  if (!is_verbose()) return(expr)
  start <- proc.time()[["elapsed"]]
  value <- expr
  show_steps(data.frame(step = describe(value), seconds = proc.time()[["elapsed"]] - start))
  value
}

# What the coding made of a table.
coding_step <- function(prepared) {
  type <- c(numeric = "numeric", ordered = "ordered", categorical = "categorical")[[prepared$type]]
  sprintf("coded the %s ratings of %d items by %d raters on a scale of %d categories", type, nrow(prepared$index),
          ncol(prepared$index), length(prepared$scale))
}
