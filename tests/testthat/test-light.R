# Light's kappa visits only the pairs of raters that share an item, from lists of the
# ratings that a table and long ratings both give.

# Crowd-like long ratings: each item rated by `per_item` of the raters of its half,
# so that no rater of one half meets one of the other.
crowd_ratings <- function(n_items, n_raters, per_item, q, seed) {
  set.seed(seed)
  half <- n_raters / 2
  raters <- unlist(lapply(seq_len(n_items), function(i) {
    sample.int(half, per_item) + if (i > n_items / 2) half else 0
  }))
  truth <- rep(sample.int(q, n_items, replace = TRUE), each = per_item)
  noisy <- runif(length(truth)) < 0.4
  data.frame(item = rep(seq_len(n_items), each = per_item), rater = raters,
             rating = ifelse(noisy, sample.int(q, length(truth), replace = TRUE), truth))
}

test_that("long ratings give the bits of their table, over the pairs that share items", {
  long <- crowd_ratings(200, 12, 3, 4, seed = 5)
  long <- long[sample(nrow(long)), ]
  ratings <- ratings_from_long(long)
  expect_null(ratings$ratings)  # held long: no table of items x raters
  table <- kovrin:::wide_of_long(ratings$long)
  codes <- matrix(match(table, sort(unique(long$rating))), nrow(table))
  for (min_shared in c(1, 2)) {
    for (weights in c("none", "quadratic")) {
      info <- paste(min_shared, weights)
      from_long <- light_kappa(ratings, weights, min_shared = min_shared)
      from_table <- light_kappa(table, weights, min_shared = min_shared)
      for (field in c("estimate", "se", "conf_int", "p_value", "variance", "observed", "chance", "pairs_used",
                      "pairs_total", "n_items", "n_raters", "method")) {
        expect_identical(from_long[[field]], from_table[[field]], info = paste(info, field))
      }
      expect_identical(from_long$per_item[-1], from_table$per_item[-1], info = info)
      reference <- reference_light(codes, reference_weights(weights, 1:4), min_shared)
      expect_equal(from_long$estimate, reference$estimate, tolerance = 1e-12, info = info)
      expect_equal(from_long$se, reference$se, tolerance = 1e-10, info = info)
      expect_identical(from_long$pairs_used, as.double(reference$pairs), info = info)
    }
  }
  # Raters of the two halves never meet: 2 (6 * 5 / 2) of the 66 pairs.
  fit <- light_kappa(ratings)
  expect_identical(c(fit$pairs_used, fit$pairs_total), c(30, 66))
  expect_output(print(fit), "over 30 of 66 pairs of raters", fixed = TRUE)
  # Long ratings hold no table for the bootstrap's pair tables.
  expect_error(confint(fit, method = "bootstrap", R = 50),
               "long ratings.*`method = \"delta\"`", class = "kovrin_error_not_applicable")
})

test_that("the work budget follows the pairs of ratings within items, not the pairs of raters", {
  # One item rated by 10^5 raters holds 5 10^9 pairs of ratings: refused before any work.
  one_item <- data.frame(item = 1L, rater = seq_len(1e5), rating = rep(1:2, 5e4))
  expect_error(light_kappa(ratings_from_long(one_item)),
               "^Light's kappa on 1 item and 100000 raters with 2 categories needs about",
               class = "kovrin_error_budget")
  # 10^4 raters in pairs, each pair rating its own 10 items: 5000 of the 5 10^7 pairs
  # of raters meet, and only they cost work.
  set.seed(4)
  teams <- rep(seq_len(5000), each = 10)
  truth <- sample.int(3, length(teams), replace = TRUE)
  pairs <- data.frame(item = rep(seq_along(teams), 2), rater = c(2 * teams - 1, 2 * teams),
                      rating = c(truth, ifelse(runif(length(truth)) < 0.3, 1L, truth)))
  fit <- light_kappa(ratings_from_long(pairs))
  expect_identical(c(fit$pairs_used, fit$pairs_total), c(5000, 1e4 * (1e4 - 1) / 2))
  expect_true(is.finite(fit$estimate))
})
