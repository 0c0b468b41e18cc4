# Every call of a native routine, and the thin, checked R functions built on them.

# The disagreement kinds come from the native library when the package loads, so R
# keeps no list of its own: kind_codes maps each name to the code that selects it,
# distance_kinds names the kinds that measure distances and so need a numeric scale.
# The core's other codes come the same way: core_codes holds one named vector per
# choice (core_codes$alternative[["less"]] is the code of that alternative).
kind_codes <- NULL
distance_kinds <- NULL
core_codes <- NULL

.onLoad <- function(libname, pkgname) {
  kinds <- call_disagreement_kinds()
  kind_codes <<- stats::setNames(kinds$code, kinds$name)
  distance_kinds <<- kinds$name[kinds$distances]
  core_codes <<- call_code_tables()
}

# The routines count tuples and subsets in signed 32-bit integers.
max_count <- .Machine$integer.max

# .Call for kovrin's own functions: a refusal of the compiled code reaches the user as
# a kovrin error with the same message. Only errors are caught, so that an interrupt
# stays R's interrupt condition and no tryCatch(error = ) takes a Ctrl-C for a fault.
call_native <- function(routine, ...) {
  # Arguments are evaluated first, so that only the routine's own errors are re-signalled.
  list(...)
  tryCatch(.Call(routine, ...), error = function(e) stop(kovrin_error(conditionMessage(e), "input")))
}

# The native routines, one unchecked shorthand each, in the order of the routine
# table in src/interface/init.cpp; nothing else in R calls .Call. The coefficient
# code calls them once it has validated its input itself. Routines that return
# n x 1 matrices have them passed on as they are.
call_quadratic <- function(x) call_native(`_kovrin_quadratic`, x)
call_absolute <- function(x) call_native(`_kovrin_absolute`, x)
call_nominal <- function(x) call_native(`_kovrin_nominal`, x)
call_hubert <- function(x) call_native(`_kovrin_hubert`, x)

call_fleiss <- function(ratings, values, probs, r, kind) {
  call_native(`_kovrin_mus_fleiss_cpp`, ratings, values, probs, r, kind_codes[[kind]])
}

call_cohen <- function(ratings, values, probs, r, kind, groups) {
  call_native(`_kovrin_mus_cohen_cpp`, ratings, values, probs, r, kind_codes[[kind]], groups)
}

call_muds <- function(ratings, k, kind) {
  call_native(`_kovrin_muds_simple_cpp`, ratings, k, kind_codes[[kind]])
}

call_estimate <- function(a, b, k) {
  call_native(`_kovrin_est_and_sd`, a, b, k)
}

# The plain-path twins of the three above are for the tests alone.

# Per-item terms on several threads (see kovrin_threads()).
call_present_means <- function(ratings, k, kind, threads) {
  call_native(`_kovrin_present_means`, ratings, k, kind_codes[[kind]], threads)
}

call_fleiss_threads <- function(ratings, values, probs, r, kind, threads) {
  call_native(`_kovrin_mus_fleiss_threads`, ratings, values, probs, r, kind_codes[[kind]], threads)
}

call_cohen_threads <- function(ratings, values, probs, r, kind, groups, threads) {
  call_native(`_kovrin_mus_cohen_threads`, ratings, values, probs, r, kind_codes[[kind]], groups, threads)
}

call_fleiss_held <- function(values, probs, r, kind) {
  call_native(`_kovrin_fleiss_held_chance`, values, probs, r, kind_codes[[kind]])
}

call_cohen_held <- function(values, shares, r, kind) {
  call_native(`_kovrin_cohen_held_chance`, values, shares, r, kind_codes[[kind]])
}

call_chance_from_table <- function(index, held, by_count, cohen, threads) {
  call_native(`_kovrin_chance_from_table`, index, held, by_count, cohen, threads)
}

call_cohen_from_counts <- function(index, held, ratings, rater_counts, threads) {
  call_native(`_kovrin_cohen_chance_from_counts`, index, held, ratings, rater_counts, threads)
}

