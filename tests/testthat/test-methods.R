x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1), c(2, 2, 3))
fit <- fleiss_kappa(x)

test_that("format and print summarise the coefficient", {
  # kappa = 1 - (4/9) / (2/3) by hand: every value holds a third of the ratings
  lines <- format(fit)
  expect_identical(lines, c(
    "Fleiss' kappa: 0.3333 (SE 0.2108)",
    "95% confidence interval: -0.2086 to 0.8753; p-value 0.08734 (one-sided, > 0)",
    "6 items, 3 raters; nominal disagreement over 2 raters, Fleiss-type chance",
    "Mean disagreement: observed 0.4444, chance 0.6667"
  ))
  expect_identical(format(fit, digits = 2)[[1]], "Fleiss' kappa: 0.33 (SE 0.21)")
  expect_output(expect_invisible(print(fit)), paste(lines, collapse = "\n"), fixed = TRUE)
  expect_match(format(suppressWarnings(agreement(rbind(c(1, 2)))))[[1]], "SE NA")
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
