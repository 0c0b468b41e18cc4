# Ratings that are sets of labels: the distances from their definitions, alpha and
# percent agreement from the coincidences written out in plain R, and every way of
# giving the same sets alike.

# Passonneau's MASI and the Jaccard distance of two character vectors, from their definitions.
reference_set_distance <- function(a, b, masi) {
  a <- unique(a)
  b <- unique(b)
  united <- length(union(a, b))
  if (united == 0) return(0)
  j <- length(intersect(a, b)) / united
  m <- if (!masi || setequal(a, b)) 1 else if (all(a %in% b) || all(b %in% a)) 2 / 3 else
    if (length(intersect(a, b)) > 0) 1 / 3 else 0
  1 - j * m
}

# Krippendorff's alpha from the coincidences of each item's ordered pairs of ratings,
# each rating a set given as a character vector (NULL for missing).
reference_set_alpha <- function(rows, distance) {
  keys <- function(r) vapply(r, function(s) paste(sort(unique(s)), collapse = "\r"), "")
  observed <- 0
  values <- list()
  for (r in rows) {
    r <- Filter(Negate(is.null), r)
    m <- length(r)
    if (m < 2) next
    values <- c(values, r)
    for (i in seq_len(m)) for (j in seq_len(m)) if (i != j) observed <- observed + distance(r[[i]], r[[j]]) / (m - 1)
  }
  n <- length(values)
  expected <- 0
  for (i in seq_len(n)) for (j in seq_len(n)) if (i != j) expected <- expected + distance(values[[i]], values[[j]])
  1 - (observed / n) / (expected / (n * (n - 1)))
}

sets_table <- function() {
  list(
    list(c("a", "b"), "a", c("a", "b")),
    list("c", "c", NULL),
    list(c("a", "c"), c("b", "c"), "c"),
    list(character(0), character(0), "a"),
    list(c("a", "b", "c"), c("a", "b"), c("b", "a")),
    list("b", NULL, NULL),
    list(c("b", "c"), "b", c("c", "b"))
  )
}

as_list_columns <- function(rows) {
  columns <- lapply(seq_len(3), function(j) I(lapply(rows, `[[`, j)))
  structure(columns, names = paste0("r", 1:3), class = "data.frame", row.names = .set_row_names(length(rows)))
}

test_that("MASI and Jaccard distances follow their definitions, two empty sets at distance 0", {
  sets <- list(character(0), "a", "b", c("a", "b"), c("a", "c"), c("a", "b", "c"), c("c", "d"))
  labels <- sort(unique(unlist(sets)))
  numbered <- lapply(sets, function(s) match(s, labels))
  for (metric in c("masi", "jaccard")) {
    expected <- outer(seq_along(sets), seq_along(sets), Vectorize(function(k, l) {
      reference_set_distance(sets[[k]], sets[[l]], metric == "masi")
    }))
    expect_equal(kovrin:::call_set_distances(numbered, metric), expected, tolerance = 1e-15, info = metric)
  }
})

test_that("alpha and percent agreement on sets match the coincidences written out", {
  rows <- sets_table()
  x <- as_list_columns(rows)
  for (metric in c("masi", "jaccard")) {
    distance <- function(a, b) reference_set_distance(a, b, metric == "masi")
    fit <- krippendorff_alpha(x, metric)
    expect_equal(fit$estimate, reference_set_alpha(rows, distance), tolerance = 1e-14, info = metric)
    # A user's function giving the same distances gives the same fit.
    same <- krippendorff_alpha(x, distance)
    expect_equal(same[c("estimate", "se", "conf_int")], fit[c("estimate", "se", "conf_int")], tolerance = 1e-15)
  }
  expect_identical(fit$label, "Krippendorff's alpha (Jaccard)")
  expect_identical(krippendorff_alpha(x, "masi")$scale[1:3], c("{}", "{a}", "{b}"))
  # Percent agreement: the mean over the items with two ratings of the mean agreement 1 - d of their pairs.
  agreement <- vapply(Filter(function(r) sum(!vapply(r, is.null, TRUE)) >= 2, rows), function(r) {
    r <- Filter(Negate(is.null), r)
    pairs <- utils::combn(length(r), 2)
    mean(1 - apply(pairs, 2, function(p) reference_set_distance(r[[p[1]]], r[[p[2]]], TRUE)))
  }, numeric(1))
  expect_equal(percent_agreement(x, distance = "masi")$estimate, mean(agreement), tolerance = 1e-15)
})

test_that("sets read alike from list columns and from strings, whatever the order, spacing and repeats", {
  rows <- sets_table()
  x <- as_list_columns(rows)
  text <- as.data.frame(lapply(x, function(column) {
    vapply(column, function(s) if (is.null(s)) NA_character_ else paste(rev(c(s, s[1])), collapse = " ; "), "")
  }))
  # The empty string is a missing rating by `na`, so the empty sets are written as a lone separator.
  text[4, 1:2] <- ";"
  a <- krippendorff_alpha(x, "masi")
  b <- krippendorff_alpha(text, "masi", sep = ";")
  expect_identical(b[c("estimate", "se", "scale", "n_items")], a[c("estimate", "se", "scale", "n_items")])
  # One label a rating: the set metrics are the nominal alpha.
  plain <- data.frame(r1 = c("a", "b", "a", "c"), r2 = c("a", "b", "b", "c"))
  expect_equal(krippendorff_alpha(plain, "jaccard")$estimate, krippendorff_alpha(plain)$estimate, tolerance = 1e-15)
})

test_that("set-valued ratings are refused where they cannot be read", {
  x <- as_list_columns(sets_table())
  mixed <- x
  mixed$r3 <- c("a", "b", "c", "a", "b", "c", "a")
  refusals <- list(
    list(quote(krippendorff_alpha(x, function(a, b) -1)), "the set distance must return one number of at least 0"),
    list(quote(krippendorff_alpha(mixed, "masi")), "mixes list columns with other columns"),
    list(quote(krippendorff_alpha(data.frame(a = "x;y"), "masi", sep = "")), "`sep` must not be empty"),
    list(quote(percent_agreement(x, distance = function(a, b) 2)), "distances between 0 and 1 for agreement weights"),
    list(quote(percent_agreement(x, weights = "linear", distance = "masi")), "either `weights` or `distance`"),
    list(quote(krippendorff_alpha(x, "masi", weights = "none")), "give either `weights` or `metric`")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]], fixed = TRUE, info = deparse(r[[1]]))
})
