# Plain R transcriptions of the disagreement functions, written loop by loop so that
# every addition happens in the order disagreement.h and subsets.h state. R's own sum() is not used:
# it accumulates in extended precision.
alternating_sum <- function(terms) {
  even <- 0
  odd <- 0
  for (i in seq_along(terms)) {
    if (i %% 2 == 1) even <- even + terms[[i]] else odd <- odd + terms[[i]]
  }
  odd + even
}

category <- function(x) {
  if (is.na(x) || !(abs(x) < 2^63)) return(0)
  t <- trunc(x)
  t %% 2^32  # exact for |t| < 2^63: the low 32 bits of the two's complement value
}

ref_nominal <- function(x) {
  if (length(x) == 0) return(0)
  cats <- vapply(x, category, numeric(1))
  as.double(length(x) - max(table(cats)))
}

ref_absolute <- function(x) {
  n <- length(x)
  if (n == 0) stop("median(): object has no elements")
  if (anyNA(x)) stop("median(): detected NaN")
  s <- sort(x)
  h <- n %/% 2
  u <- s[h + 1]
  m <- if (n %% 2 == 1) u else u + (s[h] - u) * 0.5
  alternating_sum(abs(x - m))
}

ref_quadratic <- function(x) {
  n <- length(x)
  if (n == 0) stop("mean(): object has no elements")
  m <- alternating_sum(x) / n
  if (!is.finite(m)) {
    m <- 0
    for (i in seq_len(n)) m <- m + (x[[i]] - m) / i
  }
  d <- x - m
  q <- sqrt(alternating_sum(d * d))
  if (q == 0 || !is.finite(q)) {
    t <- -Inf
    for (v in abs(d)) if (!is.na(v) && v > t) t <- v
    q <- if (t == 0) 0 else sqrt(alternating_sum((d / t)^2)) * t
  }
  q * q
}

ref_hubert <- function(x) {
  if (length(x) == 0) stop("Mat::operator(): index out of bounds")
  if (sum(x == x[[1]], na.rm = TRUE) == length(x)) 0 else 1
}

reference_disagreement <- list(
  nominal = ref_nominal, absolute = ref_absolute,
  quadratic = ref_quadratic, hubert = ref_hubert
)

# Ratings that reach the special cases: ties, NaN, infinities, -0, huge magnitudes.
generate_ratings <- function(n, pool = c(1:5, 2.5, -0, 0, NaN, Inf, -Inf, 1e308, -1e308, 0.1, 4294967295, -1)) {
  sample(pool, n, replace = TRUE)
}

# The subset means: every k-subset of the raters in lexicographic order (combn's
# order), each item's disagreements summed from 0 in that order, divided at the end.
reference_muds <- function(ratings, k, kind) {
  f <- reference_disagreement[[kind]]
  subsets <- combn(seq_len(ncol(ratings)), k, simplify = FALSE)
  sums <- numeric(nrow(ratings))
  for (subset in subsets) {
    for (i in seq_len(nrow(ratings))) sums[[i]] <- sums[[i]] + f(ratings[i, subset])
  }
  matrix(sums / length(subsets), ncol = 1)
}

# The estimate and its variance term with the library's means, variances and
# covariance, for inputs whose direct sums stay finite (the library then never takes
# its running fallbacks). The covariance's sum of products runs in index order, as
# the reference BLAS's matrix-vector product forms it.
ref_mean <- function(x) alternating_sum(x) / length(x)

ref_var <- function(x) {
  n <- length(x)
  if (n < 2) return(0)
  m <- ref_mean(x)
  squares <- 0
  deviations <- 0
  for (i in seq(1, n - 1, by = 2)) {  # the pairs (1, 2), (3, 4), ...
    ti <- m - x[[i]]
    tj <- m - x[[i + 1]]
    squares <- squares + (ti * ti + tj * tj)
    deviations <- deviations + (ti + tj)
  }
  if (n %% 2 == 1) {
    ti <- m - x[[n]]
    squares <- squares + ti * ti
    deviations <- deviations + ti
  }
  (squares - deviations * deviations / n) / (n - 1)
}

ref_cov <- function(a, b) {
  n <- length(a)
  ca <- a - ref_mean(a)
  cb <- b - ref_mean(b)
  if (n == 1) return(ca * cb)
  products <- 0
  for (i in seq_len(n)) products <- products + ca[[i]] * cb[[i]]
  (0 + products) / (n - 1)
}

reference_est_and_sd <- function(a, b, k) {
  a_mean <- ref_mean(a)
  b_mean <- ref_mean(b)
  q <- b_mean * b_mean
  k <- as.double(k)
  v <- c(ref_var(a), k * ref_cov(a, b), ref_var(b) * (k * k))
  w <- c(1, (-2 * a_mean) / b_mean, (a_mean * a_mean) / q) / q
  c(1 - (a_mean / b_mean), w[[2]] * v[[2]] + (w[[1]] * v[[1]] + w[[3]] * v[[3]]))
}

# Alpha of `x` under each of Krippendorff's metrics against his definitions, its
# estimate and se within `tolerance` (named estimate and se); the fits, references
# and largest distances by metric, for further checks.
expect_alpha_metrics <- function(x, tolerance, info = "") {
  values <- sort(unique(x[!is.na(x)]))
  codes <- reference_codes(x, values)
  distances <- reference_metric_distances(values, codes)
  lapply(stats::setNames(nm = names(distances)), function(metric) {
    fit <- krippendorff_alpha(x, metric)
    reference <- reference_alpha(codes, distances[[metric]])
    expect_equal(fit$estimate, reference$estimate, tolerance = tolerance[["estimate"]], info = paste(info, metric))
    expect_equal(fit$se, reference$se, tolerance = tolerance[["se"]], info = paste(info, metric))
    list(fit = fit, reference = reference, top = max(distances[[metric]]))
  })
}
