// Disagreement functions: how far the ratings of one item are from full agreement
// (0 means complete agreement), and the kind code that selects one of them.
//
// Every function takes its ratings by value and keeps no state. Where a sum runs
// over positions it is formed as two interleaved accumulators, one for the even and
// one for the odd positions, added at the end; results depend on that order.
#ifndef KOVRIN_DISAGREEMENT_DISAGREEMENT_H
#define KOVRIN_DISAGREEMENT_DISAGREEMENT_H

#include <armadillo>

#include <cmath>
#include <cstdint>
#include <functional>

namespace kovrin {

// A callable carrying one of the four disagreement functions.
using DisagreementFn = std::function<double(arma::vec)>;

// Code selecting a disagreement function: 0 nominal, 1 absolute, 2 quadratic,
// 3 and every larger code hubert.
using DisagreementKind = std::uint32_t;

// Called by long-running computations between units of work (a tuple, a subset);
// it returns normally to go on and throws to abandon the call. The default never
// stops; the R interface passes one that asks R whether the user interrupted.
using StopCheck = std::function<void()>;
inline void never_stop() {}

// x truncated toward zero to a signed 64-bit integer, of which the low 32 bits are
// kept; NaN, infinities and magnitudes of 2^63 or more give 0. The explicit range
// test keeps the conversion defined where a plain cast would not be.
inline std::uint32_t truncate_to_u32(double x) {
  constexpr double two_to_63 = 9223372036854775808.0;
  if (!(std::fabs(x) < two_to_63)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
}

namespace detail {

// Sum of term(i) for i in [0, n): even positions into one accumulator, odd positions
// into another, both in increasing order from 0.0, then odd + even.
template <typename Term>
double alternating_sum(arma::uword n, Term term) {
  double even = 0.0;
  double odd = 0.0;
  arma::uword i = 0;
  for (; i + 1 < n; i += 2) {
    even += term(i);
    odd += term(i + 1);
  }
  if (i < n) even += term(i);
  return odd + even;
}

}  // namespace detail

// Number of ratings outside the most frequent category, a category being
// truncate_to_u32 of the rating. 0 for an empty x. Never fails.
double nominal(arma::vec x);

// Sum of absolute deviations from the median. Throws std::logic_error for an empty x
// ("median(): object has no elements") or a NaN ("median(): detected NaN").
double absolute(arma::vec x);

// Sum of squared deviations from the mean, formed as the square of the 2-norm of
// the deviations (so (1, 2, 3) gives 2.0000000000000004). Throws std::logic_error
// ("mean(): object has no elements") for an empty x.
double quadratic(arma::vec x);

// 0 when every element equals the first under floating-point equality, else 1.
// Throws std::out_of_range ("Mat::operator(): index out of bounds") for an empty x.
double hubert(arma::vec x);

// The disagreement function that kind selects; every code selects one.
DisagreementFn select_disagreement(DisagreementKind kind);

}  // namespace kovrin

#endif
