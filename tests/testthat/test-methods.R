x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1), c(2, 2, 3))
fit <- fleiss_kappa(x)

test_that("format and print summarise the coefficient", {
  # kappa = 1 - (4/9) / (2/3) by hand: every value holds a third of the ratings
  lines <- format(fit)
  expect_identical(lines, c(
    "Fleiss' kappa: 0.3333 (SE 0.2108)",
    "95% confidence interval: -0.2086 to 0.8753; p-value 0.087 (t test against 0, one-sided, > 0, 5 df)",
    "6 items, 3 raters; agreement of pairs of ratings, unweighted; chance from the pooled shares of the categories",
    "Mean disagreement: observed 0.4444, chance 0.6667"
  ))
  expect_identical(format(fit, digits = 2)[[1]], "Fleiss' kappa: 0.33 (SE 0.21)")
  expect_output(expect_invisible(print(fit)), paste(lines, collapse = "\n"), fixed = TRUE)
  expect_match(format(suppressWarnings(agreement(rbind(c(1, 2)))))[[1]], "SE NA")
  for (digits in list(NA, "a", NULL, 0, 2.5, 23)) {
    expect_error(format(fit, digits = digits), "`digits` must be", fixed = TRUE, info = deparse(digits))
  }
  expect_error(print(fit, digits = NA), "`digits` must be a single whole number, not `NA`.", fixed = TRUE)
})

test_that("confint gives the interval at the coefficient's level or another", {
  expect_identical(confint(fit), matrix(unname(fit$conf_int), 1, dimnames = list("estimate", c("2.5 %", "97.5 %"))))
  wide <- confint(fit, level = 0.99)
  half <- qt(0.995, 5) * fit$se
  expect_equal(wide[1, ], c(`0.5 %` = fit$estimate - half, `99.5 %` = min(fit$estimate + half, 1)))
  expect_error(confint(fit, level = 99), "`level` must be", fixed = TRUE)
})

test_that("as.data.frame gives a summary row that binds, or the items", {
  row <- as.data.frame(fit)
  expect_identical(names(row), c("coefficient", "estimate", "se", "lower", "upper", "level", "p_value",
                                 "items", "raters", "observed", "chance"))
  expect_identical(row$estimate, fit$estimate)
  expect_identical(c(row$lower, row$upper), unname(fit$conf_int))
  both <- rbind(row, as.data.frame(conger_kappa(x)))
  expect_identical(both$coefficient, c("Fleiss' kappa", "Conger's kappa"))
  items <- as.data.frame(fit, per_item = TRUE)
  expect_identical(names(items), c("item", "ratings", "observed", "chance", "agreement", "chance_agreement"))
  expect_identical(nrow(items), 6L)
  expect_equal(mean(items$observed), fit$observed)
  expect_equal(mean(items$chance), fit$chance)
})

test_that("coef, vcov, nobs, tidy and glance give the coefficient in model form", {
  expect_identical(coef(fit), c(estimate = fit$estimate))
  expect_identical(vcov(fit), matrix(fit$se^2, 1, 1, dimnames = list("estimate", "estimate")))
  expect_identical(nobs(fit), 6L)
  expect_message(unrated <- agreement(rbind(c(1, 2), c(NA, NA), c(2, 2))), "Dropped 1 item without", fixed = TRUE)
  expect_identical(nobs(unrated), 2L)
  row <- tidy(fit)
  expect_identical(names(row), c("term", "estimate", "std.error", "p.value", "conf.low", "conf.high"))
  expect_identical(c(row$estimate, row$std.error), c(fit$estimate, fit$se))
  expect_identical(c(row$conf.low, row$conf.high), unname(fit$conf_int))
  expect_identical(unname(unlist(tidy(fit, conf.level = 0.8)[5:6])), unname(confint(fit, level = 0.8)[1, ]))
  expect_identical(names(tidy(fit, conf.int = FALSE)), c("term", "estimate", "std.error", "p.value"))
  expect_identical(generics::tidy(fit), row)
  expect_identical(unlist(glance(fit)[c("nobs", "raters", "k")]), c(nobs = 6L, raters = 3L, k = 2L))
})

