# The coefficients of pooled chance are fitted from each item's counts per category:
# one definition, whatever path the weights, the shape, the row order or the threads take.

pooled_coefficients <- list(
  percent_agreement = percent_agreement, gwet_ac = gwet_ac, brennan_prediger = brennan_prediger,
  fleiss_kappa = fleiss_kappa, krippendorff_alpha = function(x, weights, ...) krippendorff_alpha(x, weights = weights, ...)
)
reported <- c("estimate", "se", "conf_int", "p_value", "variance", "observed", "chance", "n_items", "per_item")
numbers_of <- function(fit) unclass(fit)[reported]

pooled_tables <- local({
  set.seed(20)
  complete <- matrix(sample(1:5, 40 * 4, TRUE, prob = c(4, 3, 2, 1, 1)), 40, 4)
  missing <- complete
  missing[sample(length(missing), 45)] <- NA
  missing[1, ] <- c(3, NA, NA, NA)  # an item with one rating: chance only
  # Weights on values whose range is not a power of two are not whole binary fractions.
  uneven <- missing
  uneven[uneven == 5] <- 6.5
  list(complete = complete, missing = missing, uneven = uneven)
})

test_that("a named weighting and its matrix give identical fits, on any number of threads", {
  weighted <- c(pooled_coefficients, conger_kappa = conger_kappa)
  for (table in names(pooled_tables)) {
    x <- pooled_tables[[table]]
    for (name in names(weightings)) {
      w <- unname(kovrin_weights(sort(unique(x[!is.na(x)])), name))
      for (coefficient in names(weighted)) {
        f <- weighted[[coefficient]]
        named <- numbers_of(suppressWarnings(f(x, weights = name, threads = 1L)))
        label <- paste(table, name, coefficient)
        expect_identical(numbers_of(suppressWarnings(f(x, weights = w, threads = 1L))), named, label = label)
        expect_identical(numbers_of(suppressWarnings(f(x, weights = name, threads = 3L))), named, label = label)
      }
    }
  }
})

test_that("the order of the items, and their shape, leave every bit of the fit as it is", {
  x <- pooled_tables$missing
  shuffled <- sample(nrow(x))
  for (coefficient in names(pooled_coefficients)) {
    f <- pooled_coefficients[[coefficient]]
    fit <- f(x, weights = "quadratic")
    again <- f(x[shuffled, ], weights = "quadratic")
    expect_identical(again[c("estimate", "se", "conf_int", "p_value", "observed", "chance")],
                     fit[c("estimate", "se", "conf_int", "p_value", "observed", "chance")], label = coefficient)
    expect_identical(sort(again$per_item$chance), sort(fit$per_item$chance), label = coefficient)
  }
  complete <- pooled_tables$complete
  counts <- t(apply(complete, 1, tabulate, nbins = 5))
  long <- data.frame(item = rep(seq_len(nrow(complete)), 4), rater = rep(1:4, each = nrow(complete)),
                     rating = as.vector(complete))
  for (shape in list(ratings_from_counts(counts), ratings_from_long(long))) {
    expect_identical(numbers_of(fleiss_kappa(shape))[1:7], numbers_of(fleiss_kappa(complete))[1:7])
  }
})

