// The named weightings of a scale and Krippendorff's metric distances: one home for
// the formulas every binding uses, so a named weighting and the matrix it names are
// the same numbers in every language.
//
// For the scale's values c_1 < ... < c_q (an ordered scale's positions 1..q), with
// d = c_k - c_l, range = c_q - c_1 and, for a table t of distances,
// relative(t) = 1 - t / max(t) (all ones when max(t) = 0):
//   none       the identity
//   linear     1 - |d| / range          (all ones on a scale of one value)
//   quadratic  1 - (d / range)^2        (the ratio first, so no square overflows)
//   ordinal    relative(m (m - 1) / 2), m = |k - l| + 1, on the ranks
//   radical    1 - sqrt(|d|) / sqrt(range)
//   ratio      relative(((c_k - c_l) / (c_k + c_l))^2), 0 on the diagonal
//   circular   relative(sin(pi d / (range + 1))^2)
//   bipolar    relative(d^2 / ((c_k + c_l - 2 c_1) (2 c_q - c_k - c_l))), 0 on the diagonal
// Metric distances (alpha): nominal 1 - identity, interval d^2, ratio as above
// without relative(). The ratio forms need c_1 >= 0 (refused otherwise); the
// ordinal metric depends on counts (coefficients/pooled.h). Scales whose largest
// magnitude lies beyond 2^+-500 are first multiplied by an even power of two that
// brings it near 1 (all but circular, whose period has a unit): the weights are
// unchanged, and the interval distances are in that unit.
#ifndef KOVRIN_WEIGHTS_WEIGHTINGS_H
#define KOVRIN_WEIGHTS_WEIGHTINGS_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "common/double_double.h"

namespace kovrin {

enum class Weighting : std::uint32_t {
  none = 0, linear = 1, quadratic = 2, ordinal = 3, radical = 4, ratio = 5, circular = 6, bipolar = 7
};

enum class Metric : std::uint32_t { nominal = 0, interval = 1, ratio = 2 };

// The q x q agreement weights of the weighting on the values (increasing). Throws
// std::invalid_argument for an unknown weighting, no values, values not increasing,
// or a ratio weighting on a negative value.
arma::mat weighting_matrix(std::uint32_t weighting, const arma::vec& values);

// The q x q distances of the metric on the values, with the same refusals.
arma::mat metric_distances(std::uint32_t metric, const arma::vec& values);

// The linear and quadratic weightings without their q x q matrix: each entry on
// demand (the double weighting_matrix() holds), and the weights' products with a
// vector of shares s in O(q), from the positions u_k = c_k - c_1 (exact, in
// double-double) of the scaled values, R = u_q:
//   linear     (W s)_k = S - (u_k P_k - Q_k + (U - Q'_k) - u_k (S - P'_k)) / R,
//              P, Q the sums of s_l and s_l u_l over l < k (primed: l <= k);
//   quadratic  (W s)_k = S - (S (u_k - m)^2 + V) / R^2, m = U / S,
//              V = sum_l s_l (u_l - m)^2,
// S = sum_l s_l and U = sum_l s_l u_l. The products are those of the exact weights
// to double-double precision; the matrix's rounded entries give them to double
// precision. Throws as weighting_matrix() does, and for any other weighting.
class SeparableWeighting {
 public:
  SeparableWeighting(Weighting weighting, const arma::vec& values);
  arma::uword q() const { return c_.n_elem; }
  bool identity() const { return false; }
  double operator()(arma::uword k, arma::uword l) const;
  std::vector<DoubleDouble> times(const std::vector<DoubleDouble>& s) const;
  DoubleDouble total() const;  // sum of all entries

 private:
  Weighting weighting_;
  arma::vec c_;
  double range_;
  std::vector<DoubleDouble> u_;
};

}  // namespace kovrin

#endif
