rater_columns <- function(data) as.matrix(data[, grepl("^rater", names(data))])

diagnoses <- rater_columns(read_extdata("diagnoses.csv"))

expect_matches_closed_form <- function(fit, x, kind, chance, population = Inf, info = NULL) {
  reference <- closed_form_kappa(x, closed_form_weights[[kind]], chance, population)
  expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
  expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)
  expect_equal(fit$observed, reference$observed, tolerance = 1e-12, info = info)
  expect_equal(fit$chance, reference$chance, tolerance = 1e-12, info = info)
  expect_equal(fit$per_item$chance, unname(reference$chance_item), tolerance = 1e-12, info = info)
  expect_equal(fit$per_item$observed, unname(reference$observed_item), tolerance = 1e-12, info = info)
}

test_that("Fleiss' kappa on the diagnoses data is 0.4302445", {
  fit <- agreement(diagnoses)
  expect_s3_class(fit, "kovrin_agreement")
  expect_equal(fit$estimate, 0.4302445, tolerance = 1e-7)
  expect_identical(fit$label, "Fleiss' kappa")
  expect_identical(c(fit$n_items, fit$n_raters), c(30L, 6L))
  expect_identical(fit$scale, c("Depression", "Neurosis", "Other", "Personality Disorder", "Schizophrenia"))
})

test_that("pairwise coefficients match their closed forms on published data", {
  tables <- list(
    diagnoses = diagnoses,
    anxiety = as.matrix(read_extdata("anxiety.csv")),
    raw4raters = as.matrix(read_extdata("cac-raw4raters.csv")),
    raw5obser = as.matrix(read_extdata("cac-raw5obser.csv"))
  )
  for (name in names(tables)) {
    x <- tables[[name]]
    kinds <- if (is.character(x)) "nominal" else c("nominal", "absolute", "quadratic")
    codes <- if (is.character(x)) matrix(match(x, sort(unique(c(x)), method = "radix")), nrow(x)) else x
    for (kind in kinds) for (chance in c("fleiss", "cohen")) {
      expect_matches_closed_form(agreement(x, kind, chance), codes, kind, chance,
                                 info = paste(name, kind, chance))
    }
  }
})

test_that("complete tables follow the definitions for every kind, chance type and k", {
  set.seed(11)
  x <- matrix(sample(c(1, 2, 4), 7 * 4, replace = TRUE, prob = c(0.5, 0.3, 0.2)), 7)
  for (kind in c("nominal", "absolute", "quadratic", "hubert")) {
    for (chance in c("fleiss", "cohen")) for (k in 2:4) {
      info <- paste(kind, chance, k)
      fit <- agreement(x, kind, chance, k = k)
      codes <- if (kind %in% c("absolute", "quadratic")) x else matrix(match(x, c(1, 2, 4)), nrow(x))
      scale <- if (kind %in% c("absolute", "quadratic")) c(1, 2, 4) else 1:3
      reference <- definition_coefficient(codes, scale, kind, chance, k)
      expect_equal(fit$estimate, reference$estimate, tolerance = 1e-12, info = info)
      expect_equal(fit$se, reference$se, tolerance = 1e-10, info = info)
      expect_equal(fit$per_item$observed, reference$observed, tolerance = 1e-12, info = info)
      expect_equal(fit$per_item$chance, reference$chance, tolerance = 1e-12, info = info)
    }
  }
})

