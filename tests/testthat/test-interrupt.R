# A long call stops soon after the user interrupts R, R stays usable and nothing of
# the call is left behind. Each long routine runs in a child R session, which this
# process interrupts as a user's Ctrl-C would.

# Calls that would run for minutes: every subset of 10 of 20 raters, or 10^6 index
# tuples, on ratings that are all distinct, so that no shortcut of the fast paths
# applies; and two whose single units of work take seconds each: one item's 145
# million subsets, and one tuple's terms over 20000 groups. The ratings (megabytes)
# would show in the child's memory if an interrupted call left its copies behind.
long_calls <- list(
  muds_simple_cpp = quote(.Call(routine("_kovrin_muds_simple_cpp"), ratings, 10, 2)),
  mus_fleiss_cpp = quote(.Call(routine("_kovrin_mus_fleiss_cpp"), ratings[, 1:10], as.double(1:10),
                               probs, 7, 2)),
  mus_cohen_cpp = quote(.Call(routine("_kovrin_mus_cohen_cpp"), ratings[, 1:10], as.double(1:10),
                              probs, 7, 2, matrix(0:9, 1))),
  heavy_item = quote(.Call(routine("_kovrin_muds_simple_cpp"), ratings[1:3, c(1:20, 1:10)] + 0.5,
                           14, 1)),
  heavy_tuple = quote(.Call(routine("_kovrin_mus_cohen_cpp"), ratings[, 1:10], as.double(1:10),
                            probs, 2, 2, matrix(0:1, 20000, 2, byrow = TRUE))),
  # Worker threads stop when the main thread, which alone asks R, is interrupted.
  present_means = quote(.Call(routine("_kovrin_present_means"), ratings, 10, 2, 4)),
  mus_fleiss_threads = quote(.Call(routine("_kovrin_mus_fleiss_threads"), ratings[, 1:10], as.double(1:10),
                                   probs, 7, 2, 4)),
  # The weight-matrix kernel: Light's kappa over the 79800 pairs of 400 raters.
  light_kappa = quote(.Call(routine("_kovrin_light_fit"), codes, diag(3), 1, Inf, 0.95, 0)),
  # Light's kappa's replicates on 4 threads, each finishing 190 pairs' tables.
  light_bootstrap = quote(.Call(routine("_kovrin_light_bootstrap"), codes[, 1:20], diag(3), 1,
                                matrix(12345, 6, 200000), 4)),
  # The bootstrap: 2 x 10^5 replicates of those 20000 items on 4 threads.
  bootstrap_sums = quote(.Call(routine("_kovrin_bootstrap_sums"), matrix(0, 20000, 0), codes, rep(1, 20000),
                               rep(0, 20000), 3, 0L, 1L, matrix(12345, 6, 200000), 4)),
  # The pooled coefficients' bootstrap from count profiles: 2 x 10^5 replicates of
  # 20000 items of 400 ratings on 4 threads, and the BCa interval's jackknife, one
  # finish per distinct profile (about 20000) on one thread.
  pooled_bootstrap = quote(.Call(routine("_kovrin_pooled_bootstrap"), codes, diag(3), 3, matrix(12345, 6, 200000),
                                 4, Inf, Inf)),
  pooled_jackknife = quote(.Call(routine("_kovrin_pooled_jackknife"), codes, diag(3), 3, 1, Inf, Inf)),
  # Through a kovrin function, which re-signals the routines' errors: the interrupt
  # passes a tryCatch(error = ) as an interrupt.
  subset_disagreement = quote(tryCatch(kovrin::subset_disagreement(ratings, 10, "absolute"),
                                       error = function(e) "caught as an error")),
  # Chance by held value: 20000 values each held against every value drawn.
  fleiss_held_chance = quote(.Call(routine("_kovrin_fleiss_held_chance"), as.double(1:20000),
                                   matrix(1 / 20000, 20000, 1), 2, 2)),
  # The same tables behind Fleiss-type chance with missing ratings on many values.
  held_chance_missing = quote(kovrin::agreement(spread_values, kind = "quadratic", k = 3))
)

