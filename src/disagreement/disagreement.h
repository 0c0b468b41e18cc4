// Disagreement functions: how far the ratings of one item are from full agreement
// (0 means complete agreement), the named kinds, and the kind code that selects one.
//
// Every function takes its ratings by value and keeps no state. Where a sum runs
// over positions it is formed as two interleaved accumulators, one for the even and
// one for the odd positions, added at the end; results depend on that order.
#ifndef KOVRIN_DISAGREEMENT_DISAGREEMENT_H
#define KOVRIN_DISAGREEMENT_DISAGREEMENT_H

#include <armadillo>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/vocabulary.h"

namespace kovrin {

// A callable carrying one of the four disagreement functions.
using DisagreementFn = std::function<double(arma::vec)>;

// Code selecting a disagreement function, as the routines receive it from R: 0
// nominal, 1 absolute, 2 quadratic, 3 and every larger code hubert (disagreement_of).
using DisagreementKind = std::uint32_t;

// The disagreement kinds by name: the one list the library keeps of them, from which
// disagreement_of, select_disagreement and kernel::with_kernel are all derived,
// numbered as their codes.
enum class Disagreement : std::uint8_t { nominal = 0, absolute = 1, quadratic = 2, hubert = 3 };

// What callers may rely on about a kind, in R as in C++.
struct KindTraits {
  const char* name;
  bool whole_numbers;  // every result a whole number: sums below 2^53 exact in any order
  bool distances;      // measures distances between ratings, so needs a numeric scale
};

// Indexed by Disagreement; disagreement_kinds() hands it to R.
inline constexpr std::array<KindTraits, 4> kind_traits = {{
    {"nominal", true, false},
    {"absolute", false, true},
    {"quadratic", false, true},
    {"hubert", true, false},
}};

constexpr const KindTraits& traits_of(Disagreement kind) { return kind_traits[static_cast<std::size_t>(kind)]; }

// The kind a code selects; every code selects one, and codes above 3 select hubert.
// The one place that reads a code's number.
constexpr Disagreement disagreement_of(DisagreementKind code) {
  return code < 3 ? static_cast<Disagreement>(code) : Disagreement::hubert;
}

constexpr const KindTraits& traits_of(DisagreementKind code) { return traits_of(disagreement_of(code)); }

constexpr bool is_hubert(DisagreementKind code) { return disagreement_of(code) == Disagreement::hubert; }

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

// The disagreement function that kind selects; every code selects one. Used by the
// plain computations (mus_cohen, mus_fleiss, muds), which the routines reach only
// through the plain-path routines kept for comparing fast and plain results.
DisagreementFn select_disagreement(DisagreementKind kind);

// Every kind with its traits, in code order.
using KindTable = std::array<KindTraits, 4>;
KindTable disagreement_kinds();

}  // namespace kovrin

#endif
