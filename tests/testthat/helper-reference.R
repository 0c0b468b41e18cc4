# Plain R transcriptions of the disagreement functions, written loop by loop so that
# every addition happens in the order the library promises. R's own sum() is not used:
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
