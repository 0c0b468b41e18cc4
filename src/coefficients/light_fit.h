// Light's kappa finished as every coefficient of the core is (fit.h): the estimate of
// weights/light.h with its delta-method standard error, interval and t test over the
// items, each item's terms, and the pairs of raters it averages over.
//
// The variance term is the sample variance of the items' influence terms from exact
// sums of them and of their squares (common/exact_sum.h), so that a second pass over
// any split of the items, given the first pass's pair tables, adds up to the bits of
// the fit in memory. Item i's terms: its ratings r_i, its
// pair agreement p_i (category_pass.h; NaN for r_i < 2) and chance agreement e_i, the
// mean over its used pairs of their chance terms (NaN in no used pair); observed
// 1 - p_i and chance 1 - e_i. Where the mean of the pairs' kappas is undefined (a
// pair without chance disagreement) the estimate and what follows are NaN and
// chance_is_total is set; where no pair shares min_shared items pairs_used is 0, the
// estimate NaN, and the caller refuses, reporting most_shared.
#ifndef KOVRIN_COEFFICIENTS_LIGHT_FIT_H
#define KOVRIN_COEFFICIENTS_LIGHT_FIT_H

#include <armadillo>

#include <cstdint>
#include <optional>

#include "chance/held.h"
#include "coefficients/fit.h"
#include "coefficients/profiles.h"
#include "common/exact_sum.h"
#include "common/vocabulary.h"
#include "items/table.h"
#include "weights/light.h"

namespace kovrin {

struct LightFit {
  Fit fit;
  std::uint64_t pairs_used = 0;
  std::uint64_t pairs_total = 0;
  std::uint64_t most_shared = 0;  // where no pair is used: the most items any pair shares
  std::optional<LightKappa::Pair> undefined_pair;
  bool one_category = false;  // every rating in one category
};

// The fit of rating lists (light.h); throws std::invalid_argument as light_kappa() does.
LightFit light_fit(const RatingLists& lists, const arma::mat& w, std::uint32_t min_shared,
                   const CoefficientOptions& options, StopPoll& poll);

// The fit of a table of codes, items in rows and raters in columns.
LightFit light_fit(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                   const CoefficientOptions& options, StopCheck stop);

// The fit of long ratings with each rating's rater: the same bits as that of the table
// with a column per rater in rater order.
LightFit light_long_fit(const LongRaters& ratings, const arma::mat& w, std::uint32_t min_shared,
                        const CoefficientOptions& options, StopCheck stop);

// The sums the variance needs over the items with a rating: their influence terms and
// the terms' squares, exact, so that chunks add in any order to the same limbs.
struct LightSums {
  ExactSum sum;
  ExactSum square;
  std::uint64_t n = 0;
  void add(double influence);
};

// The fit from the first pass over all the items, the cells of its pairs' tables
// (light.h's pair_cells(), raters as the columns of the ratings) and its histogram of
// count profiles, with the merged sums of the second pass; without per-item terms.
// Throws std::invalid_argument as light_pairs() does, or unless the sums cover every
// rated item of the histogram.
LightFit light_parts_fit(const PairCells& cells, arma::uword n_raters, const Profiles& first, const arma::mat& w,
                         std::uint32_t min_shared, LightSums sums, const CoefficientOptions& options, StopCheck stop);

// A chunk's sums, its long ratings' raters numbered as the first pass's (n_raters of
// them), given the cells of the first pass's pairs' tables and its rated items.
LightSums light_chunk_sums(const LongRaters& chunk, const PairCells& cells, std::uint64_t n_rated, const arma::mat& w,
                           std::uint32_t min_shared, StopCheck stop);

}  // namespace kovrin

#endif
