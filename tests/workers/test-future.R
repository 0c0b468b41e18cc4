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

# A worker that dies takes its chunk with it: future signals a FutureError for that
# chunk alone, and the chunk is submitted again. A chunk lost on every try is an error,
# never a merge of the chunks that came back, which would be the fit of fewer items.
partials_of_chunks <- function(chunks, pause, tries = 3) {
  # Sending a chunk to a dead worker fails as receiving from one does.
  submit <- function(rows) {
    tryCatch(future::future({
      Sys.sleep(pause)  # the worker is busy with the chunk when it is killed
      kovrin::agreement_parts(kovrin::ratings_from_long(rows, task, worker, label))
    }, globals = list(rows = rows, pause = pause), seed = TRUE), FutureError = function(e) NULL)
  }
  collect <- function(f) if (!is.null(f)) tryCatch(future::value(f), FutureError = function(e) NULL)
  futures <- lapply(chunks, submit)
  on_submit(futures)
  parts <- lapply(futures, collect)
  resubmitted <- integer()
  for (try in seq_len(tries - 1L)) {
    lost <- which(vapply(parts, is.null, logical(1)))
    if (length(lost) == 0L) break
    resubmitted <- union(resubmitted, lost)
    parts[lost] <- lapply(lapply(chunks[lost], submit), collect)
  }
  lost <- which(vapply(parts, is.null, logical(1)))
  if (length(lost) > 0L) stop(sprintf("chunks %s lost with their workers", paste(lost, collapse = ", ")), call. = FALSE)
  list(parts = parts, resubmitted = resubmitted)
}

crowd_chunks <- function(n = 1500, n_chunks = 4) {
  set.seed(12)
  long <- data.frame(task = rep(sprintf("t%d", seq_len(n)), each = 3),
                     worker = as.vector(replicate(n, sample.int(200, 3))),
                     label = sample(c("cat", "dog", "bird"), 3 * n, TRUE))
  chunk_of_item <- rep_len(seq_len(n_chunks), n)
  list(long = long, chunks = unname(split(long, chunk_of_item[match(long$task, unique(long$task))])))
}

worker_pids <- function(n) unlist(future::value(lapply(seq_len(n), function(i) future::future({ Sys.sleep(0.5); Sys.getpid() }))))

test_that("a worker killed mid-chunk loses only its chunk, which is resubmitted: the merge has the in-memory bits", {
  future::plan(future::multisession, workers = 2)
  on.exit(future::plan(future::sequential))
  pids <- worker_pids(2)
  expect_length(unique(pids), 2)
  data <- crowd_chunks()
  on_submit <<- function(futures) {
    Sys.sleep(0.3)
    tools::pskill(pids[[1]], tools::SIGKILL)
  }
  computed <- partials_of_chunks(data$chunks, pause = 1.5)
  # The kill cost a chunk of the last wave, which ran on the killed worker.
  expect_length(computed$resubmitted, 1)
  expect_true(all(computed$resubmitted %in% 3:4))
  merged <- do.call(merge, unname(computed$parts))
  in_memory <- ratings_from_long(data$long, task, worker, label)
  for (fit in list(fleiss_kappa, gwet_ac, krippendorff_alpha)) {
    expect_identical(unclass(fit(merged))[c("estimate", "se", "conf_int", "p_value")],
                     unclass(fit(in_memory))[c("estimate", "se", "conf_int", "p_value")])
  }
})

test_that("when every worker dies the chunks end in a clear error at once, without a partial merge", {
  future::plan(future::multisession, workers = 2)
  on.exit(future::plan(future::sequential))
  pids <- worker_pids(2)
  data <- crowd_chunks()
  on_submit <<- function(futures) {
    Sys.sleep(0.3)
    for (pid in pids) tools::pskill(pid, tools::SIGKILL)
  }
  parts <- NULL
  took <- system.time(expect_error(parts <- partials_of_chunks(data$chunks, pause = 1.5),
                                   "chunks [0-9, ]+ lost with their workers"))[["elapsed"]]
  expect_null(parts)
  expect_lt(took, 30)
  # future's own condition for a chunk whose worker is gone.
  expect_error(future::value(future::future(1)), class = "FutureError")
})
