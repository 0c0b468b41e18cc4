#' Threads for the per-item computations
#'
#' The per-item observed and chance terms of every coefficient are computed on
#' several threads. Each item is computed by one thread in the same order as without
#' threads, every sum over items runs in a fixed order afterwards, and nothing in the
#' threaded part calls R or BLAS, so results are identical, bit for bit, for every
#' number of threads. An interrupt (Ctrl-C) is noticed by the main thread, which
#' stops the workers.
#'
#' The number of threads is, in this order, the `threads` argument of a coefficient
#' function, the option `kovrin.threads`, or half the logical cores of the machine
#' (at least one). More than twice the logical cores (and more than 8 on smaller
#' machines) only adds overhead, so larger numbers are capped there. Where the
#' environment variable `_R_CHECK_LIMIT_CORES_` is set (as `R CMD check --as-cran`
#' does), at most two threads are used.
#'
#' Starting a thread costs about as much as reading tens of thousands of ratings, so
#' without a `threads` argument a coefficient uses no more threads than its table
#' has blocks of 2^15 ratings (one thread below that): a small table is never slower
#' for the default or the option than on one thread. A `threads` argument is used as
#' given.
#'
#' @param threads The number of threads, a whole number of at least 1, or `NULL` for
#'   the option `kovrin.threads` or the default.
#' @return `kovrin_threads()`: the number of threads a computation would use.
#' @examples
#' kovrin_threads()
#' old <- options(kovrin.threads = 1)
#' kovrin_threads()
#' options(old)
#' @export
kovrin_threads <- function(threads = NULL) {
  name <- "threads"
  if (is.null(threads)) {
    threads <- getOption("kovrin.threads")
    name <- "options(kovrin.threads)"
  }
  if (is.null(threads)) {
    threads <- default_threads()
  } else {
    threads <- check_whole(threads, name, min = 1L)
  }
  # A mistaken count must not start a thread per item.
  threads <- min(threads, max_threads())
  if (cores_limited()) threads <- min(threads, 2L)
  threads
}

# The threads a fit on n_ratings ratings uses: the `threads` argument as given, else
# the option or the default, as many of them as the core finds pay on the work.
fit_threads <- function(threads, n_ratings) {
  if (!is.null(threads)) return(kovrin_threads(threads))
  call_threads_for_work(kovrin_threads(), n_ratings)
}

max_threads <- function() {
  cores <- logical_cores()
  max(8L, if (is.na(cores)) 1L else 2L * as.integer(cores))
}

default_threads <- function() {
  cores <- logical_cores()
  if (is.na(cores)) 1L else max(1L, as.integer(cores %/% 2L))
}

# Asked once per session: detectCores() starts a shell on Linux, which costs
# milliseconds, as much as a whole coefficient on a table of 10^5 ratings.
logical_cores <- local({
  cores <- NULL
  function() {
    if (is.null(cores)) cores <<- parallel::detectCores(logical = TRUE)
    cores
  }
})

cores_limited <- function() {
  limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", "")
  nzchar(limit) && !identical(toupper(limit), "FALSE")
}
