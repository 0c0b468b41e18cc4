# The coefficients computed by the weight-matrix kernel, and the one table of every
# coefficient the package offers.

# Every coefficient: its function (the name), how results label it, the number of
# raters it needs (NA: any number from two), and whether it needs rater identities,
# each column being the same rater on every item (chance from each rater's own
# shares), or takes the columns as interchangeable positions.
coefficient_table <- data.frame(
  name = c("percent_agreement", "gwet_ac", "brennan_prediger", "krippendorff_alpha", "fleiss_kappa",
           "scott_pi", "conger_kappa", "cohen_kappa", "light_kappa", "hubert_kappa"),
  label = c("Percent agreement", "Gwet's AC1/AC2", "Brennan-Prediger", "Krippendorff's alpha",
            "Fleiss' kappa", "Scott's pi", "Conger's kappa", "Cohen's kappa", "Light's kappa",
            "Hubert's kappa"),
  raters = c(NA, NA, NA, NA, NA, 2L, NA, 2L, NA, NA),
  rater_identities = c(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, TRUE, TRUE, FALSE),
  stringsAsFactors = FALSE
)

# How each chance model reads in a result's method line.
chance_models <- c(none = "no chance correction", gwet = "Gwet's chance agreement",
                   uniform = "chance from categories equally likely",
                   fleiss = "chance from the pooled shares of the categories",
                   cohen = "chance from each rater's own shares")

