# Every refusal of kovrin's functions is a classed condition: kovrin_error and one
# subclass, with no call, and a message that names the argument.

kovrin_class <- function(subclass) c(paste0("kovrin_error_", subclass), "kovrin_error", "error", "condition")

caught <- function(call, env = parent.frame()) tryCatch(eval(call, env), error = function(e) e)

test_that("each refusal has its class and a message naming the argument", {
  x <- rbind(c(1, 2, 2), c(2, 2, 1), c(1, 1, 1))
  apart <- rbind(c(1, NA, 1), c(NA, 2, 2), c(1, NA, 2))
  unpaired <- rbind(c(1, NA), c(NA, 2))
  counts <- ratings_from_counts(rbind(c(2, 1), c(1, 2)))
  # Small enough to refuse the heavy rows below, large enough for every other row.
  old <- options(kovrin.max_work = 1e7)
  on.exit(options(old))
  cases <- list(
    list(quote(fleiss_kappa(x, level = "95%")), "input",
         "^`level` must be a single number between 0 and 1, not a string\\.$"),
    list(quote(gwet_ac(x, population = c(10, 20))), "input",
         "^`population` must be a single positive number \\(Inf for an infinite population\\), not a numeric vector of length 2\\.$"),
    list(quote(agreement(x, k = list(2))), "input", "^`k` must be a single whole number, not a list\\.$"),
    list(quote(agreement(x, kind = mean)), "input", "^`kind` must be one of \"nominal\", .*, not a function\\.$"),
    list(quote(summary(fleiss_kappa(x), level = NA_real_)), "input",
         "^`level` must be a single number between 0 and 1, not a numeric `NA`\\.$"),
    list(quote(benchmark_scale(data.frame())), "input", "^`fit` must be an agreement coefficient .*, not a data frame\\.$"),
    # Refusals of the compiled code under kovrin's functions, with their own message.
    list(quote(fleiss_chance(matrix(1), 1, matrix(1), 2^20 + 1, "absolute")), "input",
         "^r is 1048577, longer than the 1048576 values a rating tuple may hold"),
    list(quote(light_kappa(apart, min_shared = 3)), "not_applicable",
         "^`ratings` has no pair of raters that shares at least `min_shared` = 3 items \\(the most any pair shares is 2\\)"),
    list(quote(light_kappa(apart, min_shared = "2")), "input", "^`min_shared` must be a single whole number, not a string\\.$"),
    list(quote(cohen_kappa(x)), "not_applicable", "^`ratings` must have two raters for Cohen's kappa, not 3"),
    list(quote(scott_pi(x)), "not_applicable", "^`ratings` must have two raters for Scott's pi, not 3"),
    list(quote(conger_kappa(counts)), "not_applicable", "^`ratings` holds counts per category"),
    list(quote(fleiss_kappa(unpaired)), "not_applicable", "^no item of `ratings` has two or more ratings"),
    list(quote(gwet_ac(unpaired)), "not_applicable", "^no item of `ratings` has two or more ratings"),
    list(quote(krippendorff_alpha(unpaired)), "not_applicable", "so no value is pairable\\.$"),
    list(quote(brennan_prediger(cbind(3000:1, 2:3001))), "not_applicable", "^`ratings` has 3001 distinct categories, more than the 2048"),
    list(quote(percent_agreement(x[, 1, drop = FALSE])), "not_applicable", "^`ratings` needs at least two raters"),
    list(quote(agreement_summary(x[, 1, drop = FALSE])), "not_applicable", "^`ratings` needs at least two raters with ratings\\.$"),
    list(quote(subset_disagreement(matrix(1:400, 20), 10, "absolute")), "budget",
         "^subset_disagreement\\(\\) on 20 items .* more than the budget of 1e\\+07 steps"),
    list(quote(agreement(x, "quadratic", k = 3, values = 1:1000)), "budget",
         "^Fleiss' kappa .* with 1000 values needs about 4.5e\\+07 steps of work, more than the budget of 1e\\+07 steps")
  )
  for (case in cases) {
    condition <- caught(case[[1]])
    info <- deparse(case[[1]])
    expect_identical(class(condition), kovrin_class(case[[2]]), info = info)
    expect_match(conditionMessage(condition), case[[3]], info = info)
    expect_null(conditionCall(condition), info = info)
  }
})

test_that("the raw routines keep the compiled code's own classes", {
  raw <- caught(quote(call_routine("_kovrin_mus_fleiss_cpp", matrix(1), 1, matrix(1), 2^20 + 1, 1)))
  wrapped <- caught(quote(fleiss_chance(matrix(1), 1, matrix(1), 2^20 + 1, "absolute")))
  expect_identical(class(raw), c("std::length_error", "C++Error", "error", "condition"))
  expect_identical(conditionMessage(wrapped), conditionMessage(raw))
})

test_that("agreement_summary() leaves out only what does not apply and stops at any other error", {
  x <- as.matrix(read_extdata("diagnoses.csv")[, -1])
  x[1:3, 1] <- NA
  x[-(1:3), 2] <- NA
  # Raters 1 and 2 share no item: Light's kappa averages over the other 14 pairs.
  partial <- agreement_summary(x)
  expect_identical(attr(partial, "skipped"), character())
  expect_identical(partial$estimate[partial$coefficient == "Light's kappa"], light_kappa(x)$estimate)
  expect_true(all(c("Fleiss' kappa", "Conger's kappa") %in% partial$coefficient))
  # More categories than a weight matrix holds: the kernel's coefficients are left out.
  many <- cbind(3000:1, 2:3001)
  skipped <- attr(agreement_summary(many), "skipped")
  expect_identical(skipped, paste0(c("Percent agreement", "Gwet's AC1/AC2", "Brennan-Prediger", "Light's kappa"), ": ",
                                   conditionMessage(caught(quote(light_kappa(many))))))

  # A budget refusal of the kappas is no reason to leave them out.
  old <- options(kovrin.max_work = 1)
  on.exit(options(old))
  expect_error(agreement_summary(x), class = "kovrin_error_budget")
  options(old)
  # Nor is an argument only one coefficient takes (a mistake for the others).
  expect_error(agreement_summary(x, metric = "interval"), "unused argument")
})
