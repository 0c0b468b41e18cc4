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
  closed_form <- uses_closed_form(TRUE, n, n_values, k, n_raters, kind, chance)
  shares <- chance_shares(prepared, chance, threads)
  a <- NULL
  b <- if (!closed_form && k == 2L && uses_pair_walk(prepared, chance)) {
    # Pairs on a scale of few values: both terms from one walk over the codes, with
    # the bits of the routines (see src/weights/complete_pairs.h); the observed ones
    # only for the kinds that count pairs.
    terms <- call_complete_pairs(category_numbers(prepared), prepared$values, shares, kind, chance == "cohen",
                                 threads)
    a <- terms$observed
    terms$chance
  } else if (closed_form) {
    call_chance_from_table(category_numbers(prepared), held_chance(prepared, shares, chance, kind, k), FALSE,
                     chance == "cohen", threads)
  } else if (chance == "fleiss") {
    call_fleiss_threads(prepared$numbers, prepared$values, matrix(shares, n_values, n_raters), k, kind, threads)
  } else {
    groups <- t(utils::combn(n_raters, k)) - 1
    call_cohen_threads(prepared$numbers, prepared$values, shares, k, kind, groups, threads)
  }
  if (is.null(a)) a <- drop_dim(call_present_means(prepared$numbers, k, kind, threads))
  list(a = a, b = b, observed = a, ratings = rep(n_raters, n))
}

# Whether complete pairs take their terms from one walk: where its table of terms by
# value, drawn value and (Cohen type) rater is no larger than the ratings.
uses_pair_walk <- function(prepared, chance) {
  length(prepared$values)^2 * (if (chance == "cohen") ncol(prepared$index) else 1) <= length(prepared$index)
}

# The category numbers as doubles, without a conversion where the routines' ratings
# already are the category numbers.
category_numbers <- function(prepared) {
  if (prepared$numbers_are_index) prepared$numbers else prepared$index
}

# The ratings of each category, as the coding counted them or else from the
# per-category pass.
item_category_counts <- function(prepared, threads) {
  if (is.null(prepared$counts)) rowSums(category_counts(prepared, threads)$rater_counts) else prepared$counts
}

category_counts <- function(prepared, threads) {
  call_counts(category_numbers(prepared), length(prepared$values), threads)
}

# The shares the chance model draws from: pooled, each item's ratings weighing as
# much as any other item's (a column of values), or each rater's own (values in
# rows, raters in columns), all from integer counts.
# `counts` from category_counts(), where the caller needs them too.
chance_shares <- function(prepared, chance, threads, counts = NULL) {
  n <- nrow(prepared$index)
  if (prepared$complete && chance == "fleiss") {
    return(item_category_counts(prepared, threads) / (as.double(n) * ncol(prepared$index)))
  }
  if (is.null(counts)) counts <- category_counts(prepared, threads)
  if (chance == "fleiss") return(counts$shares)
  counts$rater_counts / rep(prepared$per_rater, each = length(prepared$values))
}

# The tuple lengths of the chance terms: k, or with missing ratings and all of an
# item's ratings compared at once every length an item can have.
tuple_lengths <- function(prepared, k, all_raters) {
  if (all_raters && !prepared$complete) seq.int(2L, ncol(prepared$index)) else k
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
  if (k == 2L && !all_raters && uses_pair_pass(prepared)) return(pair_parts(prepared, kind, chance, threads))
  a <- call_present_means(prepared$numbers, if (all_raters) 0L else k, kind, threads)
  paired <- !is.na(a)
  n_paired <- sum(paired)
  if (n_paired == 0L) {
    refuse_unpaired(if (all_raters || k == 2L) "two" else k)
  }
  counts <- category_counts(prepared, threads)
  shares <- chance_shares(prepared, chance, threads, counts)
  held <- held_chance(prepared, shares, chance, kind, tuple_lengths(prepared, k, all_raters))
  index <- category_numbers(prepared)
  # One tuple length: the Cohen type's terms in one walk from the counts.
  b <- if (chance == "cohen" && !all_raters) {
    rater_item_chance(index, held, counts, FALSE, threads)
  } else {
    call_chance_from_table(index, held, all_raters, chance == "cohen", threads)
  }

  list(a = paired_observed(a, b, paired), b = b, observed = drop_dim(a), ratings = prepared$per_item)
}

