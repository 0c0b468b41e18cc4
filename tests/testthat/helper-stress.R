# A table of calls for the reliability tests: every registered routine called with
# valid arguments, with arguments R must coerce, with each kind of argument it must
# refuse, and with the inputs on which its computation fails. A routine enters the
# table with one row in `routine_rows`; the conversion cases follow from its
# argument kinds.

# What a call must give: a value, compared bit for bit, or an error with its first
# class and message; `warning` is the message of a warning R's coercion raises.
succeeds <- function(routine, args, value, warning = NULL) {
  list(routine = routine, args = args, value = value, warning = warning)
}
fails <- function(routine, args, class, message) {
  list(routine = routine, args = args, class = class, message = message)
}

extent <- function(n) sprintf("Expecting a single value: [extent=%d].", n)

# What each kind of argument must refuse, with the first class and message.
argument_refusals <- list(
  vector = list(
    list("a", "Rcpp::not_compatible", not_compatible("character")),
    list(NULL, "Rcpp::not_compatible", not_compatible("NULL")),
    list(list(1), "Rcpp::not_compatible", not_compatible("list"))
  ),
  matrix = list(
    list(c(1, 2), "Rcpp::not_a_matrix", "Not a matrix."),
    list(data.frame(a = 1), "Rcpp::not_a_matrix", "Not a matrix."),
    list(array(1, c(1, 2, 2)), "Rcpp::not_a_matrix", "Not a matrix."),
    list(matrix("a"), "Rcpp::not_compatible", not_compatible("character"))
  ),
  unsigned = list(
    list(c(1, 2), "Rcpp::not_compatible", extent(2)),
    list(numeric(), "Rcpp::not_compatible", extent(0)),
    list("a", "Rcpp::not_compatible", not_compatible("character"))
  ),
  integers = list(
    list("a", "Rcpp::not_compatible", not_compatible("character", "integer")),
    list(NULL, "Rcpp::not_compatible", not_compatible("NULL", "integer")),
    list(list(1), "Rcpp::not_compatible", not_compatible("list", "integer"))
  ),
  `optional vector` = list(
    list("a", "Rcpp::not_compatible", not_compatible("character")),
    list(list(1), "Rcpp::not_compatible", not_compatible("list"))
  ),
  strings = list(
    list(c(1.5, 2), "std::invalid_argument", "code_strings(): ratings must be strings or a matrix of integer codes"),
    list(1:2, "std::invalid_argument", "code_strings(): ratings must be strings or a matrix of integer codes"),
    list(list("a"), "std::invalid_argument", "code_strings(): ratings must be strings or a matrix of integer codes")
  ),
  categories = list(
    list(1, "std::invalid_argument", "code_strings(): categories must be strings or NULL"),
    list(c("a", NA), "std::invalid_argument", "code_strings(): categories must not be missing")
  ),
  codes = list(
    list(1, "std::invalid_argument", "missing codes must be strings"),
    list(NULL, "std::invalid_argument", "missing codes must be strings"),
    list(c("a", NA), "std::invalid_argument", "missing codes must not be NA")
  ),
  text = list(
    list(1, "std::invalid_argument", "read_numbers(): text must be strings"),
    list(factor("1"), "std::invalid_argument", "read_numbers(): text must be strings")
  ),
  signed = list(
    list(c(1L, 2L), "Rcpp::not_compatible", extent(2)),
    list(integer(), "Rcpp::not_compatible", extent(0)),
    list("a", "Rcpp::not_compatible", not_compatible("character", "integer"))
  ),
  `set cells` = list(
    list(1, "std::invalid_argument", "set ratings must be strings or a list of character vectors"),
    list(NULL, "std::invalid_argument", "set ratings must be strings or a list of character vectors")
  ),
  `label sets` = list(
    list(1, "std::invalid_argument", "sets must be a list of label numbers"),
    list(list(0L), "std::invalid_argument", "a label number must be 1 or more")
  ),
  labels = list(
    list(TRUE, "std::invalid_argument", "labels must be a plain integer, double or character vector"),
    list(factor("a"), "std::invalid_argument", "labels must be a plain integer, double or character vector"),
    list(list(1L), "std::invalid_argument", "labels must be a plain integer, double or character vector")
  )
)

# The argument kinds of the bootstrap routines, whose last two differ.
bootstrap_kinds <- function(eighth, ninth) {
  c("matrix", "matrix", "vector", "vector", "unsigned", "signed", "unsigned", eighth, ninth)
}

# What `draw` gives under the L'Ecuyer-CMRG state `stream` (six numbers), leaving
# the session's generator as it was.
stream_draws <- function(stream, draw) {
  old_kind <- RNGkind()
  old_seed <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit({
    RNGkind(old_kind[[1]], old_kind[[2]], old_kind[[3]])
    if (is.null(old_seed)) rm(".Random.seed", envir = globalenv()) else assign(".Random.seed", old_seed, globalenv())
  })
  RNGkind("L'Ecuyer-CMRG")
  assign(".Random.seed", c(10407L, as.integer(ifelse(stream >= 2^31, stream - 2^32, stream))), globalenv())
  draw
}

imaginary_discarded <- "imaginary parts discarded in coercion"

unknown_family <- "distribution: family is 0 (normal), 1 (t), 2 (F) or 3 (chi-squared)"

# agreement() and hubert_kappa() of items by two raters, from the definitions: categories
# 1, 2 with codes (1, 1), (1, 2), (2, 2), (2, 2) repeated. Observed pair disagreement 0,
# 1, 0, 0. Fleiss type: pooled shares 3/8, 5/8, so each rating's chance is 1 minus its
# category's share, the items' means 5/8, 1/2, 3/8, 3/8. Cohen type (Hubert's kappa of
# two raters is Cohen's): the raters' shares (1/2, 1/2) and (1/4, 3/4) give 5/8, 5/8,
# 3/8, 3/8. Work per item: 4 steps of counted pairs, 8 of chance; agreement()'s pairs
# are the weighted kappa's fit (`weighted`), which reads each item's 2 codes once.
two_raters <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L), c(2L, 2L))
two_rater_plan <- function(n, weighted = FALSE) {
  list(path = if (weighted) "the weighted coefficient's fit of the pairs" else "one walk over the codes of the complete pairs",
       steps = if (weighted) 2 * n else 8 * n + 16, too_many_subsets = FALSE, too_many_tuples = FALSE,
       too_many_groups = FALSE, weighted_pairs = weighted)
}
two_rater_refusal <- function(weighted = FALSE) list(plan = two_rater_plan(4, weighted), computed = FALSE, n_paired = 0)
two_rater_fit <- function(chance_terms, weighted = FALSE) {
  n <- length(chance_terms)
  observed <- rep(c(0, 1, 0, 0), n / 4)
  estimated <- reference_est_and_sd(observed, chance_terms, 2L)
  se <- sqrt(estimated[[2]] / n)
  half <- kovrin:::core_qt(0.975, n - 1) * se
  list(plan = two_rater_plan(n, weighted), computed = TRUE, n_paired = as.double(n), estimate = estimated[[1]], se = se,
       df = n - 1, variance = estimated[[2]],
       conf_int = c(lower = max(-1, estimated[[1]] - half), upper = min(1, estimated[[1]] + half)),
       p_value = kovrin:::core_pt(estimated[[1]] / se, n - 1, lower_tail = FALSE),
       observed = mean(observed), chance = mean(chance_terms), chance_is_total = FALSE, largest = 1,
       ratings = rep(2L, n), a = observed, b = chance_terms, observed_terms = observed,
       agreement = 1 - observed, chance_agreement = 1 - chance_terms)
}

# One row per routine: the kind of each argument, valid arguments with their result,
# further `cases` (every failure of its computation, and calls with something
# particular about them), and `large`: cases whose arguments are big enough (over
# 100 kilobytes) that a copy left behind by any call would show in the process's memory.
# Cohen's kappa of four items by two raters, from its definition, in numbers that
# binary fractions hold exactly (see _kovrin_cohen_fit's row).
# The 68 limbs of an exact sum (32 bits each, the lowest worth 2^-1074) holding
# m 2^e, for m below 2^18.
dyadic_limbs <- function(m, e) {
  position <- e + 1074
  replace(rep(0, 68), position %/% 32 + 1, m * 2^(position %% 32))
}

# Light's kappa of the four items of _kovrin_long_light_fit's row from partials:
# the pair's cells (1, 1), (1, 2) once and (2, 2) twice. With p_o = 3/4, p_e = 1/2
# and kappa 1/2 the items' influence terms are (3, -5, 1, 1) / 4, whose sum is 0 and
# whose squares sum to 9/4 = 9 2^-2.
light_parts_four_items <- function() {
  list(items = c(4L, 1L, 3L, 2L, 4L, 1L, 2L, 3L, 5L), raters = c(2L, 1L, 1L, 2L, 1L, 2L, 1L, 2L, 1L),
       codes = c(2L, 1L, 2L, 2L, 2L, 1L, 1L, 2L, NA),
       cells = rbind(c(1, 2, 1, 1, 1), c(1, 2, 1, 2, 1), c(1, 2, 2, 2, 2)),
       histogram = list(offsets = c(0, 1, 3, 4), categories = c(0, 0, 1, 1), counts = c(2, 1, 1, 2),
                        multiplicity = c(1, 1, 2)),
       sums = list(sum = rep(0, 68), square = dyadic_limbs(9, -2), n_items = 4))
}

cohen_four_items <- function() {
  se <- sqrt(0.75 / 4)
  list(estimate = 0.5, se = se, df = 3, variance = 0.75,
       conf_int = c(lower = 0.5 - kovrin:::core_qt(0.975, 3) * se, upper = 1),
       p_value = kovrin:::core_pt(0.5 / se, 3, lower_tail = FALSE), observed = 0.25, chance = 0.5,
       n_items = 4, n_paired = 4, n_ratings = 8, chance_is_total = FALSE, ratings = rep(2L, 4),
       observed_terms = c(0, 1, 0, 0), chance_terms = c(5, 5, 3, 3) / 8, agreement = c(1, 0, 1, 1),
       chance_agreement = c(3, 3, 5, 5) / 8)
}

# A fit's value with one more item, whose one rating is missing: it has no terms.
with_unrated_item <- function(value) {
  value$ratings <- c(value$ratings, 0L)
  for (term in c("observed_terms", "chance_terms", "agreement", "chance_agreement")) {
    value[[term]] <- c(value[[term]], NA_real_)
  }
  value
}

# Percent agreement of n items (a multiple of 3) by two raters, as items 1 and 3 of
# every three agree, from its definition: p_a = 2/3, and the variance term is the
# variance of the observed terms.
three_item_agreement <- function(n) {
  observed <- rep(c(0, 1, 0), n / 3)
  # The sample variance of the observed terms, 2 n / (9 (n - 1)), rounded once.
  variance <- (2 * n) / (9 * (n - 1))
  se <- sqrt(variance / n)
  half <- kovrin:::core_qt(0.975, n - 1) * se
  list(estimate = 2 / 3, se = se, df = n - 1, variance = variance,
       conf_int = c(lower = max(2 / 3 - half, 0), upper = min(2 / 3 + half, 1)),
       p_value = NaN, observed = 1 / 3, chance = 1, n_items = n, n_paired = n, n_ratings = 2 * n,
       chance_is_total = FALSE, ratings = rep(2L, n), observed_terms = observed, chance_terms = rep(1, n),
       agreement = 1 - observed, chance_agreement = rep(0, n))
}

# The streams R's generator makes: set.seed(seed, kind = "L'Ecuyer-CMRG"), then
# parallel::nextRNGStream(), the session's generator restored after.
r_streams <- function(seed, count) {
  old_kind <- RNGkind()
  saved <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit({
    RNGkind(old_kind[[1]], old_kind[[2]], old_kind[[3]])
    if (!is.null(saved)) assign(".Random.seed", saved, globalenv())
  })
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  stream <- .Random.seed
  streams <- matrix(0, 6, count)
  for (b in seq_len(count)) {
    streams[, b] <- stream[-1L] %% 2^32
    stream <- parallel::nextRNGStream(stream)
  }
  streams
}

