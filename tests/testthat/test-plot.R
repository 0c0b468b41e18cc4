# Width and height from a PNG's header: the IHDR chunk follows the 8-byte signature.
png_size <- function(path) {
  header <- readBin(path, "raw", 24L)
  expect_identical(header[1:8], as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  number <- function(bytes) sum(as.integer(bytes) * 256^(3:0))
  c(number(header[17:20]), number(header[21:24]))
}

draw <- function(picture, width = 640, height = 420) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = width, height = height)
  tryCatch(picture(), finally = grDevices::dev.off())
  path
}

test_that("the item plot and the forest plot draw pictures", {
  diagnoses <- as.matrix(read_extdata("diagnoses.csv")[, -1])
  empty <- file.size(draw(function() graphics::plot.new()))
  pictures <- list(
    items = function() plot(fleiss_kappa(diagnoses)),
    many_items = function() plot(conger_kappa(as.matrix(read_extdata("cac-raw5obser.csv")), "quadratic"), labels = FALSE),
    forest = function() plot(agreement_summary(diagnoses))
  )
  for (name in names(pictures)) {
    path <- draw(pictures[[name]])
    expect_identical(png_size(path), c(640, 420), info = name)
    expect_gt(file.size(path), 3 * empty)
  }
  fit <- fleiss_kappa(diagnoses)
  draw(function() expect_identical(expect_invisible(plot(fit)), fit))
})

# The strings a picture draws, from the device's display list.
drawn_strings <- function(picture) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path)
  grDevices::dev.control("enable")
  recorded <- tryCatch({
    picture()
    grDevices::recordPlot()
  }, finally = grDevices::dev.off())
  strings <- character()
  walk <- function(a) {
    if (is.character(a)) strings <<- c(strings, a) else if (is.list(a) || is.pairlist(a)) lapply(a, walk)
  }
  walk(recorded[[1]])
  strings
}

test_that("pictures name the coefficients as their fits do, Fleiss' kappa with its apostrophe", {
  diagnoses <- as.matrix(read_extdata("diagnoses.csv")[, -1])
  items <- drawn_strings(function() plot(fleiss_kappa(diagnoses)))
  expect_true("Fleiss' kappa 0.430" %in% items)
  forest <- drawn_strings(function() plot(agreement_summary(diagnoses)))
  expect_true(all(c("Fleiss' kappa", "Conger's kappa", "Krippendorff's alpha (nominal metric)") %in% forest))
  expect_false(any(grepl("Fleiss kappa", c(items, forest), fixed = TRUE)))
})

test_that("labels other than TRUE, FALSE or NULL are refused by name", {
  fit <- fleiss_kappa(as.matrix(read_extdata("diagnoses.csv")[, -1]))
  expect_error(draw(function() plot(fit, labels = "yes")),
               "`labels` must be TRUE, FALSE or NULL (the default: labels for at most 40 items), not a string.", fixed = TRUE)
})
