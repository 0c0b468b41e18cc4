# The per-item parts of a coefficient: each item's observed and chance
# disagreement, from complete tables and from tables with missing ratings, and the
# estimate, standard error and interval they give.

# Enumerating chance terms costs about n x K^(k - 1) x (raters, or groups x k)
# evaluations. Above this many, the kinds and models with a closed form per held
# value (hubert; Cohen type with k = 2) read their terms from per-value tables
# instead: equal to the enumeration within rounding, and fast for any number of
# raters. Below it the enumeration keeps the results of earlier versions bit for bit.
max_enumerated_chance <- 1e8

enumeration_work <- function(n, n_values, k, n_raters, chance) {
  held <- if (chance == "fleiss") n_raters else choose(n_raters, k) * k
  n * n_values^(k - 1) * held
}

# Whether the chance terms come from per-value tables rather than the enumeration.
uses_closed_form <- function(complete, n, n_values, k, n_raters, kind, chance) {
  has_form <- kind == "hubert" || (chance == "cohen" && k == 2L)
  has_form && (!complete || enumeration_work(n, n_values, k, n_raters, chance) > max_enumerated_chance)
}

complete_parts <- function(prepared, kind, chance, k, threads) {
  index <- prepared$index
  n <- nrow(index)
  n_raters <- ncol(index)
  n_values <- length(prepared$values)
  a <- call_present_means(prepared$numbers, k, kind, threads)
  b <- if (uses_closed_form(TRUE, n, n_values, k, n_raters, kind, chance)) {
    shares <- chance_shares(prepared, chance, rep(n_raters, n), rep(n, n_raters))
    call_chance_from_table(category_numbers(prepared), held_chance(prepared, shares, chance, kind, k), FALSE,
                     chance == "cohen", threads)
  } else if (chance == "fleiss") {
    pooled <- item_category_counts(prepared) / (as.double(n) * n_raters)
    call_fleiss_threads(prepared$numbers, prepared$values, matrix(pooled, n_values, n_raters), k, kind,
                        threads)
  } else {
    groups <- t(utils::combn(n_raters, k)) - 1
    shares <- chance_shares(prepared, chance, NULL, rep(n, n_raters))
    call_cohen_threads(prepared$numbers, prepared$values, shares, k, kind, groups, threads)
  }
  list(a = a, b = b, observed = drop_dim(a), ratings = rep(n_raters, n))
}

# The category numbers as doubles, without a conversion where the routines' ratings
# already are the category numbers.
category_numbers <- function(prepared) {
  if (prepared$numbers_are_index) prepared$numbers else prepared$index
}

item_category_counts <- function(prepared) {
  if (is.null(prepared$counts)) tabulate(prepared$index, length(prepared$values)) else prepared$counts
}

# The shares the chance model draws from: pooled, each item's ratings weighing as
# much as any other item's (a column of values), or each rater's own (values in
# rows, raters in columns).
chance_shares <- function(prepared, chance, per_item, per_rater) {
  n_values <- length(prepared$values)
  n <- nrow(prepared$index)
  if (prepared$complete && chance == "fleiss") {
    return(item_category_counts(prepared) / (as.double(n) * ncol(prepared$index)))
  }
  if (chance == "cohen") {
    counts <- call_rater_counts(category_numbers(prepared), rep(1, n), n_values)
    return(counts / rep(per_rater, each = n_values))
  }
  rowSums(call_rater_counts(category_numbers(prepared), 1 / per_item, n_values)) / n
}

# Chance disagreement by held value (rows) and rater (columns), one block of columns
# per tuple length in lengths.
held_chance <- function(prepared, shares, chance, kind, lengths) {
  n_raters <- ncol(prepared$index)
  blocks <- lapply(lengths, function(r) {
    if (chance == "fleiss") {
      call_fleiss_held(prepared$values, matrix(shares), r, kind)[, rep(1L, n_raters), drop = FALSE]
    } else {
      call_cohen_held(prepared$values, shares, r, kind)
    }
  })
  do.call(cbind, blocks)
}

# Tables with missing ratings. An item's observed disagreement is the mean over the
# k-subsets of its present ratings (all of them at once for all_raters), over the
# items with enough ratings; every rating contributes to the chance disagreement,
# read from per-value tables and weighted by the inverse of its rater's share of
# the items (Cohen type). Observed values are rescaled so that their mean is the
# mean over the items with enough ratings.
missing_parts <- function(prepared, kind, chance, k, all_raters, threads) {
  index <- prepared$index
  n <- nrow(index)
  n_raters <- ncol(index)
  per_item <- prepared$per_item
  per_rater <- prepared$per_rater

  a <- call_present_means(prepared$numbers, if (all_raters) 0L else k, kind, threads)
  paired <- !is.na(a)
  n_paired <- sum(paired)
  if (n_paired == 0L) {
    stopf("no item of `ratings` has %s or more ratings, so there is no observed agreement.",
          if (all_raters || k == 2L) "two" else k)
  }
  shares <- chance_shares(prepared, chance, per_item, per_rater)
  lengths <- if (all_raters) seq.int(2L, n_raters) else k
  b <- call_chance_from_table(category_numbers(prepared), held_chance(prepared, shares, chance, kind, lengths),
                        all_raters, chance == "cohen", threads)

  weight <- (n / n_paired) * paired
  observed <- a
  a[!paired] <- 0
  list(a = weight * a + mean(b) * (1 - weight), b = b, observed = drop_dim(observed), ratings = per_item)
}

estimate_parts <- function(parts, k, population, level) {
  n <- length(parts$b)
  observed <- mean(parts$a)
  chance <- mean(parts$b)
  if (chance == 0) {
    warning("the chance disagreement is 0 (all ratings fall in one category), ",
            "so the coefficient is undefined (NaN).", call. = FALSE)
    estimate <- NaN
    variance <- NaN
  } else {
    estimated <- call_estimate(parts$a, parts$b, k)
    estimate <- estimated[[1]]
    variance <- estimated[[2]]
  }
  se <- if (n > 1L) {
    sqrt((1 - n / population) * variance / n)
  } else {
    warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
    NA_real_
  }
  list(estimate = estimate, se = se, conf_int = interval(estimate, se, n, level), level = level,
       observed = observed, chance = chance, variance = variance)
}

interval <- function(estimate, se, n, level) {
  half <- if (n > 1L) stats::qt((1 + level) / 2, n - 1) * se else NA_real_
  c(lower = estimate - half, upper = min(estimate + half, 1))
}
