// The coefficients whose chance term comes from pooled shares of the categories:
// percent agreement, Brennan-Prediger, Gwet's AC1/AC2, Fleiss' kappa (Scott's pi for
// two raters) and Krippendorff's alpha, each with its delta-method standard error,
// interval and test. One definition each, finished from the count profiles of the
// items (profiles.h), so a table, its counts per category and any split of its rows
// give the same bits.
//
// Notation. Item i has c_ik ratings in category k (q categories), r_i = sum_k c_ik of
// them; w is a q x q symmetric matrix of agreement weights (1 on the diagonal).
//   P_i = sum_kl w_kl c_ik (c_il - [k = l]): the weight summed over the ordered
//         pairs of the item's ratings by different raters;
//   p_i = P_i / (r_i (r_i - 1)), for the n' items with r_i >= 2 ("paired");
//   p_a = mean of p_i over the paired items;
//   pi_k = (1/n) sum_i c_ik / r_i over the n items with a rating (pooled shares).
// Chance agreement p_e and each item's chance term e_i (whose mean is p_e and whose
// deviations are p_e's linearisation in the shares, Gwet 2008):
//   none     p_e = 0, e_i = 0                             (percent agreement)
//   uniform  p_e = T / q^2, e_i = p_e; T = sum_kl w_kl    (Brennan-Prediger)
//   gwet     p_e = T / (q (q - 1)) sum_k pi_k (1 - pi_k),
//            e_i = T / (q (q - 1)) sum_k (c_ik / r_i) (1 - pi_k); p_e = 1 for q = 1
//   fleiss   p_e = pi' w pi, e_i = sum_k (c_ik / r_i) (w pi)_k
// The estimate is (p_a - p_e) / (1 - p_e). With o_i = 1 - p_i, b_i = 1 - e_i and
// a_i = (n / n') o_i + (1 - n / n') mean(b) for paired items, mean(b) for the others
// (so that mean(a) = 1 - p_a), the variance term is
//   s = var(a - 2 R b) / mean(b)^2, R = mean(a) / mean(b), sample variance (n - 1),
// and the standard error sqrt((1 - n / N) s / n) (inference/tests.h).
//
// Krippendorff's alpha (coincidence) uses only the n paired items. With a distance
// matrix d (symmetric, 0 on the diagonal; alpha depends only on its ratios),
// m_u = r_u, n_k = sum_u c_uk the pairable ratings per category, n.. their total:
//   D_u = sum_kl d_kl c_uk c_ul,  o_u = D_u / (m_u (m_u - 1)),
//   e_u = sum_k c_uk (d n)_k / (m_u (n.. - 1)),
//   alpha = 1 - D_o / D_e, D_o = sum_u D_u / (m_u - 1) / n..,
//   D_e = n' d n / (n.. (n.. - 1)).
// Its variance is that of the ratio form 1 - mean(a) / mean(b) with
// a_u = (N - 1/n) m_u o_u + A (m_u - N), b_u = (N - 1/n) m_u e_u, A the mean of
// m_u o_u and N = n.. / n (the same s as above). The ordinal metric's distances come
// from the n_k: d_kl = (sum_{g = k..l} n_g - (n_k + n_l) / 2)^2.
//
// Every sum runs over the distinct profiles in canonical order, in double-double
// arithmetic (common/double_double.h), each result rounded once: p_a from integer
// counts is the correctly rounded rational.
#ifndef KOVRIN_COEFFICIENTS_POOLED_H
#define KOVRIN_COEFFICIENTS_POOLED_H

#include <armadillo>

#include <cstdint>

#include "coefficients/fit.h"
#include "coefficients/profiles.h"

namespace kovrin {

enum class PooledChance : std::uint32_t {
  none = 0,      // percent agreement
  uniform = 1,   // Brennan-Prediger
  gwet = 2,      // Gwet's AC1/AC2
  fleiss = 3,    // Fleiss' kappa, Scott's pi
  coincidence = 4,          // Krippendorff's alpha, distances given
  coincidence_ordinal = 5,  // Krippendorff's alpha, ordinal metric (matrix unused)
  // Krippendorff's alpha under a metric computed from the scale's values, given as a
  // q x 1 matrix (alpha_distances.h): no q x q object.
  coincidence_interval = 6,
  coincidence_ratio = 7,
  coincidence_nominal = 8,
  // Fleiss' kappa under the linear or quadratic weighting of the scale's values,
  // given as a q x 1 matrix (weights/weightings.h): each finish in O(q), no q x q object.
  fleiss_linear = 9,
  fleiss_quadratic = 10,
};

struct PooledOptions : CoefficientOptions {
  PooledChance chance = PooledChance::fleiss;
};

// The options from a binding's codes: coefficient_options() (fit.h) and a chance model
// code of PooledChance, else std::invalid_argument.
PooledOptions pooled_options(std::uint32_t chance, double population, double level, std::uint32_t alternative);

// Where spread_item_terms() writes each row's terms: n entries each.
struct ItemColumns {
  std::int32_t* ratings;
  double* observed;
  double* chance;
  double* agreement;
  double* chance_agreement;
};

// The fit, its terms by profile (in the profiles' order). For alpha, observed and
// chance are D_o and D_e, n_items the paired items, and the terms are o_u,
// (N - 1/n) m_u e_u, 1 - o_u and 1 - e_u, NaN for items with one rating.
struct PooledResult : Fit {
  arma::mat distances;  // alpha: the distances used, scaled to a largest of 1; else empty
};

// The coefficient of profiles under the weights (agreement weights; for coincidence,
// distances). Needs weights q x q for q = profiles.q, or 0 x q for agreement weights
// that are the identity; for the metrics of alpha (ordinal included) q x 1, the
// scale's values (unused for ordinal and nominal), as for the separable weightings of
// Fleiss' kappa; else throws std::invalid_argument. Per-row results need the profiles'
// item_profile only for spread_item_terms(). With no item of two ratings
// (n_paired = 0) the estimate and everything after it are NaN: the binding refuses.
// Alpha's terms per profile and per category are computed on `threads` threads, its
// sums in a fixed order: the bits do not depend on the number of threads.
PooledResult pooled_coefficient(const Profiles& profiles, const arma::mat& weights, const PooledOptions& options,
                                StopCheck stop, std::uint32_t threads = 1);

// Writes each row's terms (by profiles.item_profile) into the columns, on threads.
void spread_item_terms(const Profiles& profiles, const ItemTerms& terms, const ItemColumns& columns,
                       std::uint32_t threads = 1);

// The ordinal metric's distances from the pairable counts per category.
arma::mat ordinal_distances(const arma::vec& counts);

}  // namespace kovrin

#endif
