#include "weights/light.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

// One pair's kappa and what its linearisation needs.
struct PairKappa {
  arma::uword items = 0;
  double observed = 0.0;
  double chance = 0.0;
  double kappa = 0.0;
  arma::vec row_term;     // (w p_h)(k) for rater g's category k
  arma::vec column_term;  // (w' p_g)(l) for rater h's category l
};

PairKappa pair_kappa(const arma::imat& codes, const arma::mat& w, arma::uword g, arma::uword h) {
  const arma::uword q = w.n_rows;
  PairKappa pair;
  arma::vec shares_g(q, arma::fill::zeros);
  arma::vec shares_h(q, arma::fill::zeros);
  double observed = 0.0;
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    const arma::uword k = detail::category_at(codes, i, g, q);
    const arma::uword l = detail::category_at(codes, i, h, q);
    if (k == q || l == q) continue;
    observed += w.at(k, l);
    shares_g[k] += 1.0;
    shares_h[l] += 1.0;
    ++pair.items;
  }
  if (pair.items == 0) {
    throw std::invalid_argument("raters " + std::to_string(g + 1) + " and " +
                                std::to_string(h + 1) + " rate no item in common");
  }
  const double items = double(pair.items);
  shares_g /= items;
  shares_h /= items;
  pair.observed = observed / items;
  pair.row_term = w * shares_h;
  pair.column_term = w.t() * shares_g;
  pair.chance = arma::dot(shares_g, pair.row_term);
  pair.kappa = (pair.observed - pair.chance) / (1.0 - pair.chance);
  return pair;
}

}  // namespace

LightKappa light_kappa(const arma::imat& codes, const arma::mat& w, StopCheck stop) {
  detail::check_weights(w);
  const arma::uword q = w.n_rows;
  const arma::uword n_raters = codes.n_cols;
  if (n_raters < 2) throw std::invalid_argument("Light's kappa needs at least two raters");

  std::vector<arma::uword> ratings(codes.n_rows, 0);
  for (arma::uword j = 0; j < n_raters; ++j) {
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      if (detail::category_at(codes, i, j, q) != q) ++ratings[i];
    }
  }
  arma::uword n = 0;
  for (const arma::uword r : ratings) n += r > 0 ? 1 : 0;

  const double pairs = double(n_raters) * double(n_raters - 1) / 2.0;
  LightKappa light;
  light.influence.zeros(codes.n_rows);
  light.item_chance.zeros(codes.n_rows);
  double kappa_sum = 0.0;
  double observed_sum = 0.0;
  double chance_sum = 0.0;
  for (arma::uword g = 0; g + 1 < n_raters; ++g) {
    for (arma::uword h = g + 1; h < n_raters; ++h) {
      stop();
      const PairKappa pair = pair_kappa(codes, w, g, h);
      kappa_sum += pair.kappa;
      observed_sum += pair.observed;
      chance_sum += pair.chance;
      const double scale = double(n) / double(pair.items) / (1.0 - pair.chance) / pairs;
      for (arma::uword i = 0; i < codes.n_rows; ++i) {
        const arma::uword k = detail::category_at(codes, i, g, q);
        const arma::uword l = detail::category_at(codes, i, h, q);
        if (k == q || l == q) continue;
        const double chance_term = pair.row_term[k] + pair.column_term[l];
        light.influence[i] += scale * ((w.at(k, l) - pair.observed) -
                                       (1.0 - pair.kappa) * (chance_term - 2.0 * pair.chance));
        light.item_chance[i] += chance_term / 2.0;
      }
    }
  }
  light.estimate = kappa_sum / pairs;
  light.observed = observed_sum / pairs;
  light.chance = chance_sum / pairs;

  // An item's rated pairs are r (r - 1) / 2 of the C (C - 1) / 2.
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    const double r = double(ratings[i]);
    light.item_chance[i] = ratings[i] >= 2 ? light.item_chance[i] / (r * (r - 1.0) / 2.0) : arma::datum::nan;
  }
  return light;
}

}  // namespace kovrin
