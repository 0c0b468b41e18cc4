#include "disagreement/disagreement.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kovrin {

namespace {

// Armadillo's own messages for the same conditions, so that callers see one text
// whichever layer detects the fault.
constexpr const char* median_empty = "median(): object has no elements";
constexpr const char* median_nan = "median(): detected NaN";
constexpr const char* mean_empty = "mean(): object has no elements";

double mean_of(const arma::vec& x) {
  const arma::uword n = x.n_elem;
  const double direct = detail::alternating_sum(n, [&](arma::uword i) { return x[i]; }) / double(n);
  if (std::isfinite(direct)) return direct;
  // The direct sum overflowed (or met NaN/Inf): a running mean keeps finite inputs finite.
  double running = 0.0;
  for (arma::uword i = 0; i < n; ++i) running = running + (x[i] - running) / double(i + 1);
  return running;
}

// The 2-norm with Armadillo's rescaled second pass when the direct one gives 0 or a
// non-finite value.
double norm_2(const arma::vec& d) {
  const arma::uword n = d.n_elem;
  const double direct =
      std::sqrt(detail::alternating_sum(n, [&](arma::uword i) { return d[i] * d[i]; }));
  if (direct != 0.0 && std::isfinite(direct)) return direct;
  // NaN entries are skipped by the comparison, as in the rescaled pass being mirrored.
  double largest = -arma::Datum<double>::inf;
  for (arma::uword i = 0; i < n; ++i) {
    const double magnitude = std::fabs(d[i]);
    if (magnitude > largest) largest = magnitude;
  }
  if (largest == 0.0) return 0.0;
  const double scaled = detail::alternating_sum(n, [&](arma::uword i) {
    const double s = d[i] / largest;
    return s * s;
  });
  return std::sqrt(scaled) * largest;
}

}  // namespace

double nominal(arma::vec x) {
  std::map<std::uint32_t, std::uint32_t> counts;
  std::uint32_t most = 0;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    const std::uint32_t count = ++counts[truncate_to_u32(x[i])];
    if (count > most) most = count;
  }
  return static_cast<double>(static_cast<std::uint32_t>(x.n_elem - most));
}

double absolute(arma::vec x) {
  const arma::uword n = x.n_elem;
  if (n == 0) throw std::logic_error(median_empty);
  if (x.has_nan()) throw std::logic_error(median_nan);
  arma::vec work = x;
  const arma::uword half = n / 2;
  double* const begin = work.memptr();
  std::nth_element(begin, begin + half, begin + n);
  const double upper = begin[half];
  double median = upper;
  if (n % 2 == 0) {
    const double lower = *std::max_element(begin, begin + half);
    median = upper + (lower - upper) * 0.5;
  }
  return detail::alternating_sum(n, [&](arma::uword i) { return std::fabs(x[i] - median); });
}

double quadratic(arma::vec x) {
  if (x.n_elem == 0) throw std::logic_error(mean_empty);
  const double mean = mean_of(x);
  const arma::vec deviations = x - mean;
  const double norm = norm_2(deviations);
  return norm * norm;
}

double hubert(arma::vec x) {
  const double first = x(0);  // bounds-checked: an empty x throws std::out_of_range
  arma::uword equal = 0;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    if (x[i] == first) ++equal;
  }
  return equal == x.n_elem ? 0.0 : 1.0;
}

DisagreementFn select_disagreement(DisagreementKind kind) {
  switch (kind) {
    case 0:
      return nominal;
    case 1:
      return absolute;
    case 2:
      return quadratic;
    default:
      return hubert;
  }
}

}  // namespace kovrin
