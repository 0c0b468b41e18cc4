// The terms over pairs of ratings (k = 2) on a table without missing ratings, in one
// walk over its category codes: each item's chance disagreement with the bits of
// mus_fleiss_cpp (pooled shares) or mus_cohen_cpp (each rater's own shares, every
// pair of raters), and for the kinds whose pair disagreement is 0 or 1 (nominal,
// hubert) its observed disagreement with the bits of muds_simple_cpp.
//
// Those routines add, tuple by tuple, d(x, v_t) w to each item's sum for every held
// rating x, w the weight of drawing v_t (for the Cohen type from the other rater of
// the pair), and divide by the number of held ratings. Here x is the value of a
// category, so every product d(v_c, v_t) w is formed once and the walk only looks it
// up: the same products added in the same order, so the same bits, with no per-item
// set-up. For nominal and hubert an item's pairs of different categories are counted
// exactly as C(m, 2) - sum_c C(n_c, 2), which over C(m, 2) is the subset mean's own
// rounding where the categories' values are distinct (for nominal, distinct whole
// numbers), as a scale's are.
#ifndef KOVRIN_WEIGHTS_COMPLETE_PAIRS_H
#define KOVRIN_WEIGHTS_COMPLETE_PAIRS_H

#include <armadillo>

#include <cstdint>
#include <optional>

#include "disagreement/disagreement.h"
#include "items/table.h"

namespace kovrin {

// Each item's chance term, and its observed term for nominal and hubert (none for
// the kinds whose pairs are not 0 or 1: they keep the subset means of present_means()).
struct PairTerms {
  arma::vec chance;
  std::optional<arma::vec> observed;
};

// For codes 1..K (K = values.n_elem; rows items, columns raters, no missing rating)
// and the values v of the categories: the items' terms under the shares, K x 1
// pooled (cohen = 0) or K x R, a column per rater (cohen nonzero); the observed
// terms NaN with fewer than two raters. The Cohen type's table of terms holds K^2 R
// entries, and its walk costs n K R (R - 1) look-ups, as the routine's terms do.
// Threads share the items, with the same bits for every count. Throws
// std::invalid_argument for shares of another shape, and for a missing code or one
// outside 1..K, naming the first in row order; kernel errors (absolute on NaN
// values) propagate.
PairTerms complete_pair_terms(const TableView& codes, const arma::vec& values, const arma::mat& shares,
                              DisagreementKind kind, std::uint32_t cohen, std::uint32_t threads,
                              StopCheck stop);

// Entry (s, t): the disagreement d(v_s, v_t) of the kind on the pair of values, as
// the chance terms evaluate it; K^2 evaluations. Kernel errors (absolute on NaN
// values) propagate.
arma::mat pair_disagreements(const arma::vec& values, DisagreementKind kind);

// Entry (s, o): the sum over the values t, in order, of d(v_s, v_t) shares(t, o): the
// value v_s held against one value drawn from column o, with the bits of
// mus_fleiss_cpp on v_s (r = 2; a NaN may differ in its payload). K^2 evaluations
// and K^2 C products, K x C memory; stop is polled as they run.
arma::mat held_pair_chance(const arma::vec& values, const arma::mat& shares, DisagreementKind kind,
                           const StopCheck& stop);

}  // namespace kovrin

#endif
