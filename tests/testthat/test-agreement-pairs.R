# agreement() of pairs and the weighted kappas are one coefficient: the same bits
# under either name, agreement()'s disagreements in the units of its kind.

pair_tables <- function() {
  set.seed(41)
  uneven <- matrix(sample(c(1, 2, 3, 4.5), 25 * 3, replace = TRUE), 25)
  gaps <- matrix(sample(c(-2.5, 0, 0.1, 7), 30 * 4, replace = TRUE), 30)
  gaps[sample(length(gaps), 35)] <- NA
  gaps[1, ] <- c(7, NA, NA, NA)
  two <- matrix(sample(1:5, 20 * 2, replace = TRUE), 20)
  two[3, 2] <- NA
  levels <- c("low", "mid", "high")
  ordinal <- as.data.frame(lapply(1:3, function(j) factor(sample(levels, 18, TRUE), levels, ordered = TRUE)))
  words <- matrix(sample(c("a", "b", "c", "d"), 15 * 3, replace = TRUE), 15)
  words[2, 1] <- NA
  list(uneven = uneven, gaps = gaps, two = two, ordinal = ordinal, words = words)
}

weighting_of_kind <- c(nominal = "none", absolute = "linear", quadratic = "quadratic")

expect_same_coefficient <- function(fit, kappa, info) {
  for (field in c("estimate", "se", "p_value", "conf_int", "variance")) {
    expect_identical(fit[[field]], kappa[[field]], info = paste(info, field))
  }
  for (column in c("ratings", "agreement", "chance_agreement")) {
    expect_identical(fit$per_item[[column]], kappa$per_item[[column]], info = paste(info, column))
  }
  # Disagreements in the kind's units: the weighted kappa's 1 - w times the largest.
  for (column in c("observed", "chance")) {
    expect_identical(fit$per_item[[column]], fit$largest * kappa$per_item[[column]], info = paste(info, column))
    expect_identical(fit[[column]], fit$largest * kappa[[column]], info = paste(info, column))
  }
}

test_that("agreement() of pairs has the weighted kappas' bits, with missing ratings and uneven values", {
  tables <- pair_tables()
  for (name in names(tables)) for (kind in names(weighting_of_kind)) for (chance in c("fleiss", "cohen")) {
    x <- tables[[name]]
    if (name == "words" && kind != "nominal") next
    info <- paste(name, kind, chance)
    weights <- weighting_of_kind[[kind]]
    threads <- if (name == "gaps") 2L else 1L
    fit <- suppressMessages(agreement(x, kind, chance, threads = threads, population = 200, alternative = "two.sided"))
    kappa <- suppressMessages(
      if (chance == "fleiss") fleiss_kappa(x, weights, threads = threads, population = 200, alternative = "two.sided")
      else conger_kappa(x, weights, threads = threads, population = 200, alternative = "two.sided")
    )
    expect_same_coefficient(fit, kappa, info)
    if (name == "two" && chance == "cohen") {
      expect_same_coefficient(fit, suppressMessages(cohen_kappa(x, weights, population = 200,
                                                                alternative = "two.sided")), info)
    }
  }
})

test_that("the pair of names agree on other shapes, a declared scale and a scale of one value", {
  counts <- rbind(c(3, 0, 1), c(0, 4, 0), c(1, 1, 2), c(2, 2, 0), c(0, 1, 3))
  colnames(counts) <- c("1", "2", "4.5")
  x <- ratings_from_counts(counts)
  for (kind in names(weighting_of_kind)) {
    expect_same_coefficient(agreement(x, kind), fleiss_kappa(x, weighting_of_kind[[kind]]), paste("counts", kind))
  }
  # Long ratings, and unused values that widen the range the weights divide by.
  wide <- pair_tables()$uneven
  long <- ratings_from_long(data.frame(item = c(row(wide)), rater = c(col(wide)), rating = c(wide)), item, rater, rating)
  for (kind in names(weighting_of_kind)) for (chance in c("fleiss", "cohen")) {
    kappa <- if (chance == "fleiss") fleiss_kappa else conger_kappa
    weights <- weighting_of_kind[[kind]]
    expect_same_coefficient(agreement(long, kind, chance), kappa(long, weights), paste("long", kind, chance))
    expect_same_coefficient(agreement(wide, kind, chance, values = c(0, 1, 2, 3, 4.5, 9)),
                            kappa(wide, weights, values = c(0, 1, 2, 3, 4.5, 9)), paste("values", kind, chance))
  }
  # Every pair agrees and chance leaves nothing to correct: the same undefined kappa,
  # whose disagreements are 0 in any unit.
  one <- matrix(2, 4, 3)
  for (kind in c("absolute", "quadratic")) {
    expect_warning(fit <- agreement(one, kind), "chance disagreement is 0")
    expect_warning(kappa <- fleiss_kappa(one, weighting_of_kind[[kind]]), "chance disagreement is 0")
    expect_identical(fit$largest, Inf)
    expect_identical(c(fit$estimate, fit$observed, fit$chance), c(kappa$estimate, 0, 0))
    expect_identical(fit$per_item$agreement, kappa$per_item$agreement)
  }
})

test_that("the item bootstrap of agreement()'s pairs is the weighted kappas'", {
  x <- pair_tables()$gaps
  for (kind in names(weighting_of_kind)) for (chance in c("fleiss", "cohen")) {
    fit <- suppressMessages(agreement(x, kind, chance))
    kappa <- suppressMessages((if (chance == "fleiss") fleiss_kappa else conger_kappa)(x, weighting_of_kind[[kind]]))
    for (type in c("percentile", "bca")) {
      expect_identical(confint(fit, method = "bootstrap", R = 200, type = type, seed = 3),
                       confint(kappa, method = "bootstrap", R = 200, type = type, seed = 3),
                       info = paste(kind, chance, type))
    }
  }
})
