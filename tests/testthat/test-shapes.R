diagnoses_wide <- as.matrix(read_extdata("diagnoses.csv")[, -1])
abstractors <- as.matrix(read.csv(system.file("extdata", "table-abstractors-3x3.csv", package = "kovrin"),
                                  row.names = 1, check.names = FALSE))

test_that("every shape of the ratings gives the published or closed-form coefficient", {
  read_raw <- function(name) utils::read.csv(system.file("extdata", name, package = "kovrin"))
  dist4cat <- as.matrix(read_raw("counts-dist4cat.csv"))
  cases <- list(
    list(shape = "raw", fit = function() fleiss_kappa(diagnoses_wide), value = 0.430, digits = 3),
    list(shape = "long", fit = function() fleiss_kappa(ratings_from_long(long_ratings(diagnoses_wide))),
         value = 0.430, digits = 3),
    list(shape = "counts", fit = function() fleiss_kappa(ratings_from_counts(count_ratings(diagnoses_wide))),
         value = 0.430, digits = 3),
    list(shape = "counts file", fit = function() fleiss_kappa(ratings_from_counts(dist4cat)),
         value = counts_kappa(dist4cat)),
    list(shape = "2-rater table", fit = function() cohen_kappa(ratings_from_table(abstractors)),
         value = table_kappa(abstractors)),
    list(shape = "2-rater `table`", fit = function() cohen_kappa(ratings_from_table(as.table(abstractors))),
         value = table_kappa(abstractors)),
    # read.csv() keeps blank text cells as ""
    list(shape = "blanks", fit = function() cohen_kappa(read_raw("cac-raw2raters.csv")), value = 0.701, digits = 3,
         message = "Read 2 ratings as missing: 2 \"\" (blank)."),
    list(shape = "blanks, 4 raters", fit = function() fleiss_kappa(read_raw("agreeCAC.csv")[, -1]),
         value = 0.146, digits = 3, message = "Read 4 ratings as missing: 4 \"\" (blank).")
  )
  for (case in cases) {
    if (is.null(case$message)) {
      fit <- expect_silent(case$fit())
    } else {
      expect_message(fit <- case$fit(), case$message, fixed = TRUE)
    }
    # Published values to their printed digits; closed forms to rounding error.
    estimate <- if (is.null(case$digits)) fit$estimate else round(fit$estimate, case$digits)
    expect_equal(estimate, case$value, tolerance = 1e-12, info = case$shape)
  }
})

test_that("what is not ratings is refused with a message that says what to use", {
  cases <- list(
    list(call = function() cohen_kappa(as.table(abstractors[1:2, 1:2])), error = "use ratings_from_table()"),
    list(call = function() conger_kappa(as.table(abstractors)), error = "ratings_from_counts()"),
    list(call = function() cohen_kappa(as.table(abstractors)), error = "`ratings` is a table of counts"),
    list(call = function() cohen_kappa(ratings_from_long(long_ratings(diagnoses_wide))),
         error = "`ratings` must have two raters for Cohen's kappa, not 6"),
    list(call = function() cohen_kappa(1:3, y = 1:4), error = "they have 3 and 4 ratings"),
    list(call = function() cohen_kappa(cbind(1:3, 1:3), y = 1:3), error = "must be the two raters' ratings as vectors"),
    list(call = function() fleiss_kappa(ratings_from_table(abstractors), items = "x"),
         error = "`items` cannot be given for ratings from ratings_from_long()"),
    list(call = function() fleiss_kappa(stats::xtabs(~ a + b, data.frame(a = c(1, 2), b = c(1, 1)))),
         error = "`ratings` is a table of counts"),
    list(call = function() conger_kappa(ratings_from_counts(count_ratings(diagnoses_wide))),
         error = "do not say which rater gave which rating"),
    list(call = function() hubert_kappa(ratings_from_counts(count_ratings(diagnoses_wide)), "cohen"),
         error = "each rater's own shares"),
    list(call = function() light_kappa(ratings_from_counts(count_ratings(diagnoses_wide))),
         error = "do not say which rater gave which rating"),
    list(call = function() conger_kappa(ratings_from_counts(count_ratings(diagnoses_wide)), "ordinal"),
         error = "do not say which rater gave which rating"),
    list(call = function() ratings_from_table(abstractors[, 3:1]), error = "same categories in the same order"),
    list(call = function() ratings_from_table(abstractors[1:2, ]), error = "must be square"),
    list(call = function() ratings_from_table(abstractors - 1), error = "no negative, fractional or missing counts"),
    list(call = function() ratings_from_counts(matrix(0, 2, 2)), error = "every count is 0"),
    list(call = function() ratings_from_counts(data.frame(id = "a", x = 1)), error = "must hold counts in every column"),
    list(call = function() ratings_from_counts(matrix(1, 2, 2, dimnames = list(NULL, c("1", "1.0")))),
         error = "names the same number twice")
  )
  for (case in cases) expect_error(case$call(), case$error, fixed = TRUE)
})

