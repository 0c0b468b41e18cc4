diagnoses_wide <- as.matrix(read_extdata("diagnoses.csv")[, -1])

with_estimate <- function(estimate, se) {
  fit <- fleiss_kappa(diagnoses_wide)
  fit$estimate <- estimate
  fit$se <- se
  fit
}

test_that("the benchmark level is the highest reached with probability 0.95", {
  levels <- c("Almost Perfect", "Substantial", "Moderate", "Fair", "Slight", "Poor")
  table <- benchmark_scale(with_estimate(0.43, 0.054))
  expect_identical(table$level, levels)
  expect_identical(table$lower, c(0.8, 0.6, 0.4, 0.2, 0, -1))
  expect_equal(table$probability, c(0, 0.00082, 0.71074, 0.99999, 1, 1), tolerance = 1e-5)
  expect_identical(attr(table, "level"), "Fair")
  expect_equal(benchmark_scale(with_estimate(0.95, 0.05))$probability[[1]], 0.9984, tolerance = 1e-4)
  expect_identical(attr(benchmark_scale(with_estimate(0.95, 0.05)), "level"), "Almost Perfect")

  # The truncated normal in closed form, on the other scales.
  truncated <- function(k, s, b) (pnorm((k - b) / s) - pnorm((k - 1) / s)) / (pnorm((k + 1) / s) - pnorm((k - 1) / s))
  fleiss <- benchmark_scale(with_estimate(0.7, 0.1), "fleiss")
  expect_identical(fleiss$level, c("Excellent", "Intermediate to Good", "Poor"))
  expect_equal(fleiss$probability, truncated(0.7, 0.1, c(0.75, 0.4, -1)), tolerance = 1e-14)
  expect_identical(attr(fleiss, "level"), "Intermediate to Good")
  altman <- benchmark_scale(with_estimate(0.7, 0.01), "altman")
  expect_identical(altman$level, c("Very Good", "Good", "Moderate", "Fair", "Poor"))
  expect_identical(attr(altman, "level"), "Good")

  expect_identical(attr(benchmark_scale(with_estimate(0.61, 0)), "level"), "Substantial")
  expect_identical(attr(benchmark_scale(with_estimate(0.5, NA)), "level"), NA_character_)
  expect_output(print(table), "Benchmark (Landis & Koch, 1977): Fair", fixed = TRUE)
  expect_error(benchmark_scale(0.4), "`fit` must be an agreement coefficient", fixed = TRUE)
  expect_error(benchmark_scale(table, "cohen"), "`fit` must be", fixed = TRUE)
  expect_error(benchmark_scale(with_estimate(0.4, 0.1), "cohen"), "`scale` must be one of", fixed = TRUE)
})

test_that("each category's kappa is Fleiss' of that category against the rest", {
  fit <- fleiss_kappa(diagnoses_wide)
  categories <- summary(fit)$per_category
  # Fleiss (1971), table 2, in the order of the sorted categories
  expect_identical(categories$category, fit$scale)
  expect_equal(round(categories$kappa, 3), c(0.245, 0.471, 0.566, 0.245, 0.520))
  expect_equal(sum(categories$share), 1)

  # With missing ratings: Fleiss' kappa of the dichotomised table.
  ratings <- as.matrix(read_extdata("agreeCAC.csv")[, -1])
  fit <- fleiss_kappa(ratings)
  categories <- summary(fit)$per_category
  for (category in fit$scale) {
    split <- fleiss_kappa(ifelse(ratings == category, "yes", "no"))
    expect_equal(categories$kappa[fit$scale == category], split$estimate, tolerance = 1e-12, info = category)
  }
  expect_null(summary(fleiss_kappa(diagnoses_wide == "Other", "quadratic"))$per_category)
  expect_null(summary(agreement(diagnoses_wide, k = 3))$per_category)
})

