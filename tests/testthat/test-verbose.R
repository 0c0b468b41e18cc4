test_that("kovrin.verbose shows each step with its path and time, and nothing when off", {
  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3))
  expect_silent(fleiss_kappa(x))
  old <- options(kovrin.verbose = TRUE)
  on.exit(options(old))
  shown <- character()
  withCallingHandlers(fleiss_kappa(x), message = function(m) {
    shown <<- c(shown, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  expect_match(shown[[1]], "^kovrin: coded the numeric ratings of 4 items by 3 raters on a scale of 3 categories \\(\\d+\\.\\d{3} s\\)\\n$")
  expect_match(shown[[2]], "^kovrin: count profiles of the codes: one word each, counted in an array; 4 distinct of 4 items")
  expect_match(shown[[3]], "^kovrin: finish from the profiles, in double-double")
  # The per-item columns are filled only when read: no step of their own.
  expect_length(shown, 3L)
  expect_message(conger_kappa(x), "count profiles, raters' counts and chance terms")
  expect_message(krippendorff_alpha(matrix(seq(0.5, 20, by = 0.5), 10)), "sorted codes, radix-sorted; 10 distinct of 10 items")
  # agreement() names the path its router took for each part.
  paths <- list(
    list(call = function() agreement(x), path = "Fleiss' kappa under the kind's weights"),
    list(call = function() agreement(x, "quadratic", "cohen"), path = "Conger's kappa under the kind's weights"),
    list(call = function() agreement(x, "hubert"), path = "chance terms: one walk over the codes of the complete pairs"),
    list(call = function() agreement(x, "quadratic", k = 3), path = "chance terms: tuples of values enumerated per item"),
    list(call = function() hubert_kappa(rbind(x, c(1, NA, 2))), path = "observed terms: all of each item's ratings at once"),
    list(call = function() agreement(rbind(x, c(1, NA, 2)), "hubert", "cohen"), path = "per-category pass")
  )
  for (case in paths) expect_message(case$call(), case$path, fixed = TRUE)
})