test_that("long data is laid out by item and rater, from names quoted or not", {
  long <- long_ratings(diagnoses_wide)
  names(long) <- c("patient", "doctor", "diagnosis")
  column <- "diagnosis"
  ratings <- ratings_from_long(long, patient, "doctor", column)
  table <- ratings$ratings
  expect_setequal(colnames(table), colnames(diagnoses_wide))
  expect_identical(unname(table[order(as.integer(rownames(table))), colnames(diagnoses_wide)]),
                   unname(diagnoses_wide))
  raw <- conger_kappa(diagnoses_wide)
  fit <- conger_kappa(ratings)
  expect_equal(c(fit$estimate, fit$se), c(raw$estimate, raw$se), tolerance = 1e-14)

  expect_error(ratings_from_long(rbind(long, long[5, ]), patient, doctor, diagnosis),
               sprintf("(1 repeated rating): item %s by rater %s (row 181, as row 5)", long$patient[[5]], long$doctor[[5]]),
               fixed = TRUE)
  expect_error(ratings_from_long(long, item, doctor, diagnosis), "`item` must name a column of `data`", fixed = TRUE)
  expect_error(ratings_from_long(long, patient, patient, diagnosis), "three different columns", fixed = TRUE)
  expect_error(ratings_from_long(as.matrix(long)), "`data` must be a data frame", fixed = TRUE)

  # A rater with no rating at all is dropped when a coefficient is computed.
  silent <- data.frame(item = rep(1:4, 3), rater = rep(c("a", "b", "c"), each = 4),
                       rating = c(1, 2, 2, 1, 1, 2, 1, 1, NA, NA, NA, NA))
  expect_message(fit <- fleiss_kappa(ratings_from_long(silent)), "Dropped 1 rater without", fixed = TRUE)
  expect_identical(fit$n_raters, 2L)

  # Factor ratings keep their levels, unused ones included.
  graded <- data.frame(item = rep(1:3, 2), rater = rep(1:2, each = 3),
                       rating = factor(c("lo", "hi", "hi", "lo", "hi", "lo"), levels = c("lo", "mid", "hi"), ordered = TRUE))
  expect_identical(fleiss_kappa(ratings_from_long(graded), "quadratic")$scale, c("lo", "mid", "hi"))
})

test_that("counts with different numbers of ratings per item match the raw table with missing ratings", {
  raw <- as.matrix(read_extdata("cac-raw5obser.csv"))
  counts <- count_ratings(raw, 0:4)
  ratings <- ratings_from_counts(counts)
  for (weights in c("none", "linear", "quadratic")) {
    from_counts <- fleiss_kappa(ratings, weights)
    from_raw <- fleiss_kappa(raw, weights)
    expect_equal(c(from_counts$estimate, from_counts$se), c(from_raw$estimate, from_raw$se),
                 tolerance = 1e-14, info = weights)
    expect_identical(from_counts$per_item$ratings, from_raw$per_item$ratings)
  }
  expect_identical(format(ratings), c(
    "Ratings from counts: 15 items, 3 to 5 ratings per item (raters not identified)",
    "Scale: 5 numbers 0, 1, 2, 3, 4",
    "Missing ratings: 17"
  ))
})

