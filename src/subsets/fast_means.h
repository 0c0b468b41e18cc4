// Fast paths of the subset disagreement means, bit-identical to the plain
// enumeration of muds for every input that muds accepts.
//
// - Whole-number kinds (nominal, hubert): every term and partial sum is an exactly
//   representable integer, so the sum over subsets is the same in any order and is
//   counted per item from category counts instead of enumerated: polynomial instead
//   of C(n, k) work.
// - Other kinds: item by item, subsets in lexicographic order (the order in which
//   muds adds each item's terms), ratings gathered into a fixed buffer, and the
//   disagreement of each distinct tuple of rating values computed once per call when
//   the number of such tuples is small.
//
// Memory does not grow with the number of subsets.
#ifndef KOVRIN_SUBSETS_FAST_MEANS_H
#define KOVRIN_SUBSETS_FAST_MEANS_H

#include <armadillo>

#include <cstdint>

#include "disagreement/disagreement.h"

namespace kovrin {

// Preconditions: k <= ratings.n_cols and C(n_cols, k) <= 2^31 - 1. Reports its work
// to a StopPoll of stop, inside each item as well as between items.
arma::vec fast_muds(const arma::mat& ratings, std::uint32_t k, DisagreementKind kind,
                    const StopCheck& stop);

}  // namespace kovrin

#endif