# The per-category pass, with each item's pooled chance term under v unless v is
# empty; bit-identical for every number of threads.
call_pass <- function(index, w, threads, v = matrix(0, 0, 0)) {
  call_native(`_kovrin_category_pass`, index, w, v, threads)
}

# The pass without a pair matrix: each item's ratings, the counts by size, each
# rater's counts and the pooled shares on n_values categories, for any number.
call_counts <- function(index, n_values, threads) {
  call_native(`_kovrin_category_counts`, index, n_values, threads)
}


call_complete_pairs <- function(index, values, shares, kind, cohen, threads) {
  call_native(`_kovrin_complete_pair_terms`, index, values, as.matrix(shares), kind_codes[[kind]], cohen, threads)
}

call_pair_disagreements <- function(values, kind) {
  call_native(`_kovrin_pair_disagreements`, values, kind_codes[[kind]])
}

# Light's kappa of each replicate or deleted group, over the pairs the estimate uses:
# `estimates`, and `unshared`, 0 or the number of a pair the resample leaves unshared.
call_light_bootstrap <- function(index, w, min_shared, streams, threads) {
  call_native(`_kovrin_light_bootstrap`, index, w, min_shared, streams, threads)
}

call_light_jackknife <- function(index, w, min_shared) {
  call_native(`_kovrin_light_jackknife`, index, w, min_shared)
}

# The generator's uniforms (_kovrin_stream_uniforms) are for the tests alone.

# The coding of ratings into category numbers (see src/coding/numbers.h and
# strings.h); `values` NULL or distinct doubles.
call_code_numbers <- function(table, values, threads) {
  call_native(`_kovrin_code_numbers`, table, values, threads)
}

# The scale comes from `source`: "sorted" (categories unused), "given" values,
# "declared" levels of unordered factors, or "ordered" levels, for which `table`
# holds the factor codes. `na` the strings read as missing.
call_code_strings <- function(table, categories, source, na) {
  call_native(`_kovrin_code_strings`, as_utf8(table, "ratings"),
              as_utf8(categories, if (source == "given") "values" else "ratings"), core_codes$scale_source[[source]],
              as_utf8(na, "na"))
}

# Strings as UTF-8 for the core. In a UTF-8 session, enc2utf8() writes the bytes of a
# string that is not UTF-8 out as text ("a\xff" becomes "a<ff>"), which could then
# share a category with a rating written so: such strings are refused instead. Only a
# vector that enc2utf8() changed is looked at, so UTF-8 tables cost one comparison.
as_utf8 <- function(x, arg) {
  if (!is.character(x)) return(x)
  utf8 <- enc2utf8(x)
  if (identical(utf8, x) || !l10n_info()[["UTF-8"]]) return(utf8)
  invalid <- which(Encoding(x) == "unknown" & !validUTF8(x))
  if (length(invalid) > 0L) {
    where <- if (is.matrix(x)) {
      sprintf("row %d, column %d", (invalid[[1]] - 1L) %% nrow(x) + 1L, (invalid[[1]] - 1L) %/% nrow(x) + 1L)
    } else {
      sprintf("element %d", invalid[[1]])
    }
    stopf(paste0("`%s` holds %s that %s not valid UTF-8 (the first at %s); read the file with its encoding, ",
                 "as in read.csv(fileEncoding = \"latin1\"), or convert the strings with iconv()."),
          arg, count_of(length(invalid), "string"), if (length(invalid) == 1L) "is" else "are", where)
  }
  utf8
}

# Strings as numbers, if all present ones write numbers (see src/coding/numbers.h).
call_read_numbers <- function(text, na) {
  call_native(`_kovrin_read_numbers`, as_utf8(text, "ratings"), as_utf8(na, "na"))
}

# Distribution and quantile functions of the native library (src/distributions/), by
# their family codes there; each gives a plain vector over q or p.
call_cdf <- function(family, q, df1, df2, lower_tail) {
  drop_dim(call_native(`_kovrin_cdf`, core_codes$family[[family]], q, df1, df2, lower_tail))
}

