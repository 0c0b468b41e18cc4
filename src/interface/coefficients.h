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

inline PooledResult pooled_fit(TableView table, std::uint32_t layout, arma::mat weights, std::uint32_t chance,
                               double population, double level, std::uint32_t alternative, std::uint32_t threads,
                               StopCheck stop) {
  if (chance > std::uint32_t(PooledChance::coincidence_ordinal)) throw std::invalid_argument("unknown chance model");
  if (alternative > std::uint32_t(Alternative::less)) throw std::invalid_argument("unknown alternative");
  const PooledOptions options{PooledChance(chance), population, level, Alternative(alternative)};
  const std::uint32_t q = std::uint32_t(weights.n_rows);
  const Profiles profiles = TableLayout(layout) == TableLayout::counts
                                ? count_profiles(table, true, stop)
                                : table_profiles(table, q, true, threads, stop);
  return pooled_coefficient(profiles, weights, options);
}

// The interval of inference/tests.h as c(lower, upper).
inline arma::rowvec t_interval_of(double estimate, double se, double n_items, double level, double lowest) {
  const Interval interval = t_interval(estimate, se, n_items, level, lowest);
  return {interval.lower, interval.upper};
}

namespace detail {

inline Rcpp::NumericVector with_na(const arma::vec& x) {
  Rcpp::NumericVector out(x.n_elem);
  for (arma::uword i = 0; i < x.n_elem; ++i) out[i] = std::isnan(x[i]) ? NA_REAL : x[i];
  return out;
}

}  // namespace detail

inline SEXP to_r(const PooledResult& fit) {
  const Inference& inference = fit.inference;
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
  out.push_back(Rcpp::IntegerVector(fit.ratings.begin(), fit.ratings.end()), "ratings");
  out.push_back(detail::with_na(fit.observed_terms), "observed_terms");
  out.push_back(detail::with_na(fit.chance_terms), "chance_terms");
  out.push_back(detail::with_na(fit.agreement), "agreement");
  out.push_back(detail::with_na(fit.chance_agreement), "chance_agreement");
  if (!fit.distances.is_empty()) out.push_back(Rcpp::wrap(fit.distances), "distances");
  return out;
}

}  // namespace kovrin

#endif