test_that("complete tables of pairs give the routines' terms, on any scale and thread count", {
  set.seed(12)
  # 1030 items: tiles of items, and groups of four, with a remainder.
  scale <- c(-1.5, 0.25, 2, 7)
  x <- matrix(sample(scale, 1030 * 5, replace = TRUE), 1030)
  codes <- matrix(match(x, scale), nrow(x))
  kind_codes <- c(nominal = 0, absolute = 1, quadratic = 2, hubert = 3)
  rater_shares <- vapply(1:5, function(j) tabulate(codes[, j], 4) / nrow(x), numeric(4))
  pairs <- t(utils::combn(5, 2)) - 1
  for (kind in names(kind_codes)) for (storage in c("double", "integer", "character")) {
    measured <- kind %in% c("absolute", "quadratic")
    if (storage == "character" && measured) next
    ratings <- switch(storage, double = x, integer = codes, character = matrix(letters[codes], nrow(x)))
    numbers <- if (measured && storage == "double") x else codes + 0
    values <- if (measured && storage == "double") scale else as.double(seq_along(scale))
    observed <- drop(call_routine("_kovrin_muds_simple_cpp", numbers, 2, kind_codes[[kind]]))
    chance <- list(
      fleiss = call_routine("_kovrin_mus_fleiss_cpp", numbers, values, matrix(tabulate(codes, 4) / length(x), 4, 5), 2,
                            kind_codes[[kind]]),
      cohen = call_routine("_kovrin_mus_cohen_cpp", numbers, values, rater_shares, 2, kind_codes[[kind]], pairs)
    )
    for (type in names(chance)) for (threads in 1:2) {
      info <- paste(kind, storage, type, threads)
      fit <- agreement(ratings, kind, type, threads = threads)
      # Pairs under the other kinds are the weighted kappas' fits, rounded their way.
      same <- if (kind == "hubert") expect_identical else function(...) expect_equal(..., tolerance = 1e-14)
      same(fit$per_item$observed, observed, info = info)
      same(fit$per_item$chance, drop(chance[[type]]), info = info)
    }
  }
  # Over 255 raters an item's counts no longer fit in bytes.
  many <- matrix(sample(1:3, 6 * 300, replace = TRUE), 6)
  expect_identical(fleiss_kappa(many)$per_item$observed, drop(call_routine("_kovrin_muds_simple_cpp", many + 0, 2, 0)))
})

test_that("Hubert's kappa has its closed form: agreement only when all raters agree", {
  x <- diagnoses
  codes <- matrix(match(x, sort(unique(c(x)), method = "radix")), nrow(x))
  n_raters <- ncol(x)
  all_agree <- apply(codes, 1, function(row) all(row == row[[1]]))
  pooled <- tabulate(codes) / length(codes)
  shares <- apply(codes, 2, tabulate, nbins = 5) / nrow(codes)
  chance <- list(
    fleiss = 1 - sum(pooled^n_raters),
    cohen = 1 - sum(apply(shares, 1, prod))
  )
  for (type in names(chance)) {
    fit <- hubert_kappa(x, chance = type)
    expect_equal(fit$estimate, 1 - mean(!all_agree) / chance[[type]], tolerance = 1e-12)
    expect_equal(fit$chance, chance[[type]], tolerance = 1e-12)
    expect_identical(fit$k, n_raters)
  }
  # The per-item chance terms that the standard error uses, in closed form.
  per_item <- rowMeans(1 - matrix(pooled[codes]^(n_raters - 1), nrow(codes)))
  fit <- hubert_kappa(x)
  expect_equal(fit$per_item$chance, per_item, tolerance = 1e-12)
  expect_equal(fit$se, sqrt(definition_variance(as.numeric(!all_agree), per_item, n_raters) / 30),
               tolerance = 1e-10)
})

test_that("missing ratings follow the closed forms, with single-rating items and gaps", {
  set.seed(3)
  for (trial in 1:6) {
    x <- matrix(sample(0:3, 12 * 4, replace = TRUE), 12)
    x[sample(length(x), 14)] <- NA
    x[1, ] <- c(2, NA, NA, NA)
    for (kind in c("nominal", "absolute", "quadratic")) for (chance in c("fleiss", "cohen")) {
      fit <- suppressMessages(agreement(x, kind, chance, population = 50))
      expect_matches_closed_form(fit, x, kind, chance, population = 50,
                                 info = paste(trial, kind, chance))
    }
  }
})

test_that("items and raters without ratings are dropped, with a message", {
  x <- rbind(c(1, 2, NA, 1), c(NA, NA, NA, NA), c(2, 2, NA, 1), c(1, NA, NA, 1), c(3, 3, NA, 2))
  expect_message(fit <- agreement(x, chance = "cohen"), "Dropped 1 item and 1 rater without", fixed = TRUE)
  kept <- x[-2, -3]
  expect_equal(unclass(fit)[c("estimate", "se")], unclass(agreement(kept, chance = "cohen"))[c("estimate", "se")])
  expect_identical(fit$per_item$item, c(1L, 3L, 4L, 5L))
  expect_identical(fit$per_item$ratings, c(3L, 3L, 2L, 3L))
  expect_identical(c(fit$n_items, fit$n_raters), c(4L, 3L))

  # A table with a blank rater but otherwise complete takes the complete-data path.
  complete <- rbind(c(1, 2, 1), c(2, 2, 1), c(3, 3, 2), c(1, 1, 1))
  expect_message(hubert <- hubert_kappa(cbind(complete, NA)), "Dropped 1 rater without", fixed = TRUE)
  expect_equal(hubert$estimate, hubert_kappa(complete)$estimate)
  expect_identical(hubert$k, 3L)
})

