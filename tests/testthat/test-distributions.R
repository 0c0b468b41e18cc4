# The native distribution functions against R's stats on a grid of both tails,
# degrees of freedom from 0.5 to 1e7 and probabilities down to 1e-300, to 1e-13
# relative (2.5e-13 for F with a degree of freedom of 100 or more, where both the core
# and R are near that). Where a tail amplifies the last bit of its argument beyond that, by its
# condition number e = |x f(x) / G(x)| (f the density, G the tail), both R's value and
# the core's carry that rounding, and the bound widens by e ulps of the argument. A
# quantile agrees with R's, or else R's cdf (or, near the median of t, R's incomplete
# beta) finds it the inverse of p to 1e-13 in x: R's qt and qchisq lose digits near
# p = 1/2 and 1 and in the far tails of t on few degrees of freedom.

relative <- function(a, b) {
  ifelse(a == b | (is.nan(a) & is.nan(b)), 0, ifelse(is.infinite(b) | is.nan(b), Inf, abs(a - b) / abs(b)))
}

dfs <- c(0.5, 0.7, 1, 1.5, 2, 3, 5, 10, 30, 100, 1e3, 1e4, 1e5, 1e6, 1e7)
xs <- c(-10^seq(3, -3, by = -0.25), 0, 10^seq(-3, 3, by = 0.25), -37, 37, 1e10, -1e200)
positive_xs <- c(10^seq(-4, 4, by = 0.25), 1e6, 1e10)
ps <- c(10^-(300:1), 0.1 * 1:9, 1 - 10^-(1:16), 0.5 + 1e-10, 0.5 - 1e-12)

# Where R's probability is representable (not below 1e-300, where it flushes to 0 or
# a subnormal number that the core's may not match).
# `condition` is e at each point, from R's density; `bound` the relative error allowed
# beside it.
expect_cdf_close <- function(core, reference, condition, label, bound = 1e-13) {
  shown <- reference >= 1e-300
  excess <- relative(core[shown], reference[shown]) / (bound + 4 * .Machine$double.eps * condition[shown])
  worst <- max(excess)
  expect_true(worst <= 1, label = sprintf("%s: worst error %.3g of the bound", label, worst))
}

# e = |x f(x) / G(x)| where G is the tail asked for, from the logs of f and G.
condition_of <- function(x, log_density, log_tail) ifelse(x == 0 | !is.finite(x), 0, exp(log(abs(x)) + log_density - log_tail))

test_that("cdfs agree with stats' to 1e-13 over both tails", {
  for (lower in c(TRUE, FALSE)) {
    reference <- stats::pnorm(xs, lower.tail = lower)
    expect_cdf_close(core_pnorm(xs, lower), reference, condition_of(xs, stats::dnorm(xs, log = TRUE), log(reference)), "pnorm")
    for (df in c(dfs, Inf)) {
      reference <- stats::pt(xs, df, lower.tail = lower)
      expect_cdf_close(core_pt(xs, df, lower), reference, condition_of(xs, stats::dt(xs, df, log = TRUE), log(reference)), paste("pt", df))
    }
    for (df in dfs) {
      x <- positive_xs * df
      reference <- stats::pchisq(x, df, lower.tail = lower)
      expect_cdf_close(core_pchisq(x, df, lower), reference, condition_of(x, stats::dchisq(x, df, log = TRUE), log(reference)),
                       paste("pchisq", df))
    }
    for (df1 in c(0.5, 1, 3, 10, 100, 1e4, 1e7)) for (df2 in c(0.5, 1, 3, 10, 100, 1e4, 1e7)) {
      reference <- stats::pf(positive_xs, df1, df2, lower.tail = lower)
      expect_cdf_close(core_pf(positive_xs, df1, df2, lower), reference,
                       condition_of(positive_xs, stats::df(positive_xs, df1, df2, log = TRUE), log(reference)), paste("pf", df1, df2),
                       bound = if (max(df1, df2) >= 100) 2.5e-13 else 1e-13)
    }
  }
})

