# Partials of chunks of items, merged, against the same ratings in memory.
chunk_parts <- function(long, chunk) {
  lapply(split(long, chunk[match(long$item, unique(long$item))]),
         function(rows) agreement_parts(suppressMessages(ratings_from_long(rows))))
}

test_that("5 random splits of the items, merged in 2 orders, give every pooled coefficient's in-memory bits", {
  long <- crowd_long(300)
  in_memory <- lapply(pooled_calls, function(call) fit_numbers(suppressMessages(call(ratings_from_long(long)))))
  n_items <- length(unique(long$item))
  for (seed in 1:5) {
    set.seed(100 + seed)
    chunk <- sample.int(sample(2:6, 1), n_items, TRUE)
    if (seed == 1) {
      # One chunk whose items hold only the lowest two values: scales merge by label.
      low <- tapply(long$rating, long$item, function(r) all(is.na(r) | r <= 2))[unique(long$item)]
      chunk <- ifelse(low, 0L, chunk)
    }
    parts <- unname(chunk_parts(long, chunk))
    chunks <- split(long, chunk[match(long$item, unique(long$item))])
    for (order in list(seq_along(parts), sample(seq_along(parts)))) {
      merged <- do.call(merge, parts[order])
      for (name in names(pooled_calls)) {
        expect_identical(fit_numbers(pooled_calls[[name]](merged)), in_memory[[name]],
                         label = sprintf("%s, split %d", name, seed))
      }
      # Conger's kappa: the second pass with the merged first, merged in another order,
      # against the table in memory with the raters in the first pass's order.
      wide <- crowd_wide(long)[, colnames(merged$rater_counts)]
      for (weights in c("none", "quadratic")) {
        second <- lapply(chunks, function(rows) {
          agreement_parts(suppressMessages(ratings_from_long(rows)), given = merged, weights = weights)
        })
        expect_identical(fit_numbers(conger_kappa(do.call(merge, unname(rev(second))))),
                         fit_numbers(suppressMessages(conger_kappa(wide, weights = weights))),
                         label = sprintf("Conger's kappa (%s), split %d", weights, seed))
      }
    }
  }
})

test_that("5 random splits of the items, merged in 2 orders, give Light's kappa's in-memory bits", {
  # Eight raters, so that pairs share enough items for min_shared to drop some.
  long <- crowd_long(300, n_raters = 8L)
  items <- unique(long$item)
  for (seed in 1:5) {
    set.seed(200 + seed)
    chunk <- sample.int(sample(2:6, 1), length(items), TRUE)
    if (seed == 1) {
      # One chunk on the lowest two values: the pairs' cells move to the merged scale.
      low <- tapply(long$rating, long$item, function(r) all(is.na(r) | r <= 2))[items]
      chunk <- ifelse(low, 0L, chunk)
    }
    chunks <- unname(split(long, chunk[match(long$item, items)]))
    first_parts <- lapply(chunks, function(rows) agreement_parts(suppressMessages(ratings_from_long(rows)), pairs = TRUE))
    for (order in list(seq_along(chunks), sample(seq_along(chunks)))) {
      first <- do.call(merge, first_parts[order])
      expect_identical(fit_numbers(fleiss_kappa(first)), fit_numbers(fleiss_kappa(ratings_from_long(long))))
      wide <- crowd_wide(long)[, colnames(first$rater_counts)]
      for (case in list(list("none", 1), list("quadratic", 30))) {
        second <- lapply(chunks, function(rows) {
          agreement_parts(suppressMessages(ratings_from_long(rows)), given = first, weights = case[[1]],
                          min_shared = case[[2]])
        })
        from_parts <- light_kappa(do.call(merge, rev(second[order])))
        in_memory <- light_kappa(wide, weights = case[[1]], min_shared = case[[2]])
        label <- sprintf("Light's kappa (%s, min_shared %d), split %d", case[[1]], case[[2]], seed)
        expect_identical(fit_numbers(from_parts), fit_numbers(in_memory), label = label)
        expect_identical(from_parts[c("pairs_used", "pairs_total", "min_shared", "method")],
                         in_memory[c("pairs_used", "pairs_total", "min_shared", "method")], label = label)
      }
    }
  }
})

