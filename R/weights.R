# The weightings of the scale: agreement weights w[k, l] in [0, 1], 1 on the
# diagonal, from the scale's values c_1 < ... < c_q (an ordered factor's level
# positions). The one table of them is `weightings`; each entry gives the words a
# user reads and the function of the values (and of the ranks, for "ordinal").

# label: how the result names the weighting; numeric: whether it needs a numeric or
# ordinal scale (strings and unordered factors allow only "none" and a matrix). The
# formulas live in the core (src/weights/weightings.h), in this order.
weightings <- list(
  none = list(label = NULL, numeric = FALSE),
  linear = list(label = "linear weights", numeric = TRUE),
  quadratic = list(label = "quadratic weights", numeric = TRUE),
  ordinal = list(label = "ordinal weights", numeric = TRUE),
  radical = list(label = "radical weights", numeric = TRUE),
  ratio = list(label = "ratio weights", numeric = TRUE),
  circular = list(label = "circular weights", numeric = TRUE),
  bipolar = list(label = "bipolar weights", numeric = TRUE)
)

# The agreement weights of a named weighting on the scale's values.
weight_matrix <- function(name, values) {
  if (name == "ratio" && values[[1]] < 0) {
    stopf("`weights = \"ratio\"` needs a scale without negative values (the lowest is %s).", format(values[[1]]))
  }
  call_weighting_matrix(core_codes$weighting[[name]], values)
}

# A q x q matrix of doubles, and Light's kappa's per-pair tables of (q + 1)^2 cells,
# stay below about 100 MB.
max_categories <- 2048L

# The weighting a user asked for: a name of `weightings` or a matrix over the scale.
# Returns list(matrix, name, label); label is NULL for "none".
# With identity_ok, "none" on more categories than that is the core's 0 x q identity,
# which holds none of its entries.
# With asymmetric_ok, a matrix need not be symmetric (rows the first rater's categories).
resolve_weights <- function(weights, prepared, identity_ok = FALSE, asymmetric_ok = FALSE) {
  n_values <- length(prepared$scale)
  if (identity_ok && n_values > max_categories && !gives_weight_matrix(weights) && match_weighting(weights) == "none") {
    return(list(matrix = matrix(0, 0, n_values), name = "none", label = NULL))
  }
  if (n_values > max_categories) {
    stop_not_applicable(paste0("`ratings` has %d distinct categories, more than the %d a weight matrix over ",
                               "the scale can hold; pool the ratings into fewer categories."),
                        n_values, max_categories)
  }
  values <- scale_values(prepared)
  if (gives_weight_matrix(weights)) {
    return(list(matrix = check_weight_matrix(weights, n_values, asymmetric_ok), name = "matrix",
                label = "custom weights", values = values))
  }
  if (inherits(weights, "kovrin_tolerance_weights")) {
    return(list(matrix = tolerance_matrix(weights$tolerance, prepared), name = "tolerance",
                label = sprintf("ratings within %s", format(weights$tolerance))))
  }
  name <- match_weighting(weights)
  weighting <- weightings[[name]]
  if (weighting$numeric && prepared$type == "categorical") {
    refuse_unordered_scale(sprintf("`weights = \"%s\"`", name), "`weights = \"none\"` or a matrix", prepared)
  }
  list(matrix = weight_matrix(name, values), name = name, label = weighting$label, values = values)
}

# The numbers the weightings score: a numeric scale's values, else the positions.
scale_values <- function(prepared) {
  if (prepared$type == "numeric") as.double(prepared$scale) else as.double(seq_along(prepared$scale))
}

# What a pooled fit of the model takes for the weighting: Fleiss' kappa under linear or
# quadratic weights takes the scale's values and finishes in O(q), its own and every
# replicate's (src/weights/weightings.h); every other fit takes the matrix.
pooled_weights <- function(model, weighting) {
  separable <- c(linear = "fleiss_linear", quadratic = "fleiss_quadratic")
  if (model == "fleiss") {
    name <- weighting_of_matrix(weighting, names(separable))
    if (name %in% names(separable)) {
      return(list(weights = as.matrix(weighting$values), chance = separable[[name]]))
    }
  }
  list(weights = weighting$matrix, chance = model)
}

# The name of the weighting; a matrix that is exactly one of the candidates' matrices
# over the scale is named after it, so that it takes the same path to the same bits.
weighting_of_matrix <- function(weighting, candidates) {
  if (weighting$name != "matrix" || is.null(weighting$values)) {
    return(weighting$name)
  }
  given <- unname(weighting$matrix)
  for (name in candidates) {
    if (identical(given, unname(weight_matrix(name, weighting$values)))) {
      return(name)
    }
  }
  "matrix"
}

