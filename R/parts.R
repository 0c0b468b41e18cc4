# The per-item parts of a coefficient: each item's observed and chance
# disagreement, from complete tables and from tables with missing ratings, and the
# estimate, standard error and interval they give.

# Share of each value in each rater's ratings (values in rows, raters in columns),
# each over the items that rater rated.
rater_shares <- function(index, n_values, per_rater) {
  counts <- vapply(seq_len(ncol(index)), function(j) tabulate(index[, j], n_values), integer(n_values))
  matrix(counts, nrow = n_values) / rep(per_rater, each = n_values)
}

complete_parts <- function(prepared, kind, chance, k) {
  index <- prepared$index
  n <- nrow(index)
  n_raters <- ncol(index)
  n_values <- length(prepared$values)
  a <- call_muds(prepared$numbers, k, kind)
  b <- if (chance == "fleiss") {
    counts <- if (is.null(prepared$counts)) tabulate(index, n_values) else prepared$counts
    pooled <- counts / (as.double(n) * n_raters)
    call_fleiss(prepared$numbers, prepared$values, matrix(pooled, n_values, n_raters), k, kind)
  } else {
    groups <- t(utils::combn(n_raters, k)) - 1
    shares <- rater_shares(index, n_values, rep(n, n_raters))
    call_cohen(prepared$numbers, prepared$values, shares, k, kind, groups)
  }
  list(a = a, b = b, observed = drop_dim(a), ratings = rep(n_raters, n))
}

# The rows of each pattern of present raters. The pattern is a number while that is
# exact, else a string; grouping by integer codes avoids building a factor of keys.
rows_by_pattern <- function(rows, present) {
  key <- if (ncol(present) <= 30L) {
    drop(present %*% 2^(seq_len(ncol(present)) - 1))
  } else {
    do.call(paste0, lapply(seq_len(ncol(present)), function(j) as.integer(present[, j])))
  }
  codes <- match(key, unique(key))
  split(rows, structure(codes, levels = as.character(seq_len(max(codes))), class = "factor"))
}

# k = 2 with missing ratings. Observed disagreement over the items with two or more
# ratings, one routine call per pattern of present raters; chance disagreement from
# every rating, one call per rater. Observed values are rescaled so that their mean
# is the mean over the items with two or more ratings.
missing_parts <- function(prepared, kind, chance) {
  index <- prepared$index
  numbers <- prepared$numbers
  values <- prepared$values
  n <- nrow(index)
  n_raters <- ncol(index)
  n_values <- length(values)
  present <- !is.na(index)
  per_item <- as.integer(rowSums(present))
  per_rater <- colSums(present)
  paired <- per_item >= 2
  n_paired <- sum(paired)
  if (n_paired == 0L) stopf("no item of `ratings` has two or more ratings, so there is no observed agreement.")

  a <- numeric(n)
  for (rows in rows_by_pattern(which(paired), present[paired, , drop = FALSE])) {
    raters <- which(present[rows[[1]], ])
    a[rows] <- call_muds(numbers[rows, raters, drop = FALSE], 2L, kind)
  }

  if (chance == "fleiss") {
    pooled <- numeric(n_values)
    for (count in unique(per_item)) {
      pooled <- pooled + tabulate(index[per_item == count, , drop = FALSE], n_values) / count
    }
    probs <- matrix(pooled / n, n_values, n_raters)
  } else {
    shares <- rater_shares(index, n_values, per_rater)
    probs <- (rowSums(shares) - shares) / (n_raters - 1)
  }
  g <- matrix(NA_real_, n, n_raters)
  for (j in seq_len(n_raters)) {
    rated <- which(present[, j])
    g[rated, j] <- call_fleiss(numbers[rated, j, drop = FALSE], values, probs[, j, drop = FALSE], 2L, kind)
  }

  b <- if (chance == "fleiss") {
    rowSums(g, na.rm = TRUE) / per_item
  } else {
    mean_g <- colSums(g, na.rm = TRUE) / per_rater
    deviation <- (g - rep(mean_g, each = n)) * rep(n / per_rater, each = n)
    deviation[!present] <- 0
    (rowSums(deviation) + sum(mean_g)) / n_raters
  }

  weight <- (n / n_paired) * paired
  list(a = weight * a + mean(b) * (1 - weight), b = b,
       observed = ifelse(paired, a, NA_real_), ratings = per_item)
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
    # The variance term is that of a - R k b, so a negative one is rounding of 0.
    sqrt((1 - n / population) * max(variance, 0) / n)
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
