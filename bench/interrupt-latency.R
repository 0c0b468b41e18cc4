# Seconds from an interrupt until a long call has returned to R, for shapes whose
# single units of work (one item, one tuple) are heavy. Each shape runs in a child R
# session that is interrupted as a user's Ctrl-C would, after a second of work.
# Usage: Rscript bench/interrupt-latency.R LIB [REPEATS [PATTERN]]
args <- commandArgs(trailingOnly = TRUE)
lib <- args[[1]]
repeats <- if (length(args) >= 2) as.integer(args[[2]]) else 3L
pattern <- if (length(args) >= 3) args[[3]] else ""
limit <- 60

shapes <- list(
  "subset_disagreement 3x30 k=14 absolute" = quote({
    set.seed(1); x <- matrix(runif(3 * 30), 3)
    subset_disagreement(x, 14, "absolute")
  }),
  "subset_disagreement 20x33 k=16 quadratic" = quote({
    set.seed(1); x <- matrix(runif(20 * 33), 20)
    subset_disagreement(x, 16, "quadratic")
  }),
  "muds routine 300x30 k=15 quadratic" = quote({
    set.seed(1); x <- matrix(runif(300 * 30), 300)
    .Call(get("_kovrin_muds_simple_cpp", asNamespace("kovrin")), x, 15, 2)
  }),
  "agreement cohen k=8 on 20000x20" = quote({
    set.seed(1); x <- matrix(sample(1:5, 20000 * 20, TRUE), 20000)
    agreement(x, chance = "cohen", k = 8)
  }),
  "cohen_chance 2000x24, 3 values, r=12, 2e5 groups" = quote({
    set.seed(1); x <- matrix(as.double(sample(1:3, 2000 * 24, TRUE)), 2000)
    p <- matrix(1 / 3, 3, 24)
    cohen_chance(x, 1:3, p, 12, "nominal", groups)
  }),
  "light_fit routine 20000x400, 3 categories" = quote({
    set.seed(1); x <- matrix(sample(1:3, 20000 * 400, TRUE), 20000)
    .Call(get("_kovrin_light_fit", asNamespace("kovrin")), x, diag(3), 1, Inf, 0.95, 0)
  }),
  "light_fit routine 10x100, 3000 categories" = quote({
    set.seed(1); x <- matrix(sample(1:3000, 10 * 100, TRUE), 10)
    .Call(get("_kovrin_light_fit", asNamespace("kovrin")), x, diag(3000), 1, Inf, 0.95, 0)
  }),
  # Many distinct strings (made before the call): the tables that code them grow
  # while the call runs.
  "code_strings routine, 10^7 distinct strings" = quote({
    .Call(get("_kovrin_code_strings", asNamespace("kovrin")), matrix(distinct_strings, ncol = 2), NULL, 0L, "")
  }),
  "code_strings routine, 10^7 strings on 2 given categories" = quote({
    .Call(get("_kovrin_code_strings", asNamespace("kovrin")), matrix(distinct_strings, ncol = 2), c("a", "b"), 1L, "")
  }),
  "ratings_from_long, 10^7 distinct strings as items" = quote({
    ratings_from_long(data.frame(item = distinct_strings, rater = 1L, rating = 1L))
  })
)

latency_of <- function(call, name) {
  session <- callr::r_session$new(wait_timeout = 10000)
  on.exit(session$kill())
  session$run(function(lib, strings) {
    library(kovrin, lib.loc = lib)
    set.seed(2)
    groups <<- t(replicate(200000, sample(24, 12)))
    if (strings) distinct_strings <<- sprintf("s%08d", sample.int(1e7))
    NULL
  }, list(lib, grepl("strings", name)))
  session$call(function(call) tryCatch(eval(call), interrupt = function(i) "interrupted"),
               list(call))
  Sys.sleep(1)
  if (session$get_state() != "busy") return(NA_real_)
  sent <- Sys.time()
  session$interrupt()
  state <- session$poll_process(limit * 1000)
  if (state != "ready") return(Inf)
  latency <- as.numeric(difftime(Sys.time(), sent, units = "secs"))
  if (!identical(session$read()$result, "interrupted")) return(NA_real_)
  latency
}

for (name in grep(pattern, names(shapes), value = TRUE)) {
  latencies <- vapply(seq_len(repeats), function(i) latency_of(shapes[[name]], name), 0)
  cat(sprintf("%-42s median %7.3f s  (%s)\n", name, median(latencies),
              paste(sprintf("%.3f", latencies), collapse = ", ")))
}