test_that("summary reports agreement, ratings, weighting, benchmark and categories", {
  # Observed agreement 1 - 4/9 and chance agreement 1 - 2/3 by hand.
  lines <- capture.output(print(summary(fit)))
  expect_identical(lines[1:6], c(
    "Fleiss' kappa",
    "  estimate 0.3333, SE 0.2108, 95% interval -0.2086 to 0.8753, p-value 0.087 (t test against 0, one-sided, > 0, 5 df)",
    "Agreement: observed 0.5556, chance 0.3333",
    "Ratings: 6 items, 3 raters, 18 ratings used, 0 missing",
    "Method: agreement of pairs of ratings, unweighted; chance from the pooled shares of the categories",
    "Benchmark (Landis & Koch, 1977): Poor, the highest level reached with probability 0.95"
  ))
  expect_identical(lines[[7]], "Each category against the rest (Fleiss, 1971), z test under the null, one-sided, > 0:")
  expect_length(lines, 11L)

  # Weighted: agreement over the largest disagreement, so that (po - pc) / (1 - pc) is the estimate.
  y <- rbind(x, c(NA, 1, 3))
  fits <- list(conger_kappa(y, "linear"), fleiss_kappa(y, "quadratic"), gwet_ac(y, "ordinal"),
               brennan_prediger(y), hubert_kappa(x, "cohen"))
  for (weighted in fits) {
    parts <- summary(weighted)$agreement
    expect_equal((parts[["observed"]] - parts[["chance"]]) / (1 - parts[["chance"]]), weighted$estimate,
                 tolerance = 1e-14, info = weighted$label)
  }
  expect_identical(summary(fits[[1]])$ratings, c(items = 7L, raters = 3L, used = 20L, missing = 1L))
  expect_null(summary(fits[[1]])$per_category)
  expect_identical(summary(brennan_prediger(y))$per_category, summary(fleiss_kappa(y))$per_category)
  # Krippendorff's distances are not agreement weights: the summary shows them, and
  # the picture of agreement is refused rather than drawn on a wrong scale.
  alpha <- krippendorff_alpha(y, "interval")
  expect_null(summary(alpha)$agreement)
  expect_null(summary(alpha)$per_category)
  expect_output(print(summary(alpha)), sprintf("Disagreement: observed %.4f, chance %.4f", alpha$observed, alpha$chance),
                fixed = TRUE)
  expect_error(plot(alpha), "`x` (Krippendorff's alpha (interval)) has no agreement of pairs of ratings to plot",
               fixed = TRUE)
  expect_output(print(summary(percent_agreement(y))), "p-value NA\nAgreement")
  expect_identical(summary(fit, "altman")$benchmark, benchmark_scale(fit, "altman"))
})

test_that("summary gives its interval at the level asked for and refuses arguments it does not take", {
  # t interval with 5 degrees of freedom: 0.3333 -/+ qt(0.9, 5) * 0.2108.
  half <- stats::qt(0.9, 5) * fit$se
  at_80 <- summary(fit, level = 0.8)
  expect_identical(at_80$level, 0.8)
  expect_equal(unlist(at_80$coefficient[c("conf.low", "conf.high")]),
               c(conf.low = fit$estimate - half, conf.high = fit$estimate + half), tolerance = 1e-13)
  expect_identical(capture.output(print(at_80))[[2]],
                   "  estimate 0.3333, SE 0.2108, 80% interval 0.02219 to 0.6445, p-value 0.087 (t test against 0, one-sided, > 0, 5 df)")
  expect_identical(at_80$benchmark, summary(fit)$benchmark)
  refusals <- list(
    list(quote(summary(fit, level = 95)), "`level` must be a single number between 0 and 1, not 95."),
    list(quote(summary(fit, levle = 0.9)), "summary() takes only `scale` and `level`, not `levle`."),
    list(quote(summary(fit, "fleiss", 0.9, 3)), "summary() takes only `scale` and `level`, not unnamed arguments.")
  )
  for (refusal in refusals) {
    expect_error(eval(refusal[[1]]), refusal[[2]], fixed = TRUE, info = deparse(refusal[[1]]))
  }
})

test_that("a weighting abbreviated takes the path of its full name, and tiny p-values print as a bound", {
  scores <- as.matrix(read_extdata("x-raw10x4.csv")[, -1])
  short <- fleiss_kappa(scores, "quad")
  full <- fleiss_kappa(scores, "quadratic")
  expect_identical(short[c("estimate", "se", "label", "method")], full[c("estimate", "se", "label", "method")])
  expect_false(is.null(short$resampling))
  diagnoses <- fleiss_kappa(read_extdata("diagnoses.csv")[, -1])
  expect_identical(format(diagnoses)[[2]], "95% confidence interval: 0.3194 to 0.5411; p-value < 0.0001 (t test against 0, one-sided, > 0, 29 df)")
})

test_that("messages and summaries say one item, one rating, one category in the singular", {
  one_blank <- cbind(c("a", "b", ""), c("a", "b", "b"))
  expect_message(fleiss_kappa(one_blank), "Read 1 rating as missing: 1 \"\" (blank).", fixed = TRUE)
  na_level <- data.frame(a = addNA(factor(c("x", NA, "y"))), b = factor(c("x", "y", "y")))
  expect_message(fleiss_kappa(na_level), "Treated 1 rating at the NA level of a factor as missing.", fixed = TRUE)
  single <- suppressWarnings(fleiss_kappa(rbind(c(1, 2))))
  expect_identical(format(single)[[3]], "1 item, 2 raters; agreement of pairs of ratings, unweighted; chance from the pooled shares of the categories")
  expect_output(print(summary(single)), "Ratings: 1 item, 2 raters, 2 ratings used, 0 missing", fixed = TRUE)
  expect_identical(format(ratings_from_counts(matrix(c(3, 2), 2, 1)))[1:2],
                   c("Ratings from counts: 2 items, 2 to 3 ratings per item (raters not identified)", "Scale: 1 number 1"))
  expect_error(fleiss_chance(matrix(1, 2, 2), numeric(), matrix(1, 1, 2), 2), "`values` must have at least 1 element.",
               fixed = TRUE)
})
