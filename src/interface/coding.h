// Conversions for the routines that code ratings (coding/): the scan's findings out
// as a named list, the category numbers as an integer matrix.
// Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_CODING_H
#define KOVRIN_INTERFACE_CODING_H

#include "coding/scan.h"
#include "interface/routine.h"

namespace kovrin {

namespace interface {

template <>
inline arma::ivec from_r<arma::ivec>(SEXP x) {
  return Rcpp::as<arma::ivec>(detail::coerced(x, INTSXP, true));
}

}  // namespace interface

// Beside the result types, where the routine wrapper's unqualified call to_r(result)
// finds them by argument-dependent lookup.
inline SEXP to_r(const RatingScan& scan) {
  return Rcpp::List::create(
      Rcpp::Named("missing") = scan.missing, Rcpp::Named("infinite") = scan.infinite,
      Rcpp::Named("dense") = scan.dense, Rcpp::Named("lowest") = scan.lowest,
      Rcpp::Named("highest") = scan.highest,
      Rcpp::Named("counts") = Rcpp::NumericVector(scan.counts.begin(), scan.counts.end()),
      Rcpp::Named("per_item") = Rcpp::IntegerVector(scan.per_item.begin(), scan.per_item.end()),
      Rcpp::Named("per_rater") = Rcpp::IntegerVector(scan.per_rater.begin(), scan.per_rater.end()));
}

}  // namespace kovrin

#endif