routine_rows <- local({
  out_of_bounds <- index_out_of_bounds
  too_many_tuples <- too_many(2, 4294967295)
  ratings <- matrix(c(0, 1), 1)
  values <- c(0, 1)
  probs <- cbind(c(0.25, 0.75), c(0.5, 0.5))
  groups <- matrix(c(0, 1), 1)
  many_ratings <- matrix(rep(c(0, 1), each = 10000), 10000)
  subset_ratings <- rbind(c(1, 1, 2), c(3, 3, 3))
  many_subset_ratings <- subset_ratings[rep(1:2, 4000), ]
  a <- c(1, 2, 3)
  b <- c(2, 4, 6)
  many_a <- rep(c(1, 3), 10000)
  many_b <- rep(2, 20000)
  codes <- rbind(c(1L, 2L, NA), c(2L, 2L, 1L))
  w <- rbind(c(1, 0.5), c(0.5, 1))
  bad_code <- "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"
  many_codes <- codes[rep(1:2, 10000), ]
  many_pass <- list(ratings = rep(c(2L, 3L), 10000), agreement = rep(c(0.5, 2 / 3), 10000),
                    counts_by_size = cbind(0, 0, c(10000, 10000), c(10000, 20000)),
                    rater_counts = cbind(c(10000, 10000), c(0, 20000), c(10000, 0)),
                    shares = c((10000 / 2 + 10000 / 3) / 20000, (10000 / 2 + 20000 / 3) / 20000))
  pass_value <- list(ratings = c(2L, 3L), agreement = c(0.5, 2 / 3), counts_by_size = cbind(0, 0, c(1, 1), c(1, 2)),
                     rater_counts = cbind(c(1, 1), c(0, 2), c(1, 0)), shares = c((1 / 2 + 1 / 3) / 2, (1 / 2 + 2 / 3) / 2))
  # Under v = rbind(c(1, 0), c(0.5, 0.5)): f = v pi, then each item's mean of f over its ratings.
  f <- c(pass_value$shares[[1]], 0.5 * pass_value$shares[[1]] + 0.5 * pass_value$shares[[2]])
  pooled_chance <- c((f[[1]] + f[[2]]) / 2, (f[[1]] + 2 * f[[2]]) / 3)
  # Pairs of a complete table under shares (0.25, 0.75): item 1 (1, 2, 2) holds 1 against
  # value 2 and 2 twice against value 1, chance (2 x 0.25 + 0.75) / 3; item 2 (2, 2, 2)
  # 3 x 0.25 / 3. Observed: 2 of 3 pairs differ, then none.
  pair_codes <- rbind(c(1L, 2L, 2L), c(2L, 2L, 2L))
  pair_args <- list(pair_codes, c(1, 2), cbind(c(0.25, 0.75)), 0, 0, 2)
  pair_value <- list(chance = c(1.25 / 3, 0.25), observed = c(2 / 3, 0))
  # The item bootstrap's sums on two items, item 2 drawn twice by the stream's two
  # indices (as sample.int draws them), and one rating of item 1 missing.
  boot_stream <- rep(12345, 6)
  drawn <- tabulate(stream_draws(boot_stream, sample.int(2L, 2L, replace = TRUE)), 2L)
  boot_args <- list(cbind(c(1, 2)), rbind(c(1L, NA), c(2L, 1L)), c(1, 1), c(0, 0), 2, 0L, 1L,
                    cbind(boot_stream), 1)
  boot_value <- cbind(c(sum(drawn * c(1, 2)), drawn[[1]] + drawn[[2]], drawn[[2]]))
  many_streams <- matrix(boot_stream, 6, 20000)
  light_args <- list(rbind(1:2, 2:1), w, 1, cbind(boot_stream), 1)
  light_value <- list(estimates = call_routine("_kovrin_light_fit", rbind(1:2, 2:1)[rep(1:2, drawn), ], w, 1, Inf, 0.95, 0)$estimate,
                      unshared = 0)
  list(
    list(routine = "_kovrin_category_pass", kinds = c("matrix", "matrix", "matrix", "unsigned"),
         args = list(codes, w, rbind(c(1, 0), c(0.5, 0.5)), 2), value = c(pass_value, list(pooled_chance = pooled_chance)),
         cases = list(
           fails("_kovrin_category_pass", list(codes, w[, 1, drop = FALSE], matrix(0, 0, 0), 1), "std::invalid_argument",
                 "w must be a square matrix with a row for each category, not 2 x 1"),
           fails("_kovrin_category_pass", list(rbind(c(1L, 3L)), w, matrix(0, 0, 0), 1), "std::invalid_argument", bad_code),
           fails("_kovrin_category_pass", list(codes, w, diag(3), 1), "std::invalid_argument",
                 "v must be empty or, like w, 2 x 2, not 3 x 3"),
           succeeds("_kovrin_category_pass", list(codes, w, matrix(0, 0, 0), 1), pass_value),
           fails("_kovrin_category_pass", list(rbind(c(1, 1.5)), w, matrix(0, 0, 0), 1), "std::invalid_argument",
                 "the code in row 1, column 2 is 1.5, neither a category 1..2 nor missing")
         ),
         large = list(succeeds("_kovrin_category_pass", list(many_codes, w, matrix(0, 0, 0), 3), many_pass))),
    # A replicate is Light's kappa of its drawn items, bit for bit.
    list(routine = "_kovrin_light_bootstrap", kinds = c("matrix", "matrix", "unsigned", "matrix", "unsigned"),
         args = light_args, value = light_value,
         cases = list(
           fails("_kovrin_light_bootstrap", replace(light_args, 3, list(0)), "std::invalid_argument",
                 "min_shared must be at least 1"),
           fails("_kovrin_light_bootstrap", replace(light_args, 1, list(rbind(c(1L, 3L), 2:1))), "std::invalid_argument",
                 "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
           fails("_kovrin_light_bootstrap", replace(light_args, 4, list(cbind(c(0, 0, 0, 1, 1, 1)))),
                 "std::invalid_argument", "a stream is not a state of L'Ecuyer-CMRG"),
           fails("_kovrin_light_bootstrap", replace(light_args, 2, list(w[, 1, drop = FALSE])), "std::invalid_argument",
                 "w must be a square matrix with a row for each category, not 2 x 1")
         ),
         large = list(succeeds("_kovrin_light_bootstrap", replace(light_args, 4, list(many_streams)),
                               lapply(light_value, rep, 20000)))),
    # Deleting item 1 leaves the pair of raters without a shared item; deleting item 2
    # leaves item 1, (1, 2), whose observed and chance agreement are both w[1, 2].
    list(routine = "_kovrin_light_jackknife", kinds = c("matrix", "matrix", "unsigned"),
         args = list(rbind(1:2, c(1L, NA)), w, 1), value = list(estimates = c(NaN, 0), unshared = c(1, 0)),
         cases = list(fails("_kovrin_light_jackknife", list(rbind(1:2, c(1L, NA)), w, 0),
                            "std::invalid_argument", "min_shared must be at least 1")),
         large = list()),

    list(routine = "_kovrin_complete_pair_terms",
         kinds = c("matrix", "vector", "matrix", "unsigned", "unsigned", "unsigned"),
         args = pair_args, value = pair_value,
         cases = list(
           fails("_kovrin_complete_pair_terms", replace(pair_args, 3, list(matrix(1))), "std::invalid_argument",
                 "shares needs 2 rows (one per value) and 1 column, not 1 x 1"),
           fails("_kovrin_complete_pair_terms", replace(pair_args, 5, list(1)), "std::invalid_argument",
                 "shares needs 2 rows (one per value) and 3 columns (one per rater), not 2 x 1"),
           # Raters 2 and 3 draw (0, 1), rater 1 (1, 0): item 1 (1, 2, 2) holds 1 against 2 twice
           # and each 2 against 1 once, 4 of its 6 held ratings disagreeing; item 2 (2, 2, 2)
           # holds each 2 against 1 only with rater 1, 2 of 6.
           succeeds("_kovrin_complete_pair_terms",
                    replace(pair_args, c(3, 5), list(cbind(c(1, 0), c(0, 1), c(0, 1)), 1)),
                    list(chance = c(4 / 6, 2 / 6), observed = pair_value$observed)),
           fails("_kovrin_complete_pair_terms", replace(pair_args, 1, list(rbind(c(1L, 2L, NA)))), "std::invalid_argument",
                 "the code in row 1, column 3 is missing, but the table must have none missing"),
           fails("_kovrin_complete_pair_terms", replace(pair_args, 1, list(rbind(c(1, 2, 2), c(2, 2.5, 1)))),
                 "std::invalid_argument", "the code in row 2, column 2 is 2.5, neither a category 1..2 nor missing"),
           fails("_kovrin_complete_pair_terms", replace(pair_args, 2:3, list(numeric(), matrix(numeric(), 0, 1))),
                 "std::invalid_argument", "values is empty, but the table has codes"),
           succeeds("_kovrin_complete_pair_terms", replace(pair_args, 4, list(1)),
                    list(chance = pair_value$chance, observed = NULL))
         ),
         large = list(succeeds("_kovrin_complete_pair_terms",
                               replace(pair_args, c(1, 6), list(pair_codes[rep(1:2, 10000), ], 3)),
                               lapply(pair_value, rep, 10000)))),
    # Absolute distances of 1, 2.5 and 4; quadratic ones are half their squares.
    list(routine = "_kovrin_pair_disagreements", kinds = c("vector", "unsigned"), args = list(c(1, 2.5, 4), 1),
         value = abs(outer(c(1, 2.5, 4), c(1, 2.5, 4), "-")),
         cases = list(
           # Each pair scored by the quadratic kernel itself, bit for bit.
           succeeds("_kovrin_pair_disagreements", list(c(1, 2.5, 4), 2),
                    outer(c(1, 2.5, 4), c(1, 2.5, 4), Vectorize(function(s, t) call_routine("_kovrin_quadratic", c(s, t))))),
           succeeds("_kovrin_pair_disagreements", list(c(1, 2.5, 4), 0), 1 - diag(3)),
           succeeds("_kovrin_pair_disagreements", list(numeric(), 0), matrix(numeric(), 0, 0)),
           fails("_kovrin_pair_disagreements", list(c(1, NaN), 1), "std::logic_error", "median(): detected NaN")
         ),
         large = list(succeeds("_kovrin_pair_disagreements", list(as.double(1:2000), 0), 1 - diag(2000)))),
    list(routine = "_kovrin_bootstrap_sums", kinds = bootstrap_kinds("matrix", "unsigned"),
         args = boot_args, value = boot_value,
         cases = list(
           fails("_kovrin_bootstrap_sums", replace(boot_args, 3, list(1)), "std::invalid_argument",
                 "the item summaries need one row per item of the codes"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 4, list(c(0, 1))), "std::invalid_argument",
                 "an item's layer is not a whole number in 0..n_layers - 1"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 2, list(rbind(c(1L, NA), c(3L, 1L)))),
                 "std::invalid_argument", "the code in row 2, column 1 is 3, neither a category 1..2 nor missing"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 6, list(3L)), "std::invalid_argument",
                 "counting is 0 (pooled), 1 (per rater) or 2 (pairs)"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 8, list(cbind(c(0, 0, 0, 1, 1, 1)))),
                 "std::invalid_argument", "a stream is not a state of L'Ecuyer-CMRG"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 8, list(cbind(rep(-1, 6)))),
                 "std::invalid_argument", "a stream holds six whole numbers in 0..2^32 - 1"),
           fails("_kovrin_bootstrap_sums", replace(boot_args, 8, list(matrix(1, 5, 1))),
                 "std::invalid_argument", "streams needs six rows, one stream per column")
         ),
         large = list(succeeds("_kovrin_bootstrap_sums", replace(boot_args, 8, list(many_streams)),
                               boot_value[, rep(1, 20000)]))),
    list(routine = "_kovrin_jackknife_sums", kinds = bootstrap_kinds("vector", "unsigned"),
         args = replace(boot_args, 8:9, list(c(2, 1), 2)), value = cbind(c(2, 1, 1), c(1, 1, 0)),
         cases = list(fails("_kovrin_jackknife_sums", replace(boot_args, 8:9, list(c(1, 3), 2)),
                            "std::invalid_argument", "an item's group is not a whole number in 1..n_groups")),
         large = list()),
    list(routine = "_kovrin_stream_uniforms", kinds = c("vector", "unsigned"), args = list(boot_stream, 3),
         value = matrix(stream_draws(boot_stream, stats::runif(3))),
         cases = list(fails("_kovrin_stream_uniforms", list(1:5, 3), "std::invalid_argument",
                            "a stream holds six numbers")),
         large = list()),

    list(routine = "_kovrin_nominal", kinds = "vector", args = list(c(1, 1, 2)), value = 1,
         cases = list(),
         large = list(succeeds("_kovrin_nominal", list(rep(1:4, 5000)), 15000))),
    list(routine = "_kovrin_absolute", kinds = "vector", args = list(c(1, 2, 3, 10)), value = 10,
         cases = list(
           fails("_kovrin_absolute", list(numeric()), "std::logic_error", "median(): object has no elements"),
           fails("_kovrin_absolute", list(c(1, NaN)), "std::logic_error", "median(): detected NaN")
         ),
         large = list(fails("_kovrin_absolute", list(c(seq_len(19999), NaN)), "std::logic_error",
                            "median(): detected NaN"))),
    list(routine = "_kovrin_quadratic", kinds = "vector", args = list(c(1, 2, 3)),
         value = 2.0000000000000004,
         cases = list(
           fails("_kovrin_quadratic", list(numeric()), "std::logic_error", "mean(): object has no elements")
         ),
         large = list(succeeds("_kovrin_quadratic", list(rep(c(1, 3), 10000)), 20000))),
    list(routine = "_kovrin_hubert", kinds = "vector", args = list(c(2, 2, 3)), value = 1,
         cases = list(
           fails("_kovrin_hubert", list(numeric()), "std::out_of_range", out_of_bounds)
         ),
         large = list(succeeds("_kovrin_hubert", list(c(rep(2, 19999), 3)), 1))),
    list(routine = "_kovrin_mus_cohen_cpp",
         kinds = c("matrix", "vector", "matrix", "unsigned", "unsigned", "matrix"),
         args = list(ratings, values, probs, 2, 1, groups), value = matrix(0.375),
         cases = list(
           fails("_kovrin_mus_cohen_cpp", list(ratings, values, probs, 0, 1, groups),
                 "std::invalid_argument", r_zero),
           fails("_kovrin_mus_cohen_cpp", list(ratings, values, probs, -1, 1, groups),
                 "std::length_error", too_many_tuples),
           fails("_kovrin_mus_cohen_cpp", list(ratings, values, probs, 2, 1, matrix(c(0, 5), 1)),
                 "std::out_of_range", out_of_bounds),
           fails("_kovrin_mus_cohen_cpp", list(ratings, values, probs, 2, 1, matrix(c(0, NaN), 1)),
                 "std::invalid_argument", paste(
                   "rater_groups[1, 2] is NaN, which is not a column index:",
                   "group entries must be finite and below 2^32"
                 ))
         ),
         large = list(
           succeeds("_kovrin_mus_cohen_cpp", list(many_ratings, values, probs, 2, 1, groups),
                    matrix(0.375, 10000)),
           fails("_kovrin_mus_cohen_cpp", list(many_ratings, values, probs, 2, 1, matrix(c(0, 5), 1)),
                 "std::out_of_range", out_of_bounds)
         )),
    list(routine = "_kovrin_mus_fleiss_cpp",
         kinds = c("matrix", "vector", "matrix", "unsigned", "unsigned"),
         args = list(ratings, values, probs, 2, 1), value = matrix(0.625),
         cases = list(
           fails("_kovrin_mus_fleiss_cpp", list(ratings, values, probs, 0, 1),
                 "std::invalid_argument", r_zero),
           fails("_kovrin_mus_fleiss_cpp", list(ratings, values, probs, -1, 1),
                 "std::length_error", too_many_tuples),
           fails("_kovrin_mus_fleiss_cpp", list(ratings, values, probs[, 1, drop = FALSE], 2, 1),
                 "std::out_of_range", "Mat::col(): index out of bounds"),
           fails("_kovrin_mus_fleiss_cpp", list(ratings, values, probs[1, , drop = FALSE], 2, 1),
                 "std::invalid_argument",
                 "probs has 1 row but values has 2 entries: with r >= 2, probs needs a row for every value")
         ),
         large = list(
           succeeds("_kovrin_mus_fleiss_cpp", list(many_ratings, values, probs, 2, 1),
                    matrix(0.625, 10000)),
           fails("_kovrin_mus_fleiss_cpp", list(many_ratings, values, probs[, 1, drop = FALSE], 2, 1),
                 "std::out_of_range", "Mat::col(): index out of bounds")
         )),
    list(routine = "_kovrin_muds_simple_cpp", kinds = c("matrix", "unsigned", "unsigned"),
         args = list(subset_ratings, 2, 3), value = matrix(c(2 / 3, 0)),
         cases = list(
           fails("_kovrin_muds_simple_cpp", list(subset_ratings, 4, 3), "std::invalid_argument",
                 "muds(): k = 4 exceeds the number of raters (3 columns of ratings)"),
           fails("_kovrin_muds_simple_cpp", list(matrix(numeric(), 0, 34), 17, 3), "std::length_error",
                 "muds(): k = 17 of 34 raters gives more than 2147483647 subsets, the most one run can count"),
           fails("_kovrin_muds_simple_cpp", list(subset_ratings, 0, 3), "std::out_of_range", out_of_bounds),
           fails("_kovrin_muds_simple_cpp", list(subset_ratings, 0, 2), "std::logic_error",
                 "mean(): object has no elements"),
           fails("_kovrin_muds_simple_cpp", list(rbind(c(1, 2, 3), c(1, NaN, 1)), 2, 1),
                 "std::logic_error", "median(): detected NaN")
         ),
         large = list(
           succeeds("_kovrin_muds_simple_cpp", list(many_subset_ratings, 2, 3),
                    matrix(rep(c(2 / 3, 0), 4000))),
           fails("_kovrin_muds_simple_cpp", list(many_subset_ratings, 4, 3), "std::invalid_argument",
                 "muds(): k = 4 exceeds the number of raters (3 columns of ratings)")
         )),
    list(routine = "_kovrin_present_means", kinds = c("matrix", "unsigned", "unsigned", "unsigned"),
         args = list(subset_ratings, 2, 3, 2), value = matrix(c(2 / 3, 0)),
         cases = list(
           fails("_kovrin_present_means", list(subset_ratings, 4, 3, 2), "std::invalid_argument",
                 "present_means(): k = 4 exceeds the number of raters (3)"),
           fails("_kovrin_present_means", list(matrix(numeric(), 0, 34), 17, 3, 2), "std::length_error",
                 "present_means(): more than 2^31 - 1 subsets of raters"),
           succeeds("_kovrin_present_means", list(rbind(c(1, NA, 2), c(3, NaN, NA)), 0, 3, 1),
                    matrix(c(1, NaN)))
         ),
         large = list(
           succeeds("_kovrin_present_means", list(many_subset_ratings, 2, 3, 3),
                    matrix(rep(c(2 / 3, 0), 4000))),
           fails("_kovrin_present_means", list(many_subset_ratings, 4, 3, 3), "std::invalid_argument",
                 "present_means(): k = 4 exceeds the number of raters (3)")
         )),
    list(routine = "_kovrin_mus_fleiss_threads",
         kinds = c("matrix", "vector", "matrix", "unsigned", "unsigned", "unsigned"),
         args = list(ratings, values, probs, 2, 1, 2), value = matrix(0.625),
         cases = list(
           fails("_kovrin_mus_fleiss_threads", list(ratings, values, probs, 0, 1, 2),
                 "std::invalid_argument", r_zero),
           fails("_kovrin_mus_fleiss_threads", list(ratings[0, , drop = FALSE], values, probs, 0, 1, 2),
                 "std::invalid_argument", r_zero)
         ),
         large = list(
           succeeds("_kovrin_mus_fleiss_threads", list(many_ratings, values, probs, 2, 1, 3),
                    matrix(0.625, 10000)),
           fails("_kovrin_mus_fleiss_threads", list(many_ratings, values, probs[, 1, drop = FALSE], 2, 1, 3),
                 "std::out_of_range", "Mat::col(): index out of bounds")
         )),
    list(routine = "_kovrin_mus_cohen_threads",
         kinds = c("matrix", "vector", "matrix", "unsigned", "unsigned", "matrix", "unsigned"),
         args = list(ratings, values, probs, 2, 1, groups, 2), value = matrix(0.375),
         cases = list(
           fails("_kovrin_mus_cohen_threads", list(ratings, values, probs, 2, 1, matrix(c(0, 5), 1), 2),
                 "std::out_of_range", out_of_bounds)
         ),
         large = list(
           succeeds("_kovrin_mus_cohen_threads", list(many_ratings, values, probs, 2, 1, groups, 3),
                    matrix(0.375, 10000)),
           fails("_kovrin_mus_cohen_threads", list(many_ratings, values, probs, 2, 1, matrix(c(0, 5), 1), 3),
                 "std::out_of_range", out_of_bounds)
         )),
    list(routine = "_kovrin_fleiss_held_chance", kinds = c("vector", "matrix", "unsigned", "unsigned"),
         args = list(values, probs, 2, 1), value = matrix(c(0.75, 0.25, 0.5, 0.5), 2),
         cases = list(
           fails("_kovrin_fleiss_held_chance", list(values, probs[1, , drop = FALSE], 2, 1),
                 "std::invalid_argument", "fleiss_held_chance(): probs needs a row for each of the 2 values"),
           fails("_kovrin_fleiss_held_chance", list(values, probs, 0, 1),
                 "std::invalid_argument", "fleiss_held_chance(): r must be at least 1"),
           succeeds("_kovrin_fleiss_held_chance", list(values, probs, 3, 3),
                    1 - matrix(c(0.25, 0.75, 0.5, 0.5), 2)^2)
         ),
         large = list()),
    list(routine = "_kovrin_cohen_held_chance", kinds = c("vector", "matrix", "unsigned", "unsigned"),
         args = list(values, probs, 2, 1), value = matrix(c(0.5, 0.5, 0.75, 0.25), 2),
         cases = list(
           fails("_kovrin_cohen_held_chance", list(values, probs, 3, 1), "std::invalid_argument",
                 "cohen_held_chance(): r must be between 2 and the number of raters"),
           fails("_kovrin_cohen_held_chance", list(values, probs[1, , drop = FALSE], 2, 1),
                 "std::invalid_argument", "cohen_held_chance(): shares needs a row for each of the 2 values")
         ),
         large = list()),
    list(routine = "_kovrin_chance_from_table", kinds = c("matrix", "matrix", "unsigned", "unsigned", "unsigned"),
         args = list(matrix(c(1, 2), 1), matrix(c(0.75, 0.25, 0.5, 0.5), 2), 0, 0, 2), value = matrix(0.625),
         cases = list(
           fails("_kovrin_chance_from_table", list(matrix(c(1, 2), 1), matrix(0, 2, 3), 0, 0, 2), "std::invalid_argument",
                 "chance_from_table(): held needs one or more layers of a column per rater"),
           fails("_kovrin_chance_from_table", list(matrix(c(1, 3), 1), matrix(0, 2, 2), 0, 1, 2), "std::invalid_argument",
                 "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
           fails("_kovrin_chance_from_table", list(matrix(c(1, 1.5), 1), matrix(0, 2, 2), 0, 0, 2), "std::invalid_argument",
                 "the code in row 1, column 2 is 1.5, neither a category 1..2 nor missing"),
           fails("_kovrin_chance_from_table", list(matrix(c(1L, 3L), 1), matrix(0, 2, 2), 0, 0, 1), "std::invalid_argument",
                 "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
           # Two ratings read layer 0, three layer 1, which a held of one layer lacks.
           fails("_kovrin_chance_from_table", list(matrix(c(1, 2, 1), 1), matrix(0, 2, 3), 1, 0, 1), "std::out_of_range",
                 "chance_from_table(): an item has more ratings than held has layers"),
           succeeds("_kovrin_chance_from_table", list(matrix(c(1, 2, NA, 1), 2), matrix(c(0.75, 0.25, 0.5, 0.5), 2), 0, 1, 2),
                    matrix(c(0.625, 0.375)))
         ),
         large = list()),
    local({
      index <- matrix(c(1, 2, NA, 1), 2)
      held <- matrix(c(0.75, 0.25, 0.5, 0.5), 2)
      counts <- matrix(c(1, 1, 1, 0), 2)
      refused_counts <- paste("cohen_chance_from_counts(): rater_counts needs whole counts >= 0, as many rows as",
                              "held and a column per rater")
      refusal <- function(args, class, message) fails("_kovrin_cohen_chance_from_counts", args, class, message)
      list(routine = "_kovrin_cohen_chance_from_counts", kinds = c("matrix", "matrix", "vector", "matrix", "unsigned"),
           args = list(index, held, c(1, 2), counts, 2), value = matrix(c(0.625, 0.375)),
           cases = list(
             refusal(list(index, held[, 1, drop = FALSE], c(1, 2), counts, 2), "std::invalid_argument",
                     "cohen_chance_from_counts(): held needs a column per rater"),
             refusal(list(index, held, 1, counts, 2), "std::invalid_argument",
                     "cohen_chance_from_counts(): ratings needs one entry per item (row of index)"),
             refusal(list(index, held, c(1, 2), counts[, 1, drop = FALSE], 2), "std::invalid_argument", refused_counts),
             refusal(list(index, held, c(1, 2), counts - 0.5, 2), "std::invalid_argument", refused_counts),
             refusal(list(index, held, c(1, 2), -counts, 2), "std::invalid_argument", refused_counts),
             refusal(list(index, held, c(1, 2), counts * NA, 2), "std::invalid_argument", refused_counts),
             refusal(list(matrix(c(1, 3, NA, 1), 2), held, c(1, 2), counts, 2), "std::invalid_argument",
                     "the code in row 2, column 1 is 3, neither a category 1..2 nor missing")
           ),
           large = list())
    }),
    list(routine = "_kovrin_category_counts", kinds = c("matrix", "unsigned", "unsigned"),
         args = list(codes, 2, 2), value = pass_value[names(pass_value) != "agreement"],
         cases = list(
           fails("_kovrin_category_counts", list(codes, 0, 1), "std::invalid_argument", "n_values must be at least 1"),
           # Refused before tables of 2^31 categories are allocated.
           fails("_kovrin_category_counts", list(codes, 2^31, 1), "std::invalid_argument", "n_values must be below 2^31"),
           fails("_kovrin_category_counts", list(rbind(c(1L, 3L)), 2, 1), "std::invalid_argument", bad_code),
           succeeds("_kovrin_category_counts", list(codes * 1, 2, 1), pass_value[names(pass_value) != "agreement"])
         ),
         large = list(succeeds("_kovrin_category_counts", list(many_codes, 2, 3),
                               many_pass[names(many_pass) != "agreement"]))),
    local({
      coded <- function(index, scale, counts, per_item, per_rater, missing, outside = numeric(), own_index = FALSE) {
        list(index = index, own_index = own_index, scale = scale, counts = counts, per_item = per_item,
             per_rater = per_rater, missing = missing, infinite = FALSE, outside = outside)
      }
      list(routine = "_kovrin_code_numbers", kinds = c("matrix", "optional vector", "unsigned"),
           args = list(matrix(c(2, NA, 5, 2), 2), c(5, 2, 9), 1),
           value = coded(matrix(c(1L, NA, 2L, 1L), 2), c(2, 5, 9), NULL, c(2L, 1L), c(1L, 2L), 1),
           cases = list(
             # Own codes are not copied; whole numbers elsewhere are counted; others hashed.
             succeeds("_kovrin_code_numbers", list(matrix(c(1L, 2L, NA, 1L), 2), NULL, 1),
                      coded(NULL, c(1, 2), c(2, 1), c(1L, 2L), c(2L, 1L), 1, own_index = TRUE)),
             succeeds("_kovrin_code_numbers", list(matrix(c(3, 7, NA, 3), 2), NULL, 2),
                      coded(matrix(c(1L, 2L, NA, 1L), 2), c(3, 7), c(2, 1), c(1L, 2L), c(2L, 1L), 1)),
             succeeds("_kovrin_code_numbers", list(matrix(c(0.5, -1, 0.5, NaN), 2), NULL, 1),
                      coded(matrix(c(2L, 1L, 2L, NA), 2), c(-1, 0.5), NULL, c(2L, 1L), c(2L, 1L), 1)),
             succeeds("_kovrin_code_numbers", list(matrix(c(1, 4, 4, 6, 7, 8, 9, 10)), c(1, 2), 1),
                      coded(matrix(c(1L, rep(NA, 7))), c(1, 2), NULL, rep(1L, 8), 8L, 0,
                            outside = c(4, 6, 7, 8, 9, 10))),
             succeeds("_kovrin_code_numbers", list(matrix(c(1, Inf)), NULL, 2),
                      list(index = matrix(integer(), 0, 0), own_index = FALSE, scale = numeric(), counts = NULL,
                           per_item = integer(), per_rater = integer(), missing = 0, infinite = TRUE,
                           outside = numeric()))
           ),
           large = list(succeeds("_kovrin_code_numbers", list(many_codes, c(1, 2), 1),
                                 coded(many_codes, c(1, 2), NULL, rep(c(2L, 3L), 10000), c(20000L, 20000L, 10000L),
                                       10000)),
                         # Blocks of rows that each see only some of the span, and a value past it in one.
                         succeeds("_kovrin_code_numbers", list(cbind(c(rep(5L, 20000), rep(3L, 20000)), 4L), NULL, 4),
                                  coded(matrix(c(rep(3L, 20000), rep(1L, 20000), rep(2L, 40000)), ncol = 2), c(3, 4, 5),
                                        c(20000, 40000, 20000), rep(2L, 40000), c(40000L, 40000L), 0)),
                         succeeds("_kovrin_code_numbers", list(cbind(c(rep(1, 39999), 2e6 + 1)), NULL, 4),
                                  coded(cbind(c(rep(1L, 39999), 2L)), c(1, 2e6 + 1), NULL, rep(1L, 40000), 40000L, 0))))
    }),
    local({
      coded <- function(index, scale, counts, per_item, per_rater, missing, by_code = 0, outside = character(),
                        unused = integer()) {
        list(index = index, scale = scale, counts = counts, per_item = per_item, per_rater = per_rater,
             missing = missing, missing_by_code = by_code, outside = outside, unused = unused)
      }
      outside_words <- "code_strings(): a cell outside the words"
      list(routine = "_kovrin_code_strings", kinds = c("strings", "categories", "signed", "codes"),
           args = list(matrix(c(" b", "a", NA, "", "b\u00a0", "a"), 2), NULL, 0L, ""),
           value = coded(matrix(c(2L, 1L, NA, NA, 2L, 1L), 2), c("a", "b"), c(2, 2), c(2L, 2L), c(2L, 0L, 2L), 2,
                         by_code = 1),
           cases = list(
             succeeds("_kovrin_code_strings", list(matrix(c("a", "x", "y")), c("b", "a"), 1L, ""),
                      coded(matrix(c(2L, NA, NA)), c("b", "a"), c(0, 1), c(1L, 0L, 0L), 1L, 2,
                            outside = c("x", "y"))),
             # Codes count by the first that cleans alike; without "" a blank is a category.
             succeeds("_kovrin_code_strings", list(c("N/A", "", " n/a", "a"), NULL, 0L, c("n/a ", "N/A", "n/a")),
                      coded(matrix(c(NA, 1L, NA, 2L)), c("", "a"), c(1, 1), c(0L, 1L, 0L, 1L), 2L, 2,
                            by_code = c(1, 1, 0))),
             succeeds("_kovrin_code_strings", list(c("a ", "a", "x"), c(" a", "", "c", "x"), 2L, c("", "x")),
                      coded(matrix(c(1L, 1L, NA)), c("a", "c"), c(2, 0), c(1L, 1L, 0L), 2L, 1, by_code = c(0, 1),
                            unused = 2L)),
             succeeds("_kovrin_code_strings", list(matrix(c(2L, NA, 2L)), c("lo", " hi", "top"), 3L, " hi"),
                      coded(matrix(c(2L, NA, 2L)), c("lo", " hi", "top"), c(0, 2, 0), c(1L, 0L, 1L), 2L, 1,
                            by_code = numeric(), unused = c(1L, 3L))),
             fails("_kovrin_code_strings", list(matrix(4L), "a", 3L, ""), "std::invalid_argument", outside_words),
             fails("_kovrin_code_strings", list(matrix(0L), "a", 3L, ""), "std::invalid_argument", outside_words),
             fails("_kovrin_code_strings", list("a", NULL, 7L, ""), "std::invalid_argument",
                   "code_strings(): unknown source of the scale")
           ),
           large = list(succeeds("_kovrin_code_strings",
                                 list(matrix(c("a", " b")[many_codes], nrow(many_codes)), NULL, 0L, ""),
                                 coded(many_codes, c("a", "b"), c(20000, 30000), rep(c(2L, 3L), 10000),
                                       c(20000L, 20000L, 10000L), 10000))))
    }),
    local({
      read <- function(numbers, first_text = NA_character_, by_code = 0) {
        list(numbers = numbers, first_text = first_text, missing_by_code = by_code)
      }
      list(routine = "_kovrin_read_numbers", kinds = c("text", "codes"),
           args = list(c(" 1", NA, "N/A", "-2.5e1"), c("", "N/A")),
           value = read(c(1, NaN, NaN, -25), by_code = c(0, 1)),
           cases = list(
             succeeds("_kovrin_read_numbers", list(matrix(c("2", "a", "b", "")), ""),
                      read(NULL, "a", by_code = 1)),
             succeeds("_kovrin_read_numbers", list(character(), character()), read(numeric(), by_code = numeric()))
           ),
           large = list(succeeds("_kovrin_read_numbers", list(rep(c("1", "2.5"), 20000), "."),
                                 read(rep(c(1, 2.5), 20000)))))
    }),
    # The ends and the centre of a symmetric distribution are exact; NA comes back as NA.
    list(routine = "_kovrin_cdf", kinds = c("unsigned", "vector", "unsigned", "unsigned", "unsigned"),
         args = list(0, c(-Inf, 0, Inf), 0, 0, 1), value = matrix(c(0, 0.5, 1)),
         cases = list(
           fails("_kovrin_cdf", list(4, 0, 0, 0, 1), "std::invalid_argument", unknown_family),
           succeeds("_kovrin_cdf", list(1, c(-Inf, 0, NA), 3, 0, 0), matrix(c(1, 0.5, NA))),
           succeeds("_kovrin_cdf", list(3, c(0, 2), -1, 0, 1), matrix(c(NaN, NaN)))
         ),
         large = list(succeeds("_kovrin_cdf", list(0, rep(c(-Inf, 0, Inf), 10000), 0, 0, 1),
                               matrix(rep(c(0, 0.5, 1), 10000))))),
    list(routine = "_kovrin_quantile", kinds = c("unsigned", "vector", "unsigned", "unsigned"),
         args = list(0, c(0, 0.5, 1), 0, 0), value = matrix(c(-Inf, 0, Inf)),
         cases = list(
           fails("_kovrin_quantile", list(9, 0.5, 1, 1), "std::invalid_argument", unknown_family),
           succeeds("_kovrin_quantile", list(2, c(0, 1, NA, 2), 1, 1), matrix(c(0, Inf, NA, NaN)))
         ),
         large = list(succeeds("_kovrin_quantile", list(0, rep(c(0, 0.5, 1), 10000), 0, 0),
                               matrix(rep(c(-Inf, 0, Inf), 10000))))),
    # Percent agreement of three items by two raters, from its definition: items 1 and 3
    # agree, so p_a = 2/3, and the variance term is the variance of the observed terms.
    local({
      pooled <- three_item_agreement
      codes <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L))
      args <- list(codes, 0L, diag(2), 0L, Inf, 0.95, 0L, 1L, 0L)
      list(routine = "_kovrin_pooled_fit",
           kinds = c("matrix", "unsigned", "matrix", "unsigned", "unsigned", "unsigned", "unsigned", "unsigned",
                     "unsigned"),
           args = args, value = pooled(3),
           cases = list(
             fails("_kovrin_pooled_fit", replace(args, 1, list(rbind(c(1L, 3L)))), "std::invalid_argument",
                   "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
             fails("_kovrin_pooled_fit", replace(args, 4, list(11L)), "std::invalid_argument", "unknown chance model"),
             # Alpha under a metric reads the scale's values, a column, and holds no matrix
             # of distances: the nominal metric gives the bits of its matrix.
             succeeds("_kovrin_pooled_fit", replace(args, 3:4, list(matrix(c(1, 2)), 8L)),
                      utils::modifyList(call_routine("_kovrin_pooled_fit", codes, 0L, 1 - diag(2), 4L, Inf, 0.95, 0L,
                                                     1L, 0L), list(distances = NULL))),
             fails("_kovrin_pooled_fit", replace(args, 3:4, list(matrix(c(2, 1)), 6L)), "std::invalid_argument",
                   "the scale's values must be finite and increase"),
             fails("_kovrin_pooled_fit", replace(args, 3:4, list(matrix(c(-1, 1)), 7L)), "std::invalid_argument",
                   "metric = \"ratio\" needs a scale without negative values (the lowest is -1)"),
             fails("_kovrin_pooled_fit", replace(args, 3:4, list(matrix(1, 2, 2), 6L)), "std::invalid_argument",
                   "the scale's values must be finite and increase"),
             fails("_kovrin_pooled_fit", replace(args, 3, list(diag(3)[, 1:2])), "std::invalid_argument",
                   "weights must be 3 x 3, a row and a column for each category, not 3 x 2"),
             # The same items as counts per category.
             succeeds("_kovrin_pooled_fit", replace(args, 1:2, list(rbind(c(2, 0), c(1, 1), c(0, 2)), 1L)),
                      pooled(3)),
             fails("_kovrin_pooled_fit", replace(args, 1:2, list(rbind(c(2, -1)), 1L)), "std::invalid_argument",
                   "the code in row 1, column 2 is not a count of ratings (a whole number from 0)")
           ),
           large = list(succeeds("_kovrin_pooled_fit", replace(args, c(1, 8), list(codes[rep(1:3, 10000), ], 3L)),
                                 pooled(30000))))
    }),
    # Cohen's kappa of four items by two raters, from its definition, in numbers that
    # binary fractions hold exactly: p_a = 3/4; the raters' shares (1/2, 1/2) and
    # (1/4, 3/4) give the items' chance terms 3/8, 3/8, 5/8, 5/8 and p_e = 1/2, so
    # kappa = 1/2; z = a - b has the sample variance 3/16, over mean(b)^2 = 1/4.
    local({
      codes <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L), c(2L, 2L))
      args <- list(codes, diag(2), Inf, 0.95, 0L, 1L, 0L)
      list(routine = "_kovrin_cohen_fit", kinds = c("matrix", "matrix", rep("unsigned", 5)), args = args,
           value = cohen_four_items(),
           cases = list(
             fails("_kovrin_cohen_fit", replace(args, 1, list(rbind(c(1L, 3L)))), "std::invalid_argument",
                   "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
             fails("_kovrin_cohen_fit", replace(args, 1, list(matrix(1L, 2, 1))), "std::invalid_argument",
                   "Conger's kappa needs at least two raters"),
             fails("_kovrin_cohen_fit", replace(args, 1, list(cbind(1:2, NA_integer_))), "std::invalid_argument",
                   "rater 2 has no rating"),
             fails("_kovrin_cohen_fit", replace(args, 5, list(3L)), "std::invalid_argument", "unknown alternative")
           ),
           large = list())
    }),
    list(routine = "_kovrin_t_interval", kinds = rep("unsigned", 5), args = list(0.5, 0.1, 11, 0.9, -1),
         value = 0.5 + c(-1, 1) * kovrin:::core_qt(0.95, 10) * 0.1,
         cases = list(succeeds("_kovrin_t_interval", list(0.9, 1, 3, 0.95, -1), c(-1, 1)),
                      succeeds("_kovrin_t_interval", list(NaN, 1, 3, 0.95, -1), c(NaN, NaN))),
         large = list()),
    list(routine = "_kovrin_ordinal_distances", kinds = "vector", args = list(c(2, 1, 3)),
         value = matrix(c(0, 1.5, 3.5, 1.5, 0, 2, 3.5, 2, 0)^2, 3),
         cases = list(succeeds("_kovrin_ordinal_distances", list(numeric()), matrix(numeric(), 0, 0))),
         large = list()),
    # Weights and distances on the scale 1, 2, 4, each entry from its formula.
    local({
      d <- outer(c(1, 2, 4), c(1, 2, 4), "-")
      list(routine = "_kovrin_weighting_matrix", kinds = c("unsigned", "vector"), args = list(1, c(1, 2, 4)),
           value = 1 - abs(d) / 3,
           cases = list(
             succeeds("_kovrin_weighting_matrix", list(2, c(1, 2, 4)), 1 - (d / 3)^2),
             succeeds("_kovrin_weighting_matrix", list(0, 7), matrix(1)),
             fails("_kovrin_weighting_matrix", list(8, 1:2), "std::invalid_argument", "unknown weighting"),
             fails("_kovrin_weighting_matrix", list(1, c(2, 1)), "std::invalid_argument",
                   "the scale's values must increase"),
             fails("_kovrin_weighting_matrix", list(5, c(-1, 1)), "std::invalid_argument",
                   "weights = \"ratio\" needs a scale without negative values (the lowest is -1)")
           ),
           large = list())
    }),
    list(routine = "_kovrin_metric_distances", kinds = c("unsigned", "vector"), args = list(1, c(1, 2, 4)),
         value = outer(c(1, 2, 4), c(1, 2, 4), "-")^2,
         cases = list(
           succeeds("_kovrin_metric_distances", list(0, 1:2), 1 - diag(2)),
           fails("_kovrin_metric_distances", list(3, 1:2), "std::invalid_argument", "unknown metric"),
           fails("_kovrin_metric_distances", list(1, numeric()), "std::invalid_argument", "the scale has no values")
         ),
         large = list()),
    # The same three items as long ratings (item, code), in an order of their own, and
    # their histogram of count profiles: {2 of category 1} < {1 and 1} < {2 of category 2}
    # in canonical order.
    local({
      items <- c(3L, 1L, 2L, 1L, 3L, 2L)
      codes <- c(2L, 1L, 1L, 1L, 2L, 2L)
      args <- list(items, codes, 3L, diag(2), 0L, Inf, 0.95, 0L, 1L, 0L)
      list(routine = "_kovrin_long_pooled_fit",
           kinds = c("integers", "integers", "unsigned", "matrix", rep("unsigned", 6)),
           args = args, value = three_item_agreement(3),
           cases = list(
             fails("_kovrin_long_pooled_fit", replace(args, 2, list(c(2L, 1L, 3L, 1L, 2L, 2L))),
                   "std::invalid_argument", "rating 3 has a code that is neither a category 1..2 nor missing"),
             fails("_kovrin_long_pooled_fit", replace(args, 1, list(c(3L, 1L, 2L, 1L, 4L, 2L))),
                   "std::invalid_argument", "rating 5 names no item of the ratings"),
             fails("_kovrin_long_pooled_fit", replace(args, 1, list(1:2)), "std::invalid_argument",
                   "items and codes need one entry per rating")
           ),
           large = list(succeeds("_kovrin_long_pooled_fit",
                                 replace(args, 1:3, list(rep(seq_len(30000), 2), c(rep(c(1L, 1L, 2L), 10000), rep(c(1L, 2L, 2L), 10000)),
                                                       30000L)),
                                 three_item_agreement(30000))))
    }),
    # Cohen's kappa of the four items of _kovrin_cohen_fit's row, as long ratings in an
    # order of their own, with a fifth item whose one rating is missing: it has no
    # terms and leaves the four items' fit.
    local({
      items <- c(4L, 1L, 3L, 2L, 4L, 1L, 2L, 3L, 5L)
      raters <- c(2L, 1L, 1L, 2L, 1L, 2L, 1L, 2L, 1L)
      codes <- c(2L, 1L, 2L, 2L, 2L, 1L, 1L, 2L, NA)
      args <- list(items, raters, codes, 5L, 2L, diag(2), Inf, 0.95, 0L, 0L)
      value <- with_unrated_item(cohen_four_items())
      list(routine = "_kovrin_long_cohen_fit",
           kinds = c("integers", "integers", "integers", "unsigned", "unsigned", "matrix", rep("unsigned", 4)),
           args = args, value = value,
           cases = list(
             fails("_kovrin_long_cohen_fit", replace(args, 2, list(c(2L, 1L, 1L, 2L, 1L, 3L, 1L, 2L, 1L))),
                   "std::invalid_argument", "rating 6 names no rater of the ratings"),
             fails("_kovrin_long_cohen_fit", replace(args, 5, list(3L)), "std::invalid_argument", "rater 3 has no rating"),
             fails("_kovrin_long_cohen_fit", replace(args, 2, list(1:2)), "std::invalid_argument",
                   "items, raters and codes need one entry per rating")
           ),
           large = list())
    }),
    # Light's kappa of two raters is Cohen's kappa of the pair: the four items of
    # _kovrin_cohen_fit's row give its fit, each item's influence term, 3/4, -5/4, 1/4,
    # 1/4, having the same variance 3/4; the chance terms are the pair's.
    local({
      codes <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L), c(2L, 2L))
      args <- list(codes, diag(2), 1L, Inf, 0.95, 0L)
      pairs <- list(pairs_used = 1, pairs_total = 1, most_shared = 0, undefined_pair = numeric(), one_category = FALSE)
      list(routine = "_kovrin_light_fit", kinds = c("matrix", "matrix", rep("unsigned", 4)), args = args,
           value = c(cohen_four_items(), pairs),
           cases = list(
             fails("_kovrin_light_fit", replace(args, 1, list(rbind(c(1L, 3L)))), "std::invalid_argument",
                   "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
             fails("_kovrin_light_fit", replace(args, 1, list(matrix(1L, 2, 1))), "std::invalid_argument",
                   "Light's kappa needs at least two raters"),
             fails("_kovrin_light_fit", replace(args, 3, list(0L)), "std::invalid_argument",
                   "min_shared must be at least 1"),
             fails("_kovrin_light_fit", replace(args, 2, list(diag(2)[, 1, drop = FALSE])), "std::invalid_argument",
                   "w must be a square matrix with a row for each category, not 2 x 1"),
             fails("_kovrin_light_fit", replace(args, 6, list(3L)), "std::invalid_argument", "unknown alternative")
           ),
           large = list())
    }),
    # The same four items as long ratings in an order of their own, with a fifth item
    # whose one rating is missing: it has no terms and leaves the four items' fit.
    local({
      items <- c(4L, 1L, 3L, 2L, 4L, 1L, 2L, 3L, 5L)
      raters <- c(2L, 1L, 1L, 2L, 1L, 2L, 1L, 2L, 1L)
      codes <- c(2L, 1L, 2L, 2L, 2L, 1L, 1L, 2L, NA)
      args <- list(items, raters, codes, 5L, 2L, diag(2), 1L, Inf, 0.95, 0L)
      value <- with_unrated_item(c(cohen_four_items(), list(pairs_used = 1, pairs_total = 1, most_shared = 0,
                                                            undefined_pair = numeric(), one_category = FALSE)))
      list(routine = "_kovrin_long_light_fit",
           kinds = c("integers", "integers", "integers", "unsigned", "unsigned", "matrix", rep("unsigned", 4)),
           args = args, value = value,
           cases = list(
             fails("_kovrin_long_light_fit", replace(args, 2, list(c(2L, 1L, 1L, 2L, 1L, 3L, 1L, 2L, 1L))),
                   "std::invalid_argument", "rating 6 names no rater of the ratings"),
             fails("_kovrin_long_light_fit", replace(args, 1, list(c(4L, 1L, 3L, 2L, 4L, 1L, 2L, 3L, 6L))),
                   "std::invalid_argument", "rating 9 names no item of the ratings"),
             fails("_kovrin_long_light_fit", replace(args, 2, list(c(2L, 1L, 1L, 2L, 1L, 2L, 1L, 1L, 1L))),
                   "std::invalid_argument", "rating 8 rates an item its rater rated before"),
             fails("_kovrin_long_light_fit", replace(args, 2, list(1:2)), "std::invalid_argument",
                   "items, raters and codes need one entry per rating")
           ),
           large = list())
    }),
    local({
      histogram <- list(offsets = c(0, 1, 3, 4), categories = c(0L, 0L, 1L, 1L), counts = c(2L, 1L, 1L, 2L),
                        multiplicity = c(1, 1, 1))
      list(routine = "_kovrin_long_histogram", kinds = c("integers", "integers", "unsigned", "unsigned"),
           args = list(c(3L, 1L, 2L, 1L, 3L, 2L), c(2L, 1L, 1L, 1L, 2L, 2L), 3L, 2L), value = histogram,
           cases = list(
             # A missing rating leaves item 2 one rating; 40 categories pass a word's keys.
             succeeds("_kovrin_long_histogram", list(c(1L, 1L, 2L, 2L), c(1L, 1L, NA, 2L), 2L, 40L),
                      list(offsets = c(0, 1, 2), categories = c(0L, 1L), counts = c(2L, 1L), multiplicity = c(1, 1))),
             fails("_kovrin_long_histogram", list(1L, 1L, 1L, 0L), "std::invalid_argument",
                   "n_values must be at least 1")
           ),
           large = list())
    }),
    # The histogram above split into pieces, out of order and with a repeat, merges
    # into the histogram of the pieces' items.
    list(routine = "_kovrin_merged_histogram", kinds = c(rep("vector", 4), "unsigned"),
         args = list(c(0, 1, 2, 4, 5), c(1, 0, 0, 1, 0), c(2, 2, 1, 1, 2), c(1, 1, 1, 2), 2),
         value = list(offsets = c(0, 1, 3, 4), categories = c(0L, 0L, 1L, 1L), counts = c(2L, 1L, 1L, 2L),
                      multiplicity = c(3, 1, 1)),
         cases = list(
           fails("_kovrin_merged_histogram", list(c(0, 2), c(1, 0), c(1, 1), 1, 2), "std::invalid_argument",
                 "profile 1 of the histogram needs increasing categories below q with counts from 1"),
           fails("_kovrin_merged_histogram", list(c(0, 2), c(0, 1), c(1, 1), c(1, 1), 2), "std::invalid_argument",
                 paste("a histogram of profiles needs an offset per profile and one more, ending at its number of",
                       "entries, and a count per category entry")),
           fails("_kovrin_merged_histogram", list(-1, numeric(), numeric(), numeric(), 2), "std::invalid_argument",
                 "offsets must hold whole numbers from 0")
         ),
         large = list()),
    list(routine = "_kovrin_histogram_pooled_fit", kinds = c(rep("vector", 4), "matrix", rep("unsigned", 4)),
         args = list(c(0, 1, 3, 4), c(0, 0, 1, 1), c(2, 1, 1, 2), c(1, 1, 1), diag(2), 0, Inf, 0.95, 0),
         value = three_item_agreement(3)[1:12],
         cases = list(
           # Each profile's multiplicity scales the items, as 10000 copies of the table do.
           succeeds("_kovrin_histogram_pooled_fit",
                    list(c(0, 1, 3, 4), c(0, 0, 1, 1), c(2, 1, 1, 2), rep(10000, 3), diag(2), 0, Inf, 0.95, 0),
                    three_item_agreement(30000)[1:12]),
           fails("_kovrin_histogram_pooled_fit",
                 list(c(0, 1, 3, 4), c(0, 0, 1, 1), c(2, 1, 1, 2), c(1, 1, 1), diag(2), 99, Inf, 0.95, 0),
                 "std::invalid_argument", "unknown chance model")
         ),
         large = list()),
    # The classical measures on tables small enough to work out by hand: items (1, 3)
    # and (2, 2) have equal means, so the items' mean square is 0 and the within, raters'
    # and residual ones are 1.
    local({
      anova <- list(n_items = 2, n_raters = 2, n_ratings = 4, empty_items = 0, incomplete_items = 0, ms_between = 0,
                    df_between = 1, ms_within = 1, df_within = 2, n0 = 2, ms_raters = 1, df_raters = 1, ms_error = 1,
                    df_error = 1)
      many <- replace(anova, c("n_items", "n_ratings", "df_between", "df_within", "ms_raters", "ms_error", "df_error"),
                      list(20000, 40000, 19999, 20000, 10000, 10000 / 19999, 19999))
      list(routine = "_kovrin_icc_anova", kinds = "matrix", args = list(rbind(c(1, 3), c(2, 2))), value = anova,
           cases = list(
             succeeds("_kovrin_icc_anova", list(rbind(c(1, 3), c(2, NA), c(NA, NA))),
                      replace(anova, c("n_ratings", "empty_items", "incomplete_items", "ms_within", "df_within", "n0",
                                       "ms_raters", "df_raters", "ms_error", "df_error"),
                              list(3, 1, 1, 2, 1, (3 - 5 / 3) / 1, NaN, NaN, NaN, NaN))),
             fails("_kovrin_icc_anova", list(rbind(c(1, Inf))), "std::invalid_argument",
                   "ratings must be finite numbers or missing")
           ),
           large = list(succeeds("_kovrin_icc_anova", list(rbind(c(1, 3), c(2, 2))[rep(1:2, 10000), ]), many)))
    }),
    # Consistency, single rater, on the mean squares above: every term is -1, 0 or 1.
    list(routine = "_kovrin_icc_form", kinds = c("vector", "unsigned", "unsigned", "unsigned"),
         args = list(c(2, 2, 4, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 1), 2, 0, 0.95),
         value = list(estimate = -1, statistic = 0, df1 = 1, df2 = 1, p_value = 1, lower = -1, upper = -1),
         cases = list(
           fails("_kovrin_icc_form", list(1:3, 2, 0, 0.95), "std::invalid_argument",
                 "anova must hold the 14 fields of the analysis of variance"),
           fails("_kovrin_icc_form", list(c(2, 2, 4, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 1), 2, 0, 1), "std::invalid_argument",
                 "level must lie strictly between 0 and 1"),
           fails("_kovrin_icc_form", list(c(2, 2, 4, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 1), 2, 1, 0.95),
                 "std::invalid_argument", "r0 must lie in [0, 1)"),
           fails("_kovrin_icc_form", list(c(2, 2, 4, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 1), 6, 0, 0.95),
                 "std::invalid_argument", "unknown intraclass correlation form")
         ),
         large = list()),
    # Two raters who rank three items alike: rank sums 2, 4, 6 around 4, W = 12 x 8 / 96.
    list(routine = "_kovrin_kendall_w", kinds = c("matrix", "unsigned"), args = list(cbind(1:3, c(5, 7, 9)), 1),
         value = list(w = 1, statistic = 4, df = 2, p_value = kovrin:::core_pchisq(4, 2, FALSE), mean_spearman = 1,
                      n_items = 3, n_raters = 2, tie_sum = 0),
         cases = list(fails("_kovrin_kendall_w", list(cbind(1:3, c(5, NA, 9)), 1), "std::invalid_argument",
                            "Kendall's W needs every rater's rating of each item")),
         large = list()),
    list(routine = "_kovrin_items_within", kinds = c("matrix", "unsigned"),
         args = list(rbind(c(1, 2), c(1, 4), c(NA, 1)), 1), value = list(agreeing = 1, rated = 2),
         cases = list(fails("_kovrin_items_within", list(rbind(c(1, 2)), -1), "std::invalid_argument",
                            "tolerance must be a finite number of at least 0")),
         large = list()),
    # Items (1, 2), (2, 1), (1, 1) and one rater's rating alone: equal margins, so every
    # statistic is 0 but McNemar's corrected one, (|1 - 1| - 1)^2 / 2; B = 1 / (2 x 2 + 1 x 1).
    list(routine = "_kovrin_marginal_tests", kinds = c("matrix", "unsigned"),
         args = list(rbind(c(1L, 2L), c(2L, 1L), c(1L, 1L), c(2L, NA)), 2),
         value = list(stuart_maxwell = 0, bhapkar = 0, df = 1, cochran_q = 0, mcnemar_corrected = 0.5, n_used = 3,
                      dropped = 1, rater_counts = matrix(c(2, 2, 1, 1), 2), table = matrix(c(1, 1, 1, 0), 2),
                      bangdiwala = 0.2),
         cases = list(
           fails("_kovrin_marginal_tests", list(rbind(c(1L, 3L)), 2), "std::invalid_argument",
                 "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
           fails("_kovrin_marginal_tests", list(cbind(1:2), 2), "std::invalid_argument",
                 "marginal homogeneity needs at least two raters")
         ),
         large = list()),
    list(routine = "_kovrin_cantor_items", kinds = c("vector", "vector", "unsigned", "unsigned", "unsigned"),
         args = list(c(0.85, 0.7), c(0.5, 0.5), 0.05, 0.8, 0), value = 96,
         cases = list(
           fails("_kovrin_cantor_items", list(0.85, c(0.5, 0.5), 0.05, 0.8, 0), "std::invalid_argument",
                 "kappas and shares must hold two numbers"),
           fails("_kovrin_cantor_items", list(c(0.85, 0.7), c(0.5, 0.5), 0.05, 1, 0), "std::invalid_argument",
                 "power must lie strictly between 0 and 1")
         ),
         large = list()),
    # The kinds as R's functions name them, with the traits the coefficient code relies on.
    list(routine = "_kovrin_disagreement_kinds", kinds = character(), args = list(),
         value = data.frame(name = c("nominal", "absolute", "quadratic", "hubert"), code = 0:3,
                            whole_numbers = c(TRUE, FALSE, FALSE, TRUE), distances = c(FALSE, TRUE, TRUE, FALSE)),
         cases = list(), large = list()),
    list(routine = "_kovrin_est_and_sd", kinds = c("vector", "vector", "signed"),
         args = list(a, b, 2L), value = c(0.5, 0.0625),
         cases = list(
           fails("_kovrin_est_and_sd", list(numeric(), b, 2L), "std::logic_error",
                 "mean(): object has no elements"),
           fails("_kovrin_est_and_sd", list(a, c(2, 4), 2L), "std::logic_error",
                 "cov(): incompatible matrix dimensions: 1x3 and 2x1"),
           # Out of the integer range: R warns and gives its missing value.
           succeeds("_kovrin_est_and_sd", list(a, b, 3e9), reference_est_and_sd(a, b, -2147483648),
                    warning = "NAs introduced by coercion to integer range")
         ),
         large = list(
           succeeds("_kovrin_est_and_sd", list(many_a, many_b, 1L),
                    reference_est_and_sd(many_a, many_b, 1L)),
           fails("_kovrin_est_and_sd", list(many_a, many_b[-1], 1L), "std::logic_error",
                 "cov(): incompatible matrix dimensions: 1x20000 and 19999x1")
         )),
    # The null SEs of the four items of the Cohen row above: the raters' shares (1/2, 1/2)
    # and (1/4, 3/4) give p_e = 1/2 and, unweighted, the variance (1/2 + 1/4 - 9/16) / (4 / 4);
    # pooled, the shares (3/8, 5/8) give 2 (P^2 - sum p q (q - p)) / (n m (m - 1) P^2) with P = 15/32.
    local({
      codes <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L), c(2L, 2L))
      args <- list(codes, diag(2), 0L, Inf)
      list(routine = "_kovrin_null_se", kinds = c("matrix", "matrix", "unsigned", "unsigned"), args = args,
           value = sqrt(3 / 16),
           cases = list(
             succeeds("_kovrin_null_se", replace(args, 3, list(1L)), c(sqrt(2 / 8), sqrt(2 / 8))),
             fails("_kovrin_null_se", replace(args, 1, list(rbind(c(1L, NA)))), "std::invalid_argument",
                   "item 1 lacks a rating: the test under the null needs every item rated by every rater"),
             fails("_kovrin_null_se", replace(args, 1, list(matrix(1L, 2, 3))), "std::invalid_argument",
                   "the test under the null needs exactly two raters")
           ),
           large = list())
    }),
    list(routine = "_kovrin_z_tests", kinds = c("vector", "vector", "unsigned"), args = list(c(0, 2), c(1, 1), 1L),
         value = cbind(c(0, 2), c(1, 2 * kovrin:::core_pnorm(-2))),
         cases = list(fails("_kovrin_z_tests", list(1, c(1, 2), 0L), "std::invalid_argument",
                            "one null SE for each estimate"),
                      succeeds("_kovrin_z_tests", list(0, 0, 0L), cbind(NaN, NaN))),
         large = list()),
    # The Cohen row's items with the credit 1/2 for the first rater's 1 against the
    # second's 2 and none the other way: p_a = 7/8, p_e = sum w p_1k p_2l = 11/16, kappa
    # 3/5; the items' chance terms (9, 11, 12, 12) / 16 and z = a - (4/5) b give the
    # sample variance 27/400, over mean(b)^2 = 25/256.
    local({
      codes <- rbind(c(1L, 1L), c(1L, 2L), c(2L, 2L), c(2L, 2L))
      args <- list(codes, rbind(c(1, 0.5), c(0, 1)), Inf, 0.95, 0L)
      se <- sqrt(432 / 625 / 4)
      list(routine = "_kovrin_ordered_cohen", kinds = c("matrix", "matrix", rep("unsigned", 3)), args = args,
           value = list(estimate = 0.6, se = se, df = 3, variance = 432 / 625,
                        conf_int = c(lower = 0.6 - kovrin:::core_qt(0.975, 3) * se, upper = 1),
                        p_value = kovrin:::core_pt(0.6 / se, 3, lower_tail = FALSE), observed = 0.125,
                        chance = 0.3125, n_items = 4, n_paired = 4, n_ratings = 8, chance_is_total = FALSE,
                        ratings = rep(2L, 4), observed_terms = c(0, 0.5, 0, 0), chance_terms = c(7, 5, 4, 4) / 16,
                        agreement = c(1, 0.5, 1, 1), chance_agreement = c(9, 11, 12, 12) / 16),
           cases = list(
             fails("_kovrin_ordered_cohen", replace(args, 1, list(rbind(c(1L, NA)))), "std::invalid_argument",
                   "item 1 lacks a rating: weights that are not symmetric need both raters on every item"),
             fails("_kovrin_ordered_cohen", replace(args, 1, list(rbind(c(1L, 3L)))), "std::invalid_argument",
                   "a code lies outside the categories"),
             fails("_kovrin_ordered_cohen", replace(args, 5, list(3L)), "std::invalid_argument", "unknown alternative")
           ),
           large = list())
    }),
    # Sets of labels: {a, b}, {a} and {c}, numbered by size, then by their labels.
    local({
      args <- list(c("b;a", "a", NA, "c", "a ; b", ""), ";", "", 3)
      value <- list(index = matrix(c(3L, 1L, NA, 2L, 3L, NA), 3), sets = list(1L, 3L, 1:2), labels = c("a", "b", "c"))
      list(routine = "_kovrin_code_sets", kinds = c("set cells", "text", "codes", "unsigned"), args = args,
           value = value,
           cases = list(
             succeeds("_kovrin_code_sets", list(list(c("b", "a"), "a", NULL, "c", c("a", "b"), NA), character(), "", 3),
                      value),
             fails("_kovrin_code_sets", list(list(1), character(), "", 1), "std::invalid_argument",
                   "each set rating must be a character vector or NULL"),
             fails("_kovrin_code_sets", replace(args, 4, list(4)), "std::invalid_argument",
                   "the ratings do not fill whole columns of the rows"),
             fails("_kovrin_code_sets", replace(args, 2, list(c(";", ","))), "std::invalid_argument",
                   "the separator must be one string, or none")
           ),
           large = list())
    }),
    list(routine = "_kovrin_set_distances", kinds = c("label sets", "unsigned"),
         args = list(list(integer(), 1L, 1:2, 2:3), 0L),
         value = local({
           d <- matrix(1, 4, 4)
           diag(d) <- 0
           d[2, 3] <- d[3, 2] <- 1 - (1 / 2) * (2 / 3)
           d[3, 4] <- d[4, 3] <- 1 - (1 / 3) * (1 / 3)
           d
         }),
         cases = list(fails("_kovrin_set_distances", list(list(1L), 2L), "std::invalid_argument",
                            "unknown set distance")),
         large = list()),
    # The streams R's own generator makes from a seed.
    list(routine = "_kovrin_seeded_streams", kinds = c("signed", "unsigned"), args = list(-7L, 3),
         value = r_streams(-7L, 3),
         cases = list(succeeds("_kovrin_seeded_streams", list(2147483647L, 0), matrix(numeric(), 6, 0))),
         large = list(succeeds("_kovrin_seeded_streams", list(1L, 20000), r_streams(1L, 20000)))),
    # Items (1, 2) and (1, 1) under Fleiss' chance: a replicate is the fit of its drawn
    # items. Steps: each profile's categories squared plus 1 (5 + 2), the 4 weights and
    # 2 draws (the identity as 0 x 2 reads 2 weights); bytes: 120 a profile, 8 an entry,
    # 64 a category, 4 a draw, and 16 a replicate.
    local({
      pooled_codes <- rbind(1:2, c(1L, 1L))
      replicate <- suppressWarnings(kovrin::fleiss_kappa(pooled_codes[rep(1:2, drawn), , drop = FALSE], values = 1:2))$estimate
      args <- list(pooled_codes, diag(2), 3, cbind(boot_stream), 1, Inf, Inf)
      list(routine = "_kovrin_pooled_bootstrap",
           kinds = c("matrix", "matrix", "unsigned", "matrix", "unsigned", "unsigned", "unsigned"),
           args = args, value = list(steps = 13, bytes = 416, estimates = replicate, weights = numeric()),
           cases = list(
             succeeds("_kovrin_pooled_bootstrap", replace(args, 2, list(matrix(0, 0, 2))),
                      list(steps = 11, bytes = 416, estimates = replicate, weights = numeric())),
             succeeds("_kovrin_pooled_bootstrap", replace(args, 6, list(12)), list(steps = 13, bytes = 416)),
             succeeds("_kovrin_pooled_bootstrap", replace(args, 7, list(415)), list(steps = 13, bytes = 416)),
             fails("_kovrin_pooled_bootstrap", replace(args, 3, list(99)), "std::invalid_argument",
                   "unknown chance model"),
             fails("_kovrin_pooled_bootstrap", replace(args, 1, list(rbind(c(1L, 3L)))), "std::invalid_argument",
                   "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
             fails("_kovrin_pooled_bootstrap", replace(args, 4, list(cbind(c(0, 0, 0, 1, 1, 1)))),
                   "std::invalid_argument", "a stream is not a state of L'Ecuyer-CMRG"),
             fails("_kovrin_pooled_bootstrap", replace(args, 1, list(matrix(1L, 0, 2))),
                   "std::invalid_argument", "the bootstrap needs 1 to 2^31 - 1 items")
           ),
           large = list(succeeds("_kovrin_pooled_bootstrap", replace(args, 4, list(many_streams)),
                                 list(steps = 260000, bytes = 320400, estimates = rep(replicate, 20000),
                                      weights = numeric()))))
    }),
    # Profiles (1, 1) then (1, 2) in canonical order: without the first, one item of
    # disagreement against shares (1/2, 1/2), kappa -1; without the second, no chance
    # disagreement.
    list(routine = "_kovrin_pooled_jackknife", kinds = c("matrix", "matrix", "unsigned", "unsigned", "unsigned", "unsigned"),
         args = list(rbind(1:2, c(1L, 1L)), diag(2), 3, 1, Inf, Inf),
         value = list(steps = 22, bytes = 424, estimates = c(-1, NaN), weights = c(1, 1)),
         cases = list(fails("_kovrin_pooled_jackknife", list(rbind(1:2), matrix(0, 2, 3), 3, 1, Inf, Inf),
                            "std::invalid_argument", "weights must be 2 x 2, a row and a column for each category, not 2 x 3")),
         large = list()),
    # Type 6 quantiles at p (B + 1) = 1.25 and 3.75 of 0.1 .. 0.4; the jackknife's equal
    # estimates leave the acceleration 0, and half the replicates below the estimate no bias.
    list(routine = "_kovrin_bootstrap_interval", kinds = c("vector", "unsigned", "unsigned", "unsigned", "vector", "vector"),
         args = list(c(0.4, 0.1, 0.3, 0.2), 0.25, 0.5, 1, c(2, 2), c(1, 3)),
         value = c(0.75 * 0.1 + 0.25 * 0.2, 0.25 * 0.3 + 0.75 * 0.4),
         cases = list(
           succeeds("_kovrin_bootstrap_interval", list(c(0.4, 0.1, 0.3, 0.2), 0.25, 0.5, 0, numeric(), numeric()),
                    c(0.75 * 0.1 + 0.25 * 0.2, 0.25 * 0.3 + 0.75 * 0.4)),
           succeeds("_kovrin_bootstrap_interval", list(c(2, 3), 2.5, 0.5, 0, numeric(), numeric()), c(2, 1)),
           fails("_kovrin_bootstrap_interval", list(c(0.1, NaN), 0.25, 0.5, 0, numeric(), numeric()),
                 "std::invalid_argument", "the bootstrap interval needs replicates, all finite"),
           fails("_kovrin_bootstrap_interval", list(0.1, 0.25, 0.5, 1, c(NaN, 1), c(1, 1)),
                 "std::invalid_argument", "the jackknife needs a finite estimate wherever its weight is positive"),
           fails("_kovrin_bootstrap_interval", list(0.1, 0.25, 0.5, 1, 1, numeric()), "std::invalid_argument",
                 "the jackknife needs a weight of at least 0 for each estimate, of positive total")
         ),
         large = list(succeeds("_kovrin_bootstrap_interval", list(rep(c(0.1, 0.2), 10000), 0.15, 0.5, 1, c(1, 1),
                                                                   c(1, 1)), c(0.1, 0.2)))),
    local({
      args <- list(two_raters, two_raters, c(1, 2), c(3, 5), 1L, 0L, 0L, 2L, Inf, 0.95, 0L, 1e10, 1L, 0L)
      list(routine = "_kovrin_agreement_fit", kinds = c("matrix", "matrix", "vector", "vector", rep("unsigned", 10)),
           args = args, value = two_rater_fit(c(5, 4, 3, 3) / 8, weighted = TRUE),
           cases = list(
             succeeds("_kovrin_agreement_fit", replace(args, 12, list(7)), two_rater_refusal(weighted = TRUE)),
             fails("_kovrin_agreement_fit", replace(args, 8, list(3L)), "std::invalid_argument",
                   "k must be from 2 to the number of raters, and there must be two raters"),
             fails("_kovrin_agreement_fit", replace(args, 7, list(2L)), "std::invalid_argument",
                   "unknown chance type"),
             fails("_kovrin_agreement_fit", replace(args, 11, list(3L)), "std::invalid_argument",
                   "unknown alternative")
           ),
           large = list(succeeds("_kovrin_agreement_fit",
                                 replace(args, c(1:2, 4), c(rep(list(two_raters[rep(1:4, 5000), ]), 2), list(c(3, 5) * 5000))),
                                 two_rater_fit(rep(c(5, 4, 3, 3) / 8, 5000), weighted = TRUE))))
    }),
    local({
      args <- list(two_raters, two_raters, c(1, 2), c(3, 5), 1L, 1L, Inf, 0.95, 0L, 1e10, 1L, 0L)
      list(routine = "_kovrin_hubert_fit", kinds = c("matrix", "matrix", "vector", "vector", rep("unsigned", 8)),
           args = args, value = two_rater_fit(c(5, 5, 3, 3) / 8),
           cases = list(
             succeeds("_kovrin_hubert_fit", replace(args, 10, list(0)), two_rater_refusal()),
             fails("_kovrin_hubert_fit", replace(args, 1:2, list(matrix(1L, 2, 1), matrix(1L, 2, 1))),
                   "std::invalid_argument", "k must be from 2 to the number of raters, and there must be two raters")
           ),
           large = list())
    }),
    # Three items of two raters on shares (0.2, 0.8), accuracies 1 and 1/2, a tenth of
    # the ratings missing: per item the truth's uniform, then for each rater those of
    # giving the truth, of the guess and of the rating being missing, as runif() draws
    # them from the stream.
    local({
      args <- list(3, c(1, 4), c(1, 0.5), 0.1, boot_stream)
      draws <- stream_draws(boot_stream, matrix(stats::runif(3 * 7), 7))
      category <- function(u) if (u < 0.2) 1L else 2L
      rating <- function(d, j) {
        at <- 1 + 3 * (j - 1)
        if (d[[at + 3]] < 0.1) NA_integer_ else if (d[[at + 1]] < args[[3]][[j]]) category(d[[1]]) else category(d[[at + 2]])
      }
      value <- t(apply(draws, 2, function(d) c(rating(d, 1), rating(d, 2))))
      list(routine = "_kovrin_simulated_ratings", kinds = c("unsigned", "vector", "vector", "unsigned", "vector"),
           args = args, value = value,
           cases = list(
             succeeds("_kovrin_simulated_ratings", replace(args, 1, list(0)), matrix(integer(), 0, 2)),
             fails("_kovrin_simulated_ratings", replace(args, 2, list(c(1, -1))), "std::invalid_argument",
                   "shares must be non-negative numbers"),
             fails("_kovrin_simulated_ratings", replace(args, 2, list(c(0, 0))), "std::invalid_argument",
                   "shares must have a positive sum"),
             fails("_kovrin_simulated_ratings", replace(args, 3, list(c(1, 2))), "std::invalid_argument",
                   "accuracy must lie in [0, 1]"),
             fails("_kovrin_simulated_ratings", replace(args, 4, list(1)), "std::invalid_argument",
                   "missing must lie in [0, 1)"),
             fails("_kovrin_simulated_ratings", replace(args, 5, list(1:5)), "std::invalid_argument",
                   "a stream holds six numbers")
           ),
           large = list())
    }),
    # Items (1, 2), (2, 2) and (1): shares (1/2 + 0 + 1, 1/2 + 1 + 0) / 3, and of the two
    # paired items only the first splits, so each category's kappa is 1 - (1/2) / (1/2).
    list(routine = "_kovrin_category_kappas", kinds = c("matrix", "unsigned"),
         args = list(rbind(c(1L, 2L), c(2L, 2L), c(1L, NA)), 2L),
         value = list(share = c(0.5, 0.5), kappa = c(0, 0)),
         cases = list(
           succeeds("_kovrin_category_kappas", list(rbind(c(1, 1), c(1, 1)), 2L), list(share = c(1, 0), kappa = c(NaN, NaN))),
           fails("_kovrin_category_kappas", list(rbind(c(1L, 3L)), 2L), "std::invalid_argument",
                 "a code lies outside the categories")
         ),
         large = list()),
    # The codes R selects the core's choices by, as R names the choices.
    list(routine = "_kovrin_code_tables", kinds = character(), args = list(),
         value = list(
           alternative = c(greater = 0L, two.sided = 1L, less = 2L),
           family = c(normal = 0L, t = 1L, f = 2L, chi_squared = 3L),
           pooled_chance = c(none = 0L, uniform = 1L, gwet = 2L, fleiss = 3L, coincidence = 4L, ordinal = 5L,
                             interval = 6L, ratio = 7L, nominal = 8L, fleiss_linear = 9L, fleiss_quadratic = 10L),
           chance_type = c(fleiss = 0L, cohen = 1L),
           metric = c(nominal = 0L, interval = 1L, ratio = 2L),
           weighting = c(none = 0L, linear = 1L, quadratic = 2L, ordinal = 3L, radical = 4L, ratio = 5L,
                         circular = 6L, bipolar = 7L),
           scale_source = c(sorted = 0L, given = 1L, declared = 2L, ordered = 3L),
           set_distance = c(masi = 0L, jaccard = 1L),
           icc_form = c(oneway_single = 0L, oneway_average = 1L, consistency_single = 2L, consistency_average = 3L,
                        agreement_single = 4L, agreement_average = 5L),
           work_estimate = c(subsets = 0L, fleiss_chance = 1L, cohen_chance = 2L, ratio_distances = 3L,
                             ratio_distances_by_largest = 4L),
           null_model = c(cohen = 0L, fleiss = 1L),
           counting = c(pooled = 0L, rater = 1L, pairs = 2L),
           table_layout = c(codes = 0L, counts = 1L)
         ),
         cases = list(), large = list()),
    # The budget's estimates, from ?work_budget's formulas: the ratio metric's distances
    # of 4 values and items of 2 and 3 ratings, 1.5 * 4^2 + 2^2 + 3^2 (by the largest,
    # (2 + 3) * 3); 10 items by 5 raters in pairs, counted 10 * 5 * 2, enumerated
    # 10 * choose(5, 2) * 2; Fleiss-type chance of 4 items by 2 raters on 2 values in
    # pairs, 2 * (8 + 2 * (2 + 2)); the Cohen type with one group of both,
    # 2 * (1 * 2 * (4 + 2) + 2 * 2).
    local({
      args <- list(3L, 4, c(2, 3))
      steps <- function(estimate, shape, value) succeeds("_kovrin_work_steps", list(estimate, shape, double()), value)
      list(routine = "_kovrin_work_steps", kinds = c("unsigned", "vector", "vector"), args = args, value = 37,
           cases = list(
             succeeds("_kovrin_work_steps", replace(args, 1, list(4L)), 39),
             steps(0L, c(10, 5, 2, 0), 100),
             steps(0L, c(10, 5, 2, 1), 200),
             steps(1L, c(4, 2, 2, 2), 32),
             steps(2L, c(4, 2, 1, 2, 2, 2), 32),
             fails("_kovrin_work_steps", replace(args, 1, list(5L)), "std::invalid_argument",
                   "work_steps(): unknown estimate"),
             fails("_kovrin_work_steps", replace(args, 2, list(c(4, 1))), "std::invalid_argument",
                   "work_steps(): the shape of this estimate has the wrong length"),
             fails("_kovrin_work_steps", list(0L, c(10, 5, 2, -1), double()), "std::invalid_argument",
                   "work_steps(): the kind is a code from 0 to 255")
           ),
           large = list())
    }),
    # One thread per 2^15 ratings, at most the first argument's, at least one.
    list(routine = "_kovrin_threads_for_work", kinds = c("unsigned", "unsigned"), args = list(4, 3 * 2^15 + 1),
         value = 3,
         cases = list(succeeds("_kovrin_threads_for_work", list(4, 2^15 - 1), 1),
                      succeeds("_kovrin_threads_for_work", list(4, 1e15), 4),
                      succeeds("_kovrin_threads_for_work", list(0, 1e15), 1),
                      succeeds("_kovrin_threads_for_work", list(4, NaN), 1)),
         large = list()),
    # Labels coded in order of first appearance: integers that are their own codes come
    # back as they are; strings of two encodings that could spell one label are left to R.
    local({
      coded <- function(codes, first) list(codes = codes, first = first)
      latin1 <- `Encoding<-`("caf\xe9", "latin1")
      # Labels are not numbers to coerce (a complex label is refused, not rounded): the
      # valid call holds strings, and numbers come as cases of their own.
      list(routine = "_kovrin_labels_in_order", kinds = "labels",
           args = list(c("b", "a", "b", "")), value = coded(c(1L, 2L, 1L, 3L), c(1L, 2L, 4L)),
           cases = list(
             succeeds("_kovrin_labels_in_order", list(c(7L, 3L, 7L, 9L, 3L)), coded(c(1L, 2L, 1L, 3L, 2L), c(1L, 2L, 4L))),
             succeeds("_kovrin_labels_in_order", list(c(1L, 1L, 2L, 1L, 3L)), coded(c(1L, 1L, 2L, 1L, 3L), c(1L, 3L, 5L))),
             succeeds("_kovrin_labels_in_order", list(c(0, -2.5, -0, 1e300)), coded(c(1L, 2L, 1L, 3L), c(1L, 2L, 4L))),
             succeeds("_kovrin_labels_in_order", list(c("a", latin1)), NULL),
             fails("_kovrin_labels_in_order", list(c(7, 3) + 1i), "std::invalid_argument",
                   "labels must be a plain integer, double or character vector")
           ),
           large = list(succeeds("_kovrin_labels_in_order", list(rep(c("e", "d", "f"), 20000)),
                                 coded(rep(1:3, 20000), 1:3))))
    }),
    local({
      args <- list(c(2L, 1L, 2L, 1L), c(1L, 1L, 2L, 2L), 2L, 2L)
      list(routine = "_kovrin_repeated_pairs", kinds = c("integers", "integers", "unsigned", "unsigned"),
           args = args, value = FALSE,
           cases = list(
             succeeds("_kovrin_repeated_pairs", replace(args, 2, list(c(1L, 1L, 2L, 1L))), TRUE),
             fails("_kovrin_repeated_pairs", replace(args, 1, list(c(2L, 3L, 2L, 1L))), "std::invalid_argument",
                   "rating 2 names no item of the ratings"),
             fails("_kovrin_repeated_pairs", replace(args, 2, list(c(1L, 1L, 0L, 2L))), "std::invalid_argument",
                   "rating 3 names no rater of the ratings"),
             fails("_kovrin_repeated_pairs", replace(args, 2, list(1:3)), "std::invalid_argument",
                   "items and raters need one entry per rating")
           ),
           large = list(succeeds("_kovrin_repeated_pairs", list(rep(1:30000, 2), rep(1:2, each = 30000), 30000L, 2L),
                                 FALSE)))
    }),
    # Conger's kappa of the four items of _kovrin_long_cohen_fit's row from partials:
    # with mean(a) = 1/4, mean(b) = 1/2 and so 2 R = 1, d = a - b + 1/4 is
    # (-3, 5, -1, -1) / 8, whose sum is 0 and whose squares sum to 9/16 = 9 2^-4.
    local({
      histogram <- list(offsets = c(0, 1, 3, 4), categories = c(0, 0, 1, 1), counts = c(2, 1, 1, 2),
                        multiplicity = c(1, 1, 2))
      rater_counts <- matrix(c(2, 2, 1, 3), 2)
      sums <- list(deviation = rep(0, 68), square = dyadic_limbs(9, -4), n_items = 4)
      args <- list(c(4L, 1L, 3L, 2L, 4L, 1L, 2L, 3L, 5L), c(2L, 1L, 1L, 2L, 1L, 2L, 1L, 2L, 1L),
                   c(2L, 1L, 2L, 2L, 2L, 1L, 1L, 2L, NA), 5L, histogram$offsets, histogram$categories,
                   histogram$counts, histogram$multiplicity, rater_counts, diag(2))
      list(routine = "_kovrin_cohen_chunk_sums",
           kinds = c("integers", "integers", "integers", "unsigned", rep("vector", 4), "matrix", "matrix"),
           args = args, value = sums,
           cases = list(
             fails("_kovrin_cohen_chunk_sums", replace(args, 2, list(c(3L, 1L, 1L, 2L, 1L, 2L, 1L, 2L, 1L))),
                   "std::invalid_argument", "rating 1 names no rater of the ratings"),
             fails("_kovrin_cohen_chunk_sums", replace(args, 9, list(matrix(c(2, 2, 0, 0), 2))),
                   "std::invalid_argument", "rater 2 has no rating")
           ),
           large = list())
    }),
    local({
      args <- list(c(0, 1, 3, 4), c(0, 0, 1, 1), c(2, 1, 1, 2), c(1, 1, 2), matrix(c(2, 2, 1, 3), 2), diag(2),
                   rep(0, 68), dyadic_limbs(9, -4), 4, Inf, 0.95, 0)
      list(routine = "_kovrin_cohen_parts_fit", kinds = c(rep("vector", 4), "matrix", "matrix", "vector", "vector",
                                                          rep("unsigned", 4)),
           args = args, value = cohen_four_items()[1:12],
           cases = list(
             fails("_kovrin_cohen_parts_fit", replace(args, 9, list(3)), "std::invalid_argument",
                   "the second pass covers 3 of the 4 items of the first pass"),
             fails("_kovrin_cohen_parts_fit", replace(args, 8, list(1)), "std::invalid_argument",
                   "an exact sum has 68 limbs")
           ),
           large = list())
    }),
    # Items (1, 2) and (1, 1) by two raters: a replicate of Conger's kappa is the fit of
    # its drawn items.
    local({
      cohen_codes <- rbind(1:2, c(1L, 1L))
      replicate <- suppressWarnings(kovrin::conger_kappa(cohen_codes[rep(1:2, drawn), , drop = FALSE],
                                                         values = 1:2))$estimate
      args <- list(cohen_codes, diag(2), cbind(boot_stream), 1)
      list(routine = "_kovrin_cohen_bootstrap", kinds = c("matrix", "matrix", "matrix", "unsigned"),
           args = args, value = matrix(replicate),
           cases = list(
             fails("_kovrin_cohen_bootstrap", replace(args, 3, list(cbind(c(0, 0, 0, 1, 1, 1)))),
                   "std::invalid_argument", "a stream is not a state of L'Ecuyer-CMRG"),
             fails("_kovrin_cohen_bootstrap", replace(args, 1, list(matrix(1L, 0, 2))), "std::invalid_argument",
                   "the bootstrap needs 1 to 2^31 - 1 items")
           ),
           large = list())
    }),
    # Each item deleted alone: the fit of the other three.
    local({
      codes <- rbind(c(1L, 1L), 1:2, c(2L, 2L), c(2L, 2L))
      without <- vapply(1:4, function(i) kovrin::conger_kappa(codes[-i, ], values = 1:2)$estimate, numeric(1))
      list(routine = "_kovrin_cohen_jackknife", kinds = c("matrix", "matrix", "unsigned"),
           args = list(codes, diag(2), 1), value = matrix(without),
           cases = list(fails("_kovrin_cohen_jackknife", list(rbind(c(1L, 3L), 1:2, 2:1), diag(2), 1),
                              "std::invalid_argument",
                              "the code in row 1, column 2 is 3, neither a category 1..2 nor missing")),
           large = list())
    }),
    # Items (1, 2) and (1, 1), nominal, Fleiss type: a replicate of d_1 and d_2 draws has
    # observed disagreement d_1 / 2 and pooled shares p = (d_1 / 2 + d_2, d_1 / 2) / 2,
    # held against the other category. Deleting item 1 leaves no chance disagreement;
    # deleting item 2 leaves observed 1 against chance 1/2.
    local({
      shares <- c(drawn[[1]] / 2 + drawn[[2]], drawn[[1]] / 2) / 2
      replicate <- 1 - (drawn[[1]] / 2) / sum(shares * rev(shares))
      args <- list(rbind(1:2, c(1L, 1L)), c(1, 0), c(2, 2), c(1, 2), 0, FALSE, 2, FALSE, cbind(boot_stream), 1, Inf,
                   Inf)
      list(routine = "_kovrin_agreement_bootstrap", kinds = c("matrix", rep("vector", 3), rep("unsigned", 4), "matrix",
                                                              rep("unsigned", 3)),
           args = args, value = list(steps = 15, bytes = 48, estimates = replicate, weights = numeric()),
           cases = list(
             succeeds("_kovrin_agreement_bootstrap", replace(args, 11, list(14)), list(steps = 15, bytes = 48)),
             fails("_kovrin_agreement_bootstrap", replace(args, 1, list(rbind(c(1L, 3L), 1:2))),
                   "std::invalid_argument", "the code in row 1, column 2 is 3, neither a category 1..2 nor missing"),
             fails("_kovrin_agreement_bootstrap", replace(args, 2, list(1)), "std::invalid_argument",
                   "the observed terms and the ratings need one entry per item"),
             fails("_kovrin_agreement_bootstrap", replace(args, 7, list(3)), "std::invalid_argument",
                   "k must be between 2 and the number of raters"),
             fails("_kovrin_agreement_bootstrap", replace(args, 9, list(cbind(c(0, 0, 0, 1, 1, 1)))),
                   "std::invalid_argument", "a stream is not a state of L'Ecuyer-CMRG")
           ),
           large = list(succeeds("_kovrin_agreement_bootstrap", replace(args, 9, list(many_streams)),
                                 list(steps = 300000, bytes = 160040, estimates = rep(replicate, 20000),
                                      weights = numeric()))))
    }),
    list(routine = "_kovrin_agreement_jackknife", kinds = c("matrix", rep("vector", 3), rep("unsigned", 6)),
         args = list(rbind(1:2, c(1L, 1L)), c(1, 0), c(2, 2), c(1, 2), 0, FALSE, 2, FALSE, Inf, Inf),
         value = list(steps = 25, bytes = 120, estimates = c(NaN, -1), weights = c(1, 1)),
         cases = list(fails("_kovrin_agreement_jackknife", list(matrix(1:2), c(1, 0), c(2, 2), c(1, 2), 0, FALSE, 2,
                                                                 FALSE, Inf, Inf),
                            "std::invalid_argument", "the resampling needs at least two raters")),
         large = list()),
    local({
      f <- light_parts_four_items()
      args <- list(f$items, f$raters, f$codes, 5L, 2L, 2L)
      list(routine = "_kovrin_light_pair_cells", kinds = c(rep("integers", 3), rep("unsigned", 3)),
           args = args, value = f$cells,
           cases = list(fails("_kovrin_light_pair_cells", replace(args, 2, list(replace(f$raters, 6, 3L))),
                              "std::invalid_argument", "rating 6 names no rater of the ratings")),
           large = list())
    }),
    local({
      f <- light_parts_four_items()
      args <- list(f$items, f$raters, f$codes, 5L, 2L, f$cells, 4, diag(2), 1L)
      list(routine = "_kovrin_light_chunk_sums",
           kinds = c(rep("integers", 3), "unsigned", "unsigned", "matrix", "unsigned", "matrix", "unsigned"),
           args = args, value = f$sums,
           cases = list(fails("_kovrin_light_chunk_sums", replace(args, 6, list(rbind(c(2, 1, 1, 1, 1)))),
                              "std::invalid_argument", "pair cell 1 names no pair of raters g < h"),
                        fails("_kovrin_light_chunk_sums", replace(args, 6, list(f$cells[c(1, 1), ])),
                              "std::invalid_argument", "pair cell 2 repeats a cell of its pair")),
           large = list())
    }),
    local({
      f <- light_parts_four_items()
      args <- c(list(f$cells, 2L), unname(f$histogram),
                list(diag(2), 1L, f$sums$sum, f$sums$square, 4, Inf, 0.95, 0L))
      list(routine = "_kovrin_light_parts_fit",
           kinds = c("matrix", "unsigned", rep("vector", 4), "matrix", "unsigned", "vector", "vector",
                     rep("unsigned", 4)),
           args = args,
           value = c(cohen_four_items()[1:12], list(pairs_used = 1, pairs_total = 1, most_shared = 0,
                                                    undefined_pair = numeric(), one_category = FALSE)),
           cases = list(fails("_kovrin_light_parts_fit", replace(args, 11, list(3)), "std::invalid_argument",
                              "the second pass covers 3 of the 4 items of the first pass"),
                        fails("_kovrin_light_parts_fit", replace(args, 1, list(f$cells[, 1:4])),
                              "std::invalid_argument", "the pair cells need five columns")),
           large = list())
    })
  )
})


