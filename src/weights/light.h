// Light's kappa: the mean of Cohen's kappa over all pairs of raters, each pair on the
// items both rated, under an agreement-weight matrix, with each item's term of its
// linearisation (delta method over items). Codes as in category_pass.h.
#ifndef KOVRIN_WEIGHTS_LIGHT_H
#define KOVRIN_WEIGHTS_LIGHT_H

#include <armadillo>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

struct LightKappa {
  double estimate;        // mean of the pairs' kappas, added in pair order (1,2), (1,3), ...
  double observed;        // mean of the pairs' observed agreement p_o
  double chance;          // mean of the pairs' chance agreement p_e
  arma::vec influence;    // n: the item's term of the linearised estimate, mean zero; the
                          // variance of the estimate is about var(influence) / n
  arma::vec item_chance;  // n: mean over the item's pairs of rated raters of its chance term
                          // ((w p_h)(k) + (w' p_g)(l)) / 2; NaN for an item with one rating
};

// For each pair (g, h): p_o the mean of w(k_ig, k_ih) over the n_gh items both rated,
// p_g and p_h their category shares there, p_e = p_g' w p_h and kappa = (p_o - p_e) /
// (1 - p_e); an item's term is (n / n_gh) ((w(k, l) - p_o) - (1 - kappa) ((w p_h)(k) +
// (w' p_g)(l) - 2 p_e)) / (1 - p_e), averaged over the C (C - 1) / 2 pairs, n being the
// items with a rating. The codes are checked once into a table of n x C words; then
// two passes over the items per pair. All work is reported as it runs to a StopPoll of
// stop, so a check comes within a bounded amount of work however many items a pair
// shares. Throws std::invalid_argument for fewer than two raters, a pair that shares no
// item, a w that is not square, or a code outside 1..q other than missing_code.
LightKappa light_kappa(const TableView& codes, const arma::mat& w, StopCheck stop = never_stop);

}  // namespace kovrin

#endif
