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
//
// Work per category runs on `threads` threads (stop is the calling thread's check):
// each entry is computed by the same code on any thread and every sum runs on one
// thread in category order, so the bits do not depend on the number of threads.
#ifndef KOVRIN_COEFFICIENTS_ALPHA_DISTANCES_H
#define KOVRIN_COEFFICIENTS_ALPHA_DISTANCES_H

#include <armadillo>

#include <cstdint>
#include <memory>
#include <vector>

#include "coefficients/profiles.h"
#include "common/double_double.h"
#include "common/vocabulary.h"
#include "threads/blocks.h"

namespace kovrin {

class AlphaDistances {
 public:
  virtual ~AlphaDistances() = default;
  virtual DoubleDouble pair_sum(const Profile& p) const = 0;
  // Fills spread (q entries, zero) with (d n)_k and returns n' d n.
  virtual DoubleDouble spread(const std::vector<std::uint64_t>& pairable, std::vector<DoubleDouble>& spread,
                              StopPoll& poll, std::uint32_t threads, const StopCheck& stop) const = 0;
  // The matrix used, when one was given; else empty.
  virtual arma::mat matrix() const { return {}; }
  // Asks the cache for what pair_sum() reads of the category, ahead of its turn.
  virtual void prefetch(std::uint32_t) const {}
};

enum class AlphaMetric : std::uint32_t { nominal = 0, interval = 1, ratio = 2, ordinal = 3 };

// The distances of a q x q matrix (symmetric, 0 on the diagonal), scaled by its largest.
std::unique_ptr<AlphaDistances> matrix_distances(const arma::mat& d);

// The metric's distances on the scale's q increasing values (unused for nominal and
// ordinal), the ordinal ones from the pairable counts; the workers' checks hear of
// the ratio metric's pass for its largest distance. Throws std::invalid_argument
// for values that do not increase or are not finite, and for the ratio metric on a
// negative value.
std::unique_ptr<AlphaDistances> metric_alpha_distances(AlphaMetric metric, const arma::vec& values,
                                                       const std::vector<std::uint64_t>& pairable,
                                                       std::uint32_t threads, const StopCheck& stop);

// body(i) for every i of [0, n), in blocks on threads, each block reporting
// work_per_index units per index to its own stop check.
template <typename Body>
void each_on_threads(std::size_t n, std::uint64_t work_per_index, std::uint32_t threads, const StopCheck& stop,
                     Body&& body) {
  for_each_block(arma::uword(n), threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    poll.blocks(end - begin, work_per_index, [&](arma::uword from, arma::uword to) {
      for (arma::uword i = begin + from; i < begin + to; ++i) body(i);
    });
  });
}

}  // namespace kovrin

#endif