call_quantile <- function(family, p, df1, df2) {
  drop_dim(call_native(`_kovrin_quantile`, core_codes$family[[family]], p, df1, df2))
}

core_pnorm <- function(q, lower_tail = TRUE) call_cdf("normal", q, 0, 0, lower_tail)
core_qnorm <- function(p) call_quantile("normal", p, 0, 0)
core_pt <- function(q, df, lower_tail = TRUE) call_cdf("t", q, df, 0, lower_tail)
core_qt <- function(p, df) call_quantile("t", p, df, 0)
core_pf <- function(q, df1, df2, lower_tail = TRUE) call_cdf("f", q, df1, df2, lower_tail)
core_qf <- function(p, df1, df2) call_quantile("f", p, df1, df2)
core_pchisq <- function(q, df, lower_tail = TRUE) call_cdf("chi_squared", q, df, 0, lower_tail)
core_qchisq <- function(p, df) call_quantile("chi_squared", p, df, 0)

# One row per kind: name, code, whole_numbers, distances.
call_disagreement_kinds <- function() call_native(`_kovrin_disagreement_kinds`)

# `table`: category codes, or with counts = TRUE each item's counts per category.
call_pooled_fit <- function(table, counts, weights, chance, population, level, alternative, threads) {
  layout <- core_codes$table_layout[[if (counts) "counts" else "codes"]]
  call_native(`_kovrin_pooled_fit`, table, layout, weights, core_codes$pooled_chance[[chance]], population,
              level, core_codes$alternative[[alternative]], threads, is_verbose())
}

call_cohen_fit <- function(table, weights, population, level, alternative, threads) {
  call_native(`_kovrin_cohen_fit`, table, weights, population, level, core_codes$alternative[[alternative]], threads,
              is_verbose())
}

call_t_interval <- function(estimate, se, n, level, lowest) {
  stats::setNames(call_native(`_kovrin_t_interval`, estimate, se, n, level, lowest), c("lower", "upper"))
}

# Krippendorff's ordinal distances from the pairable counts per category.
call_ordinal_distances <- function(counts) call_native(`_kovrin_ordinal_distances`, counts)

call_weighting_matrix <- function(code, values) call_native(`_kovrin_weighting_matrix`, code, values)

call_metric_distances <- function(metric, values) {
  call_native(`_kovrin_metric_distances`, core_codes$metric[[metric]], values)
}

# `subject` says what gives the tuples, in the caller's terms.
check_tuples <- function(n_values, r, subject = sprintf("%s and tuples of length %d", count_of(n_values, "value"), r)) {
  if (r >= 2 && as.double(n_values)^(r - 1) > max_count) refuse_tuples(n_values, r, subject)
}

refuse_tuples <- function(n_values, r, subject) {
  stopf("%s give %s tuples of values, more than the %d that can be enumerated.",
        subject, format(as.double(n_values)^(r - 1), digits = 3), max_count)
}

check_subsets <- function(n_raters, k) {
  if (choose(n_raters, k) > max_count) refuse_subsets(n_raters, k)
}

refuse_subsets <- function(n_raters, k) {
  stopf("%s give %s subsets of %s, more than the %d that can be enumerated.",
        count_of(n_raters, "rater"), format(choose(n_raters, k)), count_of(k, "rater"), max_count)
}

#' Disagreement among the ratings of one item
#'
#' How far a set of ratings is from full agreement; 0 means the ratings agree.
#'
#' * `nominal_disagreement()` counts the ratings outside the most frequent category.
#'   A rating's category is its value truncated toward zero, so 1.9 and 1 share a
#'   category: pass category numbers, not arbitrary numeric codes. Categories are
#'   32-bit numbers, so ratings must be below 2^31 in magnitude.
#' * `absolute_disagreement()` is the sum of absolute deviations from the median.
#' * `quadratic_disagreement()` is the sum of squared deviations from the mean.
#' * `hubert_disagreement()` is 0 when all ratings are equal and 1 otherwise.
#'
#' @param x A numeric vector of ratings, without missing or infinite values.
#' @references
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#' @return A single number.
#' @examples
#' nominal_disagreement(c(1, 1, 2))    # 1
#' absolute_disagreement(c(1, 2, 3))   # 2
#' quadratic_disagreement(c(1, 1, 3, 3)) # 4
#' hubert_disagreement(c(2, 2, 3))     # 1
#' @export
nominal_disagreement <- function(x) {
  call_nominal(check_categories(check_numeric_vector(x, "x"), "x"))
}

