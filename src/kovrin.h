// kovrin's coefficients layer: what another binding includes. Every declaration below
// is plain C++ on Armadillo: no R or Python types, no sentinel numbers standing for
// missing values in results (NaN is "undefined"), bool for flags, enum class for
// every choice.
//
// Conventions, once for all of it:
// * Tables are read in place through TableView (items/table.h): items in rows, raters
//   in columns, column-major, as 32-bit integers or doubles. Category codes are
//   1-based (1..q); a missing rating is TableView::missing_integer (the smallest
//   32-bit integer) or NaN. Every index a result reports (rows, columns, categories)
//   is 0-based; messages count from 1, as a user's table shows them.
// * Weights are q x q agreement weights (1 on the diagonal, symmetric, in [0, 1]);
//   the identity may be given as a 0 x q matrix, which holds none of its entries
//   (PairWeights, coefficients/profiles.h). Krippendorff's alpha takes distances.
// * Every coefficient returns a Fit (coefficients/fit.h): the estimate with its
//   standard error, degrees of freedom, interval and p-value (inference/tests.h),
//   the observed and chance disagreement, the counts of items, paired items and
//   ratings, and each item's terms. Where the estimate is undefined (no item with two
//   ratings, or all chance disagreement gone) it is NaN, and chance_is_total or
//   n_paired = 0 says why; nothing throws for data, only for arguments.
// * Refusals are std::invalid_argument with a message that names the argument or the
//   table entry; std::bad_alloc when memory runs out. A StopCheck (common/vocabulary.h)
//   lets the caller interrupt long work by throwing from it.
// * Results are the same bits for every number of threads, every order of the rows
//   (the pooled coefficients) and every shape that holds the same items.
//
// What is declared:
//   coding/numbers.h, coding/strings.h   ratings (numbers, strings) to codes and a scale
//   weights/weightings.h                  the named weightings and alpha's metrics
//   coefficients/profiles.h               count profiles, the pooled coefficients' statistic
//   coefficients/pooled.h                 percent agreement, Brennan-Prediger, AC1/AC2,
//                                         Fleiss' kappa / Scott's pi, Krippendorff's alpha
//   coefficients/cohen.h                  Conger's kappa / Cohen's kappa under weights
//   coefficients/agreement.h              agreement over k-subsets of raters (Fleiss',
//                                         Conger's and Hubert's kappa under the kinds)
//   weights/light.h                       Light's kappa over the pairs of raters
//   distributions/distributions.h         normal, t, F and chi-squared distributions
//   classical/classical.h                 ICC, Kendall's W, tolerance, marginal homogeneity,
//                                         Bangdiwala's B, Cantor's number of items
#ifndef KOVRIN_KOVRIN_H
#define KOVRIN_KOVRIN_H

#include "coding/numbers.h"
#include "coding/strings.h"
#include "coefficients/agreement.h"
#include "coefficients/cohen.h"
#include "coefficients/fit.h"
#include "coefficients/pooled.h"
#include "classical/classical.h"
#include "coefficients/profiles.h"
#include "distributions/distributions.h"
#include "inference/tests.h"
#include "weights/light.h"
#include "weights/weightings.h"

#endif