# The plain-path routines give their fast twins' results and conditions for every
# call, so each takes its twin's row whole, under its own name.
plain_twins <- c(`_kovrin_mus_cohen_cpp` = "_kovrin_mus_cohen_plain_cpp",
                 `_kovrin_mus_fleiss_cpp` = "_kovrin_mus_fleiss_plain_cpp",
                 `_kovrin_muds_simple_cpp` = "_kovrin_muds_plain_cpp")

routine_rows <- local({
  renamed <- function(case, name) {
    case$routine <- name
    case
  }
  twins <- lapply(Filter(function(row) row$routine %in% names(plain_twins), routine_rows), function(row) {
    name <- plain_twins[[row$routine]]
    row$cases <- lapply(row$cases, renamed, name)
    row$large <- lapply(row$large, renamed, name)
    renamed(row, name)
  })
  c(routine_rows, twins)
})

with_arg <- function(args, position, value) {
  args[position] <- list(value)
  args
}

# Under options(warn = 2) the warning of a case is an R error, and the call must end
# in it like any other failure.
converted_warning <- function(case) {
  c(fails(case$routine, case$args, "simpleError", paste("(converted from warning)", case$warning)),
    list(warn = 2))
}

# The valid call of a row with its argument at `position` in integer storage (where
# its values allow) and in complex storage, each case knowing its position.
storage_cases <- function(row, position, tagged) {
  tagged_at <- function(case, tag) c(tagged(case, tag), list(position = position))
  arg <- row$args[[position]]
  cases <- list()
  if (all(is.finite(arg) & arg == trunc(arg) & abs(arg) < 2^31)) {
    storage.mode(arg) <- "integer"
    cases <- list(tagged_at(succeeds(row$routine, with_arg(row$args, position, arg), row$value), "integer storage"))
  }
  complex_case <- succeeds(row$routine, with_arg(row$args, position, row$args[[position]] + 1i),
                           row$value, warning = imaginary_discarded)
  c(cases, list(tagged_at(complex_case, "complex storage"),
                tagged_at(converted_warning(complex_case), "complex storage, warn = 2")))
}