#' @rdname nominal_disagreement
#' @export
absolute_disagreement <- function(x) {
  call_absolute(check_numeric_vector(x, "x"))
}

#' @rdname nominal_disagreement
#' @export
quadratic_disagreement <- function(x) {
  call_quadratic(check_numeric_vector(x, "x"))
}

#' @rdname nominal_disagreement
#' @export
hubert_disagreement <- function(x) {
  call_hubert(check_numeric_vector(x, "x"))
}

#' Mean disagreement of every item over all subsets of k raters
#'
#' For each item (row), the disagreement among the ratings of `k` raters (columns),
#' averaged over all `choose(ncol(ratings), k)` subsets of raters. This is the
#' observed disagreement of the agreement coefficients.
#'
#' @param ratings A numeric matrix, items in rows and raters in columns, complete.
#' @param k The subset size, from 1 to `ncol(ratings)`; the number of subsets and
#'   the work they take are limited (see [work_budget]).
#' @param kind The disagreement function: `"nominal"`, `"absolute"`, `"quadratic"` or
#'   `"hubert"` (see [nominal_disagreement()]).
#' @references
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#' @return A numeric vector with one value per item.
#' @examples
#' ratings <- rbind(c(1, 1, 2), c(3, 3, 3))
#' subset_disagreement(ratings, 2, "hubert") # 2/3 and 0
#' @export
subset_disagreement <- function(ratings, k, kind = c("nominal", "absolute", "quadratic", "hubert")) {
  kind <- match_choice(kind, names(kind_codes), "kind")
  check_numeric_matrix(ratings, "ratings")
  if (ncol(ratings) == 0L) stopf("`ratings` must have at least one rater (column).")
  if (kind == "nominal") check_categories(ratings, "ratings")
  k <- check_whole(k, "k", min = 1L, max = ncol(ratings))
  check_subsets(ncol(ratings), k)
  check_work(call_work_steps("subsets", c(nrow(ratings), ncol(ratings), k, kind_codes[[kind]])),
             sprintf("subset_disagreement() on %s with subsets of %d of %s",
                     count_of(nrow(ratings), "item"), k, count_of(ncol(ratings), "rater")))
  drop_dim(call_muds(ratings, k, kind))
}

#' Chance disagreement of every item
#'
#' For each item, the expected disagreement between each of its ratings and \code{r - 1}
#' further values drawn at random, averaged over the raters.
#'
#' * `fleiss_chance()`: the values set against rater `j`'s rating are all drawn from
#'   column `j` of `probs`.
#' * `cohen_chance()`: raters are taken in groups (rows of `groups`); against the
#'   rating of the rater in one position of a group, each other rater of the group
#'   draws a value from its own column of `probs`. The result is averaged over all
#'   groups and positions.
#'
#' @param ratings A numeric matrix, items in rows and raters in columns, complete, on
#'   the scale of `values`: every rating is one of `values`.
#' @param values The possible rating values, without duplicates.
#' @param probs A numeric matrix with a row for each of `values` and a column for each
#'   rater: entry `(s, j)`, between 0 and 1, is the probability that rater `j` gives
#'   `values[s]`.
#' @param r The length of each tuple of ratings scored: the held rating and \code{r - 1}
#'   drawn values; at least 1. The `length(values)^(r - 1)` tuples and the work they
#'   take are limited (see [work_budget]).
#' @param kind The disagreement function (see [nominal_disagreement()]).
#' @param groups A numeric matrix with one group of raters per row, as column numbers
#'   of `ratings` (from 1), each rater at most once in a group; it needs at least `r`
#'   columns. `t(combn(ncol(ratings), r))` gives all groups of `r` raters.
#' @references
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#' @return A numeric vector with one value per item.
#' @examples
#' ratings <- rbind(c(0, 1))
#' probs <- cbind(c(0.25, 0.75), c(0.5, 0.5))
#' fleiss_chance(ratings, c(0, 1), probs, 2, "absolute")        # 0.625
#' cohen_chance(ratings, c(0, 1), probs, 2, "absolute", rbind(1:2)) # 0.375
#' @export
fleiss_chance <- function(ratings, values, probs, r, kind = c("nominal", "absolute", "quadratic", "hubert")) {
  kind <- match_choice(kind, names(kind_codes), "kind")
  r <- check_chance_arguments(ratings, values, probs, r, kind)
  check_work(call_work_steps("fleiss_chance", c(nrow(ratings), ncol(ratings), length(values), r)),
             sprintf("fleiss_chance() with %s, tuples of length %d and %d x %d ratings",
                     count_of(length(values), "value"), r, nrow(ratings), ncol(ratings)))
  drop_dim(call_fleiss(ratings, values, probs, r, kind))
}

