// The work estimates of the budget (R's ?work_budget), in steps: one rating scored or
// one weighted term added. Pure arithmetic on shapes, in doubles, so that an estimate
// past any count still compares with the budget; the coefficients' plans
// (agreement.h) and the bindings' checks before the plain routines read the same
// formulas.
#ifndef KOVRIN_COEFFICIENTS_WORK_H
#define KOVRIN_COEFFICIENTS_WORK_H

#include <armadillo>

#include <cstdint>

#include "disagreement/disagreement.h"

namespace kovrin {

// C(n, k) in doubles, as the budget and the refusals count it: a product for small k,
// rounded to a whole number.
double binomial(double n, double k);

// Whether the whole-number kinds count the k-subsets from category counts rather than
// enumerate them: not where the counts could leave 64 bits (more than half of over
// 62 raters).
bool counts_subsets(DisagreementKind kind, double k, double n_raters);

// Observed disagreement over the k-subsets of n items: n C k where the subsets are
// counted, else n C(C, k) k.
double subset_steps(double n, double n_raters, double k, DisagreementKind kind);

// Fleiss-type chance of K values with tuples of length r: K^(r - 1) tuples, each
// costing n C terms and r steps per distinct rating and per rater.
double fleiss_steps(double n, double n_raters, double n_values, double r);

// Cohen-type chance with G groups of g raters: K^(r - 1) tuples, each costing
// G g (n + r) steps and r per distinct rating.
double cohen_steps(double n, double n_raters, double n_groups, double group_size, double n_values, double r);

// A bound on the pairs of distinct values within items, from each item's number of
// distinct values (or ratings): the sum of their squares, or with by_largest their
// sum times the largest.
double within_item_pairs(const arma::vec& sizes, bool by_largest);

// The ratio metric's distances: its largest visits the K^2 / 2 pairs of values, its
// chance all K^2 ordered ones, and each item the pairs of its ratings.
double ratio_distance_steps(double n_values, double item_pairs);

// The estimates the bindings ask for by code, each from a shape of fixed length
// (and the ratio metric's from the items' sizes):
//   subsets           n, C, k, kind
//   fleiss_chance     n, C, K, r
//   cohen_chance      n, C, G, g, K, r
//   ratio_distances   K, with sizes summed as squares (by_largest: times the largest)
// Throws std::invalid_argument for an unknown code or a shape of the wrong length.
enum class WorkEstimate : std::uint32_t {
  subsets = 0,
  fleiss_chance = 1,
  cohen_chance = 2,
  ratio_distances = 3,
  ratio_distances_by_largest = 4
};
double work_steps(std::uint32_t estimate, const arma::vec& shape, const arma::vec& sizes);

}  // namespace kovrin

#endif