# Every case of a row: the valid call, the same call with each argument in integer
# storage (where its values allow) and in complex storage (R warns that it drops the
# imaginary parts; under warn = 2 that is an error), each refusal of each argument,
# and the computation's failures.
row_cases <- function(row) {
  tagged <- function(case, tag) c(case, list(tag = tag))
  cases <- list(tagged(succeeds(row$routine, row$args, row$value), "value"))
  for (position in seq_along(row$args)) {
    arg <- row$args[[position]]
    kind <- row$kinds[[position]]
    # Strings and NULL have no numeric storage to vary.
    if (is.numeric(arg)) cases <- c(cases, storage_cases(row, position, tagged))
    for (refusal in argument_refusals[[kind]]) {
      cases <- c(cases, list(tagged(fails(row$routine, with_arg(row$args, position, refusal[[1]]),
                                          refusal[[2]], refusal[[3]]),
                                    paste(kind, "refused:", refusal[[2]]))))
    }
  }
  further <- lapply(seq_along(row$cases), function(i) {
    case <- tagged(row$cases[[i]], paste("case", i))
    if (is.null(case$warning)) list(case) else list(case, tagged(converted_warning(case), paste("case", i, "warn = 2")))
  })
  c(cases, unlist(further, recursive = FALSE))
}

