// Conversions for the routines of the weight-matrix kernel (weights/): the pass's
// tables (with the pooled shares), the terms of complete pairs and Light's kappa out
// as named lists; the codes come
// in as a TableView of R's own storage.
// Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_WEIGHTS_H
#define KOVRIN_INTERFACE_WEIGHTS_H

#include "interface/routine.h"
#include "weights/category_pass.h"
#include "weights/complete_pairs.h"
#include "weights/light.h"

namespace kovrin {

// These live beside the result types, where the routine wrapper's unqualified call
// to_r(result) finds them by argument-dependent lookup.
inline SEXP to_r(const CategoryPass& pass) {
  const arma::vec shares = pooled_shares(pass);
  Rcpp::List out = Rcpp::List::create(
      Rcpp::Named("ratings") = Rcpp::IntegerVector(pass.ratings.begin(), pass.ratings.end()),
      Rcpp::Named("agreement") = Rcpp::NumericVector(pass.agreement.begin(), pass.agreement.end()),
      Rcpp::Named("counts_by_size") =
          Rcpp::wrap(arma::conv_to<arma::mat>::from(pass.counts_by_size)),
      Rcpp::Named("rater_counts") = Rcpp::wrap(arma::conv_to<arma::mat>::from(pass.rater_counts)),
      Rcpp::Named("shares") = Rcpp::NumericVector(shares.begin(), shares.end()));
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

inline SEXP to_r(const LightKappa& light) {
  return Rcpp::List::create(
      Rcpp::Named("estimate") = light.estimate, Rcpp::Named("observed") = light.observed,
      Rcpp::Named("chance") = light.chance,
      Rcpp::Named("influence") =
          Rcpp::NumericVector(light.influence.begin(), light.influence.end()),
      Rcpp::Named("item_chance") =
          Rcpp::NumericVector(light.item_chance.begin(), light.item_chance.end()));
}

}  // namespace kovrin

#endif
