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
  expect_identical(table$coefficient, vapply(fits, `[[`, "", "label"))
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
