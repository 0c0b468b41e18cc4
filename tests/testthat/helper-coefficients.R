# Plain R statements of the weightings and of the coefficients of the weight-matrix
# kernel, written from their formulas, item by item and pair by pair, sharing no
# code with the package. Standard errors of the chance part and of Krippendorff's
# alpha and Light's kappa come from the derivative of the coefficient with respect
# to each item's weight in the means that define it (the delta method over items),
# taken by the complex step: for a function analytic in the weights,
# Im(f(w + i h e_j)) / h is the derivative to machine precision.

complex_step <- 1e-30

# n * d f / d w_j at w = 1 for each item j; f takes a (complex) vector of item weights.
item_influence <- function(f, n) {
  vapply(seq_len(n), function(j) {
    w <- rep(1 + 0i, n)
    w[j] <- w[j] + complex_step * 1i
    n * Im(f(w)) / complex_step
  }, 0)
}

se_of_terms <- function(terms) sqrt(stats::var(terms) / length(terms))

reference_weights <- function(name, values) {
  q <- length(values)
  w <- matrix(0, q, q)
  top <- values[[q]] - values[[1]]
  raw <- function(k, l) {
    d <- values[[k]] - values[[l]]
    switch(name,
      none = as.numeric(k == l),
      linear = 1 - abs(d) / top,
      quadratic = 1 - d^2 / top^2,
      radical = 1 - sqrt(abs(d)) / sqrt(top),
      ordinal = {
        m <- abs(k - l) + 1
        m * (m - 1) / 2
      },
      ratio = if (k == l) 0 else (d / (values[[k]] + values[[l]]))^2,
      circular = sin(pi * d / (top + 1))^2,
      bipolar = if (k == l) 0 else {
        d^2 / ((values[[k]] + values[[l]] - 2 * values[[1]]) * (2 * values[[q]] - values[[k]] - values[[l]]))
      }
    )
  }
  for (k in seq_len(q)) for (l in seq_len(q)) w[k, l] <- raw(k, l)
  # The weightings defined by a distance t: 1 - t / (the largest t).
  if (name %in% c("ordinal", "ratio", "circular", "bipolar")) w <- 1 - w / max(w)
  w
}

# Codes 1..q of a table of ratings on the sorted scale `values`.
reference_codes <- function(x, values) matrix(match(x, values), nrow(x))

# Per-item weighted counts r_ik, with item weights.
item_counts <- function(codes, q) t(apply(codes, 1, function(row) tabulate(row[!is.na(row)], q)))

# (p_a - p_e) / (1 - p_e) with Gwet's linearised variance: an item with two or more
# ratings contributes kappa*_i = (n / n') (p_a,i - p_e) / (1 - p_e), an item with one
# rating 0, and every item the chance part -(1 - kappa) / (1 - p_e) * n d p_e / d w_i.
# `chance(w)` gives p_e from item weights w (rated items only).
reference_kernel <- function(codes, w, chance) {
  q <- nrow(w)
  codes <- codes[rowSums(!is.na(codes)) > 0, , drop = FALSE]
  n <- nrow(codes)
  r <- rowSums(!is.na(codes))
  pair_agreement <- vapply(seq_len(n), function(i) {
    if (r[[i]] < 2) return(NA_real_)
    k <- codes[i, !is.na(codes[i, ])]
    total <- 0
    for (g in seq_along(k)) for (h in seq_along(k)) if (g != h) total <- total + w[k[[g]], k[[h]]]
    total / (r[[i]] * (r[[i]] - 1))
  }, 0)
  paired <- r >= 2
  n_paired <- sum(paired)
  p_a <- mean(pair_agreement[paired])
  p_e <- Re(chance(rep(1 + 0i, n)))
  estimate <- (p_a - p_e) / (1 - p_e)
  observed_terms <- ifelse(paired, (n / n_paired) * (pair_agreement - p_e) / (1 - p_e), 0)
  terms <- observed_terms - (1 - estimate) / (1 - p_e) * item_influence(chance, n)
  list(estimate = estimate, se = se_of_terms(terms), p_a = p_a, p_e = p_e,
       agreement = pair_agreement)
}

# The chance agreement of each model as a function of the item weights.
reference_chance <- function(codes, w, model) {
  q <- nrow(w)
  codes <- codes[rowSums(!is.na(codes)) > 0, , drop = FALSE]
  counts <- item_counts(codes, q)
  shares_by_item <- counts / rowSums(counts)
  pooled <- function(weights) colSums(weights * shares_by_item) / sum(weights)
  switch(model,
    none = function(weights) 0 * sum(weights),
    uniform = function(weights) sum(w) / q^2 + 0 * sum(weights),
    gwet = function(weights) {
      p <- pooled(weights)
      sum(w) / (q * (q - 1)) * sum(p * (1 - p))
    },
    fleiss = function(weights) {
      p <- pooled(weights)
      sum(w * outer(p, p))
    },
    cohen = function(weights) {
      raters <- ncol(codes)
      shares <- lapply(seq_len(raters), function(g) {
        rated <- !is.na(codes[, g])
        one_hot <- outer(codes[rated, g], seq_len(q), "==") * 1
        colSums(weights[rated] * one_hot) / sum(weights[rated])
      })
      total <- 0
      for (g in seq_len(raters)) for (h in seq_len(raters)) {
        if (g != h) total <- total + sum(w * outer(shares[[g]], shares[[h]]))
      }
      total / (raters * (raters - 1))
    }
  )
}

reference_coefficient <- function(codes, w, model) reference_kernel(codes, w, reference_chance(codes, w, model))

