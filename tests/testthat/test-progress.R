# The progressr conditions a call signals, as a list of (type, amount) records;
# progressr reports in non-interactive sessions only where enabled.
progress_of <- function(expr) {
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  seen <- list()
  withCallingHandlers(expr, progression = function(p) {
    seen[[length(seen) + 1L]] <<- list(type = p$type, amount = if (is.null(p$amount)) 0 else p$amount)
  })
  seen
}

update_amounts <- function(seen) {
  amounts <- vapply(Filter(function(p) p$type == "update", seen), `[[`, 0, "amount")
  amounts[amounts > 0]
}

# Long ratings whose coding in the core takes well over the 0.1 s between two reports:
# integer labels that are not their own codes.
slow_long <- function(n_items = 1e6) {
  set.seed(3)
  item <- rep(seq_len(n_items), each = 3)
  data.frame(item = item * 1999L + 12345L, rater = ((7L * item + 0:2) %% 2000L) * 1000L + 17L,
             rating = sample.int(5L, 3 * n_items, TRUE))
}

test_that("coding long ratings and the bootstrap report the core's work only when asked to", {
  skip_if_not_installed("progressr")
  long <- slow_long()
  expect_length(progress_of(ratings_from_long(long)), 0L)
  quiet <- ratings_from_long(long)
  seen <- progress_of(shown <- ratings_from_long(long, progress = TRUE))
  expect_identical(shown, quiet)
  expect_identical(seen[[1]]$type, "initiate")
  amounts <- update_amounts(seen)
  # Steps while the core works, then the rest at the end: the whole bar, never more.
  expect_gt(length(amounts), 1L)
  expect_equal(sum(amounts), 100)
  # The option that carries the report is restored after the call.
  expect_null(getOption("kovrin.core_progress"))

  # On one thread, so that the replicates take well over 0.1 s.
  old <- options(kovrin.threads = 1)
  on.exit(options(old))
  fit <- fleiss_kappa(matrix(sample.int(4L, 4e4 * 6, TRUE), ncol = 6))
  expect_length(progress_of(confint(fit, method = "bootstrap", R = 1000, seed = 1)), 0L)
  seen <- progress_of(bounds <- confint(fit, method = "bootstrap", R = 1000, seed = 1, progress = TRUE))
  expect_identical(bounds, confint(fit, method = "bootstrap", R = 1000, seed = 1))
  amounts <- update_amounts(seen)
  expect_gt(length(amounts), 1L)
  expect_equal(sum(amounts), 100)
})

test_that("the core hands its work to the report from the stop checks, workers' included", {
  reported <- 0
  old <- options(kovrin.core_progress = function(work) reported <<- reported + work, kovrin.threads = 4)
  on.exit(options(old))
  codes <- matrix(sample.int(4L, 2e5 * 6, TRUE), ncol = 6)
  fit <- fleiss_kappa(codes)
  reported <- 0
  # On threads the calling thread only waits: all the work reported is the workers'.
  confint(fit, method = "bootstrap", R = 300, seed = 2)
  # Each replicate reads about every cell once; the last 0.1 s goes unreported.
  expect_gt(reported, 300 * length(codes) / 4)
})

test_that("future workers report the bootstrap's progress through the caller's handlers", {
  skip_if_not_installed("progressr")
  skip_if_not_installed("future.apply")
  skip_on_cran()
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan))
  fit <- fleiss_kappa(matrix(sample.int(4L, 4e4 * 6, TRUE), ncol = 6))
  seen <- progress_of(bounds <- confint(fit, method = "bootstrap", R = 600, seed = 4, progress = TRUE))
  amounts <- update_amounts(seen)
  expect_gt(length(amounts), 1L)
  expect_equal(sum(amounts), 100)
  expect_identical(bounds, confint(fit, method = "bootstrap", R = 600, seed = 4))
})