test_that("categories keep the order given: numeric labels are values, others ordered positions on request", {
  grades <- c("poor", "fair", "good", "excellent")
  counts <- matrix(c(11, 3, 1, 0, 2, 9, 4, 1, 0, 3, 8, 2, 1, 0, 2, 6), 4, dimnames = list(grades, grades))
  quadratic <- 1 - outer(1:4, 1:4, function(i, j) (i - j)^2) / 9
  fit <- cohen_kappa(ratings_from_table(counts, ordered = TRUE), "quadratic")
  expect_equal(fit$estimate, table_kappa(counts, quadratic), tolerance = 1e-12)
  expect_identical(fit$scale, grades)

  # Numbers as labels: distances between the values, an unused value kept.
  values <- c(0, 1, 5)
  numbered <- matrix(c(4, 2, 0, 1, 3, 0, 1, 1, 0), 3, dimnames = list(values, values))
  linear <- 1 - abs(outer(values, values, "-")) / 5
  fit <- cohen_kappa(ratings_from_table(numbered), "linear")
  expect_equal(fit$estimate, table_kappa(numbered, linear), tolerance = 1e-12)
  expect_identical(fit$scale, values)
  expect_identical(format(ratings_from_table(counts, ordered = TRUE))[[2]], "Scale: 4 ordered categories poor < fair < good < excellent")
})

test_that("strings are trimmed and blanks are missing; case is kept", {
  x <- cbind(c("a", " a", "b ", "B", "b", ""), c("a", "a", " b", "B", "a", "b"), c("", "a", "b", "b", "a", "b"))
  expect_message(fit <- fleiss_kappa(x), "Read 2 ratings as missing: 2 \"\" (blank).", fixed = TRUE)
  clean <- cbind(c("a", "a", "b", "B", "b", NA), c("a", "a", "b", "B", "a", "b"), c(NA, "a", "b", "b", "a", "b"))
  expect_identical(fit$estimate, fleiss_kappa(clean)$estimate)
  expect_identical(fit$scale, c("B", "a", "b"))
  as_factors <- as.data.frame(x, stringsAsFactors = TRUE)
  expect_message(from_factors <- fleiss_kappa(as_factors), "Read 2 ratings as missing", fixed = TRUE)
  expect_identical(from_factors$estimate, fit$estimate)
})

test_that("white space beyond ASCII and a leading byte-order mark are trimmed in every shape", {
  nbsp <- "\u00a0"
  x <- cbind(c(paste0(nbsp, "yes", nbsp), "no\u3000", "\ufeffyes", nbsp, "\u2003no"), c("yes", "no", "no", "yes", "no"))
  clean <- cbind(c("yes", "no", "yes", NA, "no"), c("yes", "no", "no", "yes", "no"))
  expect_message(fit <- fleiss_kappa(x), "Read 1 rating as missing: 1 \"\" (blank).", fixed = TRUE)
  expect_identical(fit$scale, c("no", "yes"))
  expect_identical(fit$estimate, fleiss_kappa(clean)$estimate)
  long <- data.frame(item = rep(1:5, 2), rater = rep(1:2, each = 5), rating = c(x))
  expect_message(from_long <- ratings_from_long(long), "Read 1 rating as missing: 1 \"\" (blank).", fixed = TRUE)
  expect_identical(fleiss_kappa(from_long)$estimate, fit$estimate)
  counts <- matrix(c(2, 1, 0, 1), 2, dimnames = list(NULL, c(paste0(nbsp, "lo"), "hi\u3000")))
  expect_identical(fleiss_kappa(ratings_from_counts(counts))$scale, c("lo", "hi"))
})

