# The classical measures against published values and plain definitions written from
# their formulas here.

shrout_fleiss <- rbind(c(9, 2, 5, 8), c(6, 1, 3, 2), c(8, 4, 6, 8), c(7, 1, 2, 6), c(10, 5, 6, 9), c(6, 2, 4, 7))

# McGraw & Wong's forms from the two-way mean squares, Tables 7 and 8.
plain_icc <- function(x, model, type, unit, r0, level) {
  n <- nrow(x)
  k <- ncol(x)
  g <- mean(x)
  msr <- k * sum((rowMeans(x) - g)^2) / (n - 1)
  msc <- n * sum((colMeans(x) - g)^2) / (k - 1)
  msw <- sum((x - rowMeans(x))^2) / (n * (k - 1))
  mse <- sum((x - outer(rowMeans(x), colMeans(x), "+") + g)^2) / ((n - 1) * (k - 1))
  upper <- (1 + level) / 2
  ratio_form <- function(ms, df2, single) {
    f <- msr / ms
    fl <- f / qf(upper, n - 1, df2)
    fu <- f * qf(upper, df2, n - 1)
    if (single) {
      list(estimate = (msr - ms) / (msr + (k - 1) * ms), statistic = f * (1 - r0) / (1 + (k - 1) * r0),
           df2 = df2, lower = (fl - 1) / (fl + k - 1), upper = (fu - 1) / (fu + k - 1))
    } else {
      list(estimate = (msr - ms) / msr, statistic = f * (1 - r0), df2 = df2, lower = 1 - 1 / fl, upper = 1 - 1 / fu)
    }
  }
  single <- unit == "single"
  out <- if (model == "oneway") {
    ratio_form(msw, n * (k - 1), single)
  } else if (type == "consistency") {
    ratio_form(mse, (n - 1) * (k - 1), single)
  } else {
    rho <- (msr - mse) / (msr + (k - 1) * mse + k * (msc - mse) / n)
    satterthwaite <- function(a, b) (a * msc + b * mse)^2 / ((a * msc)^2 / (k - 1) + (b * mse)^2 / ((n - 1) * (k - 1)))
    v <- satterthwaite(k * rho / (n * (1 - rho)), 1 + k * rho * (n - 1) / (n * (1 - rho)))
    fs <- qf(upper, n - 1, v)
    fz <- qf(upper, v, n - 1)
    kk <- if (single) k else 1
    a <- kk * r0 / (n * (1 - r0))
    b <- 1 + kk * r0 * (n - 1) / (n * (1 - r0))
    term <- if (single) k * msc + (k * n - k - n) * mse else msc - mse
    list(estimate = if (single) rho else (msr - mse) / (msr + (msc - mse) / n),
         statistic = msr / (a * msc + b * mse), df2 = if (r0 == 0) (n - 1) * (k - 1) else satterthwaite(a, b),
         lower = n * (msr - fs * mse) / (fs * term + n * msr), upper = n * (fz * msr - mse) / (term + n * fz * msr))
  }
  out$p_value <- pf(out$statistic, n - 1, out$df2, lower.tail = FALSE)
  out
}

icc_forms <- expand.grid(model = c("oneway", "twoway"), type = c("agreement", "consistency"),
                         unit = c("single", "average"), stringsAsFactors = FALSE)
icc_forms <- icc_forms[!(icc_forms$model == "oneway" & icc_forms$type == "consistency"), ]

