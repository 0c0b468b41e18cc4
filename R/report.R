# What users report beside the estimate: agreement on the 0-1 scale, each category's
# kappa, and the benchmark level a coefficient reaches.

# Observed and chance agreement on the scale of agreement weights (0 for the largest
# disagreement of two ratings, 1 for none), on which the coefficient is
# (observed - chance) / (1 - chance); NULL where the disagreements have no such bound
# (k > 2 ratings at a time other than Hubert's, Krippendorff's distances).
agreement_shares <- function(fit) {
  top <- fit$largest
  if (is.null(top) || is.na(top)) return(NULL)
  c(observed = 1 - fit$observed / top, chance = 1 - fit$chance / top)
}

# Fleiss' (1971) kappa of each category against the rest, from each item's count of
# the category: the observed share of an item's rating pairs that split on the
# category, over the share expected from the pooled shares p_j, 2 p_j (1 - p_j).
# Items with one rating count towards p_j only, as in Fleiss' kappa itself. The core
# computes it (src/coefficients/category_kappas.h), for Python too.
category_kappas <- function(index, scale) {
  kappas <- call_category_kappas(index, length(scale))
  data.frame(category = scale, share = kappas$share, kappa = nan_as_na(kappas$kappa), stringsAsFactors = FALSE)
}

benchmark_levels <- list(
  "landis-koch" = c("Almost Perfect" = 0.8, "Substantial" = 0.6, "Moderate" = 0.4, "Fair" = 0.2,
                    "Slight" = 0, "Poor" = -1),
  "fleiss" = c("Excellent" = 0.75, "Intermediate to Good" = 0.4, "Poor" = -1),
  "altman" = c("Very Good" = 0.8, "Good" = 0.6, "Moderate" = 0.4, "Fair" = 0.2, "Poor" = -1)
)

benchmark_sources <- c("landis-koch" = "Landis & Koch, 1977", fleiss = "Fleiss, 1981", altman = "Altman, 1991")

# The probability required of a level.
benchmark_confidence <- 0.95

#' The benchmark level an agreement coefficient reaches
#'
#' Places a coefficient on a published scale of agreement levels with Gwet's
#' (2014) probabilistic method, which accounts for the coefficient's standard
#' error rather than comparing the estimate alone with the bounds.
#'
#' The coefficient is taken as normally distributed around its estimate with its
#' standard error, truncated to \[-1, 1\]. For each level, from the top, the
#' cumulative probability is the probability that the coefficient is at least the
#' level's lower bound: with estimate k, standard error s and lower bound b,
#' `(pnorm((k - b) / s) - pnorm((k - 1) / s)) / (pnorm((k + 1) / s) - pnorm((k - 1) / s))`.
#' The level reported is the highest whose cumulative probability reaches 0.95.
#'
#' The scales:
#' * `"landis-koch"` (Landis & Koch, 1977): Almost Perfect from 0.8, Substantial
#'   from 0.6, Moderate from 0.4, Fair from 0.2, Slight from 0, Poor below;
#' * `"fleiss"` (Fleiss, 1981): Excellent from 0.75, Intermediate to Good from
#'   0.4, Poor below;
#' * `"altman"` (Altman, 1991): Very Good from 0.8, Good from 0.6, Moderate from
#'   0.4, Fair from 0.2, Poor below.
#'
#' A level is a convention, not a test: an imprecise coefficient (a large standard
#' error, few items) is placed lower than its estimate alone would suggest, which
#' is the point of the method.
#'
#' @references
#' Altman, D. G. (1991). *Practical Statistics for Medical Research*. Chapman and
#' Hall.
#'
#' Fleiss, J. L. (1981). *Statistical Methods for Rates and Proportions* (2nd ed.).
#' Wiley.
#'
#' Gwet, K. L. (2014). *Handbook of Inter-Rater Reliability* (4th ed.), chapter 6.
#' Advanced Analytics.
#'
#' Landis, J. R. and Koch, G. G. (1977). The measurement of observer agreement for
#' categorical data. *Biometrics*, 33(1), 159--174.
#'
#' @param fit An agreement coefficient: an object of class `kovrin_agreement`.
#' @param scale The benchmark scale: `"landis-koch"`, `"fleiss"` or `"altman"`.
#' @param x A `kovrin_benchmark` object.
#' @param ... Passed to the data frame's print method.
#' @return A data frame of class `kovrin_benchmark`, one row per level from the
#'   top: its `level`, its `lower` and `upper` bounds and the cumulative
#'   `probability`; the attribute `"level"` holds the level reached (`NA` when the
#'   coefficient or its standard error is not available).
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' fit <- fleiss_kappa(read.csv(path)[, -1])
#' benchmark_scale(fit)
#' benchmark_scale(fit, "fleiss")
#' @export
benchmark_scale <- function(fit, scale = c("landis-koch", "fleiss", "altman")) {
  if (!inherits(fit, "kovrin_agreement")) {
    stop_input_type(fit, "an agreement coefficient (a `kovrin_agreement` object)", "fit")
  }
  scale <- match_choice(scale, names(benchmark_levels), "scale")
  bounds <- benchmark_levels[[scale]]
  probability <- benchmark_probability(fit$estimate, fit$se, bounds)
  table <- data.frame(level = names(bounds), lower = unname(bounds), upper = c(1, utils::head(unname(bounds), -1)),
                      probability = probability, stringsAsFactors = FALSE)
  structure(table, class = c("kovrin_benchmark", "data.frame"), scale = scale,
            level = reached_level(fit$estimate, fit$se, bounds))
}

