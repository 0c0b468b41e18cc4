// agreement() of pairs of ratings (k = 2) under the nominal, absolute and quadratic
// kinds is Fleiss' or Conger's kappa under the identity, linear and quadratic agreement
// weights: a pair's disagreement is the kind's largest disagreement of two values
// times one minus the pair's weight, and the coefficient does not depend on that
// unit. Such choices are fitted here by the weighted coefficients' own fits
// (pooled.h for the Fleiss type, cohen.h for the Cohen type), so that the coefficient
// has the same bits under either name; agreement.h reports the terms in its units.
#ifndef KOVRIN_COEFFICIENTS_WEIGHTED_PAIRS_H
#define KOVRIN_COEFFICIENTS_WEIGHTED_PAIRS_H

#include <cstdint>

#include "coefficients/agreement.h"
#include "coefficients/fit.h"
#include "common/trace.h"
#include "common/vocabulary.h"

namespace kovrin {

// Whether the choice, on a scale of n_values values, is one of the weighted
// coefficients: pairs, not all raters at once, a kind other than Hubert's; for the
// Cohen type under distances, a scale whose q x q weights it can hold (the weighted
// coefficient's own bound).
bool fits_weighted_pairs(const AgreementChoice& choice, double n_values);

// The weighted coefficient of the table's codes under the kind's weighting on its
// values, its terms by row (fit.h's units: disagreement 1 - weight). The choice must
// be one fits_weighted_pairs() accepts.
Fit weighted_pair_fit(const AgreementTable& table, const AgreementChoice& choice, const CoefficientOptions& options,
                      std::uint32_t threads, Trace& trace, StopCheck stop);

}  // namespace kovrin

#endif
