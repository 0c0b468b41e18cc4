// Light's kappa finished as every coefficient of the core is (fit.h): the estimate of
// weights/light.h with its delta-method standard error, interval and t test over the
// items, each item's terms, and the pairs of raters it averages over.
//
// The variance term is the sample variance of the items' influence terms, formed as
// R's var() forms it (the mean refined by a second pass, sums in long double), so
// that every binding reports the same bits. Item i's terms: its ratings r_i, its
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

}  // namespace kovrin

#endif