routine_cases <- function() unlist(lapply(routine_rows, row_cases), recursive = FALSE)

# The cases run under gctorture, a sample of the table with one case of each path
# through a routine's conversions and computation, the first in table order: for
# each routine its valid call, each kind of successful coercion, one case of each
# condition class it can end in (a refusal of each kind of argument, the warn = 2
# error, each exception type of its computation) and each further case that
# succeeds; a warned and muffled coercion only once in all, as its cost is R's
# handling of the warning. With KOVRIN_HEAVY set, the coercions of every argument
# position (an unprotected conversion shows only when a later one allocates) and
# the large cases too. Every case of the table runs without torture elsewhere.
torture_cases <- function() {
  cases <- routine_cases()
  keys <- vapply(cases, torture_stratum, "", by_position = heavy_run())
  sample <- cases[!duplicated(keys)]
  if (heavy_run()) c(sample, large_cases()) else sample
}

torture_stratum <- function(case, by_position) {
  if (identical(case$tag, "complex storage")) return(case$tag)
  paste(case$routine, if (is.null(case$class)) case$tag else case$class, if (by_position) case$position)
}

# The large cases, each also with its last numeric argument in complex storage under
# warn = 2, which fails only after every argument before it has been converted.
large_cases <- function() {
  cases <- list()
  for (case in unlist(lapply(routine_rows, `[[`, "large"), recursive = FALSE)) {
    numeric <- which(vapply(case$args, is.numeric, logical(1)))
    if (length(numeric) == 0L) {
      cases <- c(cases, list(case))
      next
    }
    last <- max(numeric)
    complex_case <- succeeds(case$routine, with_arg(case$args, last, case$args[[last]] + 1i), NULL,
                             warning = imaginary_discarded)
    cases <- c(cases, list(case, converted_warning(complex_case)))
  }
  cases
}

