# Crowd-scale long ratings in R: each item labelled by 3 of 2000 annotators, 5 labels.
# Each size is made and saved by one R process and read by a fresh one, which reports
# the time of each step and the peak resident memory the steps add to the process
# holding the data (the peak reset through /proc/self/clear_refs once the data are
# read), against the size of the long input itself, three integer columns.
# Usage: Rscript bench/crowd.R [sizes], or with KOVRIN_LIB set to another library of
# the package (an earlier build, for before and after in one run).
args <- commandArgs(TRUE)
lib <- Sys.getenv("KOVRIN_LIB", ".lib")

crowd_data <- function(n, raters = 2000L) {
  set.seed(1)
  first <- sample.int(raters, n, TRUE)
  second <- sample.int(raters - 1L, n, TRUE)
  third <- sample.int(raters - 2L, n, TRUE)
  # Offsets from the first annotator, the second's and the third's distinct and nonzero.
  third <- third + (third >= second)
  rater <- c(first, (first + second - 1L) %% raters + 1L, (first + third - 1L) %% raters + 1L)
  data.frame(item = rep(seq_len(n), 3L), rater = rater, rating = sample.int(5L, 3L * n, TRUE))
}

kb <- function(field) {
  line <- grep(sprintf("^%s:", field), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

data_path <- function(n) sprintf(".build/bench/crowd-%s.rds", format(n, scientific = FALSE))

# The package and the data of n items loaded, and the peak reset: the data, the size of
# the long input and the resident size the steps start from.
loaded <- function(n, lib) {
  suppressMessages(library(kovrin, lib.loc = lib))
  data <- readRDS(data_path(n))
  invisible(gc())
  cat("5", file = "/proc/self/clear_refs")
  list(data = data, input_mb = 3 * 4 * nrow(data) / 2^20, base = kb("VmRSS"))
}

one_size <- function(n, wide, lib) {
  start <- loaded(n, lib)
  data <- start$data
  input_mb <- start$input_mb
  base <- start$base
  timed <- function(expr) system.time(expr)[["elapsed"]]
  out <- list()
  # Only each fit's estimate and standard error outlive its call, so that the peak is
  # that of the ratings and one coefficient, not of four fits' per-item terms.
  kept <- function(fit) fit[c("estimate", "se")]
  out$from_long <- timed(ratings <- ratings_from_long(data))
  out$alpha <- timed(a <- kept(krippendorff_alpha(ratings)))
  out$fleiss <- timed(f <- kept(fleiss_kappa(ratings)))
  out$ac1 <- timed(g <- kept(gwet_ac(ratings)))
  out$conger <- timed(k <- kept(conger_kappa(ratings)))
  peak_added <- (kb("VmHWM") - base) / 1024
  wide_time <- NA_real_
  if (wide) {
    table <- matrix(NA_integer_, n, 2000L)
    table[cbind(data$item, data$rater)] <- data$rating
    wide_time <- timed(w <- fleiss_kappa(table))
    stopifnot(identical(w$estimate, f$estimate), identical(w$se, f$se))
  }
  cat(sprintf("| %s | %s | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.1f | %s |\n",
              format(n, big.mark = ",", scientific = FALSE), format(3 * n, big.mark = ",", scientific = FALSE),
              input_mb, out$from_long, out$alpha, out$fleiss, out$ac1, out$conger, sum(unlist(out)), peak_added,
              peak_added / input_mb, if (is.na(wide_time)) "does not fit in 8 GB" else sprintf("%.2f s", wide_time)))
}

# ratings_from_long() and the named coefficients (or all four) in this fresh process:
# the peak resident memory they add, against the long input.
one_memory <- function(n, which, lib) {
  start <- loaded(n, lib)
  data <- start$data
  base <- start$base
  calls <- list(alpha = krippendorff_alpha, fleiss = fleiss_kappa, ac1 = gwet_ac, conger = conger_kappa)
  ratings <- ratings_from_long(data)
  kept <- lapply(calls[if (which == "all") names(calls) else which], function(f) f(ratings)[c("estimate", "se")])
  peak_added <- (kb("VmHWM") - base) / 1024
  cat(sprintf("%s\t%s\t%.0f\t%.2f\t%s\n", which, format(n, scientific = FALSE), peak_added, peak_added / start$input_mb,
              paste(sprintf("%a", unlist(kept)), collapse = " ")))
}

if (length(args) >= 1 && args[[1]] == "--memory") {
  # Rscript bench/crowd.R --memory n: each coefficient and all four, each in a fresh process.
  n <- as.numeric(args[[2]])
  dir.create(".build/bench", showWarnings = FALSE, recursive = TRUE)
  if (!file.exists(data_path(n))) system2("Rscript", c("bench/crowd.R", "--make", format(n, scientific = FALSE)))
  for (which in c("alpha", "fleiss", "ac1", "conger", "all")) {
    system2("Rscript", c("bench/crowd.R", "--one-memory", format(n, scientific = FALSE), which, lib))
  }
} else if (length(args) >= 1 && args[[1]] == "--one-memory") {
  one_memory(as.numeric(args[[2]]), args[[3]], args[[4]])
} else if (length(args) >= 1 && args[[1]] == "--make") {
  data <- crowd_data(as.numeric(args[[2]]))
  stopifnot(!anyDuplicated(data[c("item", "rater")]))
  saveRDS(data, data_path(as.numeric(args[[2]])), compress = FALSE)
} else if (length(args) >= 1 && args[[1]] == "--one") {
  one_size(as.numeric(args[[2]]), as.logical(args[[3]]), args[[4]])
} else {
  sizes <- if (length(args)) as.numeric(args) else c(1e5, 1e6, 3e6)
  cat(sprintf("R, %d cores, one thread per call\n\n", parallel::detectCores()))
  cat("| items | ratings | long input (MB) | from_long (s) | alpha (s) | Fleiss (s) | AC1 (s) | Conger (s) |",
      "total (s) | peak added (MB) | peak / input | Fleiss on today's wide table |\n")
  cat("|---|---|---|---|---|---|---|---|---|---|---|---|\n")
  dir.create(".build/bench", showWarnings = FALSE, recursive = TRUE)
  for (n in sizes) {
    system2("Rscript", c("bench/crowd.R", "--make", format(n, scientific = FALSE)))
    system2("Rscript", c("bench/crowd.R", "--one", format(n, scientific = FALSE), n <= 1e5, lib))
    unlink(data_path(n))
  }
}
