// Light's kappa (light.h): the codes checked once into categories, then two passes
// over the items for each pair of raters.
#include "weights/light.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

// Categories 0..q-1 of every rating, q for a missing one: the codes checked once,
// so that the loops over pairs of raters read them without a test.
arma::umat categories(const TableView& codes, arma::uword q, StopPoll& poll) {
  arma::umat out(codes.n_rows, codes.n_cols);
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    const TableView::Column column = codes.column(j);
    poll.blocks(codes.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) out.at(i, j) = category_at(column, i, j, q);
    });
  }
  return out;
}

// Index of the (k, l) cell of a (q + 1) x (q + 1) table whose last row and column
// stand for a missing rating.
inline arma::uword cell(arma::uword k, arma::uword l, arma::uword q) { return k + l * (q + 1); }

}  // namespace

LightKappa light_kappa(const TableView& codes, const arma::mat& w, StopCheck stop) {
  detail::check_weights(w);
  const arma::uword q = w.n_rows;
  const arma::uword n_raters = codes.n_cols;
  const arma::uword n_rows = codes.n_rows;
  if (n_raters < 2) throw std::invalid_argument("Light's kappa needs at least two raters");
  StopPoll poll(std::move(stop));
  const arma::umat category = categories(codes, q, poll);

  std::vector<arma::uword> ratings(n_rows, 0);
  for (arma::uword j = 0; j < n_raters; ++j) {
    poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) ratings[i] += category.at(i, j) != q ? 1 : 0;
    });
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
      // Two passes over the items and four over the q x q cells, each reported as it
      // runs: one pair over many items or categories is a long call of its own.
      const arma::uword* first = category.colptr(g);
      const arma::uword* second = category.colptr(h);
      std::fill(joint.begin(), joint.end(), 0);
      poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
        for (arma::uword i = begin; i < end; ++i) ++joint[cell(first[i], second[i], q)];
      });
      poll(4 * cells);

      arma::uword items = 0;
      double observed = 0.0;
      std::vector<double> shares_g(q, 0.0);
      std::vector<double> shares_h(q, 0.0);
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
      observed /= shared;
      // (w p_h)(k), (w' p_g)(l) and p_e = p_g' w p_h, in plain loops.
      std::vector<double> row_term(q, 0.0);
      std::vector<double> column_term(q, 0.0);
      double chance = 0.0;
      for (arma::uword k = 0; k < q; ++k) {
        for (arma::uword l = 0; l < q; ++l) {
          row_term[k] += w.at(k, l) * (shares_h[l] / shared);
          column_term[l] += w.at(k, l) * (shares_g[k] / shared);
        }
      }
      for (arma::uword k = 0; k < q; ++k) chance += (shares_g[k] / shared) * row_term[k];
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
      poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
        for (arma::uword i = begin; i < end; ++i) {
          const arma::uword c = cell(first[i], second[i], q);
          light.influence[i] += influence_term[c];
          light.item_chance[i] += chance_term[c];
        }
      });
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