# The call of a case, and what it gave: `value` or `error`, and the warnings raised
# (muffled, except under warn = 2, where they must turn into errors). With `torture`,
# the garbage collector runs at every allocation from the start of .Call until it
# returns or its error unwinds. No expectation is checked here.
run_case <- function(case, torture = FALSE) {
  # Arguments are named in the call, as in the package's own code: R deparses the
  # call when it turns a warning into an error, and inlined values would make that
  # costly under gctorture.
  names <- sprintf("arg%d", seq_along(case$args))
  call <- as.call(c(quote(.Call), quote(routine), lapply(names, as.name)))
  env <- list2env(c(list(routine = get(case$routine, envir = asNamespace("kovrin"))),
                    stats::setNames(case$args, names)), parent = baseenv())
  evaluate <- function() {
    on.exit(gctorture(FALSE))
    gctorture(torture)
    list(value = eval(call, env))
  }
  if (identical(case$warn, 2)) {
    old <- options(warn = 2)
    on.exit(options(old))
    return(c(tryCatch(evaluate(), error = function(e) list(error = e)), list(warnings = character())))
  }
  warnings <- character()
  outcome <- withCallingHandlers(
    tryCatch(evaluate(), error = function(e) list(error = e)),
    warning = function(w) {
      gctorture(FALSE)  # the handler is R's code, not the routine's: keep it quick
      warnings <<- c(warnings, conditionMessage(w))
      gctorture(torture)
      invokeRestart("muffleWarning")
    }
  )
  c(outcome, list(warnings = warnings))
}


