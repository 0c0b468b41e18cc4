# Whether the sample_size() planner's intervals cover as planned: for each design,
# the planned number of items, then 1,000 fresh tables of that size from the same
# rating model, the share of 95% intervals that hold the model's coefficient (for
# Cohen's kappa accuracy^2, computed exactly from the joint table), and the mean
# half-width beside its target. Run: R_LIBS=.lib Rscript bench/sample-size.R
library(kovrin)
designs <- list(
  list(expected = 0.6, shares = c(0.5, 0.5), half_width = 0.1),
  list(expected = 0.5, shares = c(0.3, 0.7), half_width = 0.1),
  list(expected = 0.8, shares = c(0.2, 0.3, 0.5), half_width = 0.05)
)
for (d in designs) {
  planned <- sample_size("cohen_kappa", expected = d$expected, half_width = d$half_width, shares = d$shares)
  set.seed(2)
  fits <- replicate(1000, {
    x <- kovrin:::simulated_ratings(planned$n_items, planned$shares, planned$accuracy, 0)
    fit <- suppressMessages(cohen_kappa(x))
    c(fit$conf_int[[1]] <= d$expected && d$expected <= fit$conf_int[[2]], diff(fit$conf_int) / 2)
  })
  cat(sprintf("kappa %.2f, shares %s: %d items; coverage %.3f; mean half-width %.4f (target %.2f)\n",
              d$expected, paste(d$shares, collapse = "/"), planned$n_items, mean(fits[1, ]), mean(fits[2, ]),
              d$half_width))
}
