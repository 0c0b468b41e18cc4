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
  fits <- list(fleiss_kappa(diagnoses_wide), conger_kappa(diagnoses_wide), hubert_kappa(diagnoses_wide))
  expect_identical(table$coefficient, vapply(fits, `[[`, "", "label"))
  expect_identical(table$estimate, vapply(fits, `[[`, 0, "estimate"))
  expect_identical(table$se, vapply(fits, `[[`, 0, "se"))
  expect_identical(table$lower, vapply(fits, function(f) f$conf_int[[1]], 0))
  expect_output(print(table), "Conger's kappa +0.4418 0.05079 +0.3379 0.5457 < 0.0001")

  counts <- agreement_summary(ratings_from_counts(count_ratings(diagnoses_wide)))
  expect_false("Conger's kappa" %in% counts$coefficient)
  expect_identical(counts$estimate[[1]], table$estimate[[1]])

  # Missing ratings: Hubert's kappa applies too, with the value it has on its own.
  agree <- read_extdata("agreeCAC.csv")[, -1]
  missing <- expect_message(agreement_summary(agree), NA)
  expect_identical(missing$estimate[missing$coefficient == "Hubert's kappa"], hubert_kappa(agree)$estimate)
  weighted <- agreement_summary(as.matrix(read_extdata("anxiety.csv")), "quadratic", level = 0.9)
  expect_identical(weighted$coefficient, c("Fleiss' kappa (quadratic weights)", "Conger's kappa (quadratic weights)"))
  expect_identical(attr(weighted, "level"), 0.9)
  expect_error(agreement_summary(diagnoses_wide, "squared"), "`weights` must be one of", fixed = TRUE)
})