# A matrix, or numbers that can only have been meant as one; anything else should
# name a weighting.
gives_weight_matrix <- function(weights) is.matrix(weights) || (is.numeric(weights) && length(weights) > 1L)

# The name of a weighting, or a unique abbreviation of one; every refusal names the
# matrix too, which is as good a choice.
match_weighting <- function(weights) {
  chosen <- if (is_single_string(weights)) pmatch(weights, names(weightings)) else NA
  if (is.na(chosen)) refuse_weights(weights)
  names(weightings)[[chosen]]
}

refuse_weights <- function(weights) {
  stop_must_be("weights", sprintf(paste("one of %s, or a square numeric matrix of agreement weights (a row and a",
                                        "column for each category of the scale)"), quoted_list(names(weightings))),
               describe_choice(weights))
}

check_weight_matrix <- function(w, n_values, asymmetric_ok = FALSE) {
  if (!is.matrix(w) || !(is.numeric(w) || is.logical(w))) refuse_weights(w)
  if (nrow(w) != n_values || ncol(w) != n_values) {
    stopf("`weights` must be %d x %d, a row and a column for each category of the scale, not %d x %d.",
          n_values, n_values, nrow(w), ncol(w))
  }
  # The first offending entry, as "[row, column]", and its value.
  first <- function(where) which(where, arr.ind = TRUE)[1, ]
  shown <- function(at) sprintf("[%d, %d] is %s", at[[1]], at[[2]], format(w[at[[1]], at[[2]]]))
  if (anyNA(w)) stopf("`weights` must not contain missing values: entry %s.", shown(first(is.na(w))))
  storage.mode(w) <- "double"
  outside <- !(w >= 0 & w <= 1)
  if (any(outside)) stopf("`weights` must lie between 0 and 1: entry %s.", shown(first(outside)))
  diagonal <- diag(n_values) == 1 & w != 1
  if (any(diagonal)) stopf("`weights` must have 1 on the diagonal: entry %s.", shown(first(diagonal)))
  asymmetric <- w != t(w)
  if (!asymmetric_ok && any(asymmetric)) {
    at <- first(asymmetric)
    stopf(paste("`weights` must be symmetric: entry %s but entry %s. This coefficient takes the raters' ratings",
                "as interchangeable; only Cohen's kappa of two raters credits them in order."),
          shown(at), shown(rev(at)))
  }
  unname(w)
}

# Whether a table of ratings holds categories without numbers (strings or unordered
# factors whose text is not all numbers), found before the table is read; one such
# column keeps every text column categories.
holds_categories <- function(ratings, na) {
  if (inherits(ratings, "kovrin_ratings") && !is.null(ratings$counts)) return(is.null(ratings$categories$values))
  if (is_long_only(ratings)) ratings <- matrix(ratings$long$rating)
  if (inherits(ratings, "kovrin_ratings")) ratings <- ratings$ratings
  is_category <- function(col) {
    (is.character(col) || (is.factor(col) && !is.ordered(col))) &&
      is.null(call_read_numbers(as.character(col), na)$numbers)
  }
  if (is.matrix(ratings)) return(is_category(ratings))
  if (!is.data.frame(ratings)) return(FALSE)
  any(vapply(ratings, is_category, logical(1)))
}

#' Agreement weights of a scale
#'
#' The matrix of agreement weights that a named weighting gives on a scale: the
#' same matrix the coefficients use for `weights = name`, so that passing it as
#' `weights` gives identical results.
#'
#' @param scale The scale: its values in increasing order (numbers), or an ordered
#'   factor or its levels, whose positions 1, 2, ... serve as values.
#' @param name A weighting of [percent_agreement()]: `"none"`, `"linear"`,
#'   `"quadratic"`, `"ordinal"`, `"radical"`, `"ratio"`, `"circular"` or `"bipolar"`.
#' @return A square matrix with a row and a column for each value of the scale,
#'   named by the values.
#' @examples
#' kovrin_weights(1:4, "quadratic")
#' kovrin_weights(factor(c("low", "mid", "high"), levels = c("low", "mid", "high")), "linear")
#' @export
kovrin_weights <- function(scale, name = "quadratic") {
  labels <- if (is.factor(scale)) levels(scale) else scale
  values <- if (is.factor(scale) || is.character(scale)) as.double(seq_along(labels)) else scale
  if (!is.numeric(values) || length(values) == 0L || anyNA(values) || is.unsorted(values, strictly = TRUE)) {
    stop_must_be("scale", "numbers in increasing order without repeats, or an ordered factor", describe_value(scale))
  }
  w <- weight_matrix(match_weighting(name), as.double(values))
  dimnames(w) <- list(as.character(labels), as.character(labels))
  w
}
