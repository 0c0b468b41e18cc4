// The named weightings of a scale and Krippendorff's metrics: the q x q matrices that
// the coefficients take, from the scale's values c_1 < ... < c_q (an ordered
// scale's positions 1..q). Agreement weights lie in [0, 1] with 1 on the diagonal;
// with range R = c_q - c_1, d = c_k - c_l and s = c_k + c_l:
//   none       1 for k = l, else 0
//   linear     1 - |d| / R;  quadratic  1 - (d / R)^2;  radical  1 - sqrt|d| / sqrt R
//              (each the single weight 1 where R = 0)
//   ordinal    with m = |k - l| + 1 and t = m (m - 1) / 2, 1 - t / max t
//   ratio      t = (d / s)^2 (0 on the diagonal), 1 - t / max t; no negative value
//   circular   t = sin(pi d / (R + 1))^2, 1 - t / max t
//   bipolar    t = d^2 / (s - 2 c_1) / (2 c_q - s) (0 on the diagonal), 1 - t / max t
// where 1 - t / max t is the single weight 1 everywhere when every t is 0. The metrics
// are distances, 0 on the diagonal: nominal 1 off it, interval d^2, ratio (d / s)^2
// (no negative value). Every entry is computed by the same operations in the same
// order as the R package's own definitions, so the matrices have the same bits.
#ifndef KOVRIN_WEIGHTS_WEIGHTINGS_H
#define KOVRIN_WEIGHTS_WEIGHTINGS_H

#include <armadillo>

#include <cstdint>

namespace kovrin {

enum class Weighting : std::uint32_t {
  none = 0, linear = 1, quadratic = 2, ordinal = 3, radical = 4, ratio = 5, circular = 6, bipolar = 7
};

enum class Metric : std::uint32_t { nominal = 0, interval = 1, ratio = 2 };

// values sorted increasing, at least one. Throws std::invalid_argument for an unknown
// code, and for ratio on a scale with a negative value (naming the lowest).
arma::mat weighting_matrix(std::uint32_t weighting, const arma::vec& values);
arma::mat metric_distances(std::uint32_t metric, const arma::vec& values);

}  // namespace kovrin

#endif
