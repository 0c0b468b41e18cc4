tables <- list(
  raw4raters = as.matrix(read_extdata("cac-raw4raters.csv")),
  raw5obser = as.matrix(read_extdata("cac-raw5obser.csv")),
  x10x4 = as.matrix(read_extdata("x-raw10x4.csv")[, paste0("rater", 1:4)]),
  anxiety = as.matrix(read_extdata("anxiety.csv"))
)
weighting_names <- c("none", "linear", "quadratic", "ordinal", "radical", "ratio", "circular", "bipolar")

kernel_functions <- list(
  percent_agreement = list(fun = percent_agreement, model = "none"),
  gwet_ac = list(fun = gwet_ac, model = "gwet"),
  brennan_prediger = list(fun = brennan_prediger, model = "uniform"),
  fleiss_kappa = list(fun = fleiss_kappa, model = "fleiss"),
  conger_kappa = list(fun = conger_kappa, model = "cohen")
)

test_that("the weightings follow their formulas on uneven scales, zero included", {
  for (values in list(c(0, 1, 2, 5, 9), c(-3, -1, 4), c(1, 2, 3, 4, 5, 6))) {
    prepared <- list(scale = values, type = "numeric")
    for (name in weighting_names) {
      if (name == "ratio" && values[[1]] < 0) next
      w <- resolve_weights(name, prepared)$matrix
      info <- paste(name, paste(values, collapse = " "))
      expect_equal(w, reference_weights(name, values), tolerance = 1e-15, info = info)
      expect_true(all(diag(w) == 1) && isSymmetric(w) && all(w >= 0 & w <= 1), info = info)
    }
  }
  # One value, 0 included: the single weight 1 for every weighting.
  for (name in weighting_names) {
    expect_identical(resolve_weights(name, list(scale = 0, type = "numeric"))$matrix, matrix(1), info = name)
  }
  # Ordered factors use level positions; ordinal uses ranks whatever the values.
  expect_identical(resolve_weights("linear", list(scale = c("lo", "mid", "hi"), type = "ordered"))$matrix,
                   reference_weights("linear", 1:3))
  expect_equal(resolve_weights("ordinal", list(scale = c(1, 10, 100), type = "numeric"))$matrix,
               reference_weights("ordinal", 1:3))
})

test_that("every kernel coefficient under every weighting matches its definition", {
  for (data in names(tables)) {
    x <- tables[[data]]
    values <- sort(unique(x[!is.na(x)]))
    codes <- reference_codes(x, values)
    for (name in weighting_names) {
      w <- reference_weights(name, values)
      for (coefficient in names(kernel_functions)) {
        entry <- kernel_functions[[coefficient]]
        info <- paste(data, coefficient, name)
        fit <- entry$fun(x, weights = name)
        reference <- reference_coefficient(codes, w, entry$model)
        expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
        expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)
        expect_equal(fit$per_item$agreement, reference$agreement, tolerance = 1e-12, info = info)
      }
      info <- paste(data, "light", name)
      fit <- light_kappa(x, weights = name)
      reference <- reference_light(codes, w)
      expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
      expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)

      info <- paste(data, "alpha", name)
      fit <- krippendorff_alpha(x, weights = name)
      reference <- reference_alpha(codes, 1 - w)
      expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
      expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)
      expect_equal(c(fit$observed, fit$chance) / max(1 - w),
                   c(reference$observed, reference$expected) / max(1 - w), tolerance = 1e-12, info = info)
    }
  }
})

test_that("Light's kappa averages over the pairs of raters sharing at least min_shared items", {
  set.seed(41)
  x <- matrix(sample(1:3, 40 * 5, replace = TRUE, prob = c(0.5, 0.3, 0.2)), 40)
  x[-(1:6), 5] <- NA
  x[-(5:20), 4] <- NA
  x[c(3, 11, 30), 1:2] <- NA
  shared <- crossprod(!is.na(x))[upper.tri(diag(5))]
  # Pairs share 37, 2, 6 and 16 items, among others: each threshold leaves out more.
  for (min_shared in c(1, 3, 7, 17)) {
    for (weights in c("none", "quadratic")) {
      info <- paste(min_shared, weights)
      fit <- light_kappa(x, weights, min_shared = min_shared)
      reference <- reference_light(x, reference_weights(weights, 1:3), min_shared)
      expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
      expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)
      expect_identical(c(fit$pairs_used, fit$pairs_total), c(sum(shared >= min_shared), 10), info = info)
      expect_equal(reference$pairs, fit$pairs_used, info = info)
    }
  }
  # The print and the summary say how many pairs were used, and why.
  fit <- light_kappa(x, min_shared = 7)
  expect_output(print(fit), "mean of Cohen's kappa over 6 of 10 pairs of raters (those sharing at least 7 items)",
                fixed = TRUE)
  expect_output(print(summary(fit)), "over 6 of 10 pairs of raters (those sharing at least 7 items)", fixed = TRUE)
  expect_output(print(light_kappa(x)), "mean of Cohen's kappa over all 10 pairs of raters", fixed = TRUE)
  expect_output(print(light_kappa(x[, 1:2])), "mean of Cohen's kappa over the one pair of raters", fixed = TRUE)
  # An item's chance agreement is the mean over its used pairs; item 5 is rated by all
  # five raters, in pairs of which min_shared = 17 keeps (1, 2), (1, 3) and (2, 3).
  chance <- light_kappa(x, min_shared = 17)$per_item$chance_agreement[[5]]
  expect_false(isTRUE(all.equal(chance, light_kappa(x)$per_item$chance_agreement[[5]])))
  expect_error(light_kappa(x, min_shared = 38), class = "kovrin_error_not_applicable")
})