test_that("categories sort by code point, whatever the locale", {
  categories <- c("z", "\u00e9", "Z", "a", "\u00e4", "\u4e00", "A")
  x <- cbind(categories, rev(categories))
  # The plain definition: compare the code points one by one.
  points <- vapply(categories, function(s) paste(sprintf("%08x", utf8ToInt(s)), collapse = ""), "")
  expect_identical(fleiss_kappa(x)$scale, unname(categories[order(points, method = "radix")]))
  expect_identical(fleiss_kappa(x)$scale[1:4], c("A", "Z", "a", "z"))
  # Bytes that are not UTF-8 are refused, not spelled out as "<ff>", which a rating
  # written so would share; latin1 strings are the same categories as UTF-8 ones.
  if (l10n_info()[["UTF-8"]]) {
    expect_error(fleiss_kappa(cbind(c("a\xff", "b", "a\xff"), c("a<ff>", "b", "b"))),
                 "`ratings` holds 2 strings that are not valid UTF-8 (the first at row 1, column 1)", fixed = TRUE,
                 class = "kovrin_error_input")
  }
  latin1 <- iconv(c("\u00e9", "e", "\u00e9"), "UTF-8", "latin1")
  expect_identical(fleiss_kappa(cbind(latin1, c("\u00e9", "e", "e")))$scale, c("e", "\u00e9"))
})

test_that("unused factor levels stay on the scale, and one message names them", {
  levelled <- function(x, ...) factor(x, levels = c("a", "b", "c", "d"), ...)
  frame <- data.frame(r1 = levelled(c("a", "b", "a")), r2 = levelled(c("a", "b", "b")))
  unused <- paste('Levels "c", "d" of `ratings` are not used by any rating and stay on the scale;',
                  "drop them with droplevels() to leave them out.")
  expect_message(fit <- fleiss_kappa(frame), unused, fixed = TRUE)
  expect_identical(fit$scale, c("a", "b", "c", "d"))
  expect_silent(dropped <- fleiss_kappa(droplevels(frame)))
  expect_identical(dropped$scale, c("a", "b"))
  graded <- data.frame(r1 = factor(c("lo", "hi"), c("lo", "mid", "hi"), ordered = TRUE),
                       r2 = factor(c("lo", "lo"), c("lo", "mid", "hi"), ordered = TRUE))
  expect_message(fleiss_kappa(graded, "quadratic"),
                 'Level "mid" of `ratings` is not used by any rating and stays on the scale; drop it with droplevels() to leave it out.',
                 fixed = TRUE)
  # Told once, where the ratings are read, not for each coefficient.
  told <- 0
  withCallingHandlers(agreement_summary(frame), message = function(m) {
    told <<- told + grepl("not used by any rating", conditionMessage(m), fixed = TRUE)
    invokeRestart("muffleMessage")
  })
  expect_identical(told, 1)
  long <- data.frame(item = rep(1:3, 2), rater = rep(1:2, each = 3), rating = c(frame$r1, frame$r2))
  expect_message(from_long <- ratings_from_long(long), unused, fixed = TRUE)
  expect_silent(fleiss_kappa(from_long))
})

