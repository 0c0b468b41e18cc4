#include "weights/light.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

// Categories 0..q-1 of every rating, q for a missing one: the codes checked once,
// so that the loops over pairs of raters read them without a test.
arma::umat categories(const arma::imat& codes, arma::uword q) {
  arma::umat out(codes.n_rows, codes.n_cols);
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    for (arma::uword i = 0; i < codes.n_rows; ++i)
      out.at(i, j) = detail::category_at(codes, i, j, q);
  }
  return out;
}

// Index of the (k, l) cell of a (q + 1) x (q + 1) table whose last row and column
// stand for a missing rating.
inline arma::uword cell(arma::uword k, arma::uword l, arma::uword q) { return k + l * (q + 1); }

}  // namespace

LightKappa light_kappa(const arma::imat& codes, const arma::mat& w, StopCheck stop) {
  detail::check_weights(w);
  const arma::uword q = w.n_rows;
  const arma::uword n_raters = codes.n_cols;
  const arma::uword n_rows = codes.n_rows;
  if (n_raters < 2) throw std::invalid_argument("Light's kappa needs at least two raters");
  const arma::umat category = categories(codes, q);

  std::vector<arma::uword> ratings(n_rows, 0);
  for (arma::uword j = 0; j < n_raters; ++j) {
    for (arma::uword i = 0; i < n_rows; ++i) ratings[i] += category.at(i, j) != q ? 1 : 0;
  }
  arma::uword n = 0;
  for (const arma::uword r : ratings) n += r > 0 ? 1 : 0;

  const double pairs = double(n_raters) * double(n_raters - 1) / 2.0;
  LightKappa light;
  light.influence.zeros(n_rows);
  light.item_chance.zeros(n_rows);
  double kappa_sum = 0.0;
  double observed_sum = 0.0;
  double chance_sum = 0.0;
  const arma::uword cells = (q + 1) * (q + 1);
  std::vector<arma::uword> joint(cells);
  // Per cell, what an item with these two ratings adds to its influence and chance
  // terms; 0 in the cells of a missing rating.
  std::vector<double> influence_term(cells);
  std::vector<double> chance_term(cells);
  for (arma::uword g = 0; g + 1 < n_raters; ++g) {
    for (arma::uword h = g + 1; h < n_raters; ++h) {
      stop();
      const arma::uword* first = category.colptr(g);
      const arma::uword* second = category.colptr(h);
      std::fill(joint.begin(), joint.end(), 0);
      for (arma::uword i = 0; i < n_rows; ++i) ++joint[cell(first[i], second[i], q)];

      arma::uword items = 0;
      double observed = 0.0;
      arma::vec shares_g(q, arma::fill::zeros);
      arma::vec shares_h(q, arma::fill::zeros);
      for (arma::uword k = 0; k < q; ++k) {
        for (arma::uword l = 0; l < q; ++l) {
          const double count = double(joint[cell(k, l, q)]);
          items += joint[cell(k, l, q)];
          observed += count * w.at(k, l);
          shares_g[k] += count;
          shares_h[l] += count;
        }
      }
      if (items == 0) {
        throw std::invalid_argument("raters " + std::to_string(g + 1) + " and " +
                                    std::to_string(h + 1) + " rate no item in common");
      }
      const double shared = double(items);
      shares_g /= shared;
      shares_h /= shared;
      observed /= shared;
      const arma::vec row_term = w * shares_h;
      const arma::vec column_term = w.t() * shares_g;
      const double chance = arma::dot(shares_g, row_term);
      const double kappa = (observed - chance) / (1.0 - chance);
      kappa_sum += kappa;
      observed_sum += observed;
      chance_sum += chance;

      const double scale = double(n) / shared / (1.0 - chance) / pairs;
      std::fill(influence_term.begin(), influence_term.end(), 0.0);
      std::fill(chance_term.begin(), chance_term.end(), 0.0);
      for (arma::uword k = 0; k < q; ++k) {
        for (arma::uword l = 0; l < q; ++l) {
          const double expected = row_term[k] + column_term[l];
          influence_term[cell(k, l, q)] =
              scale * ((w.at(k, l) - observed) - (1.0 - kappa) * (expected - 2.0 * chance));
          chance_term[cell(k, l, q)] = expected / 2.0;
        }
      }
      for (arma::uword i = 0; i < n_rows; ++i) {
        const arma::uword c = cell(first[i], second[i], q);
        light.influence[i] += influence_term[c];
        light.item_chance[i] += chance_term[c];
      }
    }
  }
  light.estimate = kappa_sum / pairs;
  light.observed = observed_sum / pairs;
  light.chance = chance_sum / pairs;

  // An item's rated pairs are r (r - 1) / 2 of the C (C - 1) / 2.
  for (arma::uword i = 0; i < n_rows; ++i) {
    const double r = double(ratings[i]);
    light.item_chance[i] =
        ratings[i] >= 2 ? light.item_chance[i] / (r * (r - 1.0) / 2.0) : arma::datum::nan;
  }
  return light;
}

}  // namespace kovrin