test_that("with complete data the missing-data construction changes nothing", {
  set.seed(5)
  x <- matrix(sample(1:3, 10 * 3, replace = TRUE), 10)
  for (chance in c("fleiss", "cohen")) {
    expect_equal(agreement(x, "quadratic", chance)$estimate,
                 closed_form_kappa(x, closed_form_weights$quadratic, chance)$estimate, tolerance = 1e-12)
  }
})

test_that("scales: strings sort by bytes, numbers keep their distances, nominal keeps categories apart", {
  strings <- rbind(c("b", "a", "B"), c("A", "a", "a"), c("b", "b", "B"), c("a", "A", "A"))
  expect_identical(agreement(strings)$scale, c("A", "B", "a", "b"))

  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1))
  # 0.5 steps and negative fractions are categories of their own under nominal
  shifted <- x * 0.5 - 1.25
  expect_equal(agreement(shifted)$estimate, agreement(x)$estimate, tolerance = 1e-15)
  expect_identical(agreement(shifted)$scale, c(-0.75, -0.25, 0.25))
  # distances are the values', not the category numbers'
  stretched <- x
  stretched[x == 3] <- 10
  fit <- agreement(stretched, "quadratic")
  expect_equal(fit$estimate,
               closed_form_kappa(stretched, closed_form_weights$quadratic, "fleiss")$estimate, tolerance = 1e-12)
  expect_false(isTRUE(all.equal(fit$estimate, agreement(x, "quadratic")$estimate)))
  # ordered factors use the position of each level
  grades <- c("low", "mid", "high")
  ordered_table <- as.data.frame(lapply(as.data.frame(x), function(col) factor(grades[col], grades, ordered = TRUE)))
  expect_equal(agreement(ordered_table, "absolute")$estimate, agreement(x, "absolute")$estimate, tolerance = 1e-15)
  expect_identical(agreement(ordered_table)$scale, grades)
  # a category nobody used changes no estimate and shows in the scale
  for (chance in c("fleiss", "cohen")) {
    wide <- agreement(x, "absolute", chance, values = c(1:3, 7))
    expect_equal(wide$estimate, agreement(x, "absolute", chance)$estimate, tolerance = 1e-14)
    expect_equal(wide$se, agreement(x, "absolute", chance)$se, tolerance = 1e-12)
    expect_identical(wide$scale, c(1, 2, 3, 7))
  }
  # unordered factors keep their levels, used or not; data frames of numbers are numbers
  factors <- data.frame(a = factor(c("x", "y", "x"), c("y", "x", "z")), b = factor(c("x", "y", "y"), c("y", "x", "z")))
  expect_identical(agreement(factors)$scale, c("y", "x", "z"))
  # an empty column of a file (read as all-NA logical) fits strings and factors alike
  for (frame in list(data.frame(a = c("x", "y", "x"), b = c("x", "y", "y")), factors, ordered_table)) {
    padded <- cbind(frame, blank = NA)
    expect_message(fit <- agreement(padded), "Dropped 1 rater without", fixed = TRUE)
    expect_identical(fit$estimate, agreement(frame)$estimate)
    expect_identical(fit$scale, agreement(frame)$scale)
  }
  expect_equal(agreement(as.data.frame(x))$estimate, agreement(x)$estimate)
  expect_equal(agreement(x + 0.0)$estimate, agreement(matrix(as.integer(x), nrow(x)))$estimate)
  expect_equal(agreement(x * 1e7)$estimate, agreement(x)$estimate, tolerance = 1e-15)
})