start_child <- function() {
  skip_if_not_installed("callr")
  # Resident size then follows live memory (see exact_rss_env()).
  session <- callr::r_session$new(callr::r_session_options(env = exact_rss_env()), wait_timeout = 10000)
  session$run(function() {
    routine <<- function(name) get(name, envir = asNamespace("kovrin"))
    options(kovrin.max_work = Inf)
    set.seed(1)
    ratings <<- matrix(runif(20000 * 20), 20000)
    codes <<- matrix(sample(1:3, 20000 * 400, TRUE), 20000)
    probs <<- matrix(0.1, 10, 10)
    spread_values <<- matrix(sample.int(30000, 9e4, TRUE), 3e4)
    spread_values[sample(length(spread_values), 9e3)] <<- NA
    rss_kb <<- function() {
      invisible(gc(full = TRUE))
      status <- "/proc/self/status"
      if (!file.exists(status)) return(NA_real_)
      as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", readLines(status), value = TRUE)))
    }
    NULL
  })
  session
}

# Starts the call in the child, interrupts it after `after` seconds, and returns the
# seconds from the interrupt until the child has answered, with its answer.
interrupt_call <- function(session, call, after = 0.5, limit = 5) {
  session$call(function(call) tryCatch(eval(call), interrupt = function(i) "interrupted"),
               list(call))
  Sys.sleep(after)
  expect_identical(session$get_state(), "busy")
  sent <- Sys.time()
  session$interrupt()
  state <- session$poll_process(limit * 1000)
  latency <- as.numeric(difftime(Sys.time(), sent, units = "secs"))
  if (state != "ready") {
    session$kill()
    return(list(latency = latency, answer = "no answer"))
  }
  list(latency = latency, answer = session$read()$result)
}

test_that("a long call stops promptly after an interrupt and R stays usable", {
  session <- start_child()
  on.exit(session$close())
  latencies <- c()
  for (name in names(long_calls)) {
    outcome <- interrupt_call(session, long_calls[[name]])
    expect_identical(outcome$answer, "interrupted", info = name)
    # A guard against a call that ignores interrupts, not a timing: R is asked every
    # 100 ms, and bench/interrupt-latency.R measures the latency. The bound leaves
    # room for a loaded machine and the round trip to the child.
    expect_lt(outcome$latency, 3)
    latencies[[name]] <- outcome$latency
    # The session answers the next calls, a long routine's included, correctly.
    expect_identical(session$run(function() .Call(routine("_kovrin_hubert"), c(2, 2, 3))), 1)
    expect_identical(
      session$run(function() .Call(routine("_kovrin_muds_simple_cpp"), rbind(c(1, 1, 2), c(3, 3, 3)), 2, 3)),
      matrix(c(2 / 3, 0))
    )
  }
  message(sprintf("interrupt latency: %s",
                  paste(names(latencies), sprintf("%.3f s", unlist(latencies)), collapse = ", ")))
})

test_that("two interrupts in a row each end in a catchable interrupt, and the session goes on", {
  session <- start_child()
  on.exit(session$close())
  for (name in c("fleiss_held_chance", "held_chance_missing", "mus_fleiss_threads", "subset_disagreement")) {
    for (time in 1:2) {
      outcome <- interrupt_call(session, long_calls[[name]])
      expect_identical(outcome$answer, "interrupted", info = paste(name, time))
      expect_lt(outcome$latency, 3)
    }
    expect_identical(session$run(function() .Call(routine("_kovrin_hubert"), c(2, 2, 3))), 1, info = name)
  }
})

test_that("interrupted calls leave nothing behind", {
  session <- start_child()
  on.exit(session$close())
  usage <- function() session$run(function() c(rss_kb = rss_kb(), cells = sum(gc()[, "used"])))
  # A first round lets the allocator and R's heap reach their working size.
  for (call in long_calls) interrupt_call(session, call, after = 0.2)
  rounds <- list(usage())
  for (round in 1:3) {
    for (call in long_calls) expect_identical(interrupt_call(session, call, after = 0.2)$answer, "interrupted")
    rounds[[round + 1]] <- usage()
  }
  growth <- rounds[[4]] - rounds[[1]]
  by_round <- diff(vapply(rounds, `[[`, 0, "rss_kb"))
  message(sprintf("after %d interrupted calls: growth %s; resident growth by round (kB): %s", 3 * length(long_calls),
                  paste(names(growth), growth, collapse = ", "), toString(by_round)))
  # A leaked copy of the ratings would be about 190,000 vector cells per call; the
  # bound leaves room for what the session itself allocates between rounds.
  expect_lt(growth[["cells"]], 50000)
  if (!under_sanitizer() && !is.na(growth[["rss_kb"]])) {
    # Each interrupted call holds at least one copy of its ratings (over 1.5 MB), so a
    # leak grows every round; the allocator's own growth comes in some rounds only.
    expect_lt(min(by_round), 1500)
  }
})
