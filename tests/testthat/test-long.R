test_that("long ratings without a wide table give every pooled coefficient the bits of the table", {
  long <- crowd_long(600)
  ratings <- suppressMessages(ratings_from_long(long))
  expect_null(ratings$ratings)
  wide <- crowd_wide(long)
  for (name in names(pooled_calls)) {
    from_long <- suppressMessages(pooled_calls[[name]](ratings))
    from_wide <- suppressMessages(pooled_calls[[name]](wide))
    expect_identical(fit_numbers(from_long), fit_numbers(from_wide), label = name)
    expect_identical(from_long$per_item[-1], from_wide$per_item[-1], label = name)
    expect_identical(as.character(from_long$per_item$item), as.character(from_wide$per_item$item), label = name)
  }
  # Text categories and numeric item labels.
  text <- transform(long, item = match(item, unique(item)), rating = c("lo", "mid", "hi", "top", "x")[rating])
  expect_identical(fit_numbers(fleiss_kappa(suppressMessages(ratings_from_long(text)))),
                   fit_numbers(suppressMessages(fleiss_kappa(crowd_wide(text)))))
})

test_that("long ratings keep storage in the ratings and say what needs the wide table", {
  ratings <- suppressMessages(ratings_from_long(crowd_long(600)))
  expect_lt(as.numeric(utils::object.size(ratings)), 1800 * 40)
  expect_output(print(ratings), "600 items, 40 raters; 1800 ratings")
  expect_error(suppressMessages(agreement(ratings)),
               "needs a table of items x raters (600 x 40 = 24,000 cells), larger than the 1,800 ratings",
               fixed = TRUE, class = "kovrin_error_not_applicable")
})

test_that("a repeated (item, rater) pair is refused with the count and the first five, in row order", {
  long <- crowd_long(200)
  repeated <- rbind(long, long[c(9, 2, 30, 7, 11, 50, 2), ])
  expect_error(ratings_from_long(repeated),
               paste0("(7 repeated ratings): item task-00003 by rater ", long$rater[[9]], " (row 601, as row 9); ",
                      "item task-00001 by rater ", long$rater[[2]], " (row 602, as row 2); item task-00010 by rater ",
                      long$rater[[30]], " (row 603, as row 30); item task-00003 by rater ", long$rater[[7]],
                      " (row 604, as row 7); item task-00004 by rater ", long$rater[[11]],
                      " (row 605, as row 11); and 2 more"), fixed = TRUE)
})

test_that("a million items by 2200 raters index no cell past 2^31: no false repeat, the counts of the ratings", {
  n <- 1e6
  first <- rep_len(1:2200, n)
  long <- data.frame(item = rep(seq_len(n), 2), rater = c(first, (first %% 2200) + 1L),
                     rating = c(rep_len(1:3, n), rep_len(c(1L, 3L, 2L, 2L), n)))
  ratings <- ratings_from_long(long)
  fit <- fleiss_kappa(ratings)
  # Fleiss' kappa reads no rater identity: the two ratings of each item side by side give it.
  expect_identical(fit_numbers(fit), fit_numbers(fleiss_kappa(matrix(long$rating, n))))
  expect_identical(fit$n_raters, 2200L)
})

test_that("counts per category feed the pooled coefficients directly, with the bits of the table they stand for", {
  set.seed(3)
  x <- matrix(sample(c(2, 5, 7), 300, TRUE), 60)
  x[sample(300, 20)] <- NA
  counts <- count_ratings(x, c(7, 2, 5))
  from_counts <- ratings_from_counts(counts)
  expect_null(from_counts$ratings)
  for (name in names(pooled_calls)) {
    expect_identical(fit_numbers(pooled_calls[[name]](from_counts)), fit_numbers(pooled_calls[[name]](x)), label = name)
  }
  expect_error(conger_kappa(from_counts), "holds counts per category", class = "kovrin_error_not_applicable")
})

# Two raters' long ratings always hold fewer cells than three times the ratings, so
# Cohen's kappa of long data always has its table.
test_that("Conger's kappa of long ratings has the bits of the table with a column per rater", {
  long <- crowd_long(600, n_raters = 12)
  long$rating[long$rater == 5] <- NA
  ratings <- suppressMessages(ratings_from_long(long))
  expect_null(ratings$ratings)
  # The table's columns in the raters' order of appearance, as ratings_from_long() orders them.
  wide <- crowd_wide(long)[, as.character(unique(long$rater))]
  for (weights in c("none", "quadratic")) {
    from_long <- suppressMessages(conger_kappa(ratings, weights = weights))
    from_wide <- suppressMessages(conger_kappa(wide, weights = weights))
    expect_identical(fit_numbers(from_long), fit_numbers(from_wide), label = weights)
    expect_identical(from_long$per_item[-1], from_wide$per_item[-1], label = weights)
    expect_identical(from_long$n_raters, 11L)
  }
})

test_that("items and raters of any plain type are labelled in order of first appearance, as unique() and match() do", {
  set.seed(3)
  n <- 5000
  ids <- sample(3000, n, TRUE)
  raters <- sample(40, n, TRUE)
  keep <- !duplicated(cbind(ids, raters))
  ids <- ids[keep]
  raters <- raters[keep]
  columns <- list(integers = ids, own_codes = match(ids, unique(ids)), doubles = ids / 7 - 100,
                  signed_zero = ifelse(ids == ids[[1]], -0, ids), strings = sprintf("w%05d", ids),
                  utf8 = enc2utf8(sprintf("caf\u00e9 %d", ids)))
  for (name in names(columns)) {
    item <- columns[[name]]
    long <- unclass(ratings_from_long(data.frame(item = item, rater = raters, rating = raters %% 3)))$long
    expect_identical(long$items, unique(item), info = name)
    expect_identical(long$item, match(item, unique(item)), info = name)
    expect_identical(long$raters, unique(raters), info = name)
    expect_identical(long$rater, match(raters, unique(raters)), info = name)
  }
  # A latin1 spelling of a UTF-8 label is the same label.
  spelled <- c(enc2utf8("caf\u00e9"), iconv("caf\u00e9", "UTF-8", "latin1"), "tea")
  expect_identical(kovrin:::labels_in_order(spelled, "item")$codes, c(1L, 1L, 2L))
})