test_that("the summary table gathers every coefficient that applies", {
  table <- agreement_summary(diagnoses_wide)
  expect_s3_class(table, "kovrin_agreement_summary")
  expect_identical(names(table), c("coefficient", "estimate", "se", "lower", "upper", "p_value"))
  # Scott's and Cohen's need two raters; the rest apply to six.
  fits <- lapply(list(percent_agreement, gwet_ac, brennan_prediger, krippendorff_alpha, fleiss_kappa,
                      conger_kappa, light_kappa, hubert_kappa), function(f) f(diagnoses_wide))
  # Alpha's row names its metric.
  expect_identical(table$coefficient, sub("(nominal)", "(nominal metric)", vapply(fits, `[[`, "", "label"), fixed = TRUE))
  expect_identical(table$estimate, vapply(fits, `[[`, 0, "estimate"))
  expect_identical(table$se, vapply(fits, `[[`, 0, "se"))
  expect_identical(table$lower, vapply(fits, function(f) f$conf_int[[1]], 0))
  expect_identical(table$p_value, vapply(fits, `[[`, 0, "p_value"))
  expect_output(print(table), "Conger's kappa +0.4418 0.05079 +0.3379 0.5457 < 0.0001")

  # Counts: no coefficient that needs to know who gave which rating.
  counts <- agreement_summary(ratings_from_counts(count_ratings(diagnoses_wide)))
  expect_identical(counts$coefficient, table$coefficient[!table$coefficient %in% c("Conger's kappa", "Light's kappa")])
  expect_identical(counts$estimate[counts$coefficient == "Fleiss' kappa"], fits[[5]]$estimate)

  two <- agreement_summary(as.matrix(read_extdata("cac-raw2raters.csv")))
  expect_true(all(c("Scott's pi", "Cohen's kappa") %in% two$coefficient))
  expect_false(anyDuplicated(two$coefficient) > 0)

  # Raters 1 and 2 never rate the same item: Light's kappa averages over the other pairs.
  apart <- rbind(c(1, NA, 1), c(2, NA, 2), c(NA, 1, 1), c(NA, 2, 1), c(1, NA, 2))
  partial <- agreement_summary(apart)
  expect_identical(partial$estimate[partial$coefficient == "Light's kappa"], light_kappa(apart)$estimate)
  # What does not apply is left out, and the print says why.
  expect_output(print(agreement_summary(cbind(3000:1, 2:3001))),
                "Not applicable: Light's kappa: `ratings` has 3001 distinct categories", fixed = TRUE)

  weighted <- agreement_summary(as.matrix(read_extdata("anxiety.csv")), "quadratic", level = 0.9)
  expect_identical(weighted$coefficient[c(2, 5)], c("Gwet's AC2 (quadratic weights)", "Fleiss' kappa (quadratic weights)"))
  expect_false("Hubert's kappa" %in% weighted$coefficient)
  expect_identical(attr(weighted, "level"), 0.9)
  expect_error(agreement_summary(diagnoses_wide, "squared"), "`weights` must be one of", fixed = TRUE)
  # A bad argument stops the call at the first coefficient, with its own message.
  expect_error(agreement_summary(diagnoses_wide, level = 2),
               "^`level` must be a single number between 0 and 1, not 2\\.$", class = "kovrin_error_input")
})

test_that("report() gives one sentence with the coefficient, interval, test, ratings and benchmark", {
  abstractors <- as.matrix(read_extdata("table-abstractors-3x3.csv")[, -1])
  shares <- abstractors / sum(abstractors)
  chance <- sum(rowSums(shares) * colSums(shares))
  cohen_by_formula <- (sum(diag(shares)) - chance) / (1 - chance)
  fleiss <- fleiss_kappa(diagnoses_wide)
  interval <- function(fit) paste(formatC(fit$conf_int, digits = 2, format = "f"), collapse = " to ")
  cases <- list(
    # Fleiss (1971) reports kappa = 0.430 for his 30 patients, each seen by 6 psychiatrists.
    list(sentence = report(fleiss), starts = sprintf(
      "Fleiss' kappa was 0.43 (95%% CI %s; one-sided t test against 0, t(29) = %s, p < 0.001; 30 items, 6 raters each, no missing ratings), ",
      interval(fleiss), formatC(fleiss$estimate / fleiss$se, digits = 2, format = "f")),
      ends = "fair agreement by the Landis and Koch (1977) benchmark, reached with probability 0.95."),
    list(sentence = report(fleiss, format = "markdown", style = "apa"), starts = "Fleiss' kappa was .43 (95% CI .32 to .54; one-sided t test against 0, *t*(29) = ",
         ends = "*p* < .001; 30 items, 6 raters each, no missing ratings), fair agreement by the Landis and Koch (1977) benchmark, reached with probability .95."),
    list(sentence = format(fleiss, style = "report", scale = "fleiss"), starts = "Fleiss' kappa was 0.43 (",
         ends = "poor agreement by the Fleiss (1981) benchmark, reached with probability 0.95."),
    list(sentence = report(cohen_kappa(ratings_from_table(abstractors))),
         starts = sprintf("Cohen's kappa was %s (95%% CI ", formatC(cohen_by_formula, digits = 2, format = "f")),
         ends = "100 items, 2 raters each, no missing ratings), substantial agreement by the Landis and Koch (1977) benchmark, reached with probability 0.95."),
    list(sentence = report(gwet_ac(read_extdata("cac-raw5obser.csv"), "quadratic", alternative = "two.sided")),
         starts = "Gwet's AC2 with quadratic weights was ", ends = "15 items, 5 raters, 17 ratings missing), substantial agreement by the Landis and Koch (1977) benchmark, reached with probability 0.95."),
    list(sentence = report(krippendorff_alpha(read_extdata("cac-raw5obser.csv"), "ordinal")),
         starts = "Krippendorff's alpha under the ordinal metric was 0.77 (95% CI "),
    list(sentence = report(percent_agreement(diagnoses_wide)), starts = "Percent agreement was 0.56 (95% CI ",
         ends = "; 30 items, 6 raters each, no missing ratings)."),
    list(sentence = report(fleiss_kappa(ratings_from_counts(read_extdata("counts-dist4cat.csv")))),
         starts = "Fleiss' kappa was 0.35 (", ends = "15 items, 4 raters each, no missing ratings), slight agreement by the Landis and Koch (1977) benchmark, reached with probability 0.95.")
  )
  for (case in cases) {
    expect_length(case$sentence, 1L)
    expect_true(startsWith(case$sentence, case$starts), info = case$sentence)
    if (!is.null(case$ends)) expect_true(endsWith(case$sentence, case$ends), info = case$sentence)
  }
  expect_match(cases[[5]]$sentence, "two-sided t test against 0", fixed = TRUE)

  table <- agreement_summary(diagnoses_wide)
  sentences <- report(table)
  expect_length(sentences, nrow(table))
  expect_identical(sentences[[5]], report(fleiss))
  expect_identical(report(table, rows = c("Fleiss", "Hubert")), sentences[c(5, 8)])
  expect_identical(report(table, rows = 2), sentences[[2]])
  expect_error(report(table, rows = "Cohen"), "`rows` must be row numbers from 1 to 8", fixed = TRUE)
  expect_error(report(fleiss, format = "html"), "`format` must be one of \"text\", \"markdown\"", fixed = TRUE)
})

