// The routines of long ratings and of partial results: coefficients of (item, code)
// pairs, and histograms of count profiles that chunks of items give, merge and
// finish. A histogram goes to R as list(offsets, categories, counts, multiplicity),
// the categories 0-based, the offsets and multiplicities as doubles (exact below 2^53).
// Included by init.cpp after interface/coefficients.h.
#ifndef KOVRIN_INTERFACE_LONG_H
#define KOVRIN_INTERFACE_LONG_H

#include "coefficients/pooled.h"
#include "interface/coefficients.h"
#include "interface/routine.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace interface {

// Rcpp wraps an integer SEXP without copying its data, so a write through the result could reach
// the caller's own R vector. Code that needs changed values copies first, as long_raters does.
template <>
inline Rcpp::IntegerVector from_r<Rcpp::IntegerVector>(SEXP x) {
  return Rcpp::as<Rcpp::IntegerVector>(detail::coerced(x, INTSXP, true));
}

// Doubles are the argument type for histograms because their offsets and multiplicities may pass
// R's integer limit of 2^31 - 1; whole_numbers turns them back into integers.
template <>
inline Rcpp::NumericVector from_r<Rcpp::NumericVector>(SEXP x) {
  return Rcpp::as<Rcpp::NumericVector>(detail::coerced(x, REALSXP, true));
}

}  // namespace interface

namespace detail {

// The result holds pointers into both vectors, which must therefore outlive it. Only the lengths
// are compared here, not the range of the items or codes.
inline LongCodes long_codes(const Rcpp::IntegerVector& items, const Rcpp::IntegerVector& codes, std::uint32_t n_items) {
  if (items.size() != codes.size()) throw std::invalid_argument("items and codes need one entry per rating");
  return {items.begin(), codes.begin(), std::size_t(items.size()), n_items, 1};
}

// Long ratings with R's raters 1..n_raters, copied 0-based into zero_based, which the
// result points into.
inline LongRaters long_raters(const Rcpp::IntegerVector& items, const Rcpp::IntegerVector& raters,
                              const Rcpp::IntegerVector& codes, std::uint32_t n_items, std::uint32_t n_raters,
                              std::vector<std::int32_t>& zero_based) {
  // The view carries a single length, taken from items, so a shorter raters vector would be read
  // past its end.
  if (raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  zero_based.assign(raters.begin(), raters.end());
  // Rater 1 becomes 0 and n_raters becomes n_raters - 1; the subtraction runs on the copy, so R's
  // vector keeps its values.
  for (std::int32_t& r : zero_based) --r;
  // data() is taken after assign, which may reallocate. The caller owns zero_based and must
  // neither resize nor destroy it while the result is in use.
  return {long_codes(items, codes, n_items), zero_based.data(), n_raters};
}

// Checks and converts each double in turn, throwing at the first bad one with `what` naming the
// argument. An empty vector gives an empty result.
template <typename T>
std::vector<T> whole_numbers(const Rcpp::NumericVector& x, const char* what) {
  std::vector<T> out(x.size());
  for (R_xlen_t i = 0; i < x.size(); ++i) {
    const double v = x[i];
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    // For 32-bit T, 4294967295 passes and 4294967296 does not; 2.5 and -1 are refused. The 2^53
    // bound matters for 64-bit T: its maximum rounds up to 2^64 as a double, so the last test
    // alone would let 2^64 through to a cast that cannot hold it.
    if (!(v >= 0.0 && v == std::floor(v) && v < 9007199254740992.0 && v <= double(std::numeric_limits<T>::max()))) {
      throw std::invalid_argument(std::string(what) + " must hold whole numbers from 0");
    }
    out[i] = T(v);
  }
  return out;
}

// Entries are checked one by one, with the range of their target type: 64 bits for offsets and
// multiplicity, 32 for categories and counts. How the four vectors fit together is not examined
// before histogram_profiles.
inline Profiles histogram_of(const Rcpp::NumericVector& offsets, const Rcpp::NumericVector& categories,
                             const Rcpp::NumericVector& counts, const Rcpp::NumericVector& multiplicity,
                             std::uint32_t q) {
  return histogram_profiles(whole_numbers<std::uint64_t>(offsets, "offsets"),
                            whole_numbers<std::uint32_t>(categories, "categories"),
                            whole_numbers<std::uint32_t>(counts, "counts"),
                            whole_numbers<std::uint64_t>(multiplicity, "multiplicity"), q);
}

// The number of categories, taken from the columns when there are no rows: a 3 x 3 matrix gives 3,
// a 0 x 5 one gives 5.
inline std::uint32_t order_of(const arma::mat& weights) {
  return std::uint32_t(weights.n_rows == 0 ? weights.n_cols : weights.n_rows);
}

}  // namespace detail

// A pooled-chance coefficient of long ratings, with each item's terms. The profiles
// of long ratings are read on one thread; the finish takes `threads`.
inline PooledFit long_pooled_fit(Rcpp::IntegerVector items, Rcpp::IntegerVector codes, std::uint32_t n_items,
                                 arma::mat weights, std::uint32_t chance, double population, double level,
                                 std::uint32_t alternative, std::uint32_t threads, std::uint32_t verbose,
                                 StopCheck stop) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  const LongCodes ratings = detail::long_codes(items, codes, n_items);
  Trace trace;
  // Both timed steps use stop, so it is passed on here without being moved. The second lambda
  // builds the trace text from the finished profiles.
  Profiles profiles = trace.time([&] { return long_profiles(ratings, detail::order_of(weights), true, stop); },
                                 [&](const Profiles& p) {
                                   return std::string("count profiles of the long ratings: ") + p.path + "; " +
                                          std::to_string(p.size()) + " distinct of " + std::to_string(n_items) +
                                          " items";
                                 });
  PooledResult result = trace.time([&] { return pooled_coefficient(profiles, weights, options, stop, threads); },
                                   [](const PooledResult&) { return std::string("finish from the profiles, in double-double"); });
  // The profiles are moved only now, since pooled_coefficient still reads them in the step above.
  return {{std::move(result), std::move(profiles)}, std::move(trace), verbose != 0};
}

