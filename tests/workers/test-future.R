# Partial results computed by the worker processes of a future plan, merged where the
# call was made: the bits of the same ratings in memory. Run by scripts/test, apart
# from R CMD check.
library(testthat)
library(kovrin)

test_that("partials of chunks computed on multisession workers merge to the in-memory fit", {
  future::plan(future::multisession, workers = 2)
  on.exit(future::plan(future::sequential))
  set.seed(11)
  n <- 2000
  long <- data.frame(task = rep(sprintf("t%d", seq_len(n)), each = 3),
                     worker = as.vector(replicate(n, sample.int(300, 3))),
                     label = sample(c("cat", "dog", "bird", "fish"), 3 * n, TRUE))
  chunk_of_item <- sample.int(5, n, TRUE)
  chunks <- split(long, chunk_of_item[match(long$task, unique(long$task))])
  pids <- future.apply::future_lapply(1:4, function(i) Sys.getpid())
  expect_false(Sys.getpid() %in% unlist(pids))
  parts <- future.apply::future_lapply(unname(chunks), function(rows) {
    kovrin::agreement_parts(kovrin::ratings_from_long(rows, task, worker, label))
  }, future.seed = TRUE)
  merged <- do.call(merge, c(parts, progress = TRUE))
  in_memory <- ratings_from_long(long, task, worker, label)
  for (fit in list(function(x) fleiss_kappa(x), function(x) gwet_ac(x), function(x) krippendorff_alpha(x),
                   function(x) percent_agreement(x), function(x) brennan_prediger(x))) {
    expect_identical(unclass(fit(merged))[c("estimate", "se", "conf_int", "p_value")],
                     unclass(fit(in_memory))[c("estimate", "se", "conf_int", "p_value")])
  }
})