# The highest level whose cumulative probability reaches the one required, or NA.
reached_level <- function(estimate, se, bounds) {
  reached <- which(benchmark_probability(estimate, se, bounds) >= benchmark_confidence)
  if (length(reached) > 0L) names(bounds)[[reached[[1]]]] else NA_character_
}

benchmark_probability <- function(estimate, se, lower) {
  if (!is.finite(estimate) || !is.finite(se)) return(rep(NA_real_, length(lower)))
  if (se == 0) return(as.double(estimate >= lower))
  below <- function(bound) core_pnorm((estimate - bound) / se)
  (below(lower) - below(1)) / (below(-1) - below(1))
}

#' @rdname benchmark_scale
#' @export
print.kovrin_benchmark <- function(x, ...) {
  scale <- attr(x, "scale")
  cat(sprintf("Benchmark (%s): %s\n", benchmark_sources[[scale]], benchmark_reached(attr(x, "level"))))
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  shown$probability <- vapply(shown$probability, format_probability, character(1))
  print(shown, row.names = FALSE, ...)
  invisible(x)
}

# The level reached, with the probability that places it, which no `level` changes.
benchmark_reached <- function(level) {
  if (is.na(level)) return("none placed (no standard error)")
  sprintf("%s, the highest level reached with probability %s", level, format(benchmark_confidence))
}

format_probability <- function(p) {
  if (is.na(p)) return("NA")
  if (p < 1e-4) return("< 0.0001")
  if (p > 1 - 1e-4) return("> 0.9999")
  formatC(p, digits = 4, format = "f")
}