#' Agreement coefficients under any weighting
#'
#' Percent agreement, Gwet's AC1 and AC2, Brennan and Prediger's coefficient, Scott's
#' pi and Light's kappa, each with its standard error, confidence interval and
#' p-value, for any number of raters (two for Scott's pi), any scale and missing
#' ratings. [krippendorff_alpha()] and [fleiss_kappa()] and its siblings take the
#' same weightings.
#'
#' With `q` categories, `w` the agreement-weight matrix, `T_w` the sum of its
#' entries and `pi_k` the mean over the items of the share of category `k` in the
#' item's ratings, each coefficient is `(p_a - p_e) / (1 - p_e)`, where `p_a`, the
#' weighted percent agreement, is the mean over the items with two or more ratings
#' of the mean weight `w[k, l]` over the ordered pairs of the item's ratings by two
#' different raters, and the chance agreement `p_e` is
#'
#' * `percent_agreement()`: none; the coefficient is `p_a` itself;
#' * `gwet_ac()`: `T_w / (q (q - 1)) * sum_k pi_k (1 - pi_k)` (Gwet 2008): AC1
#'   unweighted, AC2 with weights;
#' * `brennan_prediger()`: `T_w / q^2`, every category equally likely;
#' * `scott_pi()`: `sum_kl w[k, l] pi_k pi_l`, Fleiss' kappa for two raters;
#' * `light_kappa()`: the mean of Cohen's kappa over the pairs of raters that share
#'   at least `min_shared` items, each pair on the items both rated.
#'
#' Each is 1 for perfect agreement and 0 for the agreement its chance model
#' predicts. Percent agreement overstates agreement on few or skewed categories;
#' the kappas can be low despite high agreement when one category dominates,
#' where Gwet's AC1 and Brennan-Prediger stay stable; Light's kappa, like Conger's,
#' suits a fixed set of raters.
#'
#' @section Weights: `weights` names a weighting or gives a square matrix of
#'   agreement weights over the scale (1 on the diagonal, entries in `[0, 1]`,
#'   symmetric). With the scale's values `c_1 < ... < c_q` (an ordered factor's
#'   level positions), range `R = c_q - c_1` and `d = c_k - c_l`:
#'
#'   * `"none"`: 1 for the same category, else 0;
#'   * `"linear"`: `1 - |d| / R`; `"quadratic"`: `1 - (d / R)^2`;
#'     `"radical"`: `1 - sqrt(|d|) / sqrt(R)`;
#'   * `"ordinal"`: with `m = |k - l| + 1` on the ranks and `t = m (m - 1) / 2`,
#'     `1 - t / max(t)`;
#'   * `"ratio"`: `1 - (d / (c_k + c_l))^2 / (R / (c_q + c_1))^2`, 1 on the diagonal
#'     (also where `c_k = c_l = 0`); refused on a scale with negative values;
#'   * `"circular"`: with `t = sin(pi d / (R + 1))^2`, `1 - t / max(t)`;
#'   * `"bipolar"`: with `t = d^2 / ((c_k + c_l - 2 c_1) (2 c_q - c_k - c_l))` off
#'     the diagonal and 0 on it, `1 - t / max(t)`.
#'
#'   Strings and unordered factors take only `"none"` or a matrix. A scale of one
#'   category has the single weight 1: percent agreement is then 1 and every
#'   chance-corrected coefficient is `NaN`, with a warning.
#'
#' @section Standard errors and missing ratings: The standard error is the
#'   delta-method one over items, `sqrt((1 - n / population) * s / n)`, with `s`
#'   the variance of each item's term of the linearised coefficient (see
#'   [ratio_estimate()]); for percent agreement, AC1/AC2 and Brennan-Prediger these
#'   are Gwet's (2008, 2014) variance estimators. The observed agreement comes from
#'   the items with two or more ratings, the chance agreement from all ratings; an
#'   item with a single rating adds a term of zero to the linearised coefficient.
#'   Without missing ratings this is the complete-data estimate. The p-value is that
#'   of a t test of coefficient = 0 on `n - 1` degrees of freedom (`NA` for percent
#'   agreement, where such a test means nothing).
#'
#' @inheritParams agreement
#' @param weights The weighting: `"none"`, `"linear"`, `"quadratic"`, `"ordinal"`,
#'   `"radical"`, `"ratio"`, `"circular"`, `"bipolar"`, or a square matrix of
#'   agreement weights with a row and a column for each category of the scale.
#' @param min_shared For `light_kappa()`: the fewest items a pair of raters must
#'   both rate to enter the mean, a whole number of at least 1. Pairs that share
#'   fewer are left out; where none is left, the coefficient does not apply.
#' @param distance For `percent_agreement()` of set-valued ratings: `"masi"`,
#'   `"jaccard"` or a function of two sets giving their distance in `[0, 1]`, whose
#'   agreement weights are `1 - distance` (see [krippendorff_alpha()], Sets of labels).
#' @param sep For ratings that are sets of labels held as strings: the separator
#'   between the labels, as in `sep = ";"`.
#' @param tolerance For `percent_agreement()` on numeric ratings: two ratings agree
#'   when they lie at most `tolerance` apart (`NULL`, the default, for exact
#'   agreement); not with `weights`.
#' @param per With `tolerance`: `"pair"` counts each pair of an item's ratings that
#'   lie within the tolerance, as percent agreement under the weights 1 within the
#'   tolerance and 0 beyond it, with its standard error; `"item"` counts the items
#'   all of whose ratings lie within it (largest minus smallest at most `tolerance`)
#'   among the items with two or more ratings, with the binomial standard error
#'   `sqrt(p (1 - p) / n)` and its normal interval, in an object of class
#'   `kovrin_tolerance`.
#' @return An object of class `kovrin_agreement` (see [agreement()]); its label
#'   names the weighting. For `light_kappa()` it also holds `pairs_used` and
#'   `pairs_total`, the pairs of raters averaged over and all pairs, which `print()`
#'   and `summary()` show, and `min_shared`.
#' @references Gwet, K. L. (2008). Computing inter-rater reliability and its
#'   variance in the presence of high agreement. British Journal of Mathematical
#'   and Statistical Psychology 61, 29-48.
#'
#'   Gwet, K. L. (2014). Handbook of Inter-Rater Reliability, 4th ed., ch. 5.
#'
#'   Brennan, R. L. and Prediger, D. J. (1981). Coefficient kappa: some uses,
#'   misuses, and alternatives. Educational and Psychological Measurement 41,
#'   687-699.
#'
#'   Light, R. J. (1971). Measures of response agreement for qualitative data.
#'   Psychological Bulletin 76, 365-377.
#' @examples
#' path <- system.file("extdata", "cac-raw4raters.csv", package = "kovrin")
#' ratings <- read.csv(path)
#' gwet_ac(ratings)
#' gwet_ac(ratings, weights = "quadratic")
#' brennan_prediger(ratings)
#' percent_agreement(ratings, weights = "ordinal")
#' percent_agreement(ratings, tolerance = 1)
#' percent_agreement(ratings, tolerance = 1, per = "item")
#' light_kappa(ratings)
#' scott_pi(ratings[, 1:2])
#' @export
percent_agreement <- function(ratings, weights = "none", values = NULL, population = Inf,
                              level = 0.95, items = NULL, na = c("", "NA", "N/A", "n/a", "."), threads = NULL,
                              tolerance = NULL, per = c("pair", "item"), distance = NULL, sep = NULL) {
  if (!is.null(tolerance)) {
    check_tolerance(tolerance)
    per <- match_choice(per, c("pair", "item"), "per")
    if (!identical(weights, "none")) stopf("`tolerance` and `weights` cannot both be given: the tolerance sets the weights.")
    if (per == "item") {
      check_level(level)
      return(items_within_tolerance(ratings, tolerance, items, na, level))
    }
    weights <- tolerance_weights(tolerance)
  }
  ratings <- ratings_input(ratings, items)
  kernel_coefficient(ratings, "Percent agreement", "none", weights, values, population, level,
                     "greater", match.call(), test = FALSE, threads = threads, na = na, distance = distance, sep = sep)
}

