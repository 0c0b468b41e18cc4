# Plain-R statements of coefficients on data in the shapes they are printed in.

# Cohen's kappa (weights w(i, j) of agreement, 1 on the diagonal) from a two-rater
# contingency table: (po - pe) / (1 - pe), Cohen (1960, 1968).
table_kappa <- function(counts, w = diag(nrow(counts))) {
  p <- counts / sum(counts)
  po <- sum(w * p)
  pe <- sum(w * outer(rowSums(p), colSums(p)))
  (po - pe) / (1 - pe)
}

# Fleiss' (1971) kappa from items x categories counts with m ratings per item.
counts_kappa <- function(counts) {
  m <- rowSums(counts)[[1]]
  n <- nrow(counts)
  p <- colSums(counts) / (n * m)
  po <- mean((rowSums(counts^2) - m) / (m * (m - 1)))
  pe <- sum(p^2)
  (po - pe) / (1 - pe)
}

# The items x categories counts of a table of ratings.
count_ratings <- function(x, categories = sort(unique(x[!is.na(x)]))) {
  counts <- t(apply(x, 1, function(row) tabulate(match(row, categories), length(categories))))
  colnames(counts) <- categories
  counts
}

# The long form of a table of ratings, rows in a shuffled order.
long_ratings <- function(x, seed = 1) {
  long <- data.frame(item = rep(seq_len(nrow(x)), ncol(x)), rater = rep(colnames(x), each = nrow(x)),
                     rating = c(x), stringsAsFactors = FALSE)
  set.seed(seed)
  long[sample(nrow(long)), ]
}
