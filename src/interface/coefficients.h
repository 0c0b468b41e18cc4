// The coefficients' routines: a table (of codes, or of counts per category) in, one
// fitted coefficient out as a named list. Per-row terms that are undefined come back
// as R's NA. Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_COEFFICIENTS_H
#define KOVRIN_INTERFACE_COEFFICIENTS_H

#include "coefficients/pooled.h"
#include "interface/routine.h"

#include <stdexcept>

namespace kovrin {

// How the rows of a table hold an item: its raters' codes, or its counts per category.
enum class TableLayout : std::uint32_t { codes = 0, counts = 1 };

// A fit and the profiles its per-item terms are spread over.
struct PooledFit {
  PooledResult result;
  Profiles profiles;
  std::uint32_t threads;
};

inline PooledFit pooled_fit(TableView table, std::uint32_t layout, arma::mat weights, std::uint32_t chance,
                            double population, double level, std::uint32_t alternative, std::uint32_t threads,
                            StopCheck stop) {
  if (chance > std::uint32_t(PooledChance::coincidence_ordinal)) throw std::invalid_argument("unknown chance model");
  if (alternative > std::uint32_t(Alternative::less)) throw std::invalid_argument("unknown alternative");
  const PooledOptions options{PooledChance(chance), population, level, Alternative(alternative)};
  Profiles profiles = TableLayout(layout) == TableLayout::counts
                          ? count_profiles(table, true, stop)
                          : table_profiles(table, std::uint32_t(weights.n_rows), true, threads, stop);
  PooledResult result = pooled_coefficient(profiles, weights, options);
  return {std::move(result), std::move(profiles), threads};
}

// The interval of inference/tests.h as c(lower, upper).
inline arma::rowvec t_interval_of(double estimate, double se, double n_items, double level, double lowest) {
  const Interval interval = t_interval(estimate, se, n_items, level, lowest);
  return {interval.lower, interval.upper};
}

namespace detail {

// R's NA where the core has NaN, in place.
inline void with_na(std::vector<double>& x) {
  for (double& v : x) {
    if (std::isnan(v)) v = NA_REAL;
  }
}

}  // namespace detail

inline SEXP to_r(PooledFit&& fitted) {
  const PooledResult& fit = fitted.result;
  const Inference& inference = fit.inference;
  ItemTerms terms = fit.terms;
  for (auto* column : {&terms.observed, &terms.chance, &terms.agreement, &terms.chance_agreement}) {
    detail::with_na(*column);
  }
  const R_xlen_t n = R_xlen_t(fitted.profiles.item_profile.size());
  Rcpp::IntegerVector ratings = Rcpp::no_init(n);
  Rcpp::NumericVector observed = Rcpp::no_init(n);
  Rcpp::NumericVector chance = Rcpp::no_init(n);
  Rcpp::NumericVector agreement = Rcpp::no_init(n);
  Rcpp::NumericVector chance_agreement = Rcpp::no_init(n);
  spread_item_terms(fitted.profiles, terms,
                    {ratings.begin(), observed.begin(), chance.begin(), agreement.begin(), chance_agreement.begin()},
                    fitted.threads);
  Rcpp::List out;
  out.push_back(inference.estimate, "estimate");
  out.push_back(inference.se, "se");
  out.push_back(inference.df, "df");
  out.push_back(inference.variance, "variance");
  out.push_back(Rcpp::NumericVector::create(Rcpp::Named("lower") = inference.interval.lower,
                                            Rcpp::Named("upper") = inference.interval.upper),
                "conf_int");
  out.push_back(inference.p_value, "p_value");
  out.push_back(fit.observed, "observed");
  out.push_back(fit.chance, "chance");
  out.push_back(double(fit.n_items), "n_items");
  out.push_back(double(fit.n_paired), "n_paired");
  out.push_back(double(fit.n_ratings), "n_ratings");
  out.push_back(fit.chance_is_total, "chance_is_total");
  out.push_back(ratings, "ratings");
  out.push_back(observed, "observed_terms");
  out.push_back(chance, "chance_terms");
  out.push_back(agreement, "agreement");
  out.push_back(chance_agreement, "chance_agreement");
  if (!fit.distances.is_empty()) out.push_back(Rcpp::wrap(fit.distances), "distances");
  return out;
}

}  // namespace kovrin

#endif