#' @rdname percent_agreement
#' @export
gwet_ac <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                    alternative = c("greater", "two.sided", "less"), items = NULL,
                    na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- ratings_input(ratings, items)
  name <- if (identical(weights, "none")) "Gwet's AC1" else "Gwet's AC2"
  kernel_coefficient(ratings, name, "gwet", weights, values, population, level, alternative,
                     match.call(), threads = threads, na = na)
}

#' @rdname percent_agreement
#' @export
brennan_prediger <- function(ratings, weights = "none", values = NULL, population = Inf,
                             level = 0.95, alternative = c("greater", "two.sided", "less"), items = NULL,
                             na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- ratings_input(ratings, items)
  kernel_coefficient(ratings, "Brennan-Prediger", "uniform", weights, values, population, level,
                     alternative, match.call(), threads = threads, na = na)
}

#' @rdname percent_agreement
#' @export
scott_pi <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                     alternative = c("greater", "two.sided", "less"), items = NULL,
                     na = c("", "NA", "N/A", "n/a", "."), threads = NULL) {
  ratings <- check_two_raters(ratings_input(ratings, items), "Scott's pi", "fleiss_kappa()")
  kernel_coefficient(ratings, "Scott's pi", "fleiss", weights, values, population, level, alternative,
                    match.call(), threads = threads, na = na)
}

#' @rdname percent_agreement
#' @export
light_kappa <- function(ratings, weights = "none", values = NULL, population = Inf, level = 0.95,
                        alternative = c("greater", "two.sided", "less"), items = NULL,
                        na = c("", "NA", "N/A", "n/a", "."), threads = NULL, min_shared = 1) {
  ratings <- ratings_input(ratings, items)
  if (inherits(ratings, "kovrin_parts")) refuse_light_first_pass()
  if (inherits(ratings, "kovrin_cohen_parts")) {
    return(light_parts_coefficient(ratings, weights, min_shared, population, level, alternative, match.call()))
  }
  alternative <- check_inference(population, level, alternative)
  min_shared <- check_whole(min_shared, "min_shared", min = 1L)
  prepared <- prepare_kernel(ratings, values, population, na, long_ok = is_long_only(ratings), threads = threads)
  index <- prepared$index
  long <- prepared$long
  fit_threads(threads, if (is.null(long)) length(index) else length(long$item))
  require_identities(prepared)
  weighting <- resolve_weights(weights, prepared)
  n_raters <- raters_of(prepared)
  per_item <- if (is.null(long)) rowSums(!is.na(index)) else tabulate(long$item, long$n_items)
  check_work(light_steps(per_item, n_raters, length(prepared$scale), length(index)),
             sprintf("Light's kappa on %s and %s with %s", count_of(length(per_item), "item"),
                     count_of(n_raters, "rater"), count_of(length(prepared$scale), "category", "categories")))
  light <- if (is.null(long)) {
    call_light_fit(index, weighting$matrix, min_shared, population, level, alternative)
  } else {
    call_long_light_fit(long, n_raters, weighting$matrix, min_shared, population, level, alternative)
  }
  if (light$pairs_used == 0) refuse_no_pairs(light$most_shared, min_shared)
  if (light$chance_is_total) {
    # One pair without chance disagreement is named, unless every rating shares one category.
    if (length(light$undefined_pair) > 0 && !light$one_category) warn_undefined_pair(light$undefined_pair) else warn_no_chance()
  }
  n <- length(per_item)
  if (n < 2) warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
  result <- list(estimate = light$estimate, se = if (n < 2) NA_real_ else light$se,
                 conf_int = nan_as_na(light$conf_int), level = level, variance = light$variance,
                 observed = light$observed, chance = light$chance, p_value = nan_as_na(light$p_value))
  parts <- list(ratings = light$ratings, observed = light$observed_terms, b = light$chance_terms,
                agreement = light$agreement, chance_agreement = light$chance_agreement)
  fields <- c(kernel_fields("pairs", weighting, population),
              list(pairs_used = light$pairs_used, pairs_total = light$pairs_total, min_shared = min_shared))
  agreement_result(parts, result, prepared, alternative,
                   label = weighted_label("Light's kappa", weighting),
                   method = kernel_method(weighting, "cohen", paste("mean of Cohen's kappa over",
                                                                   light_pairs_text(light, min_shared))),
                   fields = fields, call = match.call())
}

