# Plain R statements of the coefficients' definitions, written for clarity, not speed,
# and sharing no code with the package.

definition_disagreement <- list(
  nominal = function(x) length(x) - max(table(x)),
  absolute = function(x) sum(abs(x - stats::median(x))),
  quadratic = function(x) sum((x - mean(x))^2),
  hubert = function(x) as.numeric(any(x != x[[1]]))
)

# Every tuple of r - 1 value indices, one per row.
index_tuples <- function(n_values, r) {
  if (r == 1) return(matrix(integer(), 1, 0))
  as.matrix(expand.grid(rep(list(seq_len(n_values)), r - 1)))
}

# Mean disagreement of each item over all subsets of k raters.
definition_observed <- function(x, k, f) {
  subsets <- utils::combn(ncol(x), k, simplify = FALSE)
  vapply(seq_len(nrow(x)), function(i) mean(vapply(subsets, function(s) f(x[i, s]), 0)), 0)
}

# Each rating set against r - 1 values drawn from the held rater's column of probs.
definition_fleiss <- function(x, values, probs, r, f) {
  tuples <- index_tuples(length(values), r)
  vapply(seq_len(nrow(x)), function(i) {
    mean(vapply(seq_len(ncol(x)), function(j) {
      sum(apply(tuples, 1, function(d) prod(probs[d, j]) * f(c(x[i, j], values[d]))))
    }, 0))
  }, 0)
}

# Each rating of each group of raters (rows of groups, column numbers from 1) set
# against values drawn by the group's other raters from their own columns of probs.
definition_cohen <- function(x, values, probs, r, f, groups) {
  tuples <- index_tuples(length(values), r)
  vapply(seq_len(nrow(x)), function(i) {
    terms <- unlist(lapply(seq_len(nrow(groups)), function(a) {
      vapply(seq_len(ncol(groups)), function(h) {
        held <- groups[a, h]
        others <- groups[a, -h][seq_len(r - 1)]
        sum(apply(tuples, 1, function(d) prod(probs[cbind(d, others)]) * f(c(x[i, held], values[d]))))
      }, 0)
    }))
    mean(terms)
  }, 0)
}

# The delta-method variance term of 1 - mean(a) / mean(b).
definition_variance <- function(a, b, k) {
  ratio <- mean(a) / mean(b)
  (stats::var(a) - 2 * ratio * k * stats::cov(a, b) + ratio^2 * k^2 * stats::var(b)) / mean(b)^2
}

# A coefficient straight from the definitions, for complete data and any k: the
# table x on the scale `values` (category numbers for nominal and hubert).
definition_coefficient <- function(x, values, kind, chance, k) {
  f <- definition_disagreement[[kind]]
  index <- matrix(match(x, values), nrow(x))
  a <- definition_observed(x, k, f)
  shares <- vapply(seq_len(ncol(x)), function(j) tabulate(index[, j], length(values)) / nrow(x),
                   numeric(length(values)))
  shares <- matrix(shares, nrow = length(values))
  b <- if (chance == "fleiss") {
    definition_fleiss(x, values, matrix(rowMeans(shares), length(values), ncol(x)), k, f)
  } else {
    definition_cohen(x, values, shares, k, f, t(utils::combn(ncol(x), k)))
  }
  n <- nrow(x)
  list(estimate = 1 - mean(a) / mean(b), se = sqrt(definition_variance(a, b, k) / n),
       observed = a, chance = b)
}