# The quantiles the core gives for ps, each either within 1e-13 of R's or, by
# `inverse_error`, an inverse of its p to 2e-13 in x (R's cdf adds its own rounding);
# R's quantiles beyond 1e300 or below 1e-300 in magnitude count as found where the
# core's is beyond too.
expect_quantile_close <- function(core, reference, inverse_error, label) {
  beyond <- function(x) !(abs(x) >= 1e-300 & abs(x) <= 1e300)
  compared <- !(beyond(core) & beyond(reference))
  checked <- compared & !(relative(core, reference) <= 1e-13)
  inverse <- inverse_error(core[checked], ps[checked])
  expect_true(all(inverse <= 2e-13),
              label = sprintf("%s: worst inverse error %.3g of %d quantiles", label, max(c(0, inverse)), sum(checked)))
}

# The error of x as the quantile of p, from the relative error of the smaller tail at
# x divided by its condition number.
tail_error <- function(cdf, density) {
  function(x, p) {
    upper <- p > 0.5
    tail <- ifelse(upper, cdf(x, FALSE), cdf(x, TRUE))
    (relative(tail, ifelse(upper, 1 - p, p)) + .Machine$double.eps) / condition_of(x, density(x), log(tail))
  }
}

test_that("quantiles agree with stats' to 1e-13, or invert stats' cdfs to 1e-13", {
  expect_quantile_close(core_qnorm(ps), stats::qnorm(ps), function(x, p) rep(Inf, length(x)), "qnorm")
  for (df in c(dfs, Inf)) {
    # Near the median F(t) - 1/2 is I_y(1/2, df/2) / 2 at y = t^2 / (df + t^2), and
    # its condition number near 1.
    t_error <- function(x, p) {
      centre <- abs(p - 0.5) < 0.25
      distance <- stats::pbeta(x^2 / (df + x^2), 0.5, df / 2) / 2
      tails <- tail_error(function(q, lower) stats::pt(q, df, lower.tail = lower), function(q) stats::dt(q, df, log = TRUE))(x, p)
      ifelse(p == 0.5, abs(x), ifelse(centre, relative(distance, abs(p - 0.5)) / condition_of(x, stats::dt(x, df, log = TRUE), log(distance)), tails))
    }
    expect_quantile_close(core_qt(ps, df), stats::qt(ps, df), t_error, paste("qt", df))
  }
  for (df in dfs) {
    expect_quantile_close(core_qchisq(ps, df), stats::qchisq(ps, df),
                          tail_error(function(q, lower) stats::pchisq(q, df, lower.tail = lower),
                                     function(q) stats::dchisq(q, df, log = TRUE)), paste("qchisq", df))
  }
  for (df1 in c(0.5, 3, 100, 1e7)) for (df2 in c(0.5, 3, 100, 1e7)) {
    expect_quantile_close(core_qf(ps, df1, df2), stats::qf(ps, df1, df2),
                          tail_error(function(q, lower) stats::pf(q, df1, df2, lower.tail = lower),
                                     function(q) stats::df(q, df1, df2, log = TRUE)), paste("qf", df1, df2))
  }
})

test_that("edges follow stats': ends of the supports, NA and NaN, bad parameters", {
  expect_identical(core_pnorm(c(-Inf, Inf, NA, NaN)), c(0, 1, NA, NaN))
  expect_identical(core_qnorm(c(0, 1, 0.5, NA)), c(-Inf, Inf, 0, NA))
  expect_identical(core_qt(c(0, 1), 3), c(-Inf, Inf))
  expect_identical(core_qchisq(c(0, 1), 3), c(0, Inf))
  expect_identical(core_pf(c(-1, 0, Inf), 2, 3), c(0, 0, 1))
  expect_identical(core_pt(1.5, Inf, FALSE), core_pnorm(1.5, FALSE))
  expect_true(all(is.nan(c(core_pt(1, 0), core_pt(1, -1), core_qt(0.5, NaN), core_qnorm(c(-0.1, 1.1)),
                           core_pchisq(1, -2), core_qf(0.5, 0, 1)))))
})