#' Every coefficient that applies to the ratings, in one table
#'
#' Computes each agreement coefficient that applies to the ratings and gathers
#' their estimates, standard errors, confidence intervals and p-values in one data
#' frame, one row per coefficient, in the order percent agreement, Gwet's AC1/AC2,
#' Brennan-Prediger, Krippendorff's alpha, Fleiss' kappa, Scott's pi, Conger's
#' kappa, Cohen's kappa, Light's kappa and Hubert's kappa. Coefficients that do not
#' apply are left out: those that need to know which rater gave which rating when
#' the ratings are counts ([ratings_from_counts()]), Scott's pi and Cohen's kappa
#' unless there are two raters, Hubert's kappa under weights, and those that do not
#' apply to the data (those that signal `kovrin_error_not_applicable`, see
#' [kovrin_errors]; for example Light's kappa when no two raters share an item), which
#' the print method lists with the reason. Any other error, such as a bad argument or
#' a call beyond the work budget, stops the call.
#'
#' Every chance-corrected coefficient is (observed - chance) / (1 - chance)
#' agreement, and they differ in how chance is modelled: not at all (percent
#' agreement), categories equally likely (Brennan-Prediger), the pooled shares
#' (Fleiss, Scott, Krippendorff), each rater's own shares (Conger, Cohen, Light), or
#' the share of ratings that are hard to classify (Gwet). When they disagree much,
#' the data are in one of the situations (skewed shares, raters with different
#' habits) in which the choice matters, and the help page of each coefficient says
#' which to prefer.
#'
#' @references
#' Brennan, R. L. and Prediger, D. J. (1981). Coefficient kappa: some uses, misuses,
#' and alternatives. *Educational and Psychological Measurement*, 41(3), 687--699.
#'
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' Conger, A. J. (1980). Integration and generalization of kappas for multiple
#' raters. *Psychological Bulletin*, 88(2), 322--328.
#'
#' Hubert, L. (1977). Kappa revisited. *Psychological Bulletin*, 84(2), 289--297.
#'
#' Gwet, K. L. (2008). Computing inter-rater reliability and its variance in the
#' presence of high agreement. *British Journal of Mathematical and Statistical
#' Psychology*, 61(1), 29--48.
#'
#' Gwet, K. L. (2014). *Handbook of Inter-Rater Reliability* (4th ed.). Advanced
#' Analytics.
#'
#' Krippendorff, K. (2004). *Content Analysis: An Introduction to Its Methodology*
#' (2nd ed.). Sage.
#'
#' @inheritParams fleiss_kappa
#' @param ratings Ratings as any coefficient function takes them: a matrix or data
#'   frame with one row per item and one column per rater, or an object from
#'   [ratings_from_long()], [ratings_from_counts()] or [ratings_from_table()].
#' @param ... Passed to every coefficient function (for example `level`).
#' @return A data frame of class `kovrin_agreement_summary` with columns
#'   `coefficient`, `estimate`, `se`, `lower`, `upper` and `p_value`; it prints
#'   as a table and plots as a forest plot. The attribute `"skipped"` names the
#'   coefficients that refused the data, each with its message.
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' table <- agreement_summary(read.csv(path), items = "patient")
#' table
#' plot(table)
#' @export
agreement_summary <- function(ratings, weights = "none", ..., items = NULL, na = c("", "NA", "N/A", "n/a", ".")) {
  if (!gives_weight_matrix(weights)) match_weighting(weights)
  ratings <- as_ratings(ratings, items, na)
  n_raters <- n_rater_columns(ratings)
  weighted <- !identical(weights, "none")
  fits <- list()
  skipped <- character()
  reasons <- character()
  for (row in seq_len(nrow(coefficient_table))) {
    entry <- coefficient_table[row, ]
    if (entry$rater_identities && !ratings$identities) next
    if (!is.na(entry$raters) && entry$raters != n_raters) next
    fun <- get(entry$name, mode = "function")
    if (weighted && !"weights" %in% names(formals(fun))) next
    alpha <- entry$name == "krippendorff_alpha"
    weighting <- if (weighted && alpha) alpha_weighting(weights) else if (weighted) list(weights = weights)
    arguments <- c(list(ratings), weighting, list(...))
    # Any other error is a fault of the call, and stops it.
    fit <- tryCatch(do.call(fun, arguments), kovrin_error_not_applicable = function(e) e)
    if (alpha && !inherits(fit, "kovrin_error_not_applicable")) fit$label <- alpha_label(fit)
    if (inherits(fit, "kovrin_error_not_applicable")) {
      reasons <- c(reasons, conditionMessage(fit))
      skipped <- c(skipped, paste0(entry$label, ": ", conditionMessage(fit)))
    } else if (is.null(fits[[fit$label]])) {
      fits[[fit$label]] <- fit
    }
  }
  if (length(fits) == 0L) {
    # One reason for all (a single rater, say) is said once.
    if (length(unique(reasons)) == 1L) stop_not_applicable("%s", reasons[[1]])
    stop_not_applicable("no coefficient applies to `ratings`: %s", paste(skipped, collapse = " "))
  }
  table <- do.call(rbind, lapply(fits, function(fit) {
    data.frame(coefficient = fit$label, estimate = fit$estimate, se = fit$se, lower = fit$conf_int[[1]],
               upper = fit$conf_int[[2]], p_value = if (is.null(fit$p_value)) NA_real_ else fit$p_value,
               stringsAsFactors = FALSE)
  }))
  rownames(table) <- NULL
  structure(table, class = c("kovrin_agreement_summary", "data.frame"), level = fits[[1]]$level,
            alternative = fits[[length(fits)]]$alternative, skipped = skipped,
            facts = unname(lapply(fits, report_facts)))
}

