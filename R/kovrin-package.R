#' kovrin: chance-corrected agreement coefficients for many raters
#'
#' Agreement coefficients of the form `1 - observed / chance` disagreement, with
#' standard errors and confidence intervals, for any number of raters and nominal,
#' ordinal or interval scales. Start with [agreement()], or with [fleiss_kappa()],
#' [conger_kappa()], [cohen_kappa()] and [hubert_kappa()] for the familiar kappas,
#' and [percent_agreement()], [gwet_ac()], [brennan_prediger()], [scott_pi()],
#' [light_kappa()] and [krippendorff_alpha()] for the other coefficients, all under
#' any weighting of the scale, with p-values.
#' The building blocks are exported too: [nominal_disagreement()] and its siblings,
#' [subset_disagreement()], [fleiss_chance()], [cohen_chance()] and
#' [ratio_estimate()]. Their errors are classed conditions (see [kovrin_errors]).
#'
#' @useDynLib kovrin, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @keywords internal
"_PACKAGE"
