# Krippendorff's alpha and percent agreement on set-valued ratings: 10^5 items, 3
# ratings each, sets of 1-3 labels from 20 (about 1,350 distinct sets), as strings
# split at ";" and as list columns. The median of five runs of each, in seconds.
# Run: R_LIBS=.lib Rscript bench/sets.R
library(kovrin)
set.seed(1)
labels <- sprintf("l%02d", 1:20)
n <- 1e5
draw <- function() replicate(n, sample(labels, sample(3, 1)), simplify = FALSE)
sets <- replicate(3, draw(), simplify = FALSE)
text <- as.data.frame(lapply(sets, function(s) vapply(s, paste, "", collapse = ";")), col.names = paste0("r", 1:3))
lists <- structure(lapply(sets, I), names = paste0("r", 1:3), class = "data.frame", row.names = .set_row_names(n))
median_time <- function(expr) {
  expr <- substitute(expr)
  stats::median(vapply(1:5, function(i) system.time(eval(expr))[["elapsed"]], numeric(1)))
}
fit <- krippendorff_alpha(text, "masi", sep = ";")
cat(sprintf("%d distinct sets\n", length(fit$scale)))
cat(sprintf("alpha (MASI), strings:      %.3f s\n", median_time(krippendorff_alpha(text, "masi", sep = ";"))))
cat(sprintf("alpha (MASI), list columns: %.3f s\n", median_time(krippendorff_alpha(lists, "masi"))))
cat(sprintf("alpha (Jaccard), strings:   %.3f s\n", median_time(krippendorff_alpha(text, "jaccard", sep = ";"))))
cat(sprintf("percent agreement (MASI):   %.3f s\n", median_time(percent_agreement(text, distance = "masi", sep = ";"))))
