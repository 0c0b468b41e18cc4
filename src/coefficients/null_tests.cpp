/*
 * Computes the standard errors of Cohen's and Fleiss' kappa under chance agreement alone, and
 * turns an estimate with such an error into a z statistic and a p-value. Both error functions read
 * their cells through one checked lookup, so a missing or out-of-range code throws before any
 * share is formed. They count categories as integers, carry the sums in double-double and round to
 * double near the end. No state is kept between calls.
 */
#include "coefficients/null_tests.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/double_double.h"
#include "distributions/distributions.h"

namespace kovrin {

namespace {

using DD = DoubleDouble;

// With n = 50 of a population of 200 the factor is 0.75. An infinite population gives 1, and a
// sample that is the whole population gives 0.
double population_factor(double n, double population) { return 1.0 - n / population; }

std::uint32_t code_at(const TableView& codes, arma::uword i, arma::uword j, std::uint32_t q) {
  const double x = codes(i, j);
  if (std::isnan(x)) {
    throw std::invalid_argument("item " + std::to_string(i + 1) + " lacks a rating: the test under the null " +
                                "needs every item rated by every rater");
  }
  // The range is checked before the cast, because converting a negative or too large double to an
  // unsigned integer is undefined. Codes start at 1 and indices at 0, so code 3 returns 2.
  if (!(x >= 1.0 && x <= double(q))) throw std::invalid_argument("a code lies outside the categories");
  return std::uint32_t(x) - 1;
}

}  // namespace

double cohen_null_se(const TableView& codes, const arma::mat& weights, double population) {
  if (codes.n_cols != 2) throw std::invalid_argument("the test under the null needs exactly two raters");
  // The identity arrives as a 0 x q matrix with no elements to read, so q is taken from the
  // columns and w() makes up the entries.
  const bool identity = weights.n_rows == 0;
  const std::uint32_t q = std::uint32_t(weights.n_cols);
  const auto w = [&](arma::uword k, arma::uword l) { return identity ? double(k == l) : weights(k, l); };
  const arma::uword n = codes.n_rows;
  std::vector<std::uint64_t> first(q, 0), second(q, 0);
  for (arma::uword i = 0; i < n; ++i) {
    ++first[code_at(codes, i, 0, q)];
    ++second[code_at(codes, i, 1, q)];
  }
  std::vector<DD> p1(q), p2(q), row(q), column(q);
  for (std::uint32_t k = 0; k < q; ++k) {
    p1[k] = DD::of(first[k]) / DD::of(n);
    p2[k] = DD::of(second[k]) / DD::of(n);
  }
  DD chance;
  for (std::uint32_t k = 0; k < q; ++k) {
    for (std::uint32_t l = 0; l < q; ++l) {
      row[k] += DD(w(k, l)) * p2[l];
      column[l] += DD(w(k, l)) * p1[k];
    }
  }
  for (std::uint32_t k = 0; k < q; ++k) chance += p1[k] * row[k];
  DD spread;
  for (std::uint32_t k = 0; k < q; ++k) {
    for (std::uint32_t l = 0; l < q; ++l) {
      // For two categories, identity weights and all shares 0.5, row, column and chance are 0.5.
      // Then d is 0 on the diagonal and -1 off it, spread is 0.5, and the variance is (0.5 - 0.25)
      // / (0.25 n) = 1 / n.
      const DD d = DD(w(k, l)) - row[k] - column[l];
      spread += p1[k] * p2[l] * d * d;
    }
  }
  const DD rest = DD(1.0) - chance;
  const double variance = ((spread - chance * chance) / (DD::of(n) * rest * rest)).value();
  // Rounding can leave a variance of zero slightly negative, which the clamp keeps out of the
  // square root. A NaN passes through, since std::max returns its first argument when the
  // comparison is false.
  return std::sqrt(population_factor(double(n), population) * std::max(variance, 0.0));
}

FleissNullSe fleiss_null_se(const TableView& codes, std::uint32_t q, double population) {
  const arma::uword n = codes.n_rows;
  const arma::uword m = codes.n_cols;
  if (m < 2) throw std::invalid_argument("the test under the null needs two ratings or more of each item");
  std::vector<std::uint64_t> counts(q, 0);
  for (arma::uword j = 0; j < m; ++j) {
    for (arma::uword i = 0; i < n; ++i) ++counts[code_at(codes, i, j, q)];
  }
  DD spread, skew;
  for (std::uint32_t k = 0; k < q; ++k) {
    // The cast comes first so that the product of items and raters is formed in 64 bits.
    const DD p = DD::of(counts[k]) / DD::of(std::uint64_t(n) * m);
    const DD pq = p * (DD(1.0) - p);
    spread += pq;
    skew += pq * (DD(1.0) - p - p);
  }
  const DD pairs = DD::of(std::uint64_t(n) * m * (m - 1));
  const double factor = population_factor(double(n), population);
  // With two equally used categories spread is 0.5 and skew 0, so this equals the per-category 2 /
  // pairs; 50 items rated 3 times give pairs = 300.
  const double overall = (DD(2.0) * (spread * spread - skew) / (pairs * spread * spread)).value();
  const double per_category = (DD(2.0) / pairs).value();
  return {std::sqrt(factor * std::max(overall, 0.0)), std::sqrt(factor * per_category)};
}

ZTest z_test(double estimate, double se0, Alternative alternative) {
  const double z = estimate / se0;
  if (std::isnan(z)) return {z, z};
  switch (alternative) {
    case Alternative::greater:
      return {z, distributions::normal_cdf(z, false)};
    case Alternative::less:
      return {z, distributions::normal_cdf(z, true)};
    case Alternative::two_sided:
      // Doubling the lower tail at -|z| keeps small p-values accurate, where 1 minus a value near
      // 1 would cancel; z = 1.96 gives about 0.05.
      return {z, 2.0 * distributions::normal_cdf(-std::fabs(z), true)};
  }
  return {z, std::numeric_limits<double>::quiet_NaN()};
}

}  // namespace kovrin