#' @rdname fleiss_chance
#' @export
cohen_chance <- function(ratings, values, probs, r, kind = c("nominal", "absolute", "quadratic", "hubert"),
                         groups) {
  kind <- match_choice(kind, names(kind_codes), "kind")
  r <- check_chance_arguments(ratings, values, probs, r, kind)
  check_numeric_matrix(groups, "groups")
  if (nrow(groups) == 0L || ncol(groups) < r) {
    stopf("`groups` must have at least one row and at least `r` (%d) columns.", r)
  }
  if (any(groups != trunc(groups)) || any(groups < 1) || any(groups > ncol(ratings))) {
    stopf("`groups` must hold column numbers of `ratings`, from 1 to %d.", ncol(ratings))
  }
  repeating <- first_repeating_row(groups)
  if (repeating > 0L) {
    stopf("`groups` must not repeat a rater within a group, as row %d does.", repeating)
  }
  check_work(call_work_steps("cohen_chance",
                             c(nrow(ratings), ncol(ratings), nrow(groups), ncol(groups), length(values), r)),
             sprintf("cohen_chance() with %s, tuples of length %d, %s of %s and %s",
                     count_of(length(values), "value"), r, count_of(nrow(groups), "group"),
                     count_of(ncol(groups), "rater"), count_of(nrow(ratings), "item")))
  drop_dim(call_cohen(ratings, values, probs, r, kind, groups - 1))
}

# Returns r as an integer.
check_chance_arguments <- function(ratings, values, probs, r, kind) {
  check_numeric_matrix(ratings, "ratings")
  check_numeric_vector(values, "values")
  check_numeric_matrix(probs, "probs")
  r <- check_whole(r, "r", min = 1L)
  if (nrow(probs) < length(values) || ncol(probs) < ncol(ratings)) {
    stopf("`probs` must have a row for each of `values` (%d) and a column for each rater (%d), not %d x %d.",
          length(values), ncol(ratings), nrow(probs), ncol(probs))
  }
  if (anyDuplicated(values)) stopf("`values` must not contain duplicates.")
  if (any(probs < 0 | probs > 1)) stopf("`probs` must hold probabilities, from 0 to 1.")
  check_in_scale(match(ratings, values), ratings)
  if (kind == "nominal") check_categories(values, "values")
  check_tuples(length(values), r)
  r
}

# The first row of a matrix that holds some value twice, or 0.
first_repeating_row <- function(groups) {
  if (ncol(groups) < 2L) return(0L)
  sorted <- matrix(groups[order(row(groups), groups)], nrow(groups), byrow = TRUE)
  repeats <- sorted[, -1L, drop = FALSE] == sorted[, -ncol(sorted), drop = FALSE]
  rows <- which(rowSums(repeats) > 0)
  if (length(rows) == 0L) 0L else rows[[1]]
}

