// The routines of Conger's kappa from partial results: a chunk's second-pass sums,
// formed with the merged first pass (a histogram of count profiles, as
// interface/long.h gives it, and the raters' counts q x C), and the fit of the merged
// sums. An exact sum goes to R as its 68 normalised limbs (doubles, exact); sums of
// chunks add limb by limb. Included by init.cpp after interface/long.h.
#ifndef KOVRIN_INTERFACE_COHEN_PARTS_H
#define KOVRIN_INTERFACE_COHEN_PARTS_H

#include "coefficients/cohen_parts.h"
#include "interface/long.h"

#include <vector>

namespace kovrin {

namespace detail {

inline arma::umat whole_counts(const arma::mat& counts) {
  const std::vector<std::uint64_t> whole = whole_numbers<std::uint64_t>(
      Rcpp::NumericVector(counts.begin(), counts.end()), "the raters' counts");
  arma::umat out(counts.n_rows, counts.n_cols);
  for (arma::uword e = 0; e < out.n_elem; ++e) out[e] = arma::uword(whole[e]);
  return out;
}

}  // namespace detail

struct CohenChunkSums {
  CohenSums sums;
};

inline SEXP to_r(CohenChunkSums&& chunk) {
  const std::vector<double> deviation = chunk.sums.deviation.normalised_limbs();
  const std::vector<double> square = chunk.sums.square.normalised_limbs();
  return Rcpp::List::create(Rcpp::Named("deviation") = Rcpp::NumericVector(deviation.begin(), deviation.end()),
                            Rcpp::Named("square") = Rcpp::NumericVector(square.begin(), square.end()),
                            Rcpp::Named("n_items") = double(chunk.sums.n));
}

// `raters` 1..C in the order of the first pass's columns.
inline CohenChunkSums cohen_chunk_sums_of(Rcpp::IntegerVector items, Rcpp::IntegerVector raters,
                                          Rcpp::IntegerVector codes, std::uint32_t n_items,
                                          Rcpp::NumericVector offsets, Rcpp::NumericVector categories,
                                          Rcpp::NumericVector counts, Rcpp::NumericVector multiplicity,
                                          arma::mat rater_counts, arma::mat weights, StopCheck stop) {
  std::vector<std::int32_t> rater;
  const LongRaters chunk =
      detail::long_raters(items, raters, codes, n_items, std::uint32_t(rater_counts.n_cols), rater);
  const Profiles profiles =
      detail::histogram_of(offsets, categories, counts, multiplicity, detail::order_of(weights));
  return {cohen_chunk_sums(chunk, profiles, detail::whole_counts(rater_counts), weights, stop)};
}

struct CohenPartsFit {
  Fit fit;
};

inline SEXP to_r(CohenPartsFit&& fitted) { return summary_to_r(fitted.fit); }

inline CohenPartsFit cohen_parts_fit_of(Rcpp::NumericVector offsets, Rcpp::NumericVector categories, Rcpp::NumericVector counts,
                              Rcpp::NumericVector multiplicity, arma::mat rater_counts, arma::mat weights,
                              Rcpp::NumericVector deviation, Rcpp::NumericVector square, double n_items,
                              double population, double level, std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const Profiles profiles =
      detail::histogram_of(offsets, categories, counts, multiplicity, detail::order_of(weights));
  CohenSums sums;
  sums.deviation = ExactSum::of_limbs(std::vector<double>(deviation.begin(), deviation.end()));
  sums.square = ExactSum::of_limbs(std::vector<double>(square.begin(), square.end()));
  sums.n = detail::whole_numbers<std::uint64_t>(Rcpp::NumericVector::create(n_items), "n_items")[0];
  return {cohen_parts_fit(profiles, detail::whole_counts(rater_counts), weights, std::move(sums), options)};
}


}  // namespace kovrin

#endif
