// The routines of the classical tests under the null and of Cohen's kappa under
// weights that need not be symmetric. Included by init.cpp before the routine table.
#ifndef KOVRIN_INTERFACE_NULL_TESTS_H
#define KOVRIN_INTERFACE_NULL_TESTS_H

#include "coefficients/category_kappas.h"
#include "coefficients/null_tests.h"
#include "coefficients/ordered_cohen.h"
#include "interface/coefficients.h"

namespace kovrin {

// c(se0) for Cohen's kappa (under weights), c(se0, per-category se0) for Fleiss' (on
// the q = ncol(weights) categories).
inline arma::rowvec null_se(TableView table, arma::mat weights, std::uint32_t model, double population) {
  if (NullModel(model) == NullModel::cohen) return {cohen_null_se(table, weights, population)};
  const FleissNullSe se = fleiss_null_se(table, std::uint32_t(weights.n_cols), population);
  return {se.overall, se.per_category};
}

// One row of (statistic, p-value) for each estimate and its null SE.
inline arma::mat z_tests(arma::vec estimates, arma::vec se0, std::uint32_t alternative) {
  if (se0.n_elem != estimates.n_elem) throw std::invalid_argument("one null SE for each estimate");
  const Alternative side = coefficient_options(arma::datum::inf, 0.95, alternative).alternative;
  arma::mat out(estimates.n_elem, 2);
  for (arma::uword i = 0; i < estimates.n_elem; ++i) {
    const ZTest test = z_test(estimates[i], se0[i], side);
    out(i, 0) = test.statistic;
    out(i, 1) = test.p_value;
  }
  return out;
}

inline CohenFit ordered_cohen(TableView table, arma::mat weights, double population, double level,
                              std::uint32_t alternative) {
  return {ordered_cohen_fit(table, weights, coefficient_options(population, level, alternative)), Trace(), false};
}

inline SEXP to_r(const CategoryKappas& c) {
  return Rcpp::List::create(Rcpp::Named("share") = Rcpp::NumericVector(c.share.begin(), c.share.end()),
                            Rcpp::Named("kappa") = Rcpp::NumericVector(c.kappa.begin(), c.kappa.end()));
}

inline CategoryKappas category_kappas_of(TableView codes, std::uint32_t q) { return category_kappas(codes, q); }

}  // namespace kovrin

#endif