# Pairs of ratings (k = 2) on a scale of few values, the common case: the
# per-category pass gives in one walk each item's observed disagreement (its mean
# over the pairs of its ratings, from its counts per category and the disagreement
# of every pair of values) and the counts the chance shares come from. Its table of
# values by values is kept no larger than the ratings table, so the cost stays linear.
uses_pair_pass <- function(prepared) length(prepared$values)^2 <= length(prepared$index)

pair_parts <- function(prepared, kind, chance, threads) {
  n_values <- length(prepared$values)
  index <- category_numbers(prepared)
  # Entry (s, t): the disagreement of values s and t.
  disagreement <- call_pair_disagreements(prepared$values, kind)
  # Pooled chance (Fleiss type) from each item's counts in the same pass, where they
  # take no more room than its ratings.
  pooled <- chance == "fleiss" && n_values <= ncol(index)
  pass <- call_pass(index, disagreement, threads, if (pooled) disagreement else matrix(0, 0, 0))
  paired <- pass$ratings >= 2L
  if (!any(paired)) refuse_unpaired()
  b <- if (pooled) {
    pass$pooled_chance
  } else if (chance == "cohen") {
    shares <- pass$rater_counts / rep(prepared$per_rater, each = n_values)
    rater_item_chance(index, held_chance(prepared, shares, chance, kind, 2L), pass, prepared$complete, threads)
  } else {
    call_chance_from_table(index, held_chance(prepared, pass$shares, chance, kind, 2L), FALSE, FALSE, threads)
  }
  list(a = paired_observed(pass$agreement, b, paired), b = b, observed = pass$agreement, ratings = pass$ratings)
}

# The per-item observed disagreement a (whatever it holds where an item has too few
# ratings) turned into terms whose mean over all n items is the mean of a over the
# n' items with enough ratings: those get (n / n') a + (1 - n / n') mean(b), the
# others mean(b), so that with chance disagreement b each such item's linearised
# coefficient is 0. With every item paired (nothing missing, say) the terms are a
# itself, bit for bit, whatever b holds.
paired_observed <- function(a, b, paired) {
  # With every item paired each weight is 1, and the terms are a itself.
  if (all(paired)) return(a)
  a[!paired] <- 0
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

# The lower end of a coefficient's range: 0 for percent agreement, -1 for the others.
coefficient_floor <- function(fit) if (identical(fit$chance_type, "none")) 0 else -1

# The t interval, its ends kept within the coefficient's range [lowest, 1] (but never
# cutting off the estimate); NA without a standard error.
interval <- function(estimate, se, n, level, lowest = -1) {
  nan_as_na(call_t_interval(estimate, se, n, level, lowest))
}

# The Cohen-type item terms from held (values by raters). With missing ratings the
# raters' mean terms come from the pass's counts, so one walk over the table gives
# the terms; complete tables keep the terms of earlier versions bit for bit.
rater_item_chance <- function(index, held, pass, complete, threads) {
  if (complete) return(call_chance_from_table(index, held, FALSE, TRUE, threads))
  call_cohen_from_counts(index, held, pass$ratings, pass$rater_counts, threads)
}

# Column j: the mean of the other raters' shares, each over the items it rated.
other_raters_shares <- function(rater_counts) {
  shares <- rater_counts / rep(colSums(rater_counts), each = nrow(rater_counts))
  (rowSums(shares) - shares) / (ncol(shares) - 1)
}

