// Conger's kappa (Cohen's for two raters, cohen.h) finished from sums that any split
// of the items gives alike: the ratio's means come from the count profiles and the
// raters' counts over all the items, and the variance from exact sums (common/
// exact_sum.h) of each item's d = z - c and d^2, z = a - 2 R b as in fit.h, c = -mean(a)
// (close to the mean of z, so that sum d^2 - (sum d)^2 / n keeps its digits). A
// second pass over chunks of the items, given the first pass's profiles and counts,
// adds each chunk's sums; the merged sums finish to the bits of the fit in memory.
#ifndef KOVRIN_COEFFICIENTS_COHEN_PARTS_H
#define KOVRIN_COEFFICIENTS_COHEN_PARTS_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "chance/held.h"
#include "coefficients/fit.h"
#include "coefficients/profiles.h"
#include "common/exact_sum.h"
#include "common/vocabulary.h"

namespace kovrin {

// What the profiles of all the items and the chance agreement p_e fix: the counts, the
// means of a and b, and each profile's terms (p_i, o_i = 1 - p_i and a_i, each rounded
// once; empty without a paired item).
struct CohenRatio {
  std::uint64_t n_items = 0;
  std::uint64_t n_paired = 0;
  std::uint64_t n_ratings = 0;
  DoubleDouble observed_agreement;
  DoubleDouble expected_agreement;
  DoubleDouble mean_a;
  DoubleDouble mean_b;
  DoubleDouble two_ratio;
  std::vector<double> agreement;
  std::vector<double> observed;
  std::vector<double> a;
};

CohenRatio cohen_ratio(const Profiles& profiles, DoubleDouble expected_agreement, const PairWeights& w);

struct CohenSums {
  ExactSum deviation;  // sum of d
  ExactSum square;     // sum of d^2
  std::uint64_t n = 0;
};

// One item's terms a and b (`times` items alike); nothing where mean(b) is 0, whose
// fit has no variance.
void add_item_terms(CohenSums& sums, const CohenRatio& ratio, double a, double b, std::uint64_t times = 1);

// The fit's numbers from the ratio and the sums over its n items.
void finish_cohen(Fit& fit, const CohenRatio& ratio, CohenSums& sums, const CoefficientOptions& options);

// The sums of a chunk of items (long ratings, raters numbered as the columns of
// rater_counts), their chance terms formed with the counts of all the items: profiles
// and rater_counts (q x C) are the first pass over all of them. Throws
// std::invalid_argument as cohen_long_fit() does.
CohenSums cohen_chunk_sums(const LongRaters& chunk, const Profiles& profiles, const arma::umat& rater_counts,
                           const arma::mat& weights, StopCheck stop);

// The fit from the first pass and the merged sums of the second, without per-item
// terms; throws std::invalid_argument unless the sums cover every item of the profiles.
Fit cohen_parts_fit(const Profiles& profiles, const arma::umat& rater_counts, const arma::mat& weights,
                    CohenSums sums, const CoefficientOptions& options);

}  // namespace kovrin

#endif