test_that("second passes over a table's rows give Conger's and Cohen's kappa of the table, and refuse what they lack", {
  set.seed(7)
  x <- matrix(sample(1:4, 400, TRUE), 100, dimnames = list(sprintf("case %d", 1:100), c("a", "b", "c", "d")))
  x[sample(400, 30)] <- NA
  rows <- list(61:100, 1:25, 26:60)
  for (columns in list(1:4, 1:2, 2:4)) {
    y <- x[, columns]
    first <- do.call(merge, lapply(rev(rows), function(r) agreement_parts(y[r, ], weights = "linear", pairs = TRUE)))
    second <- lapply(rows, function(r) agreement_parts(y[r, ], given = first))
    fit <- conger_kappa(do.call(merge, second))
    expect_identical(fit_numbers(fit), fit_numbers(suppressMessages(conger_kappa(y, weights = "linear"))))
    expect_identical(fit_numbers(light_kappa(do.call(merge, rev(second)))),
                     fit_numbers(light_kappa(y, weights = "linear")))
    if (length(columns) == 2L) {
      expect_identical(fit_numbers(cohen_kappa(do.call(merge, rev(second)))),
                       fit_numbers(suppressMessages(cohen_kappa(y, weights = "linear"))))
    }
  }
  expect_error(conger_kappa(merge(second[[1]], second[[2]])), "covers 65 of the 100 items", fixed = TRUE)
  expect_error(conger_kappa(do.call(merge, second), weights = "none"), "made with other `weights`", fixed = TRUE)
  expect_error(light_kappa(do.call(merge, second), min_shared = 2), "made with `min_shared = 1`", fixed = TRUE)
  expect_error(merge(second[[1]], agreement_parts(y[26:60, ], given = first, min_shared = 2)), "`min_shared` cannot merge",
               fixed = TRUE)
  expect_error(fleiss_kappa(second[[1]]), "serves Conger's and Cohen's kappa", fixed = TRUE,
               class = "kovrin_error_not_applicable")
  other <- agreement_parts(x[1:25, 2:4], given = merge(agreement_parts(x[1:50, 2:4]), agreement_parts(x[51:100, 2:4])))
  expect_error(merge(second[[2]], other), "different first passes", fixed = TRUE)
  expect_error(merge(second[[2]], agreement_parts(x[1:3, 2:4], given = first)), "fall in two partials", fixed = TRUE)
  expect_error(agreement_parts(x[1:10, ], given = first), "raters a that the first pass", fixed = TRUE)
  expect_error(agreement_parts(x[1:10, 2:4], given = second[[1]]), "not a second-pass partial", fixed = TRUE)
  expect_error(as.data.frame(fit, per_item = TRUE), "does not hold", class = "kovrin_error_not_applicable")
  expect_error(confint(fit, method = "bootstrap", R = 20), "does not hold", class = "kovrin_error_not_applicable")
})

test_that("partials of tables split by rows merge to the table's fit, with the weighting they were made with", {
  x <- matrix(sample(c(1, 2, 4), 240, TRUE), 60, dimnames = list(sprintf("case %d", 1:60), NULL))
  x[c(3, 50, 77, 190)] <- NA
  made <- function(rows) agreement_parts(x[rows, , drop = FALSE], weights = "quadratic", metric = "interval")
  merged <- merge(made(41:60), made(1:17), made(18:40))
  expect_identical(fit_numbers(gwet_ac(merged)), fit_numbers(gwet_ac(x, weights = "quadratic")))
  expect_identical(fit_numbers(krippendorff_alpha(merged)), fit_numbers(krippendorff_alpha(x, "interval")))
  expect_identical(fit_numbers(fleiss_kappa(merged, weights = "none")), fit_numbers(fleiss_kappa(x)))
  expect_identical(merged$items, rownames(x)[c(41:60, 1:17, 18:40)])
})

test_that("partials refuse what needs the items or each rater's global shares, and items in two chunks", {
  long <- crowd_long(120)
  parts <- chunk_parts(long, rep(1:2, 60))
  merged <- merge(parts[[1]], parts[[2]])
  fit <- fleiss_kappa(merged)
  needs_items <- "needs each item's terms, which a fit from partial results (agreement_parts()) does not hold"
  for (call in list(function() as.data.frame(fit, per_item = TRUE), function() plot(fit),
                    function() confint(fit, method = "bootstrap", R = 20))) {
    expect_error(call(), needs_items, fixed = TRUE, class = "kovrin_error_not_applicable")
  }
  for (call in list(function() conger_kappa(merged), function() cohen_kappa(merged))) {
    expect_error(call(), "each rater's own shares over all the items", fixed = TRUE,
                 class = "kovrin_error_not_applicable")
    expect_error(call(), "`given =`", fixed = TRUE)
  }
  # Light's kappa needs the pairs' tables of a first pass with `pairs = TRUE` too.
  for (partial in list(merged, agreement_parts(ratings_from_long(long[1:30, ]), given = merged))) {
    expect_error(light_kappa(partial), "the first pass of each chunk with `pairs = TRUE`", fixed = TRUE,
                 class = "kovrin_error_not_applicable")
  }
  expect_error(merge(parts[[1]], agreement_parts(ratings_from_long(long[long$item == "task-00120", ]), pairs = TRUE)),
               "with and without `pairs = TRUE`", fixed = TRUE)
  expect_error(agreement(merged), "serves the coefficients with pooled chance agreement", fixed = TRUE)
  split_item <- chunk_parts(long[-1, ], rep(1:2, 60))
  expect_error(merge(split_item[[1]], agreement_parts(ratings_from_long(long[1:2, ]))),
               "the ratings of 1 item fall in two partials (task-00001)", fixed = TRUE)
  expect_error(merge(parts[[1]], agreement_parts(ratings_from_long(long[1:3, ]), weights = "linear")),
               "different `weights` or `metric`", fixed = TRUE)
})

test_that("a saved partial loads with its layout version and gives the same fit; other versions are refused", {
  long <- crowd_long(90)
  parts <- chunk_parts(long, rep(1:3, 30))
  merged <- Reduce(merge, parts)
  path <- tempfile(fileext = ".rds")
  saveRDS(merged, path)
  loaded <- readRDS(path)
  expect_identical(loaded$format, 1L)
  expect_identical(fit_numbers(brennan_prediger(loaded)), fit_numbers(brennan_prediger(ratings_from_long(long))))
  loaded$format <- 99L
  expect_error(fleiss_kappa(loaded), "layout version 99", fixed = TRUE)
  expect_error(merge(loaded, parts[[1]]), "layout version 99", fixed = TRUE)
})