#' @rdname agreement_summary
#' @param digits The number of significant digits shown.
#' @export
print.kovrin_agreement_summary <- function(x, digits = 4, ...) {
  # The weighting every row shares is said once, below the table, and digits are
  # shed down to 2 until the table fits the console.
  common <- shared_suffix(x$coefficient)
  lines <- summary_lines(x, digits, common)
  while (max(nchar(lines)) > getOption("width") && digits > 2) {
    digits <- digits - 1
    lines <- summary_lines(x, digits, common)
  }
  cat(lines, sep = "\n")
  notes <- c(if (!is.null(common)) sprintf("Weights: %s, where a row says no other.", sub("^ [(](.*)[)]$", "\\1", common)),
             sprintf("Intervals at %s%%; p: t tests against 0, %s.",
                     format(100 * attr(x, "level"), trim = TRUE), alternative_words[[attr(x, "alternative")]]),
             if (length(attr(x, "skipped")) > 0L) paste0("Not applicable: ", attr(x, "skipped")))
  cat(strwrap(notes, width = getOption("width"), exdent = 2), sep = "\n")
  invisible(x)
}

summary_lines <- function(x, digits, common) {
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  numbers <- c("estimate", "se", "lower", "upper")
  shown[numbers] <- lapply(shown[numbers], formatC, digits = digits, format = "fg", flag = "#")
  shown$p_value <- vapply(shown$p_value, format_p_value, character(1))
  if (!is.null(common)) shown$coefficient <- sub(common, "", shown$coefficient, fixed = TRUE)
  names(shown) <- c(format("coefficient", width = max(nchar(shown$coefficient))), "estimate", "SE", "lower", "upper", "p")
  shown[[1]] <- format(shown[[1]])
  # Unwrapped, to be measured against the console.
  old <- options(width = 10000L)
  on.exit(options(old))
  utils::capture.output(print(shown, row.names = FALSE))
}

# The parenthesised weighting that most rows end with, if any row has one.
shared_suffix <- function(labels) {
  suffixes <- regmatches(labels, regexpr(" [(][^()]*weights[)]$", labels))
  if (length(suffixes) == 0L) return(NULL)
  names(which.max(table(suffixes)))
}

# Krippendorff's own metric where one corresponds to a weighting, so that the row
# reads as the alpha readers know; the weight-matrix form only where none does.
alpha_metrics <- c(ordinal = "ordinal", quadratic = "interval", ratio = "ratio")

alpha_weighting <- function(weights) {
  name <- if (gives_weight_matrix(weights)) "matrix" else match_weighting(weights)
  if (name %in% names(alpha_metrics)) list(metric = alpha_metrics[[name]]) else list(weights = weights)
}

alpha_label <- function(fit) {
  if (is.null(fit$weights) || fit$weights == "none") return(sprintf("Krippendorff's alpha (%s metric)", fit$metric))
  if (fit$weights == "matrix") return(fit$label)
  sprintf("Krippendorff's alpha (Gwet's %s weights)", fit$weights)
}

# Ratings in any shape as a `kovrin_ratings` object, read once: messages about blanks
# and id columns come here, not from every coefficient computed from them.
as_ratings <- function(ratings, items = NULL, na) {
  if (inherits(ratings, "kovrin_ratings") && is.null(items)) return(ratings)
  check_missing_codes(na)
  ratings <- ratings_input(ratings, items)
  announce_layout(ratings)
  table <- ratings_table(ratings, na)
  x <- table$x
  levels <- NULL
  announce_missing_codes(table$missing_by_code, na)
  if (table$type == "categorical") {
    cleaned <- cleaned_strings(x, table$levels, na)
    announce_missing_codes(cleaned$missing_by_code, na)
    announce_unused_levels(cleaned)
    x <- cleaned$x
    if (!is.null(table$levels)) levels <- cleaned$scale
  }
  rownames(x) <- table$items
  if (table$type == "ordered") {
    announce_unused_levels(call_code_strings(x, table$levels, "ordered", character()))
    x <- factor_columns(x, table$levels, ordered = TRUE, list(table$items, NULL))
  }
  new_ratings(x, levels, identities = TRUE, shape = "a table")
}
