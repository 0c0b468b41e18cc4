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

  # Cohen type: rater j's shares p_j are over the n_j items it rated, and g_ij sets
  # its rating against the mean shares of the other raters, so the chance
  # disagreement is D_e = sum_{j != h} p_j' d p_h / (C (C - 1)) = sum_j gbar_j / C,
  # gbar_j the mean of g_ij over j's items. Linearised in the shares,
  # dD_e / dp_jk = (2 / C) sum_l d_kl probs_lj, and item i moves p_jk by
  # (n / n_j) (x_ijk - p_jk) when j rated it, else not at all; so its term is
  # 2 (b_i - D_e) with b_i = (sum_{j rated i} (n / n_j) (g_ij - gbar_j) + sum_j gbar_j) / C,
  # whose mean is D_e (the 2 is the k of ratio_estimate()). rater_chance() in the
  # native library computes the same terms under any weight matrix.
  b <- if (chance == "fleiss") {
    rowSums(g, na.rm = TRUE) / per_item
  } else {
    mean_g <- colSums(g, na.rm = TRUE) / per_rater
    deviation <- (g - rep(mean_g, each = n)) * rep(n / per_rater, each = n)
    deviation[!present] <- 0
    (rowSums(deviation) + sum(mean_g)) / n_raters
  }

  list(a = paired_observed(a, b, paired), b = b, observed = ifelse(paired, a, NA_real_), ratings = per_item)
}

# The per-item observed disagreement a (0 where an item has fewer than two ratings)
# turned into terms whose mean over all n items is the mean of a over the n' items
# with two or more ratings: those get (n / n') a + (1 - n / n') mean(b), the others
# mean(b), so that with chance disagreement b each unpaired item's linearised
# coefficient is 0. With nothing missing the terms are a itself, bit for bit.
paired_observed <- function(a, b, paired) {
  weight <- (length(b) / sum(paired)) * paired
  weight * a + mean(b) * (1 - weight)
}

estimate_parts <- function(parts, k, population, level) {
  n <- length(parts$b)
  observed <- mean(parts$a)
  chance <- mean(parts$b)
  if (chance == 0) {
    warn_no_chance()
    estimate <- NaN
    variance <- NaN
  } else {
    estimated <- call_estimate(parts$a, parts$b, k)
    estimate <- estimated[[1]]
    variance <- estimated[[2]]
  }
  c(inference(estimate, variance, n, population, level), list(observed = observed, chance = chance))
}

warn_no_chance <- function() {
  warning("the chance disagreement is 0 (all ratings fall in one category), ",
          "so the coefficient is undefined (NaN).", call. = FALSE)
}

# The standard error sqrt((1 - n / population) * variance / n) over n items, and the
# interval.
inference <- function(estimate, variance, n, population, level) {
  se <- if (n > 1L) {
    # The variance term is that of a - R k b, so a negative one is rounding of 0.
    sqrt((1 - n / population) * max(variance, 0) / n)
  } else {
    warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
    NA_real_
  }
  list(estimate = estimate, se = se, conf_int = interval(estimate, se, n, level), level = level,
       variance = variance)
}

interval <- function(estimate, se, n, level) {
  half <- if (n > 1L) stats::qt((1 + level) / 2, n - 1) * se else NA_real_
  c(lower = estimate - half, upper = min(estimate + half, 1))
}