#' Estimate one minus a ratio of means, with its variance term
#'
#' The estimate `1 - mean(a) / mean(b)` and its delta-method variance term
#' `s = (var(a) - 2 R k cov(a, b) + R^2 k^2 var(b)) / mean(b)^2` with `R = mean(a) / mean(b)`.
#' The standard error of the estimate over `n` units is `sqrt(s / n)`. With per-item
#' observed disagreement `a` and chance disagreement `b` over tuples of length `k`,
#' this gives an agreement coefficient and its variance term.
#'
#' @param a,b Numeric vectors of one length, at least 1.
#' @param k The whole-number factor applied to `b` in the variance term.
#' @references
#' Cochran, W. G. (1977). *Sampling Techniques* (3rd ed.), chapter 6 (ratio
#' estimators). Wiley.
#' @return A named numeric vector: `estimate` and `variance`.
#' @examples
#' ratio_estimate(c(1, 2, 3), c(2, 4, 6), 2) # estimate 0.5, variance 0.0625
#' @export
ratio_estimate <- function(a, b, k) {
  check_numeric_vector(a, "a")
  check_numeric_vector(b, "b")
  if (length(a) != length(b)) {
    stopf("`a` and `b` must have the same length, not %d and %d.", length(a), length(b))
  }
  k <- check_whole(k, "k")
  stats::setNames(call_estimate(a, b, k), c("estimate", "variance"))
}

drop_dim <- function(x) {
  dim(x) <- NULL
  x
}

# Long ratings: `items` 1..n_items and `codes` 1..q (NA missing), integer vectors of
# one entry per rating.
call_long_pooled_fit <- function(items, codes, n_items, weights, chance, population, level, alternative, threads) {
  call_native(`_kovrin_long_pooled_fit`, items, codes, n_items, weights, core_codes$pooled_chance[[chance]], population, level,
              core_codes$alternative[[alternative]], threads, is_verbose())
}

# Histograms of count profiles: list(offsets, categories, counts, multiplicity).
call_long_histogram <- function(items, codes, n_items, q) call_native(`_kovrin_long_histogram`, items, codes, n_items, q)

call_merged_histogram <- function(h, q) {
  call_native(`_kovrin_merged_histogram`, h$offsets, h$categories, h$counts, h$multiplicity, q)
}

call_histogram_pooled_fit <- function(h, weights, chance, population, level, alternative) {
  call_native(`_kovrin_histogram_pooled_fit`, h$offsets, h$categories, h$counts, h$multiplicity, weights,
              core_codes$pooled_chance[[chance]], population, level, core_codes$alternative[[alternative]])
}

# Conger's kappa of long ratings; `raters` 1..n_raters, each with a rating.
call_long_cohen_fit <- function(long, n_raters, weights, population, level, alternative) {
  call_native(`_kovrin_long_cohen_fit`, long$item, long$rater, long$code, long$n_items, n_raters, weights, population,
              level, core_codes$alternative[[alternative]], is_verbose())
}

# The classical measures (src/classical): the analysis of variance of a numeric table
# and one intraclass correlation form of it, Kendall's W, the items within a
# tolerance, the tests of marginal homogeneity on category codes, Cantor's number
# of items.
call_icc_anova <- function(x) call_native(`_kovrin_icc_anova`, x)
call_icc_form <- function(anova, form, r0, level) {
  call_native(`_kovrin_icc_form`, unlist(anova, use.names = FALSE), form, r0, level)
}
call_kendall_w <- function(x, correct) call_native(`_kovrin_kendall_w`, x, correct)
call_items_within <- function(x, tolerance) call_native(`_kovrin_items_within`, x, tolerance)
call_marginal_tests <- function(index, n_categories) call_native(`_kovrin_marginal_tests`, index, n_categories)
call_cantor_items <- function(kappas, shares, sig_level, power, two_sided) {
  call_native(`_kovrin_cantor_items`, kappas, shares, sig_level, power, two_sided)
}
# The tests under the null and Cohen's kappa under weights in the raters' order.
call_null_se <- function(table, weights, model, population) {
  call_native(`_kovrin_null_se`, table, weights, core_codes$null_model[[model]], population)
}

