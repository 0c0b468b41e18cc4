#' kovrin: chance-corrected agreement coefficients for many raters
#'
#' @useDynLib kovrin, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @keywords internal
"_PACKAGE"