# "all 15 pairs of raters", or "12 of 15 pairs of raters (those sharing at least 2 items)".
light_pairs_text <- function(light, min_shared) {
  total <- light$pairs_total
  if (light$pairs_used == total) {
    return(if (total == 1) "the one pair of raters" else sprintf("all %s pairs of raters", format(total)))
  }
  sprintf("%s of %s pairs of raters (those sharing at least %s)", format(light$pairs_used), format(total),
          count_of(min_shared, "item"))
}

# A pair of raters whose chance agreement is 1 leaves its kappa, and so the mean, 0 / 0.
warn_undefined_pair <- function(pair) {
  warning(sprintf(paste0("raters %d and %d (columns %d and %d) rate the %s they share with chance agreement 1 ",
                         "(both put all of them in one category, or in categories of agreement weight 1), so ",
                         "their kappa is 0 / 0 and Light's kappa, the mean over the pairs, is undefined (NaN)."),
                  pair[[1]], pair[[2]], pair[[1]], pair[[2]], count_of(pair[[3]], "item")), call. = FALSE)
}

# No pair of raters shares min_shared items: say how many the best pair shares.
refuse_no_pairs <- function(most, min_shared) {
  advice <- if (most > 0) sprintf("; set `min_shared` to %d or less", most) else ""
  stop_not_applicable(paste("`ratings` has no pair of raters that shares at least `min_shared` = %s",
                            "(the most any pair shares is %d), so Light's kappa has no pair to average%s."),
                      count_of(min_shared, "item"), most, advice)
}

