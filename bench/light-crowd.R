# Light's kappa of crowd-scale long ratings (bench/crowd.R's data: each item labelled by
# 3 of 2000 annotators, 5 labels), and of one item rated by 10^5 raters, in a fresh
# process: the time of ratings_from_long() and of light_kappa(), and what it gave.
# Run under /usr/bin/time -v for the peak resident memory.
# Usage: Rscript bench/light-crowd.R LIBRARY crowd ITEMS MIN_SHARED | one-item RATERS
args <- commandArgs(TRUE)
suppressMessages(library(kovrin, lib.loc = args[[1]]))
for (e in parse("bench/crowd.R")) {
  if (is.call(e) && identical(e[[1]], as.name("<-")) && identical(e[[2]], as.name("crowd_data"))) eval(e)
}
data <- if (args[[2]] == "crowd") {
  crowd_data(as.numeric(args[[3]]))
} else {
  data.frame(item = 1L, rater = seq_len(as.numeric(args[[3]])), rating = rep(1:2, length.out = as.numeric(args[[3]])))
}
min_shared <- if (args[[2]] == "crowd") as.numeric(args[[4]]) else 1
timed <- function(expr) system.time(expr)[["elapsed"]]
from_long <- timed(ratings <- ratings_from_long(data))
fit <- NULL
light <- timed(fit <- tryCatch(suppressWarnings(light_kappa(ratings, min_shared = min_shared)),
                               error = function(e) conditionMessage(e)))
outcome <- if (is.character(fit)) {
  paste("refused:", substr(fit, 1, 150))
} else {
  sprintf("estimate %.6f, SE %.6f, %s of %s pairs", fit$estimate, fit$se, format(fit$pairs_used, big.mark = ","),
          format(fit$pairs_total, big.mark = ","))
}
cat(sprintf("from_long %.2f s, light_kappa %.2f s: %s\n", from_long, light, outcome))