test_that("Krippendorff's metrics follow his definitions", {
  for (data in names(tables)) {
    x <- tables[[data]]
    # The ordinal distances depend on the counts; its SE holds them fixed.
    checked <- expect_alpha_metrics(x, c(estimate = 1e-12, se = 1e-10), data)
    for (metric in names(checked)) {
      fit <- checked[[metric]]$fit
      reference <- checked[[metric]]$reference
      expect_identical(fit$label, sprintf("Krippendorff's alpha (%s)", metric))
      # As documented: distances over the largest; D_e the rating-weighted mean of the
      # items' chance distances, and `chance` the denominator term (N - 1/n) m_u e_u.
      items <- fit$per_item
      e <- 1 - items$chance_agreement
      top <- checked[[metric]]$top
      expect_equal(c(fit$observed, fit$chance) * top, c(reference$observed, reference$expected), tolerance = 1e-12)
      expect_equal(sum(items$ratings * e) / sum(items$ratings), reference$expected / top, tolerance = 1e-12)
      expect_equal(items$chance, (mean(items$ratings) - 1 / nrow(items)) * items$ratings * e, tolerance = 1e-14)
    }
    # Nominal, interval and ratio are the weightings none, quadratic and ratio.
    expect_equal(krippendorff_alpha(x, weights = "quadratic")$estimate, krippendorff_alpha(x, "interval")$estimate,
                 tolerance = 1e-14)
    expect_equal(krippendorff_alpha(x, weights = "ratio")$se, krippendorff_alpha(x, "ratio")$se, tolerance = 1e-14)
    expect_identical(krippendorff_alpha(x, weights = "none")$estimate, krippendorff_alpha(x)$estimate)
  }
})

test_that("the published values are reproduced to their decimals", {
  published <- read_extdata("published-values.csv")
  expect_gt(nrow(published), 0)
  for (i in seq_len(nrow(published))) {
    case <- published[i, ]
    given <- Filter(function(v) !is.na(v), list(items = case$items, weights = case$weights, metric = case$metric))
    fit <- suppressMessages(do.call(case$coefficient, c(list(read_extdata(case$data)), given)))
    expected <- c(case$estimate, case$se)
    info <- paste(fit$label, case$data)
    expect_identical(round(c(fit$estimate, fit$se), case$decimals)[!is.na(expected)], expected[!is.na(expected)],
                     info = info)
  }
})

test_that("the closed forms between coefficients hold", {
  # Complete nominal data, n items and C raters: 1 - alpha = (1 - Fleiss) (1 - 1 / (n C)).
  diagnoses <- as.matrix(read_extdata("diagnoses.csv")[, paste0("rater", 1:6)])
  for (x in list(diagnoses, tables$x10x4, tables$anxiety)) {
    fleiss <- fleiss_kappa(x)$estimate
    expect_equal(krippendorff_alpha(x)$estimate, 1 - (1 - fleiss) * (1 - 1 / (nrow(x) * ncol(x))), tolerance = 1e-13)
  }
  # Scott's pi is Fleiss' kappa of two raters, missing ratings and weights too.
  for (w in c("none", "quadratic", "circular")) {
    two <- tables$raw5obser[, 1:2]
    pi <- suppressMessages(scott_pi(two, weights = w))
    kappa <- suppressMessages(fleiss_kappa(two, weights = w))
    expect_identical(c(pi$estimate, pi$se), c(kappa$estimate, kappa$se))
    expect_identical(pi$label, sub("Fleiss' kappa", "Scott's pi", kappa$label, fixed = TRUE))
  }
  # All pooled shares equal: AC1 equals Brennan-Prediger.
  balanced <- rbind(c(1, 1, 2), c(2, 3, 3), c(3, 1, 2), c(1, 2, 2), c(3, 3, 1), c(2, 1, 3))
  expect_equal(gwet_ac(balanced)$estimate, brennan_prediger(balanced)$estimate, tolerance = 1e-14)
  # Light's kappa of two raters is Cohen's kappa, estimate and SE.
  for (w in c("none", "linear", "quadratic", "radical")) {
    light <- light_kappa(tables$anxiety[, 2:3], weights = w)
    cohen <- cohen_kappa(tables$anxiety[, 2:3], weights = w)
    expect_equal(c(light$estimate, light$se), c(cohen$estimate, cohen$se), tolerance = 1e-12, info = w)
  }
})