test_that("estimates from whole counts are the exact rationals rounded once", {
  # Percent agreement of complete items: agreeing ordered pairs over all of them.
  set.seed(3)
  x <- matrix(sample(1:3, 2000 * 7, TRUE), 2000, 7)
  agreeing <- sum(apply(x, 1, function(r) sum(table(r) * (table(r) - 1))))
  expect_identical(percent_agreement(x)$estimate, agreeing / (2000 * 7 * 6))

  # With missing ratings, the mean over the items of their shares of agreeing pairs,
  # over the common denominator of the sizes 2..4 (lcm of 2, 6, 12 = 12).
  y <- x[1:300, 1:4]
  y[sample(length(y), 200)] <- NA
  sizes <- rowSums(!is.na(y))
  paired <- sizes >= 2
  agreeing <- apply(y, 1, function(r) { t <- table(r); sum(t * (t - 1)) })
  expect_identical(percent_agreement(y)$estimate,
                   sum((agreeing * 12 / (sizes * (sizes - 1)))[paired]) / (12 * sum(paired)))

  # Fleiss' kappa (p_a - p_e) / (1 - p_e) over integers: n items of r ratings, A agreeing
  # pairs, category totals t_k, so p_a = A / (n r (r - 1)) and p_e = sum t_k^2 / (n r)^2.
  z <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1), c(2, 2, 3))
  a <- sum(apply(z, 1, function(r) { t <- table(r); sum(t * (t - 1)) }))
  totals <- tabulate(z)
  pairs <- 6 * 3 * 2
  square <- (6 * 3)^2
  expect_identical(fleiss_kappa(z)$estimate,
                   (a * square - sum(totals^2) * pairs) / (pairs * (square - sum(totals^2))))
})

test_that("intervals keep to the coefficient's range, and never cut off the estimate", {
  low <- suppressWarnings(fleiss_kappa(rbind(c(1, 2), c(2, 1), c(1, 2), c(2, 1), c(1, 1))))
  expect_identical(low$conf_int[["lower"]], -1)
  expect_lt(low$estimate - core_qt(0.975, 4) * low$se, -1)
  agreeing <- percent_agreement(rbind(c(1, 1), c(2, 2), c(1, 1), c(1, 2)))
  expect_identical(unname(agreeing$conf_int), c(0, 1))
  expect_identical(unname(confint(agreeing)[1, ]), c(0, 1))
  expect_identical(krippendorff_alpha(rbind(c(1, 1), c(2, 1), c(2, 2)), weights = "none")$label,
                   "Krippendorff's alpha (nominal)")
})

test_that("kovrin_weights gives each weighting on a scale and refuses what is not one", {
  expect_identical(unname(kovrin_weights(c(1, 2, 4), "linear")), 1 - abs(outer(c(1, 2, 4), c(1, 2, 4), "-")) / 3)
  expect_identical(dimnames(kovrin_weights(ordered(c("lo", "hi"), c("lo", "hi")), "none")),
                   list(c("lo", "hi"), c("lo", "hi")))
  expect_error(kovrin_weights(c(2, 1)), class = "kovrin_error_input", regexp = "`scale` must be")
  expect_error(kovrin_weights(1:3, "cubic"), class = "kovrin_error_input", regexp = "`weights` must be")
})

test_that("per-item columns read, copied, changed and saved as the plain vectors they stand for", {
  x <- pooled_tables$missing
  for (coefficient in names(pooled_coefficients)) {
    items <- pooled_coefficients[[coefficient]](x, weights = "quadratic")$per_item
    for (name in setdiff(names(items), "item")) {
      column <- items[[name]]
      # The plain vector, entry by entry.
      plain <- vapply(seq_along(column), function(i) column[[i]], column[[1]])
      label <- paste(coefficient, name)
      expect_identical(unserialize(serialize(column, NULL)), plain, label = label)
      expect_identical(column[c(40, 2, 2, 1)], plain[c(40, 2, 2, 1)], label = label)
      expect_identical(c(sum(column), anyNA(column), sum(column, na.rm = TRUE)),
                       c(sum(plain), anyNA(plain), sum(plain, na.rm = TRUE)), label = label)
      changed <- column
      changed[[2]] <- 99L
      expect_identical(column, plain, label = label)
      expect_identical(changed[-2], plain[-2], label = label)
      expect_identical(changed[[2]], if (is.integer(plain)) 99L else 99)
    }
    # Columns with undefined terms (the item with one rating, which alpha leaves out)
    # say so.
    expect_identical(anyNA(items$agreement), coefficient != "krippendorff_alpha", label = coefficient)
  }
})
