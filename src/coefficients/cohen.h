// Conger's kappa (Cohen's for two raters) under a matrix of agreement weights, with
// its delta-method standard error, interval and test, in one call.
//
// Item i has its ratings' weighted pair agreement p_i (the mean of w over the ordered
// pairs of its ratings by different raters, weights/category_pass.h) and a chance
// term e_i: each rating of value k by rater j is set against the other raters' mean
// shares, (w pbar_(-j))_k, pbar_(-j) the mean over the other raters of their shares
// of the categories over the items each rated; with missing ratings each rating is
// weighted by the inverse of its rater's share of the items (chance/held.h). The mean
// of e_i is p_e = sum_kl w_kl (pbar_k pbar_l - s_kl / C), and its deviations are the
// linearisation of p_e in the raters' shares. The estimate is (p_a - p_e) / (1 - p_e),
// p_a the mean of p_i over the n' items with two ratings or more, with the variance
// of fit.h on a_i = (n / n') (1 - p_i) + (1 - n / n') (1 - p_e) for those items and
// 1 - p_e for the others, and b_i = 1 - e_i.
#ifndef KOVRIN_COEFFICIENTS_COHEN_H
#define KOVRIN_COEFFICIENTS_COHEN_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "chance/held.h"
#include "coefficients/fit.h"
#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// Column j of q x C: w times the mean of the other raters' shares, each over the items
// it rated; throws std::invalid_argument for a rater without a rating.
std::vector<DoubleDouble> held_agreement(const PairWeights& w, const arma::umat& rater_counts);

// p_e = (1/C) sum_j sum_k (c_jk / n_j) held(k, j), C the raters.
DoubleDouble chance_agreement_of(const std::vector<DoubleDouble>& held, const arma::umat& rater_counts);

// The held agreement rounded once, q x C, as the chance terms read it.
arma::mat held_rounded(const std::vector<DoubleDouble>& held, arma::uword q, arma::uword raters);

// The fit of codes (items in rows, raters in columns, categories 1..q for weights
// q x q, or 0 x q for the identity: see PairWeights in profiles.h),
// its terms by row. Needs every rater with a rating and two raters or more, else
// throws std::invalid_argument; codes are refused as items/codes.h refuses them.
// With no item of two ratings the estimate and what follows are NaN. The same bits
// for every number of threads.
Fit cohen_kernel_fit(const TableView& codes, const arma::mat& w, const CoefficientOptions& options,
                     std::uint32_t threads, StopCheck stop);

// cohen_kernel_fit() with its terms by row left to spread_cohen_terms(), so that a
// caller writes them straight into its own columns. Two raters on a scale of up to
// 256 categories are fitted from their table of pairs, whose cells then hold the
// terms: cell k + l (q + 1) those of an item whose first rater gave category k + 1
// and second l + 1 (q + 1 for a missing rating). The same bits either way.
struct CohenTableFit {
  Fit fit;  // terms by row, or by cell
  bool by_cell = false;
  arma::uword q = 0;
};
CohenTableFit cohen_table_fit(const TableView& codes, const arma::mat& w, const CoefficientOptions& options,
                              std::uint32_t threads, StopCheck stop);

// Each row's terms of the fit of codes into columns (as many rows as codes), on threads.
void spread_cohen_terms(const TableView& codes, const CohenTableFit& fit, const ItemColumns& columns,
                        std::uint32_t threads);

// The fit of long ratings with each rating's rater (chance/held.h), the same as that
// of the table with a column per rater in rater order where some item lacks a rater
// (as long ratings held without a table always do); its terms by item. Throws
// std::invalid_argument as cohen_kernel_fit() does, and for a rater out of range.
Fit cohen_long_fit(const LongRaters& ratings, const arma::mat& w, const CoefficientOptions& options,
                   StopCheck stop);

}  // namespace kovrin

#endif