test_that("linear and quadratic weights give the same kappas through the kernel and the routines", {
  for (x in tables[c("raw4raters", "raw5obser")]) {
    values <- sort(unique(x[!is.na(x)]))
    for (name in c("linear", "quadratic")) {
      w <- reference_weights(name, values)
      for (kappa in list(fleiss_kappa, conger_kappa)) {
        routine <- kappa(x, weights = name)
        kernel <- kappa(x, weights = w)
        expect_equal(c(kernel$estimate, kernel$se), c(routine$estimate, routine$se), tolerance = 1e-12)
        expect_equal(kernel$per_item$agreement, routine$per_item$agreement, tolerance = 1e-12)
        expect_equal(kernel$per_item$chance_agreement, routine$per_item$chance_agreement, tolerance = 1e-12)
        expect_match(kernel$label, "(custom weights)", fixed = TRUE)
      }
    }
  }
})

test_that("results carry the test, the weighting and the per-item agreement", {
  x <- tables$raw4raters
  fit <- gwet_ac(x, weights = "ordinal", alternative = "two.sided")
  t <- fit$estimate / fit$se
  expect_equal(fit$p_value, 2 * pt(-abs(t), fit$n_items - 1))
  expect_equal(gwet_ac(x, alternative = "less")$p_value, pt(gwet_ac(x)$estimate / gwet_ac(x)$se, 11))
  expect_identical(fit$label, "Gwet's AC2 (ordinal weights)")
  expect_identical(fit$weights, "ordinal")
  expect_match(format(fit)[[3]], "ordinal weights; Gwet's chance agreement", fixed = TRUE)
  expect_true(is.na(percent_agreement(x)$p_value))
  expect_identical(names(fit$per_item), c("item", "ratings", "observed", "chance", "agreement", "chance_agreement"))
  expect_identical(is.na(fit$per_item$agreement), fit$per_item$ratings < 2)
  expect_equal(fit$per_item$agreement, 1 - fit$per_item$observed)
  expect_identical(krippendorff_alpha(x)$n_items, 11L)  # one item has a single rating

  # String categories: only no weighting or a matrix.
  letters_table <- matrix(c("a", "b", "a", "a", "c", "b", "b", "a", NA), 3)
  w <- rbind(c(1, 0.5, 0), c(0.5, 1, 0.5), c(0, 0.5, 1))
  expect_equal(gwet_ac(letters_table, weights = w)$estimate,
               reference_coefficient(reference_codes(letters_table, c("a", "b", "c")), w, "gwet")$estimate,
               tolerance = 1e-12)
})

test_that("a scale of one category gives percent agreement 1 and NaN coefficients, with a warning", {
  x <- matrix(3, 4, 3)
  expect_identical(percent_agreement(x)$estimate, 1)
  for (fun in list(gwet_ac, brennan_prediger, fleiss_kappa, conger_kappa, light_kappa, krippendorff_alpha)) {
    expect_warning(fit <- fun(x), "the chance disagreement is 0")
    expect_true(is.nan(fit$estimate))
  }
  expect_warning(fit <- gwet_ac(x, weights = "ratio"), "the chance disagreement is 0")
  expect_true(is.nan(fit$estimate))
})