test_that("the intraclass correlations give Shrout & Fleiss' table and McGraw & Wong's formulas", {
  published <- c(`ICC(1,1)` = 0.17, `ICC(2,1)` = 0.29, `ICC(3,1)` = 0.71, `ICC(1,k)` = 0.44, `ICC(2,k)` = 0.62,
                 `ICC(3,k)` = 0.91)
  table <- icc_table(shrout_fleiss)
  expect_equal(round(table$estimate[match(names(published), table$shrout_fleiss)], 2), unname(published))
  for (r0 in c(0, 0.2)) for (level in c(0.95, 0.8)) for (i in seq_len(nrow(icc_forms))) {
    form <- icc_forms[i, ]
    fit <- icc(shrout_fleiss, form$model, form$type, form$unit, r0 = r0, level = level)
    plain <- plain_icc(shrout_fleiss, form$model, form$type, form$unit, r0, level)
    info <- paste(form, collapse = " ")
    expect_equal(fit$estimate, plain$estimate, tolerance = 1e-12, info = info)
    expect_equal(fit$statistic, plain$statistic, tolerance = 1e-12, info = info)
    expect_equal(fit$df, c(5, plain$df2), tolerance = 1e-12, info = info)
    expect_equal(fit$p_value, plain$p_value, tolerance = 1e-10, info = info)
    expect_equal(fit$conf_int, c(plain$lower, plain$upper), tolerance = 1e-10, info = info)
    expect_identical(fit$se, NA_real_)
  }
  fit <- icc(shrout_fleiss, "twoway", "agreement", "average", level = 0.95)
  expect_equal(unname(confint(fit, level = 0.8)[1, ]), unlist(plain_icc(shrout_fleiss, "twoway", "agreement",
                                                                      "average", 0, 0.8)[c("lower", "upper")],
                                                             use.names = FALSE), tolerance = 1e-10)
  # raters changes the label, not the number.
  fixed <- icc(shrout_fleiss, "twoway", "agreement", raters = "fixed")
  random <- icc(shrout_fleiss, "twoway", "agreement", raters = "random")
  expect_identical(fixed$estimate, random$estimate)
  expect_identical(c(random$shrout_fleiss, fixed$shrout_fleiss), c("ICC(2,1)", NA))
})

test_that("the one-way form takes missing ratings through the unbalanced analysis of variance", {
  x <- shrout_fleiss
  x[1, 2] <- NA
  x[3, c(1, 4)] <- NA
  x <- rbind(x, NA)
  long <- data.frame(item = factor(row(x)), y = c(x))
  long <- long[!is.na(long$y), ]
  table <- anova(lm(y ~ item, data = long))
  msb <- table[["Mean Sq"]][[1]]
  msw <- table[["Mean Sq"]][[2]]
  sizes <- tabulate(long$item, nrow(x))
  sizes <- sizes[sizes > 0]
  n0 <- (sum(sizes) - sum(sizes^2) / sum(sizes)) / (length(sizes) - 1)
  fit <- icc(x)
  expect_equal(fit$estimate, (msb - msw) / (msb + (n0 - 1) * msw), tolerance = 1e-12)
  expect_equal(icc(x, unit = "average")$estimate, (msb - msw) / msb, tolerance = 1e-12)
  expect_equal(fit$df, c(5, sum(sizes) - 6))
  expect_identical(fit$empty_items, 1)
  shown <- capture.output(print(fit))
  expect_match(shown, "1 item without any rating left out", fixed = TRUE, all = FALSE)
  expect_match(shown, "2 items with missing ratings (unbalanced, n0 = ", fixed = TRUE, all = FALSE)
  expect_error(icc(x, "twoway"), class = "kovrin_error_not_applicable")
  expect_error(icc(x, "twoway"), "2 items of `ratings` lack some", fixed = TRUE)
  expect_identical(icc_table(x)$form, c("ICC(1)", "ICC(k)"))
})

test_that("the intraclass correlations agree with psych's where it defines the same numbers", {
  skip_if_not_installed("psych")
  theirs <- psych::ICC(shrout_fleiss, lmer = FALSE)$results
  ours <- icc_table(shrout_fleiss)
  order <- match(c("ICC(1,1)", "ICC(2,1)", "ICC(3,1)", "ICC(1,k)", "ICC(2,k)", "ICC(3,k)"), ours$shrout_fleiss)
  expect_equal(ours$estimate[order], theirs$ICC, tolerance = 1e-12)
  expect_equal(ours$statistic[order], theirs$F, tolerance = 1e-12)
  # Their single-rater intervals are McGraw & Wong's; their ICC(2,k) interval is not.
  single <- 1:3
  expect_equal(ours$lower[order][single], theirs$`lower bound`[single], tolerance = 1e-8)
  expect_equal(ours$upper[order][single], theirs$`upper bound`[single], tolerance = 1e-8)
})