test_that("a column of item labels is pointed out, and `items` takes it out of the raters", {
  scores <- read_extdata("x-raw10x4.csv")
  expect_message(fleiss_kappa(scores), "Column `subject` of `ratings` holds 1 to 10 and is counted as a rater; pass `items = \"subject\"`",
                 fixed = TRUE)
  expect_message(fleiss_kappa(as.matrix(unname(scores))), "Column 1 of `ratings` holds 1 to 10", fixed = TRUE)
  named <- data.frame(Patient = c(3, 9, 4), a = c(1, 2, 2), b = c(1, 2, 1))
  expect_message(fleiss_kappa(named), "Column `Patient` of `ratings` is named like item labels", fixed = TRUE)
  expect_message(ratings_from_counts(named), "Column `Patient` of `counts` is named like item labels and is counted as a category",
                 fixed = TRUE)
  expect_message(ratings_from_counts(scores), "Column `subject` of `counts` holds 1 to 10", fixed = TRUE)
  expect_silent(ratings_from_counts(as.matrix(read_extdata("counts-dist4cat.csv"))))
  expect_silent(fleiss_kappa(scores[, -1]))

  without <- fleiss_kappa(scores[, -1])
  labelled <- expect_silent(fleiss_kappa(scores, items = "subject"))
  expect_identical(c(labelled$estimate, labelled$se), c(without$estimate, without$se))
  expect_identical(labelled$per_item$item, as.character(scores$subject))
  expect_silent(agreement(as.matrix(scores), "quadratic", "cohen", items = "subject"))
  summary <- expect_silent(agreement_summary(scores, items = "subject"))
  expect_identical(summary$estimate[summary$coefficient == "Fleiss' kappa"], without$estimate)
  expect_error(fleiss_kappa(scores, items = "patient"), "`items` must be the name of one column of `ratings` (its columns: `subject`, `rater1`",
               fixed = TRUE)
  expect_error(hubert_kappa(scores, items = 1), "`items` must be the name of one column", fixed = TRUE)
  expect_error(fleiss_kappa(scores, items = subject),
               "`items` must be the name of a column in quotes, as in `items = \"id\"`; it could not be evaluated: object 'subject' not found",
               fixed = TRUE)
  expect_error(conger_kappa(rbind(scores, scores), items = "subject"),
               "labels more than one row with 1, 2, 3, 4, 5, ...: ratings need one row per item", fixed = TRUE)
})

test_that("a column that describes the items rather than rating them is named, with how to leave it out", {
  agree <- read_extdata("agreeCAC.csv")
  expect_message(fit <- fleiss_kappa(agree), paste(
    "Column `Group` of `ratings` shares no value with the other columns (it holds FEMALE, MALE) and is counted",
    "as a rater; leave it out of `ratings` if it describes the items rather than rating them."), fixed = TRUE)
  expect_identical(fit$n_raters, 5L)
  expect_silent(fleiss_kappa(agree[-1]))
  # A rater who never agrees with the others still shares their categories.
  expect_silent(fleiss_kappa(cbind(c("a", "b", "a", "b", "a"), c("a", "b", "a", "b", "a"), c("b", "a", "b", "a", "b"))))
  expect_message(agreement_summary(as.matrix(agree)), "Column `Group` of `ratings` shares no value", fixed = TRUE)

  scores <- read_extdata("x-raw10x4.csv")
  grouped <- cbind(scores, Group = rep(c("G1", "G2"), 5), stringsAsFactors = FALSE)
  refusals <- list(
    list(quote(fleiss_kappa(grouped, items = "subject")), paste(
      "`ratings` mixes numeric columns with strings or factors: column `Group` holds strings or factors, the",
      "others numbers. Text that is not a number: `Group` has \"G1\". Pass `items = \"Group\"` if it labels the items, or leave it out of `ratings` if it is not a rater.")),
    list(quote(gwet_ac(transform(grouped, Group = factor(Group), Site = "S1"), items = "subject")), paste(
      "`ratings` mixes numeric columns with strings or factors: columns `Group`, `Site` hold strings or factors,",
      "the others numbers. Text that is not a number: `Group` has \"G1\", `Site` has \"S1\". Leave them out of `ratings` if they are not raters.")),
    list(quote(krippendorff_alpha(cbind(Units = 1:4, agree[1:4, -1]))), paste(
      "`ratings` mixes numeric columns with strings or factors: column `Units` holds numbers, the others strings",
      "or factors. Pass `items = \"Units\"` if it labels the items, or leave it out of `ratings` if it is not a rater."))
  )
  for (refusal in refusals) {
    expect_error(eval(refusal[[1]]), refusal[[2]], fixed = TRUE, info = deparse(refusal[[1]]))
  }
})