# The parts of a coefficient from the weight-matrix kernel: each item's observed
# disagreement 1 - p_a,i (p_a,i its mean agreement weight over the ordered pairs of
# its ratings by different raters) and chance disagreement 1 - p_e,i, where p_e,i is
# the item's chance term: its mean over the items is p_e, and its deviations are the
# linearisation of p_e in the shares, so that ratio_estimate() on these parts gives
# (p_a - p_e) / (1 - p_e) and its delta-method variance (Gwet 2008's estimators for
# percent agreement, AC1/AC2 and Brennan-Prediger). `model` picks p_e:
#   none     0 (percent agreement)
#   gwet     T_w / (q (q - 1)) sum_k pi_k (1 - pi_k), item term with its shares in
#            place of the first pi_k
#   uniform  T_w / q^2
#   fleiss   sum_kl w_kl pi_k pi_l, item term (w pi)(k) averaged over its ratings
#   cohen    chance between different raters, each with its own shares (Conger; Cohen
#            for two raters), item term from rater_chance()
kernel_parts <- function(prepared, w, model) {
  index <- prepared$index
  n_values <- nrow(w)
  pass <- call_pass(index, w)
  paired <- pass$ratings >= 2L
  if (!any(paired)) stopf("no item of `ratings` has two or more ratings, so there is no observed agreement.")
  chance_agreement <- switch(model,
    none = rep(0, nrow(index)),
    gwet = if (n_values == 1L) rep(1, nrow(index)) else {
      call_item_chance(index, sum(w) / (n_values * (n_values - 1)) * (1 - pass$shares))
    },
    uniform = rep(sum(w) / n_values^2, nrow(index)),
    fleiss = call_item_chance(index, drop(w %*% pass$shares)),
    cohen = call_rater_chance(index, w %*% other_raters_shares(pass$rater_counts))
  )
  b <- 1 - chance_agreement
  agreement <- pass$agreement
  observed <- 1 - agreement
  a <- observed
  if (!all(paired)) {
    a[!paired] <- 0
    observed[!paired] <- NA_real_
    agreement[!paired] <- NA_real_
  }
  list(a = paired_observed(a, b, paired), b = b, observed = observed, ratings = pass$ratings,
       agreement = agreement, chance_agreement = chance_agreement)
}

# Column j: the mean of the other raters' shares, each over the items it rated.
other_raters_shares <- function(rater_counts) {
  shares <- rater_counts / rep(colSums(rater_counts), each = nrow(rater_counts))
  (rowSums(shares) - shares) / (ncol(shares) - 1)
}

# Krippendorff's alpha from the pairable items (two or more ratings): with m_u the
# item's ratings, o_u = 1 - p_a,u its observed disagreement under delta = 1 - w, n_c
# the pairable ratings in category c and n.. their total,
#   e_u = mean over its ratings c of (delta n)(c) / (n.. - 1),
#   alpha = 1 - sum_u m_u o_u / sum_u m_u e_u = 1 - D_o / D_e,
# D_o and D_e as Krippendorff defines them from the coincidence matrix. `delta` is the
# q x q distance matrix, or a function of the pairable counts n_c giving it (the
# ordinal metric); only its ratios matter. The variance is the delta-method one of
# alpha as a ratio of means over the items; see krippendorff_alpha().
alpha_parts <- function(prepared, delta) {
  index <- prepared$index
  if (is.function(delta)) delta <- delta(pairable_counts(call_pass(index, diag(length(prepared$scale)))))
  top <- max(delta)
  if (top > 0) delta <- delta / top
  pass <- call_pass(index, 1 - delta)
  paired <- pass$ratings >= 2L
  n <- sum(paired)
  if (n == 0L) stopf("no item of `ratings` has two or more ratings, so no value is pairable.")
  counts <- pairable_counts(pass)
  m <- pass$ratings[paired]
  observed <- 1 - pass$agreement[paired]
  chance <- call_item_chance(index[paired, , drop = FALSE], drop(delta %*% counts) / (sum(counts) - 1))
  # 1 - alpha as a ratio of means whose linearisation is alpha's: numerator
  # N' m_u o_u + A (m_u - N), denominator N' m_u e_u, with A the mean of m_u o_u,
  # N the mean of m_u and N' = N - 1 / n.
  a <- m * observed
  size <- mean(m)
  adjusted <- size - 1 / n
  list(a = adjusted * a + mean(a) * (m - size), b = adjusted * m * chance, observed = observed,
       chance = chance, ratings = m, agreement = 1 - observed, chance_agreement = 1 - chance,
       paired = paired, mean_observed = mean(a) / size, mean_chance = mean(m * chance) / size)
}

pairable_counts <- function(pass) rowSums(pass$counts_by_size[, -(1:2), drop = FALSE])