test_that("Kendall's W gives the anxiety table's values and its definition", {
  anxiety <- read_extdata("anxiety.csv")
  plain_w <- function(x, correct) {
    ranks <- apply(x, 2, rank)
    n <- nrow(x)
    m <- ncol(x)
    s <- sum((rowSums(ranks) - m * (n + 1) / 2)^2)
    ties <- sum(apply(x, 2, function(col) { t <- table(col); sum(t^3 - t) }))
    12 * s / (m^2 * (n^3 - n) - if (correct) m * ties else 0)
  }
  for (correct in c(TRUE, FALSE)) {
    fit <- kendall_w(anxiety, correct = correct)
    w <- plain_w(as.matrix(anxiety), correct)
    expect_equal(fit$estimate, w, tolerance = 1e-14)
    expect_equal(fit$statistic, 3 * 19 * w, tolerance = 1e-14)
    expect_equal(fit$p_value, pchisq(3 * 19 * w, 19, lower.tail = FALSE), tolerance = 1e-12)
  }
  expect_equal(round(c(kendall_w(anxiety)$estimate, kendall_w(anxiety, FALSE)$estimate), 4), c(0.5397, 0.5019))
  # Without ties W is the mean Spearman correlation over the pairs of raters, turned.
  set.seed(3)
  untied <- replicate(4, sample(12))
  pairs <- combn(4, 2)
  spearman <- mean(apply(pairs, 2, function(p) cor(untied[, p[1]], untied[, p[2]], method = "spearman")))
  expect_equal(kendall_w(untied)$mean_spearman, spearman, tolerance = 1e-12)
  anxiety[2, 3] <- NA
  expect_error(kendall_w(anxiety), "Kendall's W needs every rater's rating of each item", class = "kovrin_error_not_applicable")
})

# The vision data's two eyes, counted from its 7477 records: rows right eye,
# columns left eye, grades 1 to 4.
vision <- matrix(c(1520, 234, 117, 36, 266, 1512, 362, 82, 124, 432, 1772, 179, 66, 78, 205, 492), 4,
                 dimnames = list(paste("grade", 1:4), paste("grade", 1:4)))

plain_stuart_maxwell <- function(t) {
  q <- nrow(t) - 1
  d <- (rowSums(t) - colSums(t))[seq_len(q)]
  v <- -(t + t(t))[seq_len(q), seq_len(q), drop = FALSE]
  diag(v) <- (rowSums(t) + colSums(t) - 2 * diag(t))[seq_len(q)]
  drop(d %*% solve(v, d))
}

plain_bhapkar <- function(t) {
  n <- sum(t)
  q <- nrow(t) - 1
  p <- t / n
  d <- (rowSums(p) - colSums(p))[seq_len(q)]
  s <- -(p + t(p))[seq_len(q), seq_len(q), drop = FALSE] - outer(d, d)
  diag(s) <- (rowSums(p) + colSums(p) - 2 * diag(p))[seq_len(q)] - d^2
  n * drop(d %*% solve(s, d))
}

test_that("the tests of marginal homogeneity give the vision data's values and their definitions", {
  ratings <- ratings_from_table(vision)
  sm <- marginal_homogeneity(ratings)
  bh <- marginal_homogeneity(ratings, test = "bhapkar")
  expect_equal(round(c(sm$statistic, bh$statistic), 3), c(11.957, 11.976))
  expect_equal(sm$statistic, plain_stuart_maxwell(vision), tolerance = 1e-12)
  expect_equal(bh$statistic, plain_bhapkar(vision), tolerance = 1e-12)
  expect_identical(c(sm$df, bh$df), c(3, 3))
  expect_equal(sm$p_value, pchisq(sm$statistic, 3, lower.tail = FALSE), tolerance = 1e-12)
  expect_equal(unname(sm$shares), unname(rbind(rowSums(vision), colSums(vision)) / sum(vision)))
  # Two categories: McNemar's test, as stats computes it.
  two <- matrix(c(30, 12, 4, 20), 2)
  for (correct in c(TRUE, FALSE)) {
    fit <- marginal_homogeneity(ratings_from_table(two), test = "mcnemar", correct = correct)
    expect_equal(fit$statistic, unname(mcnemar.test(two, correct = correct)$statistic), tolerance = 1e-12)
  }
  expect_equal(marginal_homogeneity(ratings_from_table(two))$statistic, plain_stuart_maxwell(two), tolerance = 1e-12)
})

