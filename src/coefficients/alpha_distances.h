// Krippendorff's distances between categories in the two forms alpha needs
// (pooled.h): each profile's sum over the ordered pairs of its ratings,
// sum_kl d_kl c_k (c_l - [k = l]), and each category's spread (d n)_k against the
// pairable counts n, with n' d n. The distances are scaled to a largest of 1.
//
// A given matrix is looked up. The metrics hold no q x q object:
//   nominal   1 - [k = l]; whole counts, exact.
//   interval  (y_k - y_l)^2 with y the values' exact differences from the lowest
//             over the range (after a power-of-two scaling that keeps every value
//             finite and normal), in double-double: a profile's pair sum is
//             2 m sum_k c_k (y_k - ybar)^2 and the spread n.. (y_k - ybar)^2 + S,
//             S = sum_l n_l (y_l - ybar)^2, so O(m) per profile and O(q) in all.
//             Where the scale sits (offset) and its size do not change the y.
//   ordinal   the interval form on the midranks C_{k-1} + n_k / 2 of the pairable
//             counts, as sum_{g = k..l} n_g - (n_k + n_l) / 2 = M_l - M_k.
//   ratio     ((c_k - c_l) / (c_k + c_l))^2 over its largest: the doubles a matrix
//             of them holds, computed on demand (O(q^2) time, O(q) memory).
#ifndef KOVRIN_COEFFICIENTS_ALPHA_DISTANCES_H
#define KOVRIN_COEFFICIENTS_ALPHA_DISTANCES_H

#include <armadillo>

#include <cstdint>
#include <memory>
#include <vector>

#include "coefficients/profiles.h"
#include "common/double_double.h"
#include "common/vocabulary.h"

namespace kovrin {

class AlphaDistances {
 public:
  virtual ~AlphaDistances() = default;
  virtual DoubleDouble pair_sum(const Profile& p) const = 0;
  // Fills spread (q entries) with (d n)_k and returns n' d n.
  virtual DoubleDouble spread(const std::vector<std::uint64_t>& pairable, std::vector<DoubleDouble>& spread,
                              StopPoll& poll) const = 0;
  // The matrix used, when one was given; else empty.
  virtual arma::mat matrix() const { return {}; }
  // Asks the cache for what pair_sum() reads of the category, ahead of its turn.
  virtual void prefetch(std::uint32_t) const {}
};

enum class AlphaMetric : std::uint32_t { nominal = 0, interval = 1, ratio = 2, ordinal = 3 };

// The distances of a q x q matrix (symmetric, 0 on the diagonal), scaled by its largest.
std::unique_ptr<AlphaDistances> matrix_distances(const arma::mat& d);

// The metric's distances on the scale's q increasing values (unused for nominal and
// ordinal), the ordinal ones from the pairable counts; poll hears of the ratio
// metric's pass for its largest distance. Throws std::invalid_argument
// for values that do not increase or are not finite, and for the ratio metric on a
// negative value.
std::unique_ptr<AlphaDistances> metric_alpha_distances(AlphaMetric metric, const arma::vec& values,
                                                       const std::vector<std::uint64_t>& pairable,
                                                       StopPoll& poll);

}  // namespace kovrin

#endif