test_that("every way of coding numbers gives the same categories: dense spans and their edges, huge whole numbers", {
  set.seed(11)
  codes <- matrix(sample(1:3, 60, TRUE), 20)
  codes[sample(60, 10)] <- NA
  codes[4, ] <- NA
  reference <- suppressMessages(fleiss_kappa(codes))
  scales <- list(
    c(1, 2, 3), c(0, 1, 2), c(-5, 0, 7), c(2.5, 3, 7),
    # Spans of 10^6 values are counted, one more is hashed.
    c(1, 5e5, 1e6), c(0, 5e5, 1e6),
    .Machine$integer.max - c(2, 1, 0), -.Machine$integer.max + c(0, 1, 2),
    # Whole numbers beyond 2^53, where x - 1 rounds to x.
    2^60 + c(0, 256, 1024), -2^60 + c(0, 256, 1024)
  )
  for (scale in scales) for (storage in c("double", "integer")) {
    if (storage == "integer" && any(abs(scale) >= 2^31 | scale != trunc(scale))) next
    x <- matrix(scale[codes], nrow(codes))
    storage.mode(x) <- storage
    info <- paste(storage, toString(scale))
    expect_message(fit <- fleiss_kappa(x), "Dropped 1 item without", fixed = TRUE)
    expect_identical(fit$scale, scale, info = info)
    expect_bits(c(fit$estimate, fit$se), c(reference$estimate, reference$se), info = info)
    expect_identical(fit$per_item[c("item", "ratings")], reference$per_item[c("item", "ratings")], info = info)
  }
})

test_that("a factor's NA level marks missing ratings, as NA does, with a message", {
  codes <- data.frame(a = c("a", "b", NA, "a", "c"), b = c("a", "b", "c", "b", "c"), c = c(NA, "b", "c", "a", "b"))
  for (ordered in c(FALSE, TRUE)) {
    plain <- as.data.frame(lapply(codes, factor, levels = c("a", "b", "c"), ordered = ordered))
    kind <- if (ordered) "quadratic" else "nominal"
    reference <- agreement(plain, kind)
    # addNA() makes the NA level the last one, the top of an ordinal scale.
    for (marked in list(as.data.frame(lapply(plain, addNA)),
                        as.data.frame(lapply(codes, factor, exclude = NULL, ordered = ordered)))) {
      expect_message(fit <- agreement(marked, kind), "Treated 2 ratings at the NA level of a factor as missing.",
                     fixed = TRUE)
      expect_identical(fit$estimate, reference$estimate, info = kind)
      expect_identical(fit$se, reference$se, info = kind)
      expect_identical(fit$scale, c("a", "b", "c"))
    }
    # An unused NA level leaves the scale quietly.
    expect_identical(expect_silent(agreement(as.data.frame(lapply(plain[c(2, 4, 5), ], addNA)), kind))$scale,
                     c("a", "b", "c"))
  }
})

test_that("large tables: sizes counted in doubles, a limit in kovrin's words, huge scales rescaled exactly", {
  # Data frames as large as their dimensions say: compact row names, empty columns.
  sized <- function(n, n_raters) {
    structure(vector("list", n_raters), names = paste0("r", seq_len(n_raters)), row.names = c(NA, -n),
              class = "data.frame")
  }
  expect_error(agreement(sized(70000L, 70000L)),
               "`ratings` has 4,900,000,000 entries, more than the 4,294,967,295 that kovrin can take in one call.",
               fixed = TRUE)

  # Dividing by a power of two is exact, so the huge scale gives the small one's bits.
  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 3, 3), c(1, 1, 1))
  for (kind in c("absolute", "quadratic")) for (chance in c("fleiss", "cohen")) {
    expect_message(fit <- agreement(-x * 2^600, kind, chance), "they are divided by 2^602 first", fixed = TRUE)
    small <- agreement(-x, kind, chance)
    expect_bits(c(fit$estimate, fit$se), c(small$estimate, small$se), info = paste(kind, chance))
  }
  expect_message(fit <- agreement(rbind(c(-1.7e308, 1.7e308), c(0, 1e308), c(0, 0)), "absolute"), "divided by 2^1023", fixed = TRUE)
  expect_true(is.finite(fit$estimate) && is.finite(fit$se))
  # Scales whose squares fit keep their values.
  expect_silent(agreement(x * 2^200, "quadratic"))
})

test_that("one category only gives NaN with a warning, and one item no standard error", {
  flat <- matrix(2, 4, 3)
  for (chance in c("fleiss", "cohen")) {
    expect_warning(fit <- agreement(flat, chance = chance), "chance disagreement is 0")
    expect_identical(fit$estimate, NaN)
    expect_true(is.nan(fit$se))
  }
  expect_warning(agreement(matrix(c("a", "a", NA, "a"), 2), chance = "cohen"), "chance disagreement is 0")
  expect_warning(one <- agreement(rbind(c(1, 2, 2))), "a single item gives no standard error")
  expect_identical(one$se, NA_real_)
  expect_identical(unname(one$conf_int), c(NA_real_, NA_real_))
  expect_equal(one$estimate, 1 - (2 / 3) / (4 / 9))
})