call_z_tests <- function(estimates, se0, alternative) {
  call_native(`_kovrin_z_tests`, estimates, se0, core_codes$alternative[[alternative]])
}

call_ordered_cohen <- function(table, weights, population, level, alternative) {
  call_native(`_kovrin_ordered_cohen`, table, weights, population, level, core_codes$alternative[[alternative]])
}

# Ratings that are sets of labels (src/coding/sets.h).

call_code_sets <- function(cells, sep, na, n_rows) {
  call_native(`_kovrin_code_sets`, cells, if (is.null(sep)) character() else sep, na, n_rows)
}

call_set_distances <- function(sets, metric) call_native(`_kovrin_set_distances`, sets, core_codes$set_distance[[metric]])

# The streams of a seed as R's L'Ecuyer-CMRG would make them (see src/bootstrap/streams.h).
call_seeded_streams <- function(seed, replicates) call_native(`_kovrin_seeded_streams`, seed, replicates)

# The replicates and the jackknife of a pooled-chance coefficient from its codes: a
# list of `steps` and `bytes`, with `estimates` (and the jackknife's `weights`) only
# where they are within the budget.
call_pooled_bootstrap <- function(codes, weights, chance, streams, threads) {
  call_native(`_kovrin_pooled_bootstrap`, codes, weights, core_codes$pooled_chance[[chance]], streams, threads, max_work(),
              max_memory())
}

call_pooled_jackknife <- function(codes, weights, chance, threads) {
  call_native(`_kovrin_pooled_jackknife`, codes, weights, core_codes$pooled_chance[[chance]], threads, max_work(), max_memory())
}

call_bootstrap_interval <- function(replicates, estimate, level, bca, deleted, weights) {
  call_native(`_kovrin_bootstrap_interval`, replicates, estimate, level, as.integer(bca), deleted, weights)
}

# agreement() on the prepared ratings (k NULL: Hubert's kappa over all raters), or
# only its plan where the plan is refused or beyond the budget max_work.
call_agreement_fit <- function(prepared, kind, chance, k, population, level, alternative, max_work, threads) {
  totals <- if (is.null(prepared$counts)) double() else prepared$counts
  chance <- core_codes$chance_type[[chance]]
  alternative <- core_codes$alternative[[alternative]]
  if (!is.null(k)) {
    call_native(`_kovrin_agreement_fit`, prepared$numbers, category_numbers(prepared), prepared$values, totals,
                prepared$complete, kind_codes[[kind]], chance, k, population, level, alternative, max_work, threads,
                is_verbose())
  } else {
    call_native(`_kovrin_hubert_fit`, prepared$numbers, category_numbers(prepared), prepared$values, totals,
                prepared$complete, chance, population, level, alternative, max_work, threads, is_verbose())
  }
}

# The planner's ratings of n items from one stream (src/classical/simulation.h).
call_simulated_ratings <- function(n, shares, accuracy, missing, stream) {
  call_native(`_kovrin_simulated_ratings`, n, shares, accuracy, missing, stream)
}

# Each category's share and kappa against the rest (src/coefficients/category_kappas.h).
call_category_kappas <- function(index, q) call_native(`_kovrin_category_kappas`, index, q)

# One named vector of codes per choice of the core (see core_codes).
call_code_tables <- function() call_native(`_kovrin_code_tables`)

# The budget's estimate of a computation's work, in steps: `estimate` names the
# formula (core_codes$work_estimate), `shape` its numbers, `sizes` the items' sizes
# the ratio metric's estimate reads.
call_work_steps <- function(estimate, shape, sizes = double()) {
  call_native(`_kovrin_work_steps`, core_codes$work_estimate[[estimate]], as.double(shape), as.double(sizes))
}

# The threads that pay on a table of n_ratings ratings, at most `most`.
call_threads_for_work <- function(most, n_ratings) {
  as.integer(call_native(`_kovrin_threads_for_work`, most, n_ratings))
}