test_that("bad arguments are refused with an error naming the argument", {
  x <- tables$raw4raters
  letters_table <- matrix(c("a", "b", "a", "a", "c", "b"), 3)
  w <- reference_weights("linear", 1:5)
  weights_refusal <- function(passed) {
    paste0("`weights` must be one of \"none\", \"linear\", \"quadratic\", \"ordinal\", \"radical\", \"ratio\", ",
           "\"circular\", \"bipolar\", or a square numeric matrix of agreement weights (a row and a column for ",
           "each category of the scale), not ", passed, ".")
  }
  refusals <- list(
    list(quote(gwet_ac(x, weights = diag(4))), "`weights` must be 5 x 5, a row and a column for each category of the scale, not 4 x 4."),
    list(quote(gwet_ac(x, weights = replace(w, 7, NA))), "`weights` must not contain missing values: entry [2, 2] is NA."),
    list(quote(gwet_ac(x, weights = replace(w, 2, 0.9))), paste("`weights` must be symmetric: entry [2, 1] is 0.9 but entry [1, 2] is 0.75. This coefficient takes the",
                                                                "raters' ratings as interchangeable; only Cohen's kappa of two raters credits them in order.")),
    list(quote(gwet_ac(x, weights = replace(w, 2, 1.5))), "`weights` must lie between 0 and 1: entry [2, 1] is 1.5."),
    list(quote(gwet_ac(x, weights = replace(w, 1, 0.5))), "`weights` must have 1 on the diagonal: entry [1, 1] is 0.5."),
    list(quote(gwet_ac(x, weights = "squared")), weights_refusal('"squared"')),
    list(quote(gwet_ac(x, weights = matrix("a", 5, 5))), weights_refusal("a 5 x 5 character matrix")),
    list(quote(gwet_ac(x, weights = 2)), weights_refusal("a number")),
    list(quote(fleiss_kappa(x, weights = NA)), weights_refusal("`NA`")),
    list(quote(krippendorff_alpha(x, weights = list())), weights_refusal("an empty list")),
    list(quote(agreement_summary(x, weights = c("linear", "quadratic"))), weights_refusal("a character vector of length 2")),
    list(quote(brennan_prediger(letters_table, weights = "ordinal")), "`weights = \"ordinal\"` needs a numeric or ordinal scale, but `ratings` holds text categories, which have no order: make each column an ordered factor with its levels in order, as in `factor(x, levels = c(\"a\", \"b\", \"c\"), ordered = TRUE)`, or use `weights = \"none\"` or a matrix."),
    list(quote(fleiss_kappa(letters_table, weights = "linear")), "`weights = \"linear\"` needs a numeric or ordinal scale, but `ratings` holds text categories, which have no order: make each column an ordered factor with its levels in order, as in `factor(x, levels = c(\"a\", \"b\", \"c\"), ordered = TRUE)`, or use `weights = \"none\"` or a matrix."),
    list(quote(scott_pi(x)), "`ratings` must have two raters for Scott's pi, not 4; use fleiss_kappa() for more."),
    list(quote(krippendorff_alpha(x - 3, "ratio")), "`metric = \"ratio\"` needs a scale without negative values (the lowest is -2)."),
    list(quote(gwet_ac(x - 3, weights = "ratio")), "`weights = \"ratio\"` needs a scale without negative values (the lowest is -2)."),
    list(quote(krippendorff_alpha(letters_table, "interval")), "`metric = \"interval\"` needs a numeric or ordinal scale, but `ratings` holds text categories, which have no order: make each column an ordered factor with its levels in order, as in `factor(x, levels = c(\"a\", \"b\", \"c\"), ordered = TRUE)`, or use `metric = \"nominal\"`."),
    list(quote(krippendorff_alpha(x, "interval", weights = "linear")), "give either `weights` or `metric` (here \"interval\"), not both."),
    list(quote(krippendorff_alpha(x, "cosine")), "`metric` must be one of \"nominal\", \"ordinal\", \"interval\", \"ratio\", \"masi\", \"jaccard\", not \"cosine\"."),
    list(quote(gwet_ac(x, alternative = "above")), "`alternative` must be one of \"greater\", \"two.sided\", \"less\", not \"above\"."),
    list(quote(light_kappa(rbind(c(1, NA, 2), c(NA, 1, 2), c(1, NA, 1)), min_shared = 3)), "`ratings` has no pair of raters that shares at least `min_shared` = 3 items (the most any pair shares is 2), so Light's kappa has no pair to average; set `min_shared` to 2 or less."),
    list(quote(light_kappa(x, min_shared = 0)), "`min_shared` must be at least 1, not 0."),
    list(quote(light_kappa(x, min_shared = c(2, 3))), "`min_shared` must be a single whole number, not a numeric vector of length 2."),
    list(quote(percent_agreement(x, population = 5)), "`population` (5) must be at least the number of items (12)."),
    list(quote(gwet_ac(x[, 1, drop = FALSE])), "`ratings` needs at least two raters with ratings."),
    list(quote(brennan_prediger(cbind(1:3000, 3000:1))), "`ratings` has 3000 distinct categories, more than the 2048 a weight matrix over the scale can hold; pool the ratings into fewer categories.")
  )
  for (refusal in refusals) {
    expect_error(eval(refusal[[1]]), refusal[[2]], fixed = TRUE, info = deparse(refusal[[1]]))
  }
})

test_that("the SE of Krippendorff's alpha matches its spread over simulated studies", {
  for (metric in c("nominal", "interval")) {
    sim <- simulate_alpha(400, n_items = 60, n_raters = 4, probs = c(0.4, 0.3, 0.2, 0.1), accuracy = 0.6,
                          missing = 0.2, metric = metric, seed = 11)
    ratio <- mean(sim$se) / stats::sd(sim$alpha)
    # 400 replications estimate a standard deviation to about 3.5%.
    expect_gt(ratio, 0.9)
    expect_lt(ratio, 1.1)
  }
})
