# One sentence that reports a coefficient, for a paper: the coefficient and its
# weighting, its interval and test, the items, raters and missing ratings, and the
# benchmark level reached. A summary table gives one sentence per row, from the facts
# of each fit kept beside it.

#' A sentence to report a coefficient
#'
#' `report()` writes what a paper states about an agreement coefficient in one
#' sentence: the coefficient with its weights or metric, the estimate with its
#' confidence interval, the test and its p-value, the numbers of items, raters and
#' missing ratings, and the benchmark level reached ([benchmark_scale()]) with the
#' probability that places it. `format(fit, style = "report")` gives the same.
#'
#' For [agreement_summary()] it gives one sentence per row, or the rows chosen.
#' Percent agreement is not chance-corrected, so no benchmark level is given for it.
#' The test is the one of the fit's p-value: the t test of the coefficient being 0
#' on `n - 1` degrees of freedom (see the Test section of [agreement()]).
#'
#' `report()` is also registered as a method of the generic of the package report
#' when that package is loaded, so that either package's `report()` gives these
#' sentences for kovrin's fits; for other objects kovrin's `report()` hands over to
#' that generic when it is installed.
#'
#' @param x A coefficient (`kovrin_agreement`) or a table of [agreement_summary()].
#' @param format `"text"`, or `"markdown"` to set the test's statistic and the
#'   p-value in italics, as journals print them.
#' @param style `"plain"` (0.43) or `"apa"`, which drops the leading zero of numbers
#'   that cannot exceed 1 (.43), as APA style does.
#' @param digits The number of decimals of the estimate and interval.
#' @param scale The benchmark scale of [benchmark_scale()].
#' @param rows For a summary table: the rows to report, by number or by the start of
#'   the coefficient's name; all by default.
#' @param ... Ignored.
#' @return A character vector: one sentence, or one per row of a summary table.
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' fit <- fleiss_kappa(read.csv(path)[, -1])
#' report(fit)
#' report(fit, format = "markdown", style = "apa")
#' report(agreement_summary(read.csv(path), items = "patient"), rows = "Fleiss")
#' @rawNamespace S3method(report::report, kovrin_agreement)
#' @rawNamespace S3method(report::report, kovrin_agreement_summary)
#' @export
report <- function(x, ...) UseMethod("report")

# The package whose generic of the same name the methods join; named in a variable
# so that kovrin does not depend on it.
report_package <- "report"

#' @rdname report
#' @export
report.default <- function(x, ...) {
  if (requireNamespace(report_package, quietly = TRUE)) {
    return(getExportedValue(report_package, "report")(x, ...))
  }
  stop_input_type(x, "an agreement coefficient or a table of agreement_summary()", "x")
}

#' @rdname report
#' @export
report.kovrin_agreement <- function(x, format = c("text", "markdown"), style = c("plain", "apa"), digits = 2,
                                    scale = c("landis-koch", "fleiss", "altman"), ...) {
  report_sentence(report_facts(x), format, style, digits, scale)
}

#' @rdname report
#' @export
report.kovrin_agreement_summary <- function(x, format = c("text", "markdown"), style = c("plain", "apa"),
                                            digits = 2, scale = c("landis-koch", "fleiss", "altman"),
                                            rows = NULL, ...) {
  facts <- attr(x, "facts")
  chosen <- summary_rows(x$coefficient, rows)
  vapply(facts[chosen], report_sentence, character(1), format = format, style = style, digits = digits,
         scale = scale, USE.NAMES = FALSE)
}

summary_rows <- function(labels, rows) {
  if (is.null(rows)) return(seq_along(labels))
  if (is.numeric(rows) && !anyNA(rows) && all(rows == trunc(rows)) && all(rows >= 1 & rows <= length(labels))) {
    return(as.integer(rows))
  }
  if (is.character(rows) && !anyNA(rows)) {
    found <- lapply(rows, function(r) which(startsWith(labels, r)))
    if (all(lengths(found) > 0L)) return(unique(unlist(found)))
  }
  stop_must_be("rows", sprintf("row numbers from 1 to %d or the start of a coefficient's name (%s)", length(labels),
                               show_values(labels)), describe_value(rows))
}