// Conger's kappa of long ratings with each rating's rater (1..n_raters).
inline CohenFit long_cohen_fit(Rcpp::IntegerVector items, Rcpp::IntegerVector raters, Rcpp::IntegerVector codes,
                               std::uint32_t n_items, std::uint32_t n_raters, arma::mat weights, double population,
                               double level, std::uint32_t alternative, std::uint32_t verbose, StopCheck stop) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  if (raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  // The raters are read in place, from 1.
  const LongRaters ratings{detail::long_codes(items, codes, n_items), raters.begin(), n_raters, 1};
  Trace trace;
  // Counting and finishing happen inside one call, so the trace gets one entry where
  // long_pooled_fit records two. The ratings point into the by-value arguments, which live until
  // this function returns.
  Fit fit = trace.time([&] { return cohen_long_fit(ratings, weights, options, stop); },
                       [](const Fit&) {
                         return std::string("count profiles, raters' counts and chance terms of the long ratings, each "
                                            "item's in rater order; finish in double-double");
                       });
  return {std::move(fit), std::move(trace), verbose != 0};
}

// A histogram as R's list.
struct Histogram {
  // A type of its own lets overload resolution pick the to_r below for a routine's result.
  Profiles profiles;
};

inline SEXP to_r(Histogram&& h) {
  const Profiles& p = h.profiles;
  return Rcpp::List::create(Rcpp::Named("offsets") = Rcpp::NumericVector(p.offsets.begin(), p.offsets.end()),
                            Rcpp::Named("categories") = Rcpp::IntegerVector(p.categories.begin(), p.categories.end()),
                            Rcpp::Named("counts") = Rcpp::IntegerVector(p.counts.begin(), p.counts.end()),
                            Rcpp::Named("multiplicity") =
                                Rcpp::NumericVector(p.multiplicity.begin(), p.multiplicity.end()));
}

// There is no weight matrix to take the order from, so q comes as an argument.
inline Histogram long_histogram(Rcpp::IntegerVector items, Rcpp::IntegerVector codes, std::uint32_t n_items,
                                std::uint32_t q, StopCheck stop) {
  return {long_profiles(detail::long_codes(items, codes, n_items), q, false, stop)};
}

// Takes the four vectors that to_r(Histogram&&) puts out and returns the same layout, so a result
// can be fed in again. Categories and counts leave as R integers and come back through from_r as
// doubles.
inline Histogram merged_histogram(Rcpp::NumericVector offsets, Rcpp::NumericVector categories,
                                  Rcpp::NumericVector counts, Rcpp::NumericVector multiplicity, std::uint32_t q) {
  return {detail::histogram_of(offsets, categories, counts, multiplicity, q)};
}

// A pooled-chance coefficient of a histogram: the fit without per-item terms.
struct HistogramFit {
  PooledResult result;
};

inline SEXP to_r(HistogramFit&& fitted) {
  Rcpp::List out = summary_to_r(fitted.result);
  // The element is present only when the matrix has entries, so a reader of the list must allow
  // for its absence.
  if (!fitted.result.distances.is_empty()) out.push_back(Rcpp::wrap(fitted.result.distances), "distances");
  return out;
}

inline HistogramFit histogram_pooled_fit(Rcpp::NumericVector offsets, Rcpp::NumericVector categories,
                                         Rcpp::NumericVector counts, Rcpp::NumericVector multiplicity,
                                         arma::mat weights, std::uint32_t chance, double population, double level,
                                         std::uint32_t alternative, StopCheck stop) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  // The order comes from the weights, so they must cover the same categories the histogram was
  // counted with.
  const Profiles profiles = detail::histogram_of(offsets, categories, counts, multiplicity, detail::order_of(weights));
  return {pooled_coefficient(profiles, weights, options, stop)};
}

}  // namespace kovrin

#endif