# Light's kappa of a table of codes, and of long ratings (`raters` 1..n_raters).
call_light_fit <- function(index, w, min_shared, population, level, alternative) {
  call_native(`_kovrin_light_fit`, index, w, min_shared, population, level, core_codes$alternative[[alternative]])
}

call_long_light_fit <- function(long, n_raters, w, min_shared, population, level, alternative) {
  call_native(`_kovrin_long_light_fit`, long$item, long$rater, long$code, long$n_items, n_raters, w, min_shared,
              population, level, core_codes$alternative[[alternative]])
}

# Labels of a long column coded in order of first appearance: list(codes, first), or
# NULL where R must code them itself (strings that two encodings could spell alike).
call_labels_in_order <- function(x) call_native(`_kovrin_labels_in_order`, x)

# Whether a rater rates an item twice, with items and raters coded 1..n.
call_repeated_pairs <- function(items, raters, n_items, n_raters) {
  call_native(`_kovrin_repeated_pairs`, items, raters, n_items, n_raters)
}

# Conger's kappa from partials: a chunk's second-pass sums (`raters` 1..C in the
# columns' order of the first pass's counts), and the fit of the merged sums.
call_cohen_chunk_sums <- function(long, first, weights) {
  h <- first$histogram
  call_native(`_kovrin_cohen_chunk_sums`, long$item, long$rater, long$code, long$n_items, h$offsets, h$categories,
              h$counts, h$multiplicity, unname(first$rater_counts), weights)
}

call_cohen_parts_fit <- function(first, weights, sums, population, level, alternative) {
  h <- first$histogram
  call_native(`_kovrin_cohen_parts_fit`, h$offsets, h$categories, h$counts, h$multiplicity, unname(first$rater_counts),
              weights, sums$deviation, sums$square, sums$n_items, population, level, core_codes$alternative[[alternative]])
}

# Conger's and Cohen's kappa: the bootstrap's replicates of the fit's codes, and the
# estimates without each group of consecutive items the core forms.
call_cohen_bootstrap <- function(codes, weights, streams, threads) {
  as.vector(call_native(`_kovrin_cohen_bootstrap`, codes, weights, streams, threads))
}

call_cohen_jackknife <- function(codes, weights, threads) {
  as.vector(call_native(`_kovrin_cohen_jackknife`, codes, weights, threads))
}

# The agreement coefficient and Hubert's kappa: the bootstrap's replicates of the fit's
# items, and the estimates without each group of items, as pooled-chance resamples are
# returned (`steps`, `bytes`, and within the budget `estimates` and `weights`).
call_agreement_bootstrap <- function(resampling, streams, threads) {
  r <- resampling
  call_native(`_kovrin_agreement_bootstrap`, r$codes, r$observed, r$ratings, r$values, kind_codes[[r$kind]], r$cohen,
              r$k, r$by_count, streams, threads, max_work(), max_memory())
}

call_agreement_jackknife <- function(resampling) {
  r <- resampling
  call_native(`_kovrin_agreement_jackknife`, r$codes, r$observed, r$ratings, r$values, kind_codes[[r$kind]], r$cohen,
              r$k, r$by_count, max_work(), max_memory())
}

# Light's kappa from partials: a chunk's pair cells (`raters` 1..n_raters), its
# second-pass sums given the merged cells, and the fit of the merged sums.
call_light_pair_cells <- function(long, n_raters, q) {
  call_native(`_kovrin_light_pair_cells`, long$item, long$rater, long$code, long$n_items, n_raters, q)
}

call_light_chunk_sums <- function(long, n_raters, cells, n_rated, weights, min_shared) {
  call_native(`_kovrin_light_chunk_sums`, long$item, long$rater, long$code, long$n_items, n_raters, cells, n_rated,
              weights, min_shared)
}

call_light_parts_fit <- function(first, weights, min_shared, sums, population, level, alternative) {
  h <- first$histogram
  call_native(`_kovrin_light_parts_fit`, first$pairs, ncol(first$rater_counts), h$offsets, h$categories, h$counts,
              h$multiplicity, weights, min_shared, sums$sum, sums$square, sums$n_items, population, level,
              core_codes$alternative[[alternative]])
}
