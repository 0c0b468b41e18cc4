// The routines of Light's kappa: its fit of a table of codes or of long ratings, out
// as the other coefficients' fits with the pairs it averages over. Included by
// init.cpp after interface/long.h.
#ifndef KOVRIN_INTERFACE_LIGHT_H
#define KOVRIN_INTERFACE_LIGHT_H

#include "coefficients/light_fit.h"
#include "interface/coefficients.h"
#include "interface/long.h"
#include "interface/routine.h"

#include <vector>

namespace kovrin {

struct LightFitted {
  LightFit light;
};

// The pairs a fit averages over, and what its refusals and warnings name.
inline void append_light_pairs(Rcpp::List& out, const LightFit& light) {
  out.push_back(double(light.pairs_used), "pairs_used");
  out.push_back(double(light.pairs_total), "pairs_total");
  out.push_back(double(light.most_shared), "most_shared");
  // Raters counted from 1, as R shows the columns.
  out.push_back(light.undefined_pair ? Rcpp::NumericVector::create(double(light.undefined_pair->first + 1),
                                                                   double(light.undefined_pair->second + 1),
                                                                   double(light.undefined_pair->shared))
                                     : Rcpp::NumericVector(),
                "undefined_pair");
  out.push_back(light.one_category, "one_category");
}

inline SEXP to_r(LightFitted&& fitted) {
  Rcpp::List out = summary_to_r(fitted.light.fit);
  append_row_terms(out, fitted.light.fit.terms);
  append_light_pairs(out, fitted.light);
  return out;
}

inline LightFitted light_coefficient(TableView table, arma::mat weights, std::uint32_t min_shared, double population,
                                     double level, std::uint32_t alternative, StopCheck stop) {
  return {light_fit(table, weights, min_shared, coefficient_options(population, level, alternative), std::move(stop))};
}

// Long ratings with each rating's rater (1..n_raters).
inline LightFitted long_light_coefficient(Rcpp::IntegerVector items, Rcpp::IntegerVector raters,
                                          Rcpp::IntegerVector codes, std::uint32_t n_items, std::uint32_t n_raters,
                                          arma::mat weights, std::uint32_t min_shared, double population, double level,
                                          std::uint32_t alternative, StopCheck stop) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  std::vector<std::int32_t> rater;
  const LongRaters ratings = detail::long_raters(items, raters, codes, n_items, n_raters, rater);
  return {light_long_fit(ratings, weights, min_shared, options, std::move(stop))};
}

}  // namespace kovrin

#endif