#' Krippendorff's alpha
#'
#' Krippendorff's alpha-reliability for any number of raters, any metric or
#' weighting and missing ratings, with its delta-method standard error.
#'
#' Following Krippendorff (2004, 2011), items with fewer than two ratings are not
#' pairable and drop out. The coincidence matrix counts each ordered pair of ratings
#' within an item, by two different raters, with weight `1 / (m_u - 1)` (`m_u` the
#' item's number of ratings), so that its marginal totals `n_c` are the pairable
#' ratings in each category and `n..` their total; with a distance `delta`,
#' `alpha = 1 - D_o / D_e`, `D_o` the coincidence-weighted mean distance over `n..`
#' and `D_e = sum_ck n_c n_k delta_ck / (n.. (n.. - 1))`. The metrics are nominal
#' (0 for the same category, else 1), interval `(c - k)^2`, ratio
#' `((c - k) / (c + k))^2` (0 on the diagonal; refused on a scale with negative
#' values) and ordinal `(sum_{g = c..k} n_g - (n_c + n_k) / 2)^2`, which depends on
#' the observed frequencies. `weights` (see [percent_agreement()]) instead of
#' `metric` takes `delta = 1 - w`; for nominal, interval and ratio the two forms
#' give the same alpha, since only the ratios of the distances matter.
#'
#' Alpha is 1 for perfect reliability and 0 when the ratings are as far apart as
#' pairs drawn at random from them; Krippendorff (2004) relies on data with
#' alpha of at least 0.800 and draws tentative conclusions from 0.667.
#'
#' @section Standard error: In terms of the `n` pairable items, let `a_u = m_u o_u`,
#'   where `o_u` is the item's mean distance over the ordered pairs of its ratings
#'   (so that `D_o = sum_u a_u / n..`), `A` the mean of `a_u`, `N` the mean of `m_u`,
#'   `nu_c = n_c / n` and `Q = nu' delta nu`. Then `n.. = n N` and
#'   `1 - alpha = (N - 1/n) A / Q`: a smooth function of three means over the
#'   items, `A`, `N` and `nu` (`Q` is quadratic in `nu`). Its linearisation gives
#'   each item the term
#'   `z_u = ((N - 1/n) (a_u - A) + A (m_u - N)) / Q - 2 (N - 1/n) A (r_u' delta nu - Q) / Q^2`,
#'   `r_u` the item's counts per category, whose variance over the items, divided by
#'   `n`, estimates the variance of alpha; the standard error is
#'   `sqrt((1 - n / population) * var(z) / n)`. This is the ratio form of
#'   [ratio_estimate()] with numerator terms `(N - 1/n) a_u + A (m_u - N)` and
#'   denominator terms `r_u' delta nu` (whose mean is `Q`, and whose factor 2 is the
#'   `k` of that function), which is how it is computed. It is not Fleiss' kappa's
#'   standard error: with complete nominal data the two estimates differ by the
#'   factor `1 - 1/(n C)` on `1 - kappa`. Simulated from a fixed table of category
#'   probabilities, the mean of this standard error matches the spread of alpha over
#'   the replications (see the package's tests).
#'
#' @inheritParams percent_agreement
#' @section Sets of labels: A rating may be a set of labels: a list column of
#'   character vectors (`NULL` or `NA` for a missing rating, `character(0)` for the
#'   empty set), or strings split at `sep` (`sep = ";"` reads `"a; b"` as the set of
#'   `a` and `b`). Labels are trimmed, and repeats and order do not matter. Each
#'   distinct set is a category of the scale, so the coincidences are counted over
#'   the distinct sets and each set distance is computed once per pair of them.
#'   With `J = |A n B| / |A u B|`, `metric = "jaccard"` is `1 - J` and `"masi"` is
#'   `1 - J M` (Passonneau 2006), with the monotonicity weight `M` 1 for equal sets,
#'   2/3 where one contains the other, 1/3 where they overlap otherwise and 0 where
#'   they are disjoint. Two empty sets are at distance 0 and an empty set is at 1
#'   from any other. `metric` may also be a function of two character vectors (the
#'   sorted labels of two distinct sets) giving their distance, at least 0; it is
#'   called once for each pair of distinct sets. A set metric on ratings of single
#'   values reads each value as a set of one label. `percent_agreement()` takes
#'   the same sets and distances through `distance`, as agreement weights
#'   `1 - distance`.
#' @inheritParams percent_agreement
#' @param metric The distance: `"nominal"`, `"ordinal"`, `"interval"` or `"ratio"`;
#'   for sets of labels `"masi"`, `"jaccard"` or a function (see Sets of labels).
#' @param weights `NULL` (the default) to use `metric`; else a weighting or matrix
#'   of agreement weights as in [percent_agreement()], which cannot be combined with
#'   a `metric` other than `"nominal"`.
#' @return An object of class `kovrin_agreement` (see [agreement()]) over the
#'   pairable items, with the distances divided by the largest on the scale (so
#'   that 1 is the largest): `observed` and `chance` are `D_o` and `D_e`. In
#'   `per_item` (also `as.data.frame(fit, per_item = TRUE)`), `observed` is each
#'   item's mean distance `o_u` and `chance_agreement` is 1 minus its chance
#'   distance `e_u`, the mean distance of its ratings from the other pairable
#'   values; `D_o` and `D_e` are the means of `o_u` and `e_u` weighted by the
#'   items' numbers of ratings `m_u`. The column `chance` is neither a probability
#'   nor a distance: it is the item's term in the denominator of the ratio form
#'   (see Standard error), `(N - 1/n) m_u e_u`, whose mean is `(N - 1/n) N D_e`.
#' @references Krippendorff, K. (2004). Content Analysis: An Introduction to Its
#'   Methodology, 2nd ed. Sage.
#'
#'   Krippendorff, K. (2011). Computing Krippendorff's alpha-reliability.
#'
#'   Passonneau, R. J. (2006). Measuring agreement on set-valued items (MASI) for
#'   semantic and pragmatic annotation. Proceedings of the Fifth International
#'   Conference on Language Resources and Evaluation (LREC 2006), 831-836.
#' @examples
#' path <- system.file("extdata", "cac-raw4raters.csv", package = "kovrin")
#' ratings <- read.csv(path)
#' krippendorff_alpha(ratings)
#' krippendorff_alpha(ratings, "interval")
#' krippendorff_alpha(ratings, "ordinal")
#' krippendorff_alpha(ratings, weights = "quadratic")
#' tags <- data.frame(a = c("x;y", "x", "z", "y"), b = c("x", "x;y", "z", "x"))
#' krippendorff_alpha(tags, "masi", sep = ";")
#' percent_agreement(tags, distance = "jaccard", sep = ";")
#' @export
krippendorff_alpha <- function(ratings, metric = c("nominal", "ordinal", "interval", "ratio", "masi", "jaccard"),
                               weights = NULL, values = NULL, population = Inf, level = 0.95,
                               alternative = c("greater", "two.sided", "less"), items = NULL,
                               na = c("", "NA", "N/A", "n/a", "."), threads = NULL, sep = NULL) {
  ratings <- ratings_input(ratings, items)
  set_metric <- is.function(metric)
  if (!set_metric) {
    metric <- match_choice(metric, c(metrics, set_metrics), "metric")
    set_metric <- metric %in% set_metrics
  }
  alternative <- check_inference(population, level, alternative)
  if (!is.null(weights) && (set_metric || metric != "nominal")) {
    stopf("give either `weights` or `metric` (here %s), not both.",
          if (is.function(metric)) "a function" else sprintf("\"%s\"", metric))
  }
  if (inherits(ratings, "kovrin_parts")) {
    if (set_metric) stopf("a set distance needs the set-valued ratings themselves, not partial results.")
    return(parts_alpha(ratings, metric, weights, population, level, alternative, match.call()))
  }
  prepared <- prepare_kernel(ratings, values, population = Inf, na, long_ok = TRUE, sep = sep,
                             sets = set_metric || is_set_valued(ratings, sep), threads = threads)
  distances <- alpha_distances(metric, weights, prepared)
  # The ratio metric's work grows with the pairs of values, not with the ratings.
  threads <- fit_threads(threads, if (identical(metric, "ratio")) {
    ratio_distance_steps(length(prepared$scale), prepared)
  } else {
    length(prepared$index)
  })
  weighting <- distances$weighting
  if (is.function(metric)) metric <- "custom"
  # The population is checked against the pairable items, which only the fit counts.
  fit <- pooled_fit(prepared, as.matrix(distances$scale), distances$chance, population, level, alternative,
                    threads, consequence = "no value is pairable")
  if (population < fit$n_items) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), fit$n_items)
  }
  # The fit counts the pairable items: only where some are not is there anything to drop.
  paired <- if (fit$n_items < length(fit$ratings)) fit$ratings >= 2L
  if (!is.null(paired)) prepared$items <- prepared$items[paired]
  agreement_result(fit_parts(fit, paired), fit, prepared, alternative,
                   label = sprintf("Krippendorff's alpha (%s)", weighting$label),
                   method = sprintf("%s distances over pairable values, coincidence-matrix chance",
                                    weighting$label),
                   fields = c(kernel_fields("coincidence", weighting, population),
                              list(metric = metric, resampling = list(weights = as.matrix(distances$scale), chance = distances$chance))),
                   call = match.call())
}