describe_case <- function(case) {
  describe <- function(arg) {
    if (length(arg) > 8) return(sprintf("<%s of length %d>", typeof(arg), length(arg)))
    format_bits(arg)
  }
  paste(case$routine, paste(vapply(case$args, describe, ""), collapse = "; "))
}

# What is wrong with what run_case() gave for a case, as text, or NULL: a value that
# differs in any bit or attribute, warnings other than the case's, a condition
# whose class vector, message, call element or native stack differs from what Rcpp
# makes of the exception.
case_problem <- function(outcome, case) {
  problem <- function(...) paste0(describe_case(case), ": ", ...)
  error <- outcome$error
  if (is.null(case$class)) {
    if (!is.null(error)) return(problem("failed with '", conditionMessage(error), "'"))
    if (!identical(outcome$value, case$value, num.eq = FALSE)) {
      return(problem("gave ", format_bits(outcome$value), ", not ", format_bits(case$value)))
    }
    expected <- if (is.null(case$warning)) character() else case$warning
    if (!identical(outcome$warnings, expected)) {
      return(problem("warned ", deparse(outcome$warnings), ", not ", deparse(expected)))
    }
    return(NULL)
  }
  if (is.null(error)) return(problem("gave ", format_bits(outcome$value), " instead of failing"))
  classes <- if (identical(case$warn, 2)) c(case$class, "error", "condition")
             else c(case$class, "C++Error", "error", "condition")
  if (!identical(class(error), classes)) return(problem("failed with classes ", deparse(class(error))))
  if (!identical(conditionMessage(error), case$message)) {
    return(problem("failed with '", conditionMessage(error), "'"))
  }
  if (!identical(case$warn, 2) && (!"call" %in% names(unclass(error)) || !is.null(error$cppstack))) {
    return(problem("condition lacks its call element or has a native stack"))
  }
  if (length(outcome$warnings) > 0) return(problem("warned ", deparse(outcome$warnings)))
  NULL
}

