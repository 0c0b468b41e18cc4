# Data read the way users read it (read.csv(), data frames typed in, table()), each
# case one row: what kovrin says, and the coefficient it then gives.

# Every message and the value or error of a call.
heard <- function(expr) {
  messages <- character()
  value <- withCallingHandlers(tryCatch(expr, error = function(e) e), message = function(m) {
    messages <<- c(messages, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  list(messages = messages, value = value)
}

set.seed(3)
rater_a <- sample(1:4, 60, TRUE)
rater_b <- pmin(4, pmax(1, rater_a + sample(-1:1, 60, TRUE)))
two_raters <- cbind(A = rater_a, B = rater_b)
counts_file <- read_extdata("counts-dist4cat.csv")

test_that("a column of record numbers or a counts table read as ratings is pointed out, and no rating table is", {
  id_message <- "holds whole numbers that differ on every item, most of them outside the other columns' range"
  cases <- list(
    list(name = "record numbers under a plain name", data = data.frame(chart = 1001:1060, two_raters),
         message = sprintf("Column `chart` of `ratings` %s and is counted as a rater; pass `items = \"chart\"`", id_message)),
    list(name = "a column named mrn", data = data.frame(mrn = 1001:1060, two_raters),
         message = "Column `mrn` of `ratings` is named like item labels and is counted as a rater; pass `items = \"mrn\"`"),
    list(name = "record numbers in a matrix without names", data = unname(cbind(5001:5060, two_raters)),
         message = sprintf("Column 1 of `ratings` %s and is counted as a rater; drop it", id_message)),
    list(name = "a counts table from a file", data = counts_file,
         message = "`ratings` looks like counts per category: whole numbers from 0 in every column, and all rows of the first 15 each sum to 4; its columns `a`, `b` and `c` are counted as raters. If each cell is the number of raters who chose a category for an item, read it with ratings_from_counts()."),
    list(name = "two raters of whole grades", data = two_raters, message = character()),
    list(name = "raters on a continuous scale", message = character(),
         data = data.frame(r1 = round(seq(10.5, 60, length.out = 30) + sin(1:30), 2), r2 = seq(11, 61, length.out = 30))),
    list(name = "whole readings far apart but shared in range", message = character(),
         data = data.frame(r1 = c(120, 135, 128, 142, 150, 118), r2 = c(122, 133, 130, 140, 149, 119))),
    list(name = "Fleiss' diagnoses", data = read_extdata("diagnoses.csv")[, -1], message = character()),
    list(name = "five observers with gaps", data = read_extdata("cac-raw5obser.csv"), message = character()),
    list(name = "anxiety ratings", data = read_extdata("anxiety.csv"), message = character())
  )
  for (case in cases) {
    got <- heard(fleiss_kappa(case$data))
    expect_s3_class(got$value, "kovrin_agreement")
    if (length(case$message) == 0L) {
      expect_identical(got$messages, character(), info = case$name)
    } else {
      expect_true(any(startsWith(got$messages, case$message)), info = paste(case$name, got$messages))
    }
  }
  # Named as the message says, the id column labels the items, and the kappa is the raters' own.
  by_items <- fleiss_kappa(data.frame(chart = 1001:1060, two_raters), items = "chart")
  expect_identical(by_items$estimate, fleiss_kappa(two_raters)$estimate)
  # Read as counts, the table gives Fleiss' kappa from the counts' own formula.
  counts <- as.matrix(counts_file)
  m <- rowSums(counts)
  shares <- colSums(counts) / sum(counts)
  observed <- mean((rowSums(counts^2) - m) / (m * (m - 1)))
  by_formula <- (observed - sum(shares^2)) / (1 - sum(shares^2))
  expect_equal(fleiss_kappa(ratings_from_counts(counts_file))$estimate, by_formula, tolerance = 1e-13)
  expect_equal(round(by_formula, 4), 0.3462)
})

test_that("refusals say what to do, naming the column, the value or the argument to use", {
  patients <- data.frame(patient_id = 101:110, r1 = c(1, 2, 3, 1, 2, 3, 1, 2, 3, 1), r2 = c(1, 2, 3, 2, 2, 3, 1, 1, 3, 1))
  doctor_a <- factor(c("x", "y", "z", "x", "y"))
  doctor_b <- factor(c("x", "y", "y", "x", "y"))
  unnamed <- cbind(c(1, 2, 1, 2), c(1, 2, 2, 2))
  colnames(unnamed) <- c("", "x")
  repeated <- data.frame(item = rep(1:7, each = 2), rater = "a", rating = 1)
  severities <- data.frame(a = c("none", "mild", "severe", "mild"), b = c("none", "mild", "mild", "mild"))
  grades <- matrix(c(8, 2, 1, 7), 2, dimnames = list(c("low", "high"), c("low", "high")))
  cases <- list(
    list(call = quote(cohen_kappa(patients)), class = "kovrin_error_not_applicable",
         error = "`ratings` must have two raters for Cohen's kappa, not 3; column `patient_id` is named like item labels: pass `items = \"patient_id\"` if it labels the items."),
    list(call = quote(cohen_kappa(read.csv(text = "r1,r2\n1,1\n2,2\n3,3x\n1,1\n2,2"))),
         error = "column `r2` of `ratings` holds numbers stored as text, but \"3x\" is not a number: correct it, add it to `na` if it marks a missing rating, or convert the column with as.numeric() (which makes it NA)."),
    list(call = quote(ratings_from_table(table(doctor_a, doctor_b))),
         error = "`table` must be square, the same categories in rows (rater 1) and columns (rater 2), not 3 x 2: the columns (doctor_b) lack \"z\". Give both raters every category before tabulating, as in `table(factor(doctor_a, levels = c(\"x\", \"y\", \"z\")), factor(doctor_b, levels = c(\"x\", \"y\", \"z\")))`."),
    list(call = quote(cohen_kappa(data.frame(a = c("1", "2", "3", "2x"), b = c("1", "2", "3", "2")), weights = "quadratic")),
         error = "`weights = \"quadratic\"` needs a numeric or ordinal scale, but `ratings` holds numbers stored as text beside text that is not a number (\"2x\"): correct those ratings, add them to `na` if they mark missing ratings, or convert the columns with as.numeric()."),
    list(call = quote(cohen_kappa(severities, weights = "quadratic", values = c("none", "mild", "severe"))),
         error = "`weights = \"quadratic\"` needs a numeric or ordinal scale, but `ratings` holds text categories, which have no order (`values` lists the categories but cannot order text): make each column an ordered factor with its levels in order, as in `factor(x, levels = c(\"none\", \"mild\", \"severe\"), ordered = TRUE)`, or use `weights = \"none\"` or a matrix."),
    list(call = quote(fleiss_kappa(ratings_from_table(grades), weights = "linear")),
         error = "`weights = \"linear\"` needs a numeric or ordinal scale, but the categories from ratings_from_table() are unordered: pass `ordered = TRUE` to it to order them as given, or use `weights = \"none\"` or a matrix."),
    list(call = quote(cohen_kappa(c(1, 2, 3, 1, 2))),
         error = "`ratings` is one vector, the ratings of one rater: give the second rater's as `y`, as in `cohen_kappa(first, y = second)`."),
    list(call = quote(plot(krippendorff_alpha(read_extdata("cac-raw4raters.csv")))),
         error = "`x` (Krippendorff's alpha (nominal)) has no agreement of pairs of ratings to plot; plot a coefficient over pairs of ratings of the same ratings instead, such as `plot(fleiss_kappa(ratings))`"),
    list(call = quote(cohen_kappa(unnamed, items = "id")),
         error = "`items` must be the name of one column of `ratings` (its columns: column 1 (unnamed), `x`)."),
    list(call = quote(ratings_from_long(repeated)),
         error = "`data` rates an item by the same rater more than once (7 repeated ratings): item 1 by rater a (row 2, as row 1); item 2 by rater a (row 4, as row 3); item 3 by rater a (row 6, as row 5); item 4 by rater a (row 8, as row 7); item 5 by rater a (row 10, as row 9); and 2 more. Each rater rates an item once")
  )
  for (case in cases) {
    got <- heard(eval(case$call))$value
    expect_s3_class(got, if (is.null(case$class)) "kovrin_error_input" else case$class)
    expect_true(startsWith(conditionMessage(got), case$error), info = paste(deparse(case$call), conditionMessage(got)))
  }
  # Each fix the messages show works.
  expect_identical(cohen_kappa(patients, items = "patient_id")$estimate, cohen_kappa(patients[, -1])$estimate)
  levels <- c("x", "y", "z")
  fixed <- ratings_from_table(table(factor(doctor_a, levels = levels), factor(doctor_b, levels = levels)))
  expect_identical(cohen_kappa(fixed)$estimate, cohen_kappa(data.frame(doctor_a, doctor_b))$estimate)
  ordered_grades <- fleiss_kappa(ratings_from_table(grades, ordered = TRUE), weights = "linear")
  expect_identical(ordered_grades$estimate, fleiss_kappa(ratings_from_table(unname(grades)), weights = "linear")$estimate)
  expect_error(ratings_from_counts(counts_file, ordered = "yes"), "`ordered` must be TRUE, FALSE or NULL", fixed = TRUE)
})

test_that("a counts or contingency table keeps text labels nominal unless ordered, and prints them so", {
  path <- system.file("extdata", "table-diagnosis-4x4.csv", package = "kovrin")
  diagnoses <- as.matrix(read.csv(path, row.names = 1, check.names = FALSE))
  cases <- list(
    list(ratings = ratings_from_table(diagnoses), scale = "Scale: 4 categories Schizophrenia, Bipolar Disorder, Depression, Other"),
    list(ratings = ratings_from_table(diagnoses, ordered = TRUE),
         scale = "Scale: 4 ordered categories Schizophrenia < Bipolar Disorder < Depression < Other"),
    list(ratings = ratings_from_counts(counts_file), scale = "Scale: 3 categories a, b, c"),
    list(ratings = ratings_from_counts(counts_file, ordered = TRUE), scale = "Scale: 3 ordered categories a < b < c"),
    list(ratings = ratings_from_counts(unname(as.matrix(counts_file)), ordered = FALSE), scale = "Scale: 3 numbers 1, 2, 3")
  )
  for (case in cases) expect_identical(format(case$ratings)[[2]], case$scale)
  # Nominal coefficients do not depend on the order.
  expect_identical(cohen_kappa(cases[[1]]$ratings)$estimate, cohen_kappa(cases[[2]]$ratings)$estimate)
})

test_that("the summary gives Krippendorff's alpha under his metric where one corresponds, else says whose weights", {
  observers <- read_extdata("cac-raw5obser.csv")
  codes <- as.matrix(observers) + 1
  margins <- rowSums(coincidences(codes[rowSums(!is.na(codes)) >= 2, ], 5))
  values <- 0:4
  cases <- list(
    list(weights = "ordinal", label = "Krippendorff's alpha (ordinal metric)",
         alpha = reference_alpha(codes, reference_ordinal_delta(margins))$estimate),
    list(weights = "quadratic", label = "Krippendorff's alpha (interval metric)",
         alpha = reference_alpha(codes, outer(values, values, "-")^2)$estimate),
    list(weights = "ratio", label = "Krippendorff's alpha (ratio metric)",
         alpha = reference_alpha(codes[, ], {
           d <- (outer(values, values, "-") / outer(values, values, "+"))^2
           diag(d) <- 0
           d
         })$estimate),
    list(weights = "linear", label = "Krippendorff's alpha (Gwet's linear weights)",
         alpha = reference_alpha(codes, abs(outer(values, values, "-")) / 4)$estimate)
  )
  for (case in cases) {
    table <- agreement_summary(observers, weights = case$weights)
    row <- grepl("^Krippendorff", table$coefficient)
    expect_identical(table$coefficient[row], case$label, info = case$weights)
    expect_equal(table$estimate[row], case$alpha, tolerance = 1e-12, info = case$weights)
  }
  # Krippendorff's ordinal alpha on these data, as published beside them.
  expect_equal(round(cases[[1]]$alpha, 4), 0.7687)
})

test_that("prints name the test, the scale, the benchmark's probability and what a method compares", {
  diagnoses <- read_extdata("diagnoses.csv")[, -1]
  fleiss <- fleiss_kappa(diagnoses)
  severity <- data.frame(a = factor(c("mild", "severe", "mild", "mild", "severe"), levels = c("mild", "moderate", "severe")),
                         b = factor(c("mild", "severe", "severe", "mild", "severe"), levels = c("mild", "moderate", "severe")))
  hubert <- hubert_kappa(read_extdata("cac-raw5obser.csv"))
  cases <- list(
    list(lines = format(fleiss), line = "95% confidence interval: 0.3194 to 0.5411; p-value < 0.0001 (t test against 0, one-sided, > 0, 29 df)"),
    list(lines = capture.output(print(summary(fleiss))),
         line = "  estimate 0.4302, SE 0.05420, 95% interval 0.3194 to 0.5411, p-value < 0.0001 (t test against 0, one-sided, > 0, 29 df)"),
    list(lines = format(fleiss), line = "30 items, 6 raters; agreement of pairs of ratings, unweighted; chance from the pooled shares of the categories"),
    list(lines = format(hubert), line = "15 items, 5 raters; hubert disagreement of all ratings of each item at once, Fleiss-type chance"),
    list(lines = format(suppressMessages(brennan_prediger(severity))), line = "Scale: 3 categories, 1 unused (moderate)"),
    list(lines = capture.output(print(summary(fleiss, level = 0.5))),
         line = "Benchmark (Landis & Koch, 1977): Fair, the highest level reached with probability 0.95"),
    list(lines = capture.output(print(benchmark_scale(fleiss))), line = " Almost Perfect   0.8   1.0    < 0.0001"),
    list(lines = format(ratings_from_counts(matrix(c(1, 1), 1))), line = "Ratings from counts: 1 item, 2 ratings per item (raters not identified)")
  )
  for (case in cases) expect_true(case$line %in% case$lines, info = paste(case$lines, collapse = "\n"))
  # One form of p-value in the print, the summary and the summary table.
  p_two <- fleiss_kappa(rbind(c(1, 1), c(2, 2), c(1, 2), c(2, 2), c(1, 1), c(2, 1), c(1, 1)))
  shown <- format_p_value(p_two$p_value)
  expect_match(format(p_two)[[2]], sprintf("p-value %s (", shown), fixed = TRUE)
  expect_match(capture.output(print(summary(p_two)))[[2]], sprintf("p-value %s (", shown), fixed = TRUE)
})

test_that("an item without observed disagreement reads NA, not NaN, in every coefficient", {
  gaps <- read_extdata("cac-raw4raters.csv")
  fits <- list(fleiss_kappa(gaps), gwet_ac(gaps), percent_agreement(gaps), light_kappa(gaps[, 1:3]),
               suppressWarnings(conger_kappa(gaps, "ordinal")), krippendorff_alpha(gaps), hubert_kappa(gaps))
  for (fit in fits) {
    for (column in c("observed", "agreement", "chance_agreement")) {
      expect_false(any(is.nan(fit$per_item[[column]])), info = paste(fit$label, column))
    }
  }
  expect_true(anyNA(fits[[1]]$per_item$observed))
})

test_that("the summary table fits an 80-column console", {
  old <- options(width = 80)
  on.exit(options(old))
  tables <- list(agreement_summary(read_extdata("cac-raw5obser.csv"), weights = "ordinal"),
                 agreement_summary(read_extdata("diagnoses.csv"), items = "patient"),
                 agreement_summary(read_extdata("cac-raw2raters.csv"), weights = "none"))
  for (table in tables) {
    lines <- capture.output(print(table))
    expect_lte(max(nchar(lines)), 80)
    expect_length(grep("^ coefficient .* p$", lines), 1L)
  }
})
