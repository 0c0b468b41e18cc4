// Fleiss' (1971) kappa of each category against the rest, from each item's count of
// the category: with m_i ratings of item i and x_ik of them in category k, the pooled
// share p_k = mean_i x_ik / m_i over the n items, and over the n' items with two or
// more ratings the observed share of rating pairs that split on k,
// o_k = mean_i 2 x_ik (m_i - x_ik) / (m_i (m_i - 1)); the kappa is 1 - o_k / e_k with
// e_k = 2 p_k (1 - p_k), NaN where e_k is not positive.
//
// Contract: codes 1..q, items in rows, NaN or the missing integer where missing; an
// item without a rating makes every share NaN. The sums run over the items in order
// in long double, as R's column sums do, so both bindings give R's bits. Throws
// std::invalid_argument for a code outside 1..q.
#ifndef KOVRIN_COEFFICIENTS_CATEGORY_KAPPAS_H
#define KOVRIN_COEFFICIENTS_CATEGORY_KAPPAS_H

#include <armadillo>

#include <cstdint>

#include "items/table.h"

namespace kovrin {

struct CategoryKappas {
  arma::vec share;
  arma::vec kappa;
};

CategoryKappas category_kappas(const TableView& codes, std::uint32_t q);

}  // namespace kovrin

#endif
