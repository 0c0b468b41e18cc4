# Plain R transcriptions of the chance-disagreement computations, loop by loop in the
# order chance.h states: tuple outermost, then group and position (Cohen type)
# or item and rater (Fleiss type). Every sum and product is formed one term at a
# time, never with sum() or prod(), which accumulate in extended precision.
# Indices are 0-based as in the library and shifted by one only when R reads.
index_out_of_bounds <- "Mat::operator(): index out of bounds"
column_out_of_bounds <- "Mat::col(): index out of bounds"
r_zero <- "r is 0, but a rating tuple holds at least the held rating: r must be at least 1"
too_many <- function(K, r, count = NULL) {
  sprintf("too many index tuples: values has %d entries and r is %s, so there are %d^%s%s, more than 2147483647; use fewer values or a smaller r",
          K, format(r, scientific = FALSE), K, format(r - 1, scientific = FALSE),
          if (is.null(count)) "" else paste(" =", count))
}

# The reference function of a kind code: codes above 3 select hubert.
ref_kind <- function(kind) {
  codes <- kovrin:::kind_codes
  reference_disagreement[[names(codes)[codes == min(kind, codes[["hubert"]])]]]
}

# Index tuple number t: base-K digits, found from the last, first most significant.
ref_index_tuple <- function(t, K, len) {
  d <- numeric(len)
  rest <- t
  for (k in rev(seq_len(len))) {
    d[[k]] <- rest %% K
    rest <- rest %/% K
  }
  d
}

# Column a group entry selects; Inf (beyond every matrix) for -1 or less. Entries
# that are no index at all are not the transcription's business.
ref_group_column <- function(x) {
  if (is.na(x) || x >= 2^32) stop("group entry is not a column index")
  if (x <= -1) Inf else trunc(x)
}

ref_y <- function(d, i, col, X, v) {
  if (i >= nrow(X) || col >= ncol(X)) stop(index_out_of_bounds)
  c(X[[i + 1, col + 1]], v[d + 1])
}

ref_mus_cohen <- function(X, v, P, r, f, G) {
  K <- length(v)
  w <- numeric(nrow(X))
  for (t in seq_len(K^(r - 1)) - 1) {
    d <- ref_index_tuple(t, K, r - 1)
    for (a in seq_len(nrow(G)) - 1) {
      for (h in seq_len(ncol(G)) - 1) {
        m <- 1
        for (k in seq_len(r - 1) - 1) {
          if (k >= ncol(G) - 1) stop(index_out_of_bounds)
          if (d[[k + 1]] >= nrow(P)) stop(index_out_of_bounds)
          o <- if (k < h) k else k + 1
          column <- ref_group_column(G[[a + 1, o + 1]])
          if (column >= ncol(P)) stop(index_out_of_bounds)
          m <- m * P[[d[[k + 1]] + 1, column + 1]]
        }
        if (nrow(X) == 0) next
        z <- ref_group_column(G[[a + 1, h + 1]])
        for (i in seq_len(nrow(X)) - 1) {
          w[[i + 1]] <- w[[i + 1]] + f(ref_y(d, i, z, X, v)) * m
        }
      }
    }
  }
  matrix(w / (nrow(G) * ncol(G)), ncol = 1)
}

ref_mus_fleiss <- function(X, v, P, r, f) {
  K <- length(v)
  w <- numeric(nrow(X))
  for (t in seq_len(K^(r - 1)) - 1) {
    d <- ref_index_tuple(t, K, r - 1)
    for (i in seq_len(nrow(X)) - 1) {
      for (j in seq_len(ncol(X)) - 1) {
        if (j >= ncol(P)) stop(column_out_of_bounds)
        m <- 1
        for (s in d) m <- m * P[[s + 1, j + 1]]
        w[[i + 1]] <- w[[i + 1]] + f(ref_y(d, i, j, X, v)) * m
      }
    }
  }
  matrix(w / ncol(X), ncol = 1)
}

mus_cohen <- function(ratings, values, probs, r, kind, groups) {
  call_routine("_kovrin_mus_cohen_cpp", ratings, values, probs, r, kind, groups)
}

mus_fleiss <- function(ratings, values, probs, r, kind) {
  call_routine("_kovrin_mus_fleiss_cpp", ratings, values, probs, r, kind)
}

# The worked example shared by both types.
example <- list(
  ratings = matrix(c(0, 1), 1), values = c(0, 1),
  probs = cbind(c(0.25, 0.75), c(0.5, 0.5)), groups = matrix(c(0, 1), 1)
)

# A random problem that mostly satisfies the preconditions: K and r small enough to
# enumerate, probabilities that round in every product, ratings drawn from the
# values and from the awkward pool, groups with truncated entries.
generate_chance_problem <- function() {
  K <- sample(0:4, 1)
  r <- sample(1:4, 1)
  if (K^(r - 1) > 64) r <- 2
  values <- sample(c(0, 1, 2, 0.1, 0.3, 2.5, -1, 7), K)
  items <- sample(0:4, 1)
  raters <- sample(1:5, 1)
  pool <- c(values, 0, 1, 3, 0.1, 0.7, NaN, 1e16)
  ratings <- matrix(sample(pool, items * raters, replace = TRUE), items, raters)
  probs <- matrix(runif(max(K, 1) * raters), max(K, 1), raters)
  size <- sample(max(1, r - 1):(r + 1), 1)
  groups <- t(replicate(sample(1:3, 1), sample(0:(raters - 1), size, replace = TRUE) +
                          sample(c(0, 0, 0.9, 0.5), size, replace = TRUE)))
  if (size == 1) groups <- t(groups)
  list(ratings = ratings, values = values, probs = probs, r = r, groups = groups,
       kind = sample(0:4, 1))
}
