/*
 * Computes every category's share and kappa in one pass over the items, tallying each item in a
 * scratch array of counts and adding to per-category sums that are turned into kappas at the end.
 */
#include "coefficients/category_kappas.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace kovrin {

CategoryKappas category_kappas(const TableView& codes, std::uint32_t q) {
  const arma::uword n = codes.n_rows, m = codes.n_cols;
  std::vector<long double> share_sums(q, 0.0L), split_sums(q, 0.0L);
  std::vector<double> counts(q, 0.0);
  std::vector<std::uint32_t> seen;
  double paired = 0;
  for (arma::uword i = 0; i < n; ++i) {
    seen.clear();
    double ratings = 0;
    for (arma::uword j = 0; j < m; ++j) {
      const double x = codes(i, j);
      if (std::isnan(x)) continue;
      if (!(x >= 1 && x <= double(q) && x == std::floor(x))) throw std::invalid_argument("a code lies outside the categories");
      const auto k = std::uint32_t(x) - 1;
      // A zero count marks the item's first rating in k, so seen lists each category once; this
      // relies on the counts being reset after every item.
      if (counts[k] == 0) seen.push_back(k);
      counts[k] += 1;
      ratings += 1;
    }
    // Categories an item does not use add zeros, which leave the sums as they are;
    // an item without ratings adds 0 / 0 to every share.
    if (ratings == 0) {
      for (long double& s : share_sums) s += std::nan("");
      continue;
    }
    for (const std::uint32_t k : seen) share_sums[k] += counts[k] / ratings;
    if (ratings >= 2) {
      paired += 1;
      // With two of three ratings in k this adds 2*2*1 / (3*2) = 2/3: two of the three pairs
      // split.
      for (const std::uint32_t k : seen) split_sums[k] += 2 * counts[k] * (ratings - counts[k]) / (ratings * (ratings - 1));
    }
    for (const std::uint32_t k : seen) counts[k] = 0;
  }
  CategoryKappas out{arma::vec(q), arma::vec(q)};
  for (std::uint32_t k = 0; k < q; ++k) {
    const double share = double(share_sums[k]) / double(n);
    const double observed = double(split_sums[k]) / paired;
    const double chance = 2 * share * (1 - share);
    out.share[k] = share;
    // A category never used, or the only one used, has chance 0 and so gets NaN.
    out.kappa[k] = chance > 0 ? 1 - observed / chance : arma::datum::nan;
  }
  return out;
}

}  // namespace kovrin