# What a sentence states, taken from a fit: small enough to keep beside every row of
# a summary table.
report_facts <- function(fit) {
  used <- sum(fit$per_item$ratings)
  list(label = fit$label, metric = fit$metric, estimate = fit$estimate, se = fit$se, conf_int = fit$conf_int,
       level = fit$level, p_value = fit$p_value, alternative = fit$alternative, n_items = fit$n_items,
       n_raters = fit$n_raters, missing = fit$n_items * fit$n_raters - used,
       chance_corrected = fit$chance_type != "none")
}

report_sentence <- function(facts, format = c("text", "markdown"), style = c("plain", "apa"), digits = 2,
                            scale = c("landis-koch", "fleiss", "altman")) {
  format <- match_choice(format, c("text", "markdown"), "format")
  style <- match_choice(style, c("plain", "apa"), "style")
  digits <- check_whole(digits, "digits", min = 1L, max = 15L)
  scale <- match_choice(scale, names(benchmark_levels), "scale")
  italic <- function(s) if (format == "markdown") sprintf("*%s*", s) else s
  bounded <- function(v) {
    text <- if (is.na(v)) "NA" else formatC(v, digits = digits, format = "f")
    if (style == "apa") sub("^(-?)0[.]", "\\1.", text) else text
  }
  percent <- paste0(format(100 * facts$level, trim = TRUE, digits = 4), "%")
  inside <- c(sprintf("%s CI %s to %s", percent, bounded(facts$conf_int[[1]]), bounded(facts$conf_int[[2]])),
              report_test(facts, italic, style),
              report_ratings(facts))
  benchmark <- if (facts$chance_corrected) report_benchmark(facts, scale, style)
  sprintf("%s was %s (%s)%s.", report_name(facts), bounded(facts$estimate), paste(inside, collapse = "; "),
          if (is.null(benchmark)) "" else paste0(", ", benchmark))
}

# The coefficient's name with its weighting or metric in words.
report_name <- function(facts) {
  parts <- regmatches(facts$label, regexec("^(.*) [(]([^()]*)[)]$", facts$label))[[1]]
  if (length(parts) == 0L) return(facts$label)
  if (endsWith(parts[[3]], "weights")) return(sprintf("%s with %s", parts[[2]], parts[[3]]))
  if (!is.null(facts$metric) && parts[[3]] %in% c(facts$metric, paste(facts$metric, "metric"))) {
    return(sprintf("%s under the %s metric", parts[[2]], facts$metric))
  }
  facts$label
}

# The t test of the fit's p-value, with its statistic and degrees of freedom; p to
# three decimals or as a bound, without the leading zero in APA style.
report_test <- function(facts, italic, style) {
  if (is.na(facts$p_value)) return(NULL)
  test <- c(greater = "one-sided t test against 0", two.sided = "two-sided t test against 0",
            less = "one-sided t test against 0, below")[[facts$alternative]]
  p <- facts$p_value
  shown <- if (p < 0.001) "< 0.001" else paste("=", formatC(p, digits = 3, format = "f"))
  if (style == "apa") shown <- sub("0.", ".", shown, fixed = TRUE)
  sprintf("%s, %s(%d) = %s, %s %s", test, italic("t"), as.integer(facts$n_items - 1),
          formatC(facts$estimate / facts$se, digits = 2, format = "f"), italic("p"), shown)
}

report_ratings <- function(facts) {
  raters <- if (facts$missing == 0) sprintf("%s each", count_of(facts$n_raters, "rater")) else count_of(facts$n_raters, "rater")
  missing <- if (facts$missing == 0) "no missing ratings" else sprintf("%s missing", count_of(facts$missing, "rating"))
  sprintf("%s, %s, %s", count_of(facts$n_items, "item"), raters, missing)
}

report_benchmark <- function(facts, scale, style) {
  level <- reached_level(facts$estimate, facts$se, benchmark_levels[[scale]])
  if (is.na(level)) return(NULL)
  source <- sub("^(.*), ([0-9]+)$", "\\1 (\\2)", sub(" & ", " and ", benchmark_sources[[scale]]))
  sprintf("%s agreement by the %s benchmark, reached with probability %s", tolower(level), source,
          if (style == "apa") sub("^0", "", format(benchmark_confidence)) else format(benchmark_confidence))
}