# Pairwise (k = 2) coefficients in their closed forms, from per-item counts of each
# value, with missing ratings (NA). The disagreement between values u and v is
# weight(u, v). Chance disagreement: the pooled shares of the values, each item
# weighted equally (Fleiss type), or every pair of distinct raters' own shares, each
# over the items that rater rated (Cohen type). The standard error comes from the
# linearisation of the estimate in per-item terms: the observed disagreement of
# items with two or more ratings scaled up by n / n2, and the influence of each item
# on the shares that the chance disagreement is a quadratic form of.
closed_form_kappa <- function(x, weight, chance, population = Inf) {
  x <- x[rowSums(!is.na(x)) > 0, colSums(!is.na(x)) > 0, drop = FALSE]
  values <- sort(unique(x[!is.na(x)]))
  n_values <- length(values)
  n <- nrow(x)
  n_raters <- ncol(x)
  w <- outer(values, values, weight)
  index <- matrix(match(x, values), n)
  rated <- !is.na(x)
  counts <- t(apply(index, 1, tabulate, n_values))
  if (n_values == 1) counts <- t(counts)
  per_item <- rowSums(counts)
  paired <- per_item >= 2
  n_paired <- sum(paired)

  observed_item <- ifelse(paired, rowSums((counts %*% w) * counts) / (per_item * (per_item - 1)), NA)
  observed <- mean(observed_item[paired])

  if (chance == "fleiss") {
    pooled <- colMeans(counts / per_item)
    expected <- drop(pooled %*% w %*% pooled)
    expected_item <- drop((counts / per_item) %*% w %*% pooled)
  } else {
    # one K-vector of shares per rater, and each item's influence on it
    shares <- lapply(seq_len(n_raters), function(j) tabulate(index[, j], n_values) / sum(rated[, j]))
    total <- Reduce(`+`, shares)
    expected <- 0
    for (j in seq_len(n_raters)) for (l in seq_len(n_raters)) {
      if (j != l) expected <- expected + drop(shares[[j]] %*% w %*% shares[[l]])
    }
    expected <- expected / (n_raters * (n_raters - 1))
    influence <- numeric(n)
    for (j in seq_len(n_raters)) {
      own <- matrix(0, n, n_values)
      own[cbind(which(rated[, j]), index[rated[, j], j])] <- 1
      centred <- (n / sum(rated[, j])) * rated[, j] * (own - rep(shares[[j]], each = n))
      influence <- influence + drop(centred %*% w %*% (total - shares[[j]]))
    }
    expected_item <- expected + influence / (n_raters * (n_raters - 1))
  }

  estimate <- 1 - observed / expected
  per_item_kappa <- ifelse(paired, (n / n_paired) * (1 - observed_item / expected), 0)
  linearised <- per_item_kappa + 2 * (1 - estimate) * (expected_item - expected) / expected
  variance <- (1 - n / population) / n * sum((linearised - estimate)^2) / (n - 1)
  list(estimate = estimate, se = sqrt(variance), observed = observed, chance = expected,
       observed_item = observed_item, chance_item = expected_item)
}

closed_form_weights <- list(
  nominal = function(u, v) as.numeric(u != v),
  absolute = function(u, v) abs(u - v),
  quadratic = function(u, v) (u - v)^2 / 2
)

read_extdata <- function(name) {
  utils::read.csv(system.file("extdata", name, package = "kovrin"), na.strings = "")
}

# A coefficient on a table with missing ratings (NA) straight from the definitions,
# any k; k = NULL compares all of an item's present ratings at once (at least two).
# Observed: the mean over the k-subsets of an item's present ratings, for items with
# at least k. Chance: each rating's term as in a complete table, from the pooled
# shares (each item weighing equally) or, averaged over the groups of k raters that
# include its rater, from the other members' own shares (each over the items that
# rater rated); the tuple length is k, or the item's number of ratings for k = NULL.
# The Cohen type weighs each rating's deviation from its rater's mean term by n / n_j.
definition_missing <- function(x, values, kind, chance, k) {
  f <- definition_disagreement[[kind]]
  n <- nrow(x)
  n_raters <- ncol(x)
  n_values <- length(values)
  index <- matrix(match(x, values), n)
  rated <- !is.na(x)
  per_item <- rowSums(rated)
  least <- if (is.null(k)) 2 else k
  a <- vapply(seq_len(n), function(i) {
    present <- x[i, rated[i, ]]
    if (length(present) < least) return(NA_real_)
    size <- if (is.null(k)) length(present) else k
    mean(vapply(utils::combn(length(present), size, simplify = FALSE), function(s) f(present[s]), 0))
  }, 0)

  pooled <- colMeans(t(apply(index, 1, tabulate, n_values)) / per_item)
  shares <- vapply(seq_len(n_raters), function(j) tabulate(index[, j], n_values) / sum(rated[, j]),
                   numeric(n_values))
  term <- function(value, j, r) {
    tuples <- index_tuples(n_values, r)
    score <- function(probability) sum(apply(tuples, 1, function(d) probability(d) * f(c(value, values[d]))))
    if (chance == "fleiss") return(score(function(d) prod(pooled[d])))
    groups <- utils::combn(setdiff(seq_len(n_raters), j), r - 1, simplify = FALSE)
    mean(vapply(groups, function(g) score(function(d) prod(shares[cbind(d, g)])), 0))
  }
  g <- matrix(NA_real_, n, n_raters)
  for (i in seq_len(n)) for (j in which(rated[i, ])) {
    g[i, j] <- term(x[i, j], j, if (is.null(k)) max(per_item[[i]], 2) else k)
  }
  b <- if (chance == "fleiss") {
    rowMeans(g, na.rm = TRUE)
  } else {
    rater_mean <- colMeans(g, na.rm = TRUE)
    deviation <- (g - rep(rater_mean, each = n)) * rep(n / colSums(rated), each = n)
    (rowSums(deviation, na.rm = TRUE) + sum(rater_mean)) / n_raters
  }
  paired <- !is.na(a)
  scaled <- ifelse(paired, (n / sum(paired)) * a + mean(b) * (1 - n / sum(paired)), mean(b))
  list(estimate = 1 - mean(a, na.rm = TRUE) / mean(b), observed = a, chance = b,
       se = sqrt(definition_variance(scaled, b, if (is.null(k)) n_raters else k) / n))
}