test_that("many raters: Cochran's Q on two categories, and the Wald tests on the items' contrasts", {
  set.seed(11)
  x <- matrix(sample(0:1, 3 * 40, replace = TRUE, prob = c(0.6, 0.4)), 40)
  x[, 3] <- ifelse(runif(40) < 0.3, 1L, x[, 3])
  columns <- colSums(x)
  rows <- rowSums(x)
  q <- 2 * (3 * sum(columns^2) - sum(columns)^2) / (3 * sum(columns) - sum(rows^2))
  expect_equal(marginal_homogeneity(x, test = "mcnemar")$statistic, q, tolerance = 1e-12)
  expect_identical(marginal_homogeneity(x, test = "mcnemar")$df, 2)
  # Each item's indicators of the categories but the last, each rater's against the
  # last rater's; the uncentred and centred quadratic forms.
  y <- matrix(sample(1:3, 4 * 60, replace = TRUE), 60)
  y[1, 2] <- NA
  used <- y[complete.cases(y), ]
  contrasts <- do.call(cbind, lapply(1:3, function(j) sapply(1:2, function(c) (used[, j] == c) - (used[, 4] == c))))
  s <- colSums(contrasts)
  uncentred <- drop(s %*% solve(crossprod(contrasts), s))
  centred <- nrow(used) * drop(colMeans(contrasts) %*% solve(crossprod(scale(contrasts, scale = FALSE)) / nrow(used),
                                                             colMeans(contrasts)))
  fit <- marginal_homogeneity(y)
  expect_equal(fit$statistic, uncentred, tolerance = 1e-12)
  expect_equal(marginal_homogeneity(y, test = "bhapkar")$statistic, centred, tolerance = 1e-10)
  expect_identical(c(fit$df, fit$n_items, fit$dropped), c(6, 59, 1))
  expect_match(capture.output(print(fit)), "1 item without every rater's rating left out", fixed = TRUE, all = FALSE)
  expect_error(marginal_homogeneity(y, test = "mcnemar"), "for two categories", class = "kovrin_error_not_applicable")
})

test_that("Bangdiwala's B and the agreement chart's areas follow the table", {
  ratings <- ratings_from_table(vision)
  b <- sum(diag(vision)^2) / sum(rowSums(vision) * colSums(vision))
  expect_equal(bangdiwala_b(ratings)$estimate, b, tolerance = 1e-14)
  expect_identical(bangdiwala_b(c("a", "b", "a"), y = c("a", "b", "a"))$estimate, 1)
  expect_identical(bangdiwala_b(c("a", "b"), y = c("b", "a"))$estimate, 0)
  # The drawn rectangles: grey row x column totals, dark squares of exact agreement
  # inside them, whose areas make B.
  path <- tempfile(fileext = ".png")
  grDevices::png(path)
  grDevices::dev.control("enable")
  recorded <- tryCatch({
    agreement_chart(ratings, partial = TRUE)
    grDevices::recordPlot()
  }, finally = grDevices::dev.off())
  rects <- Filter(function(e) identical(e[[2]][[1]]$name, "C_rect"), recorded[[1]])
  box <- function(colour) {
    chosen <- Filter(function(e) identical(e[[2]]$col, colour), rects)
    t(vapply(chosen, function(e) unlist(e[[2]][2:5]), numeric(4)))
  }
  grey <- box("grey85")
  dark <- box("steelblue4")
  near <- box("steelblue1")
  area <- function(r) (r[, 3] - r[, 1]) * (r[, 4] - r[, 2])
  expect_equal(area(grey), unname(rowSums(vision) * colSums(vision)))
  expect_equal(area(dark), unname(diag(vision)^2))
  inside <- function(inner, outer) all(inner[, 1:2] >= outer[, 1:2] & inner[, 3:4] <= outer[, 3:4])
  expect_true(inside(dark, near) && inside(near, grey))
  expect_equal(sum(area(dark)) / sum(area(grey)), b)
})

test_that("the number of items for Cohen's kappa is Cantor's", {
  cases <- data.frame(kappa0 = c(0.85, 0.6, 0.85, 0.6), kappa1 = c(0.7, 0.8, 0.7, 0.8), share = c(0.5, 0.3, 0.5, 0.3),
                      alternative = c("greater", "greater", "two.sided", "two.sided"), n = c(96, 100, 119, 129),
                      stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    with(cases[i, ], expect_identical(sample_size_kappa(kappa0, kappa1, c(share, share), alternative = alternative), n))
  }
  expect_error(sample_size_kappa(-0.9, 0.5, c(0.1, 0.9)), "no 2 x 2 table has these shares and both kappas")
})