metrics <- c("nominal", "ordinal", "interval", "ratio")

# What the core needs for alpha's distances, from a metric, a set distance or
# agreement weights: the scale's values (the core computes a metric's distances from
# them, holding no q x q matrix) or the distances themselves, the chance code, and the
# weighting that names them. The fit keeps the first two for the bootstrap.
alpha_distances <- function(metric, weights, prepared) {
  if (is.function(metric) || any(metric == set_metrics)) {
    distances <- set_distance_matrix(metric, prepared)
    return(list(scale = distances, chance = "coincidence",
                weighting = list(name = "none", label = set_metric_label(metric))))
  }
  if (is.null(weights)) {
    scale <- metric_scale(metric, prepared)
    return(list(scale = scale, chance = metric, weighting = list(name = "none", label = metric)))
  }
  weighting <- resolve_weights(weights, prepared)
  # No weighting is the nominal metric, and is named so.
  if (is.null(weighting$label)) weighting$label <- "nominal"
  list(scale = 1 - weighting$matrix, chance = "coincidence", weighting = weighting)
}

# The values of the prepared scale that a metric's distances come from (positions for
# an ordered scale; unused by the nominal and ordinal metrics), refused where the
# metric does not apply.
metric_scale <- function(metric, prepared) {
  n_values <- length(prepared$scale)
  if (metric == "nominal") return(as.double(seq_len(n_values)))
  if (prepared$type == "categorical") {
    refuse_unordered_scale(sprintf("`metric = \"%s\"`", metric), "`metric = \"nominal\"`", prepared)
  }
  values <- scale_values(prepared)
  if (metric == "ratio" && values[[1]] < 0) {
    stopf("`metric = \"ratio\"` needs a scale without negative values (the lowest is %s).", format(values[[1]]))
  }
  if (metric == "ratio") {
    check_work(ratio_distance_steps(n_values, prepared), "the ratio metric's distances over all pairs of values")
  }
  values
}

