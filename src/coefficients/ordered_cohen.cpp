/*
 * Fits weighted kappa for two raters whose order matters, in two passes over the items. The first
 * pass checks and stores the codes and counts each rater's categories; from these counts come the
 * chance credits. The second pass looks up each item's agreement and chance term, which
 * finish_ratio turns into the estimate and its inference.
 */
#include "coefficients/ordered_cohen.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace {

using DD = DoubleDouble;

std::uint32_t code_of(double x, arma::uword item, arma::uword q) {
  if (std::isnan(x)) {
    throw std::invalid_argument("item " + std::to_string(item + 1) +
                                " lacks a rating: weights that are not symmetric need both raters on every item");
  }
  // The check precedes the cast, as an out-of-range double has no defined unsigned value.
  if (!(x >= 1.0 && x <= double(q))) throw std::invalid_argument("a code lies outside the categories");
  return std::uint32_t(x) - 1;
}

}  // namespace

Fit ordered_cohen_fit(const TableView& codes, const arma::mat& w, const CoefficientOptions& options) {
  if (codes.n_cols != 2) throw std::invalid_argument("weights that are not symmetric need exactly two raters");
  const arma::uword q = w.n_rows;
  const arma::uword n = codes.n_rows;
  std::vector<std::uint32_t> x(n), y(n);
  std::vector<std::uint64_t> first(q, 0), second(q, 0);
  for (arma::uword i = 0; i < n; ++i) {
    x[i] = code_of(codes(i, 0), i, q);
    y[i] = code_of(codes(i, 1), i, q);
    ++first[x[i]];
    ++second[y[i]];
  }
  // The chance credit of each category as the first rater's, and as the second's.
  std::vector<DD> as_first(q), as_second(q);
  DD expected;
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) {
      // Each rater's category is weighed against the other rater's shares, so k stays the row and
      // l the column in both sums. Swapping them would change the result whenever w(k, l) differs
      // from w(l, k).
      as_first[k] += DD(w(k, l)) * DD::of(second[l]) / DD::of(n);
      as_second[l] += DD(w(k, l)) * DD::of(first[k]) / DD::of(n);
    }
  }
  for (arma::uword k = 0; k < q; ++k) expected += as_first[k] * DD::of(first[k]) / DD::of(n);
  Fit fit;
  fit.n_items = fit.n_paired = n;
  fit.n_ratings = 2 * std::uint64_t(n);
  ItemTerms& items = fit.terms;
  items.ratings.assign(n, 2);
  for (auto* column : {&items.observed, &items.chance, &items.agreement, &items.chance_agreement}) column->resize(n);
  RatioTerms ratio(n);
  DD observed;
  for (arma::uword i = 0; i < n; ++i) {
    const double agreement = w(x[i], y[i]);
    observed += DD(agreement);
    // Over the items, as_first and as_second each average to expected, so their half-sum does too
    // and the chance terms agree with mean_b.
    const DD chance = (as_first[x[i]] + as_second[y[i]]) / DD(2.0);
    items.agreement[i] = agreement;
    items.observed[i] = ratio.a[i] = 1.0 - agreement;
    items.chance_agreement[i] = chance.value();
    items.chance[i] = ratio.b[i] = (DD(1.0) - chance).value();
    ratio.weight[i] = 1;
  }
  // Without items there is no mean to form, so this returns before the divisions by n below.
  if (n == 0) {
    finish_undefined(fit, options);
    return fit;
  }
  const DD observed_agreement = observed / DD::of(n);
  // The means come from the double-double sums, not from the rounded per-item terms.
  const DD mean_a = DD(1.0) - observed_agreement;
  const DD mean_b = DD(1.0) - expected;
  finish_ratio(fit, ratio, mean_a, mean_b, (observed_agreement - expected) / mean_b, options, true, -1.0);
  return fit;
}

}  // namespace kovrin