test_that("the same ratings in any shape give the same estimate and standard error", {
  coefficients <- list(
    list(name = "percent", fun = percent_agreement, weights = TRUE, identities = FALSE),
    list(name = "gwet", fun = gwet_ac, weights = TRUE, identities = FALSE),
    list(name = "brennan-prediger", fun = brennan_prediger, weights = TRUE, identities = FALSE),
    list(name = "krippendorff", fun = krippendorff_alpha, weights = TRUE, identities = FALSE),
    list(name = "fleiss", fun = fleiss_kappa, weights = TRUE, identities = FALSE),
    list(name = "scott", fun = scott_pi, weights = TRUE, identities = FALSE, raters = 2L),
    list(name = "conger", fun = conger_kappa, weights = TRUE, identities = TRUE),
    list(name = "cohen", fun = cohen_kappa, weights = TRUE, identities = TRUE, raters = 2L),
    list(name = "light", fun = light_kappa, weights = TRUE, identities = TRUE),
    list(name = "hubert", fun = hubert_kappa, weights = FALSE, identities = FALSE, complete = TRUE)
  )
  tables <- list(
    diagnoses = diagnoses_wide,
    anxiety = as.matrix(read_extdata("anxiety.csv")),
    raw4raters = as.matrix(read_extdata("cac-raw4raters.csv")),
    raw2raters = as.matrix(read_extdata("cac-raw2raters.csv")),
    abstractors = as.matrix(ratings_from_table(abstractors)$ratings)
  )
  for (data in names(tables)) {
    x <- tables[[data]]
    colnames(x) <- paste0("r", seq_len(ncol(x)))
    complete <- !anyNA(x)
    categories <- sort(unique(x[!is.na(x)]), method = "radix")
    shapes <- list(long = ratings_from_long(long_ratings(x)), counts = ratings_from_counts(count_ratings(x, categories)))
    if (ncol(x) == 2L) {
      pairs <- x[rowSums(is.na(x)) == 0, ]
      shapes$table <- ratings_from_table(table(factor(pairs[, 1], categories), factor(pairs[, 2], categories)))
    }
    for (coefficient in coefficients) {
      if (isTRUE(coefficient$complete) && !complete) next
      if (!is.null(coefficient$raters) && coefficient$raters != ncol(x)) next
      weights <- if (coefficient$weights && is.numeric(x)) c("none", "linear", "quadratic", "ordinal") else "none"
      for (w in weights) {
        call <- function(ratings) {
          if (w == "none") coefficient$fun(ratings) else coefficient$fun(ratings, weights = w)
        }
        raw <- call(x)
        for (shape in names(shapes)) {
          if (shape == "counts" && coefficient$identities) next
          reference <- if (shape == "table") call(pairs) else raw
          info <- paste(data, coefficient$name, w, shape)
          fit <- call(shapes[[shape]])
          expect_equal(fit$estimate, reference$estimate, tolerance = 1e-13, info = info)
          expect_equal(fit$se, reference$se, tolerance = 1e-12, info = info)
        }
      }
    }
  }
})

test_that("Cohen's kappa takes two raters as two vectors", {
  two <- as.matrix(read_extdata("cac-raw2raters.csv"))
  for (weights in c("none", "linear")) {
    x <- if (weights == "none") two else matrix(match(two, c("A", "B", "C", "D")), ncol = 2)
    paired <- cohen_kappa(x[, 1], weights, y = x[, 2])
    table <- cohen_kappa(x, weights)
    expect_identical(c(paired$estimate, paired$se), c(table$estimate, table$se), info = weights)
  }
  grades <- factor(c("lo", "hi", "hi", "lo", "mid"), levels = c("lo", "mid", "hi"), ordered = TRUE)
  expect_identical(cohen_kappa(grades, "quadratic", y = rev(grades))$scale, c("lo", "mid", "hi"))
})
