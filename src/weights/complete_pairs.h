// Fleiss-type terms over pairs of ratings (k = 2) on a table without missing ratings,
// in one walk over its category codes: each item's chance disagreement with the bits
// of mus_fleiss_cpp, and for the kinds whose pair disagreement is 0 or 1 (nominal,
// hubert) its observed disagreement with the bits of muds_simple_cpp.
//
// The chance term of mus_fleiss_cpp on ratings x with pooled shares p adds, tuple by
// tuple and within a tuple rater by rater, d(x_ij, v_t) p_t to the item's sum, and
// divides by the raters. Here x_ij is the value of a category, so d(v_c, v_t) p_t is
// formed once per pair of categories and the walk only looks it up: the same
// products added in the same order, so the same bits, with no per-item set-up. For
// nominal and hubert an item's pairs of different categories are counted exactly as
// C(m, 2) - sum_c C(n_c, 2), which over C(m, 2) is the subset mean's own rounding.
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

// For codes 1..K (K = values.n_elem; rows items, columns raters, no missing rating),
// the values v of the categories and the pooled shares p (one per category): the
// items' terms, the observed ones NaN with fewer than two raters. Threads share the
// items, with the same bits for every count. Throws std::invalid_argument for shares
// of another length, and for a missing code or one outside 1..K, naming the first in
// row order; kernel errors (absolute on NaN values) propagate.
PairTerms complete_pair_terms(const TableView& codes, const arma::vec& values, const arma::vec& shares,
                              DisagreementKind kind, std::uint32_t threads, StopCheck stop = never_stop);

}  // namespace kovrin

#endif
