# Missing-value codes and numbers stored as text, as files give them: each case's
# estimate against the same ratings coded by hand as numbers or strings with NA.
read_text_csv <- function(text) utils::read.csv(text = text, na.strings = "")

test_that("missing codes are missing ratings and text holding only numbers is numbers", {
  cases <- list(
    list(name = "N/A, \".\" and \"NA\" text", data = read_text_csv("r1,r2\n1,1\n2,N/A\nNA,3\n.,2\n2,2\n1,2\n3,3"),
         hand = data.frame(r1 = c(1, 2, NA, NA, 2, 1, 3), r2 = c(1, NA, 3, 2, 2, 2, 3)),
         message = c("Read 3 ratings as missing: 1 \"NA\", 1 \"N/A\", 1 \".\".",
                     "Read columns `r1` and `r2` as numbers: their text holds only numbers.")),
    list(name = "a column of numbers as text beside a numeric one",
         data = read_text_csv("r1,r2\n1,1\n2,NA\n3,3\n,2\n2,2\n1,2"),
         hand = data.frame(r1 = c(1, 2, 3, NA, 2, 1), r2 = c(1, NA, 3, 2, 2, 2)),
         message = c("Read column `r2` as numbers: its text holds only numbers.",
                     "Read 1 rating as missing: 1 \"NA\".")),
    list(name = "blanks and n/a among categories", data = read_text_csv("r1,r2\na,a\n  ,b\nb,n/a\nb,b\na,b"),
         hand = data.frame(r1 = c("a", NA, "b", "b", "a"), r2 = c("a", "b", NA, "b", "b")),
         message = "Read 2 ratings as missing: 1 \"\" (blank), 1 \"n/a\"."),
    list(name = "no codes: a blank and N/A are categories", data = read_text_csv("r1,r2\na,a\n  ,b\nb,N/A\nb,b\na,b"),
         na = character(), hand = data.frame(r1 = c("a", "", "b", "b", "a"), r2 = c("a", "b", "N/A", "b", "b"))),
    list(name = "a code of one's own", data = read_text_csv("r1,r2\n1,1\n-,2\n2,2\n3, - \n1,2"), na = "-",
         hand = data.frame(r1 = c(1, NA, 2, 3, 1), r2 = c(1, 2, 2, NA, 2)),
         message = c("Read 2 ratings as missing: 2 \"-\".",
                     "Read columns `r1` and `r2` as numbers: their text holds only numbers.")),
    list(name = "a factor with an N/A level",
         data = data.frame(r1 = factor(c("yes", "no", "N/A", "no", "yes")), r2 = c("yes", "no", "no", "N/A", "no")),
         hand = data.frame(r1 = c("yes", "no", NA, "no", "yes"), r2 = c("yes", "no", "no", NA, "no")),
         message = "Read 2 ratings as missing: 2 \"N/A\".")
  )
  for (case in cases) {
    na <- if (is.null(case[["na"]])) c("", "NA", "N/A", "n/a", ".") else case[["na"]]
    messages <- character()
    fit <- withCallingHandlers(cohen_kappa(case$data, na = na), message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
    expect_setequal(trimws(messages), as.character(case$message))
    by_hand <- suppressMessages(cohen_kappa(case$hand, na = character()))
    expect_equal(fit$estimate, by_hand$estimate, tolerance = 1e-14, info = case$name)
    expect_equal(fit$se, by_hand$se, tolerance = 1e-14, info = case$name)
  }
  # Numbers read from text have a numeric scale, so weights that need one apply.
  expect_equal(suppressMessages(cohen_kappa(cases[[2]]$data, weights = "quadratic"))$estimate,
               cohen_kappa(cases[[2]]$hand, weights = "quadratic")$estimate, tolerance = 1e-14)
})

test_that("text that is not numbers beside numeric columns is refused, naming it and its first text", {
  frame <- data.frame(r1 = 1:4, r2 = c("1", "N/A", "x", "y"), r3 = c(2, 1, 2, 1))
  expect_error(fleiss_kappa(frame), paste(
    "column `r2` holds strings or factors, the others numbers. Text that is not a number: `r2` has \"x\"."),
    fixed = TRUE, class = "kovrin_error_input")
  expect_error(fleiss_kappa(frame, na = c("", NA)), "`na` must be a character vector", class = "kovrin_error_input")
  expect_error(agreement_summary(frame, na = 1), "`na` must be a character vector", class = "kovrin_error_input")
})

test_that("the long shape and the summary read missing codes and numbers as text alike", {
  long <- data.frame(item = rep(1:5, 2), rater = rep(1:2, each = 5),
                     rating = c("1", "2", "N/A", "2", "1", "1", "2", "2", ".", "2"))
  expect_message(expect_message(ratings <- ratings_from_long(long), "as numbers"), "2 ratings as missing")
  hand <- cbind(c(1, 2, NA, 2, 1), c(1, 2, 2, NA, 2))
  expect_identical(fleiss_kappa(ratings)$estimate, fleiss_kappa(hand)$estimate)
  wide <- data.frame(a = c("1", "2", "N/A", "2", "1"), b = c("1", "2", "2", ".", "2"))
  summary <- suppressMessages(agreement_summary(wide))
  expect_identical(summary$estimate, agreement_summary(hand)$estimate)
})