test_that("the standard error uses the population size and the interval the t quantile", {
  set.seed(9)
  x <- matrix(sample(1:3, 20 * 3, replace = TRUE), 20)
  infinite <- agreement(x)
  finite <- agreement(x, population = 80)
  expect_equal(finite$se, infinite$se * sqrt(1 - 20 / 80), tolerance = 1e-14)
  expect_identical(agreement(x, population = 20)$se, 0)
  fit <- agreement(x, level = 0.9)
  half <- qt(0.95, 19) * fit$se
  expect_equal(unname(fit$conf_int), c(fit$estimate - half, fit$estimate + half), tolerance = 1e-14)

  # the upper bound never exceeds 1
  close <- rbind(c(1, 1, 1), c(2, 2, 2), c(3, 3, 3), c(1, 1, 2), c(2, 2, 2))
  fit <- agreement(close)
  expect_gt(fit$estimate + qt(0.975, 4) * fit$se, 1)
  expect_identical(fit$conf_int[["upper"]], 1)
  perfect <- agreement(rbind(c(1, 1), c(2, 2), c(3, 3)))
  expect_identical(c(perfect$estimate, perfect$se, unname(perfect$conf_int)), c(1, 0, 1, 1))
  # Here a - R k b is the same for every item, so the variance term is 0, which
  # rounding makes slightly negative: the standard error is 0, not NaN.
  constant <- rbind(c(3, 1, 3), c(3, 2, 2), c(3, 3, 1))
  expect_silent(fit <- agreement(constant, "quadratic", k = 3))
  expect_lt(fit$variance, 0)
  expect_identical(c(fit$se, unname(fit$conf_int)), c(0, fit$estimate, fit$estimate))
})

