// Conversions for the routines of the weight-matrix kernel (weights/): the pass's
// tables (with the pooled shares), the terms of complete pairs, Light's kappa's
// resamples out as named lists; the codes come in as a TableView of R's own storage.
// Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_WEIGHTS_H
#define KOVRIN_INTERFACE_WEIGHTS_H

#include "bootstrap/light_replicates.h"
#include "interface/routine.h"
#include "weights/category_pass.h"
#include "weights/complete_pairs.h"
#include "weights/light.h"

namespace kovrin {

// A table of counts as doubles, without an intermediate copy.
inline Rcpp::NumericMatrix counts_to_r(const arma::umat& counts) {
  Rcpp::NumericMatrix out(counts.n_rows, counts.n_cols);
  std::copy(counts.begin(), counts.end(), out.begin());
  return out;
}

// These live beside the result types, where the routine wrapper's unqualified call
// to_r(result) finds them by argument-dependent lookup. A pass that only counted
// leaves its agreement empty, so on a table with items it has no agreement entry.
inline SEXP to_r(const CategoryPass& pass) {
  const arma::vec shares = pooled_shares(pass);
  Rcpp::List out;
  out.push_back(Rcpp::IntegerVector(pass.ratings.begin(), pass.ratings.end()), "ratings");
  if (pass.agreement.n_elem == pass.ratings.n_elem) {
    out.push_back(Rcpp::NumericVector(pass.agreement.begin(), pass.agreement.end()), "agreement");
  }
  out.push_back(counts_to_r(pass.counts_by_size), "counts_by_size");
  out.push_back(counts_to_r(pass.rater_counts), "rater_counts");
  out.push_back(Rcpp::NumericVector(shares.begin(), shares.end()), "shares");
  if (!pass.pooled_chance.is_empty()) {
    out.push_back(Rcpp::NumericVector(pass.pooled_chance.begin(), pass.pooled_chance.end()), "pooled_chance");
  }
  return out;
}

// The observed terms are NULL where the kind leaves them to the subset means.
inline SEXP to_r(const PairTerms& terms) {
  const auto& observed = terms.observed;
  return Rcpp::List::create(
      Rcpp::Named("chance") = Rcpp::NumericVector(terms.chance.begin(), terms.chance.end()),
      Rcpp::Named("observed") =
          observed ? SEXP(Rcpp::NumericVector(observed->begin(), observed->end())) : R_NilValue);
}

inline SEXP to_r(const LightResamples& resamples) {
  return Rcpp::List::create(
      Rcpp::Named("estimates") = Rcpp::NumericVector(resamples.estimates.begin(), resamples.estimates.end()),
      Rcpp::Named("unshared") = Rcpp::NumericVector(resamples.unshared.begin(), resamples.unshared.end()));
}

}  // namespace kovrin

#endif