# The core's estimate from the items' sizes in each shape of the ratings or a
# partial's profiles: their ratings, or their distinct values where those are known.
ratio_distance_steps <- function(n_values, prepared) {
  if (!is.null(prepared$index)) {
    return(call_work_steps("ratio_distances", n_values, rep(ncol(prepared$index), nrow(prepared$index))))
  }
  if (!is.null(prepared$long)) return(call_work_steps("ratio_distances_by_largest", n_values, tabulate(prepared$long$item)))
  sizes <- if (!is.null(prepared$count_table)) rowSums(prepared$count_table > 0) else diff(prepared$histogram$offsets)
  call_work_steps("ratio_distances", n_values, sizes)
}

# The coefficients of the kernel that are (p_a - p_e) / (1 - p_e) of per-item parts.
# A set distance (`distance`, with set-valued ratings) gives the weights 1 - distance.
kernel_coefficient <- function(ratings, name, model, weights, values, population, level, alternative,
                               call, test = TRUE, threads = NULL, na, distance = NULL, sep = NULL) {
  if (inherits(ratings, "kovrin_parts")) {
    return(parts_coefficient(ratings, name, model, weights, population, level, alternative, call, test))
  }
  if (inherits(ratings, "kovrin_cohen_parts")) {
    return(cohen_parts_coefficient(ratings, name, model, weights, population, level, alternative, call, test))
  }
  alternative <- check_inference(population, level, alternative)
  if (!is.null(distance) && !identical(weights, "none")) stopf("give either `weights` or `distance`, not both.")
  prepared <- prepare_kernel(ratings, values, population, na, long_ok = TRUE, sep = sep, threads = threads)
  threads <- fit_threads(threads, length(prepared$index))
  if (model == "cohen") require_identities(prepared)
  # Cohen's kappa of two raters alone keeps the raters apart in its weights.
  ordered <- model == "cohen" && raters_of(prepared) == 2L
  weighting <- if (!is.null(distance)) set_weighting(distance, prepared) else
    resolve_weights(weights, prepared, identity_ok = model %in% c("fleiss", "cohen"), asymmetric_ok = ordered)
  if (is.null(name)) name <- kappa_name(model, raters_of(prepared))
  result <- if (ordered && nrow(weighting$matrix) > 0L && !isSymmetric(weighting$matrix)) {
    weighting$label <- "custom weights in the raters' order"
    from_core(call_ordered_cohen(prepared$index, weighting$matrix, population, level, alternative), level)
  } else if (model == "cohen") {
    from_core(if (is.null(prepared$long)) {
      call_cohen_fit(prepared$index, weighting$matrix, population, level, alternative, threads)
    } else {
      call_long_cohen_fit(prepared$long, prepared$n_raters, weighting$matrix, population, level, alternative)
    }, level)
  } else {
    pooled <- pooled_weights(model, weighting)
    pooled_fit(prepared, pooled$weights, pooled$chance, population, level, alternative, threads)
  }
  parts <- fit_parts(result)
  fit <- agreement_result(parts, result, prepared, alternative,
                          label = weighted_label(name, weighting),
                          method = kernel_method(weighting, model),
                          fields = kernel_fields(model, weighting, population), call = call)
  if (!test) fit$p_value <- NA_real_
  fit
}