test_that("agreement within a tolerance counts pairs or whole items", {
  ratings <- as.matrix(read_extdata("cac-raw4raters.csv"))
  pair_share <- function(row, d) {
    row <- row[!is.na(row)]
    if (length(row) < 2) return(NA)
    pairs <- combn(row, 2)
    mean(abs(pairs[1, ] - pairs[2, ]) <= d)
  }
  for (d in c(0, 1, 2)) {
    per_pair <- percent_agreement(ratings, tolerance = d)
    expect_equal(per_pair$estimate, mean(apply(ratings, 1, pair_share, d), na.rm = TRUE), tolerance = 1e-14)
    per_item <- percent_agreement(ratings, tolerance = d, per = "item")
    rated <- rowSums(!is.na(ratings)) >= 2
    within <- apply(ratings[rated, ], 1, function(r) diff(range(r, na.rm = TRUE)) <= d)
    expect_equal(per_item$estimate, mean(within))
    expect_equal(per_item$se, sqrt(mean(within) * (1 - mean(within)) / sum(rated)))
  }
  expect_identical(percent_agreement(ratings, tolerance = 0)$estimate, percent_agreement(ratings)$estimate)
  expect_error(percent_agreement(ratings, tolerance = -1), "`tolerance` must be a single number of at least 0, not -1.",
               fixed = TRUE)
  expect_error(percent_agreement(matrix(c("a", "b", "a", "a"), 2), tolerance = 1), "`tolerance` needs numeric ratings")
})

test_that("the one-way interval with missing ratings covers near its level on a seeded simulation", {
  set.seed(7)
  covered <- vapply(seq_len(300), function(r) {
    x <- rnorm(30, sd = sqrt(0.5)) + matrix(rnorm(120, sd = sqrt(0.5)), 30, 4)
    drop <- matrix(runif(120) < 0.25, 30, 4)
    drop[cbind(1:30, sample.int(4, 30, replace = TRUE))] <- FALSE
    x[drop] <- NA
    ci <- icc(x)$conf_int
    ci[[1]] <= 0.5 && 0.5 <= ci[[2]]
  }, logical(1))
  # 0.95 within about three Monte Carlo SEs (0.013) of 300 tables.
  expect_gt(mean(covered), 0.91)
  expect_lt(mean(covered), 0.985)
})

test_that("the summary of Cohen's kappa shows the confusion table and the tests of rater bias", {
  ratings <- ratings_from_table(vision)
  bias <- summary(cohen_kappa(ratings))$rater_bias
  expect_equal(unname(bias$table), unname(vision))
  expect_identical(bias$tests$statistic, c(marginal_homogeneity(ratings)$statistic,
                                           marginal_homogeneity(ratings, test = "bhapkar")$statistic))
  two <- ratings_from_table(matrix(c(30, 12, 4, 20), 2))
  expect_identical(summary(cohen_kappa(two))$rater_bias$tests$test, c("Stuart-Maxwell", "Bhapkar", "McNemar"))
  shown <- capture.output(print(summary(cohen_kappa(two))))
  expect_match(shown, "  McNemar: chi-squared 4.000 on 1 df, p-value 0.046", fixed = TRUE, all = FALSE)
  expect_null(summary(fleiss_kappa(ratings))$rater_bias)
})

test_that("the print of marginal homogeneity right-aligns each category's header over its shares", {
  x <- cbind(a = c("no", "unremarkable", "no", "mid", "unremarkable"), b = c("no", "no", "unremarkable", "mid", "no"))
  lines <- capture.output(print(marginal_homogeneity(x)))
  table <- lines[-seq_len(which(lines == "Shares of the categories:"))]
  ends <- function(line) as.vector(gregexpr("\\S(?=\\s|$)", line, perl = TRUE)[[1]])
  expect_length(table, 3L)
  for (row in table[-1]) expect_identical(ends(row)[-1], ends(table[[1]]), info = row)
})
