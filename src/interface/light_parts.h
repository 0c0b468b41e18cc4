// The routines of Light's kappa from partial results: a chunk's pair cells (its first
// pass), a chunk's second-pass sums given the merged cells, and the fit of the merged
// sums. Pair cells go to and from R as a matrix of rows (first rater, second rater,
// first's category, second's category, count), raters and categories from 1; exact
// sums as their 68 normalised limbs. Included by init.cpp after interface/light.h and
// interface/cohen_parts.h.
#ifndef KOVRIN_INTERFACE_LIGHT_PARTS_H
#define KOVRIN_INTERFACE_LIGHT_PARTS_H

#include "coefficients/light_fit.h"
#include "interface/cohen_parts.h"
#include "interface/light.h"

#include <string>
#include <vector>

namespace kovrin {

namespace detail {

inline LongRaters chunk_raters(Rcpp::IntegerVector items, Rcpp::IntegerVector raters, Rcpp::IntegerVector codes,
                               std::uint32_t n_items, std::uint32_t n_raters, std::vector<std::int32_t>& rater) {
  if (raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  rater.assign(raters.begin(), raters.end());
  for (std::int32_t& r : rater) --r;
  return {detail::long_codes(items, codes, n_items), rater.data(), n_raters};
}

inline PairCells pair_cells_of(const arma::mat& cells, arma::uword q) {
  return pair_cells_of_rows(cells.memptr(), cells.n_rows, cells.n_cols, q);
}

inline Rcpp::NumericVector limbs_to_r(ExactSum& sum) {
  const std::vector<double> limbs = sum.normalised_limbs();
  return Rcpp::NumericVector(limbs.begin(), limbs.end());
}

inline ExactSum limbs_of(const Rcpp::NumericVector& x) { return ExactSum::of_limbs(std::vector<double>(x.begin(), x.end())); }

}  // namespace detail

struct LightCells {
  PairCells cells;
  arma::uword q;
};

inline SEXP to_r(LightCells&& out) {
  const std::vector<double> rows = pair_cell_rows(out.cells, out.q);
  Rcpp::NumericMatrix m(int(rows.size() / 5), 5);
  std::copy(rows.begin(), rows.end(), m.begin());
  return m;
}

// A chunk's long ratings, raters 1..n_raters and codes 1..q.
inline LightCells light_pair_cells_of(Rcpp::IntegerVector items, Rcpp::IntegerVector raters, Rcpp::IntegerVector codes,
                                      std::uint32_t n_items, std::uint32_t n_raters, std::uint32_t q, StopCheck stop) {
  if (q < 1) throw std::invalid_argument("the scale needs a category");
  std::vector<std::int32_t> rater;
  const LongRaters chunk = detail::chunk_raters(items, raters, codes, n_items, n_raters, rater);
  StopPoll poll(std::move(stop));
  return {pair_cells(rating_lists(chunk, q, poll), q, poll), q};
}

struct LightChunkSums {
  LightSums sums;
};

inline SEXP to_r(LightChunkSums&& chunk) {
  return Rcpp::List::create(Rcpp::Named("sum") = detail::limbs_to_r(chunk.sums.sum),
                            Rcpp::Named("square") = detail::limbs_to_r(chunk.sums.square),
                            Rcpp::Named("n_items") = double(chunk.sums.n));
}

// cells: the merged first pass's, raters numbered as the chunk's; n_rated its rated items.
inline LightChunkSums light_chunk_sums_of(Rcpp::IntegerVector items, Rcpp::IntegerVector raters,
                                          Rcpp::IntegerVector codes, std::uint32_t n_items, std::uint32_t n_raters,
                                          arma::mat cells, double n_rated, arma::mat weights, std::uint32_t min_shared,
                                          StopCheck stop) {
  std::vector<std::int32_t> rater;
  const LongRaters chunk = detail::chunk_raters(items, raters, codes, n_items, n_raters, rater);
  const std::uint64_t n = detail::whole_numbers<std::uint64_t>(Rcpp::NumericVector::create(n_rated), "n_rated")[0];
  return {light_chunk_sums(chunk, detail::pair_cells_of(cells, weights.n_rows), n, weights, min_shared,
                           std::move(stop))};
}

struct LightPartsFitted {
  LightFit light;
};

inline SEXP to_r(LightPartsFitted&& fitted) {
  Rcpp::List out = summary_to_r(fitted.light.fit);
  append_light_pairs(out, fitted.light);
  return out;
}

inline LightPartsFitted light_parts_fit_of(arma::mat cells, std::uint32_t n_raters, Rcpp::NumericVector offsets,
                                           Rcpp::NumericVector categories, Rcpp::NumericVector counts,
                                           Rcpp::NumericVector multiplicity, arma::mat weights,
                                           std::uint32_t min_shared, Rcpp::NumericVector sum,
                                           Rcpp::NumericVector square, double n_items, double population,
                                           double level, std::uint32_t alternative, StopCheck stop) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const Profiles first = detail::histogram_of(offsets, categories, counts, multiplicity, detail::order_of(weights));
  LightSums sums;
  sums.sum = detail::limbs_of(sum);
  sums.square = detail::limbs_of(square);
  sums.n = detail::whole_numbers<std::uint64_t>(Rcpp::NumericVector::create(n_items), "n_items")[0];
  return {light_parts_fit(detail::pair_cells_of(cells, weights.n_rows), n_raters, first, weights, min_shared,
                          std::move(sums), options, std::move(stop))};
}

}  // namespace kovrin

#endif