# A coefficient of pooled chance fitted by the core in one call (see
# src/coefficients/pooled.h): estimate, inference, agreement and per-item terms.
pooled_fit <- function(prepared, weights, chance, population, level, alternative, threads,
                       consequence = "there is no observed agreement") {
  long <- prepared$long
  fit <- if (!is.null(prepared$count_table)) {
    call_pooled_fit(prepared$count_table, TRUE, weights, chance, population, level, alternative, threads)
  } else if (is.null(long)) {
    call_pooled_fit(category_numbers(prepared), FALSE, weights, chance, population, level, alternative, threads)
  } else {
    call_long_pooled_fit(long$item, long$code, long$n_items, weights, chance, population, level, alternative, threads)
  }
  from_core(fit, level, consequence)
}

# A fit of the core, with what it could not give said the R way.
from_core <- function(fit, level, consequence = "there is no observed agreement") {
  show_steps(fit$trace)
  if (fit$n_paired == 0) refuse_unpaired(consequence = consequence)
  if (fit$chance_is_total) warn_no_chance()
  if (fit$n_items < 2) {
    warning("a single item gives no standard error or confidence interval (NA).", call. = FALSE)
  }
  fit$se <- nan_as_na(fit$se)
  fit$conf_int <- nan_as_na(fit$conf_int)
  fit$p_value <- nan_as_na(fit$p_value)
  fit$level <- level
  fit
}

# The per-item columns of a fit, for the rows kept (NULL: all, without copies).
fit_parts <- function(fit, keep = NULL) {
  parts <- list(ratings = fit$ratings, observed = fit$observed_terms, b = fit$chance_terms,
                agreement = fit$agreement, chance_agreement = fit$chance_agreement)
  if (is.null(keep)) parts else lapply(parts, `[`, keep)
}

# Category codes and scale of the ratings, the unrated items and raters dropped.
# With `sets`, each rating is a set of labels (see prepare_sets()).
prepare_kernel <- function(ratings, values, population, na, long_ok = FALSE, sep = NULL,
                           sets = is_set_valued(ratings, sep), threads = 1L) {
  prepared <- if (sets) {
    timed_step(drop_unrated(prepare_sets(ratings, sep, na)), coding_step)
  } else if (long_ok && is_long_only(ratings)) {
    collected(timed_step(prepare_long(ratings, values, na), coding_step))
  } else if (long_ok && inherits(ratings, "kovrin_ratings") && !is.null(ratings$counts)) {
    timed_step(prepare_counts(ratings, values), coding_step)
  } else {
    timed_step(drop_unrated(prepare_ratings(ratings, values, "nominal", na, threads)), coding_step)
  }
  require_two_raters(raters_of(prepared), prepared$shape)
  n <- if (!is.null(prepared$long)) prepared$long$n_items else nrow(if (is.null(prepared$index)) prepared$count_table else prepared$index)
  if (population < n) {
    stopf("`population` (%s) must be at least the number of items (%d).", format(population), n)
  }
  prepared
}

weighted_label <- function(name, weighting) {
  if (is.null(weighting$label)) name else sprintf("%s (%s)", name, weighting$label)
}

kernel_method <- function(weighting, model, chance = chance_models[[model]]) {
  weights <- if (is.null(weighting$label)) "unweighted" else weighting$label
  sprintf("agreement of pairs of ratings, %s; %s", weights, chance)
}

# Agreement weights run from 0 to 1, so the largest disagreement is 1; Krippendorff's
# distances have no such bound.
kernel_fields <- function(model, weighting, population) {
  fields <- list(k = 2L, kind = "weights", chance_type = model, weights = weighting$name, population = population,
                 largest = if (model == "coincidence") NA_real_ else 1)
  # What the item bootstrap needs beyond the fit's table and per-item parts.
  if (model %in% c(names(chance_models), "pairs")) {
    fields$resampling <- list(weights = weighting$matrix, pooled = pooled_weights(model, weighting))
  }
  fields
}
