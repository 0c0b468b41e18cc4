// The classical z tests of a kappa against 0, with the standard error under the null
// hypothesis of chance agreement alone, beside the house's delta-method t test.
//
// Cohen's kappa of two raters under agreement weights w (Fleiss, Cohen & Everitt
// 1969), with p_1k and p_2l the raters' shares of the categories over n items,
// wr_k = sum_l w_kl p_2l, wc_l = sum_k w_kl p_1k and p_e = sum_k p_1k wr_k:
//   var0 = (sum_kl p_1k p_2l (w_kl - wr_k - wc_l)^2 - p_e^2) / (n (1 - p_e)^2).
// Fleiss' kappa of n items each rated m times (Fleiss 1971; Fleiss, Nee & Landis
// 1979), with pooled shares p_j and q_j = 1 - p_j, P = sum_j p_j q_j:
//   var0 = 2 (P^2 - sum_j p_j q_j (q_j - p_j)) / (n m (m - 1) P^2),
// and each category's kappa against the rest has var0 = 2 / (n m (m - 1)).
// Each SE carries the finite-population factor (1 - n / population). Both need every
// item fully rated: the formulas hold for a fixed number of ratings per item.
#ifndef KOVRIN_COEFFICIENTS_NULL_TESTS_H
#define KOVRIN_COEFFICIENTS_NULL_TESTS_H

#include <armadillo>

#include <cstdint>

#include "inference/tests.h"
#include "items/table.h"

namespace kovrin {

// Whose null SE a routine asks for.
enum class NullModel : std::uint32_t { cohen = 0, fleiss = 1 };

// The null SE of Cohen's kappa of the two columns of codes (categories 1..q of w, q x q,
// rows the first rater's category; 0 x q for the identity). Throws
// std::invalid_argument without two columns or with a missing rating.
double cohen_null_se(const TableView& codes, const arma::mat& w, double population);

struct FleissNullSe {
  double overall;
  double per_category;
};

// The null SEs of Fleiss' kappa and of each category's kappa, codes 1..q. Throws
// std::invalid_argument where items differ in their numbers of ratings or have fewer
// than two.
FleissNullSe fleiss_null_se(const TableView& codes, std::uint32_t q, double population);

struct ZTest {
  double statistic;
  double p_value;
};

// estimate / se0 against the standard normal; NaN where either is.
ZTest z_test(double estimate, double se0, Alternative alternative);

}  // namespace kovrin

#endif
