# Crowd-like long ratings: each item rated by `per_item` of `n_raters` raters, so that
# the wide table (items x raters) is far larger than the ratings; labels of items are
# strings, some ratings missing.
crowd_long <- function(n_items, n_raters = 40L, per_item = 3L, values = 1:5, seed = 1) {
  set.seed(seed)
  rater <- as.vector(vapply(seq_len(n_items), function(i) sample.int(n_raters, per_item), integer(per_item)))
  rating <- sample(values, n_items * per_item, TRUE)
  rating[sample(length(rating), length(rating) %/% 20)] <- NA
  data.frame(item = sprintf("task-%05d", rep(seq_len(n_items), each = per_item)), rater = rater, rating = rating,
             stringsAsFactors = FALSE)
}

# The same ratings as a table of items x raters, built in plain R.
crowd_wide <- function(long) {
  items <- unique(long$item)
  raters <- sort(unique(long$rater))
  wide <- matrix(long$rating[NA_integer_], length(items), length(raters), dimnames = list(items, raters))
  wide[cbind(match(long$item, items), match(long$rater, raters))] <- long$rating
  wide
}

# Every pooled coefficient under a few weightings and every metric of alpha.
pooled_calls <- list(
  percent_agreement = function(x) percent_agreement(x),
  gwet_ac1 = function(x) gwet_ac(x),
  gwet_ac2 = function(x) gwet_ac(x, weights = "quadratic"),
  brennan_prediger = function(x) brennan_prediger(x, weights = "linear"),
  fleiss_kappa = function(x) fleiss_kappa(x),
  fleiss_kappa_ordinal = function(x) fleiss_kappa(x, weights = "ordinal"),
  alpha_nominal = function(x) krippendorff_alpha(x),
  alpha_ordinal = function(x) krippendorff_alpha(x, "ordinal"),
  alpha_interval = function(x) krippendorff_alpha(x, "interval"),
  alpha_ratio = function(x) krippendorff_alpha(x, "ratio")
)

# The numbers a fit reports, which every shape and every merge must give bit for bit.
fit_numbers <- function(fit) {
  unclass(fit)[c("estimate", "se", "conf_int", "p_value", "variance", "observed", "chance", "n_items")]
}