test_that("agreement() refuses bad arguments, naming the argument", {
  x <- rbind(c(1, 2, 2), c(3, 3, 3), c(1, 1, 2))
  gaps <- rbind(c(1, NA, 2), c(3, 3, 3), c(1, 1, 2))
  cases <- list(
    list(quote(agreement(1:3)), "`ratings` must be a matrix or data frame"),
    list(quote(agreement(list(1, 2))), "`ratings` must be a matrix or data frame"),
    list(quote(agreement(x[0, ])), "`ratings` has no items or no raters"),
    list(quote(agreement(matrix(complex(real = 1:4), 2))), "`ratings` must hold numbers, strings or factors, not complex"),
    list(quote(agreement(data.frame(a = 1:2, b = c("x", "y")))), "`ratings` mixes numeric columns with strings or factors"),
    list(quote(agreement(data.frame(a = 1:2, b = I(list(1, 2))))), "`ratings` must hold numbers, strings or factors in every column"),
    list(quote(agreement(data.frame(a = factor(1:2, ordered = TRUE), b = factor(2:1)))), "ordered factor columns of `ratings`"),
    list(quote(agreement(data.frame(a = factor(1:2, ordered = TRUE), b = factor(1:2, 2:1, ordered = TRUE)))), "ordered factor columns of `ratings`"),
    list(quote(agreement(rbind(c(1, Inf)))), "`ratings` must contain finite numbers or NA"),
    list(quote(agreement(matrix(NA_real_, 2, 2))), "`ratings` has no ratings at all"),
    list(quote(agreement(matrix(NA_character_, 2, 2))), "`ratings` has no ratings at all"),
    list(quote(agreement(rbind(c(NA, 2), c(1, -Inf)), values = 1:2)), "`ratings` must contain finite numbers or NA"),
    list(quote(agreement(matrix(NA_integer_, 2, 2))), "`ratings` has no ratings at all"),
    list(quote(agreement(matrix(NA_real_, 2, 2), values = 1:2)), "`ratings` has no ratings at all"),
    list(quote(agreement(data.frame(a = factor(c(NA, NA), ordered = TRUE), b = NA))), "`ratings` has no ratings at all"),
    list(quote(agreement(x[, 1, drop = FALSE])), "`ratings` needs at least two raters with ratings"),
    list(quote(agreement(rbind(c(1, NA), c(NA, 2)))), "no item of `ratings` has two or more ratings"),
    list(quote(agreement(x, kind = "ordinal")), "`kind` must be one of \"nominal\", \"absolute\", \"quadratic\", \"hubert\""),
    list(quote(agreement(x, kind = NULL)), "`kind` must be one of \"nominal\""),
    list(quote(agreement(x, kind = NA)), "`kind` must be one of \"nominal\""),
    list(quote(agreement(x, chance = "conger")), "`chance` must be one of \"fleiss\", \"cohen\""),
    list(quote(agreement(x, chance = NULL)), "`chance` must be one of \"fleiss\", \"cohen\""),
    list(quote(fleiss_kappa(x, weights = NULL)), "`weights` must be one of \"none\", \"linear\", \"quadratic\""),
    list(quote(hubert_kappa(x, chance = NULL)), "`chance` must be one of \"fleiss\", \"cohen\""),
    list(quote(agreement(x, k = 1)), "`k` must be at least 2, not 1"),
    list(quote(agreement(x, k = 2.5)), "`k` must be a single whole number"),
    list(quote(agreement(x, k = c(2, 3))), "`k` must be a single whole number"),
    list(quote(agreement(x, k = 4)), "`k` (4) must not exceed the number of raters (3)"),
    list(quote(agreement(rbind(c(1, NA, 2), c(2, 1, NA)), k = 3)), "no item of `ratings` has 3 or more ratings"),
    list(quote(agreement(x, values = c(1, 2))), "`ratings` has values that are not in `values`: 3"),
    list(quote(agreement(matrix(c(0.1 + 0.2, 0.1), 1), values = c(0.1, 0.2, 0.3))),
         "`ratings` has values that are not in `values`: 0.30000000000000004."),
    list(quote(agreement(structure(as.Date("2024-05-01") + 0:3, dim = c(2, 2)))),
         "`ratings` holds dates or times (class Date), which are not ratings; convert them to numbers or strings first."),
    list(quote(agreement(data.frame(a = 1:2, b = as.POSIXct("2024-05-01", tz = "UTC") + 1:2))),
         "column 2 of `ratings` holds dates or times (class POSIXct), which are not ratings"),
    list(quote(agreement(x, values = c(1, 2, 3, 3))), "`values` must not contain duplicates"),
    list(quote(agreement(x, values = c("1", "2", "3"))), "`values` must be a numeric vector"),
    list(quote(agreement(x, values = c(1:3, NA))), "`values` must not contain missing values"),
    list(quote(agreement(matrix(c("a", "b"), 1), values = "a")), "`ratings` has values that are not in `values`: b"),
    list(quote(agreement(matrix(c("a", "b"), 1), values = 1:2)), "`values` must be a character vector of categories"),
    list(quote(agreement(matrix(c("a", "b"), 1), values = c("a", "a", "b"))), "`values` must not contain duplicates"),
    list(quote(agreement(matrix(c("a", "b"), 1), kind = "quadratic")), "make each column an ordered factor"),
    list(quote(agreement(data.frame(a = factor("x"), b = factor("y")), kind = "absolute")), "make each column an ordered factor"),
    list(quote(agreement(data.frame(a = factor(1, ordered = TRUE), b = factor(1, ordered = TRUE)), values = 1)), "`values` cannot be given for factor ratings"),
    list(quote(agreement(x, population = 2)), "`population` (2) must be at least the number of items (3)"),
    list(quote(agreement(x, population = 0)), "`population` must be a single positive number"),
    list(quote(agreement(x, population = NA)), "`population` must be a single positive number"),
    list(quote(agreement(x, level = 1)), "`level` must be a single number between 0 and 1"),
    list(quote(agreement(x, level = "95%")), "`level` must be a single number between 0 and 1"),
    list(quote(agreement(matrix(1:50, 1), "nominal", "cohen", k = 7)),
         "7 raters compared at a time on a scale of 50 values give 1.56e+10 tuples of values, more than the 2147483647"),
    list(quote(agreement(matrix(1:5, 3, 40), "quadratic", k = 40)),
         "40 raters compared at a time on a scale of 5 values give 1.82e+27 tuples of values"),
    list(quote(agreement(x, "quadratic", k = 3, values = 1:46340)),
         paste("Fleiss' kappa (quadratic weights), 3 raters at a time on 3 items and 3 raters with 46340 values",
               "needs about 9.7e+10 steps of work, more than the budget of 1e+10 steps")),
    list(quote(agreement(matrix(1:2, 1, 40), k = 20)), "40 raters give"),
    list(quote(agreement(matrix(1:2, 1, 400), chance = "cohen", k = 4)), "the Cohen type needs all")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})