case_problems <- function(outcomes, cases) {
  problems <- unlist(Map(case_problem, outcomes, cases))
  if (is.null(problems)) character() else problems
}


# run_case() with torture for each case, in child R sessions: a crash there (the
# usual sign of an object left unprotected) fails the test instead of ending the
# suite, the children's small heaps keep each forced collection quick, and up to
# eight of them share the cases. Each case runs once without torture first, so that
# first-use work is not tortured.
tortured_outcomes <- function(cases) {
  helpers <- list.files(testthat::test_path(), "^helper.*[.]R$", full.names = TRUE)
  cores <- parallel::detectCores()
  workers <- max(1, min(8, if (is.na(cores)) 1 else cores, length(cases)))
  chunks <- split(seq_along(cases), rep_len(seq_len(workers), length(cases)))
  sessions <- lapply(chunks, function(chunk) {
    callr::r_bg(function(helpers, cases) {
      for (helper in helpers) sys.source(helper, envir = globalenv())
      for (case in cases) run_case(case)
      lapply(cases, run_case, torture = TRUE)
    }, args = list(helpers, cases[chunk]), libpath = .libPaths())
  })
  outcomes <- vector("list", length(cases))
  for (i in seq_along(chunks)) {
    sessions[[i]]$wait()
    outcomes[chunks[[i]]] <- sessions[[i]]$get_result()
  }
  outcomes
}

# Environment for a child R whose resident size follows its large blocks: with a
# fixed mmap threshold, glibc maps every block of 64 KiB or more on its own and
# returns it on free, so freed copies of megabytes leave no trace and a leaked one
# stays visible. One arena for all threads: worker threads would otherwise each keep
# an arena of their own, whose freed small blocks stay resident. (Small blocks then
# fragment the heap a little on every call, so loops of many small calls do without
# it.)
exact_rss_env <- function() c(callr::rcmd_safe_env(), MALLOC_MMAP_THRESHOLD_ = "65536", MALLOC_ARENA_MAX = "1")

# Runs fun(...) in a fresh child R with the helpers loaded, away from the test
# process's own heap.
in_child <- function(fun, ...) {
  helpers <- list.files(testthat::test_path(), "^helper.*[.]R$", full.names = TRUE)
  callr::r(function(helpers, fun, args) {
    for (helper in helpers) sys.source(helper, envir = globalenv())
    environment(fun) <- globalenv()
    do.call(fun, args)
  }, args = list(helpers, fun, list(...)), libpath = .libPaths())
}

vm_rss_kb <- function() {
  status <- "/proc/self/status"
  if (!file.exists(status)) return(NA_real_)
  line <- grep("^VmRSS:", readLines(status), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

# Set by the sanitizer run, whose allocator keeps freed memory in quarantine.
under_sanitizer <- function() nzchar(Sys.getenv("KOVRIN_SANITIZER"))

# Set by the sanitizer run for its longer variant of the torture and memory tests.
heavy_run <- function() nzchar(Sys.getenv("KOVRIN_HEAVY"))
