// Cohen's (1968) weighted kappa of two raters under agreement weights that need not be
// symmetric: w(k, l) is the credit for the first rater's category k against the
// second's l, so the raters' order matters.
//
// With p_1k and p_2l the raters' shares, item i of codes (x, y) has p_i = w(x, y) and
// the chance term e_i = (sum_l w(x, l) p_2l + sum_k w(k, y) p_1k) / 2, whose mean is
// p_e = sum_kl w(k, l) p_1k p_2l; the estimate is (p_a - p_e) / (1 - p_e) with the
// variance of fit.h on a_i = 1 - p_i, b_i = 1 - e_i (p_e is bilinear in the shares,
// hence the factor 2 there). On symmetric weights this is the weight-matrix kernel's
// fit (cohen.h) on complete data.
#ifndef KOVRIN_COEFFICIENTS_ORDERED_COHEN_H
#define KOVRIN_COEFFICIENTS_ORDERED_COHEN_H

#include <armadillo>

#include "coefficients/fit.h"
#include "items/table.h"

namespace kovrin {

// The fit of two columns of codes 1..q under the q x q weights w. Throws
// std::invalid_argument without exactly two columns or with a missing rating.
Fit ordered_cohen_fit(const TableView& codes, const arma::mat& w, const CoefficientOptions& options);

}  // namespace kovrin

#endif