test_that("report() joins the generic of the report package when it is loaded, and hands other objects to it", {
  skip_if_not_installed("callr")
  # A stand-in for that package: its generic and a method for objects of its own.
  source <- file.path(tempfile(), "report")
  dir.create(file.path(source, "R"), recursive = TRUE)
  writeLines(c("Package: report", "Version: 0.0.1", "Title: Stand-in", "Description: Stand-in.",
               "License: MIT", "Authors@R: person('a', 'b', role = c('aut', 'cre'), email = 'a@b.org')"),
             file.path(source, "DESCRIPTION"))
  writeLines(c("export(report)", "S3method(report, other)"), file.path(source, "NAMESPACE"))
  writeLines(c("report <- function(x, ...) UseMethod('report')", "report.other <- function(x, ...) 'from the other package'"),
             file.path(source, "R", "report.R"))
  library <- tempfile()
  dir.create(library)
  status <- system2(file.path(R.home("bin"), "R"), c("CMD", "INSTALL", "--no-test-load", paste0("--library=", library), source),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  heard <- callr::r(function() {
    library(kovrin)
    library(report)  # masks kovrin's report()
    fit <- fleiss_kappa(rbind(c(1, 1), c(2, 2), c(1, 2), c(2, 2), c(1, 1)))
    first <- report(fit)
    detach("package:report")
    library(report, pos = 3)  # kovrin's report() masks it now
    c(first, kovrin::report(fit), report(structure(list(), class = "other")))
  }, libpath = c(library, .libPaths()))
  expect_match(heard[[1]], "^Fleiss' kappa was ")
  expect_identical(heard[[1]], heard[[2]])
  expect_identical(heard[[3]], "from the other package")
})

test_that("each category's kappa keeps the bits of the column sums that define it", {
  plain <- function(index, q) {
    n <- nrow(index)
    counts <- matrix(tabulate(seq_len(n) + n * (index - 1L), n * q), n, q)
    m <- .rowSums(counts, n, q)
    shares <- .colSums(counts / m, n, q) / n
    paired <- m >= 2
    counts <- counts[paired, , drop = FALSE]
    m <- m[paired]
    observed <- .colSums(2 * counts * (m - counts) / (m * (m - 1)), length(m), q) / length(m)
    chance <- 2 * shares * (1 - shares)
    data.frame(share = shares, kappa = ifelse(chance > 0, 1 - observed / chance, NA_real_))
  }
  set.seed(8)
  gappy <- matrix(sample(1:4, 300 * 5, replace = TRUE, prob = c(0.5, 0.3, 0.15, 0.05)), 300)
  gappy[sample(length(gappy), 600)] <- NA
  gappy <- gappy[rowSums(!is.na(gappy)) > 0, ]
  pair <- gappy[rowSums(!is.na(gappy[, 1:2])) > 0, 1:2]
  for (index in list(gappy, pair, as.matrix(read_extdata("agreeCAC.csv")[, -1] == "a") + 1L)) {
    q <- max(index, na.rm = TRUE)
    ours <- kovrin:::category_kappas(index, seq_len(q))
    expect_identical(ours[c("share", "kappa")], plain(index, q))
  }
})