# The coincidence matrix of the pairable items: each ordered pair of an item's
# ratings by two different raters counts 1 / (m_u - 1), times the item's weight.
coincidences <- function(codes, q, weights = rep(1, nrow(codes))) {
  coincidence <- matrix(0 * weights[[1]], q, q)
  for (u in seq_len(nrow(codes))) {
    k <- codes[u, !is.na(codes[u, ])]
    m <- length(k)
    for (g in seq_len(m)) for (h in seq_len(m)) {
      if (g != h) coincidence[k[[g]], k[[h]]] <- coincidence[k[[g]], k[[h]]] + weights[[u]] / (m - 1)
    }
  }
  coincidence
}

# Krippendorff's ordinal distance from the coincidence margins.
reference_ordinal_delta <- function(margins) {
  q <- length(margins)
  d <- matrix(0, q, q)
  for (c in seq_len(q)) for (k in seq_len(q)) {
    between <- seq(min(c, k), max(c, k))
    d[c, k] <- (sum(margins[between]) - (margins[[c]] + margins[[k]]) / 2)^2
  }
  d
}

# Krippendorff's distances of each metric on the values, the ordinal ones from the
# pairable margins of the codes.
reference_metric_distances <- function(values, codes) {
  q <- length(values)
  margins <- rowSums(coincidences(codes[rowSums(!is.na(codes)) >= 2, ], q))
  list(
    nominal = 1 - diag(q),
    interval = outer(values, values, "-")^2,
    ratio = (outer(values, values, "-") / pmax(outer(values, values, "+"), 1e-300))^2,
    ordinal = reference_ordinal_delta(margins)
  )
}

# Krippendorff's alpha, 1 - D_o / D_e from the coincidence matrix, with the
# delta-method SE of alpha as a function of the means over pairable items of the
# distances, the numbers of ratings and the counts (distances held fixed).
reference_alpha <- function(codes, delta) {
  q <- nrow(delta)
  codes <- codes[rowSums(!is.na(codes)) >= 2, , drop = FALSE]
  n <- nrow(codes)
  coincidence <- coincidences(codes, q)
  margins <- rowSums(coincidence)
  total <- sum(margins)
  observed <- sum(coincidence * delta) / total
  expected <- sum(outer(margins, margins) * delta) / (total * (total - 1))
  # 1 - alpha = (n.. - 1) D_o' / D_e' in means over the items: with S the total
  # weight, A = sum(o delta) / S, N = n.. / S, nu = margins / S and Q = nu' delta nu,
  # it is (N - 1/n) A / Q, n a fixed constant of the estimate.
  alpha_of <- function(weights) {
    weighted <- coincidences(codes, q, weights)
    total_weight <- sum(weights)
    nu <- rowSums(weighted) / total_weight
    mean_distance <- sum(weighted * delta) / total_weight
    1 - (sum(nu) - 1 / n) * mean_distance / sum(outer(nu, nu) * delta)
  }
  list(estimate = 1 - observed / expected, se = se_of_terms(item_influence(alpha_of, n)),
       observed = observed, expected = expected)
}

# Light's kappa: Cohen's kappa of every pair of raters that both rated at least
# min_shared items, on those items, averaged; the SE from the derivative in the item
# weights.
reference_light <- function(codes, w, min_shared = 1) {
  q <- nrow(w)
  codes <- codes[rowSums(!is.na(codes)) > 0, , drop = FALSE]
  n <- nrow(codes)
  pairs <- utils::combn(ncol(codes), 2)
  shared <- apply(pairs, 2, function(p) sum(!is.na(codes[, p[[1]]]) & !is.na(codes[, p[[2]]])))
  pairs <- pairs[, shared >= min_shared, drop = FALSE]
  light_of <- function(weights) {
    kappas <- apply(pairs, 2, function(p) {
      both <- !is.na(codes[, p[[1]]]) & !is.na(codes[, p[[2]]])
      g <- codes[both, p[[1]]]
      h <- codes[both, p[[2]]]
      v <- weights[both]
      observed <- sum(v * w[cbind(g, h)]) / sum(v)
      share_g <- colSums(v * outer(g, seq_len(q), "==")) / sum(v)
      share_h <- colSums(v * outer(h, seq_len(q), "==")) / sum(v)
      chance <- sum(w * outer(share_g, share_h))
      (observed - chance) / (1 - chance)
    })
    mean(kappas)
  }
  list(estimate = Re(light_of(rep(1 + 0i, n))), se = se_of_terms(item_influence(light_of, n)), pairs = ncol(pairs))
}

# Replications of a rating study: each item has a true category drawn from `probs`,
# each rater reports it with probability `accuracy` and else a category at random,
# and each rating is missing with probability `missing`. Gives alpha and its SE per
# replication, for comparing the spread of alpha with the SE.
simulate_alpha <- function(replications, n_items, n_raters, probs, accuracy, missing, metric, seed) {
  set.seed(seed)
  q <- length(probs)
  fits <- replicate(replications, {
    truth <- sample.int(q, n_items, replace = TRUE, prob = probs)
    x <- matrix(truth, n_items, n_raters)
    wrong <- matrix(stats::runif(n_items * n_raters) > accuracy, n_items)
    x[wrong] <- sample.int(q, sum(wrong), replace = TRUE)
    x[matrix(stats::runif(n_items * n_raters) < missing, n_items)] <- NA
    fit <- suppressMessages(krippendorff_alpha(x, metric, values = seq_len(q)))
    c(fit$estimate, fit$se)
  })
  list(alpha = fits[1, ], se = fits[2, ])
}
