// Light's kappa (light.h): the codes checked once into categories, the shared items of
// every pair counted, then two passes over the items for each pair of raters used;
// each pair's kappa comes from its table of counts by pair_kappa(), which also
// finishes the bootstrap's tables.
#include "weights/light.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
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

void check_min_shared(std::uint32_t min_shared) {
  if (min_shared < 1) throw std::invalid_argument("min_shared must be at least 1");
}

// The items raters g and h (columns of category, q for missing) both rated, counted
// up to limit: a pair's scan stops there, so pairs that share enough (the usual
// case) cost a few items each.
std::uint64_t shared_items(const arma::umat& category, arma::uword q, arma::uword g, arma::uword h,
                           std::uint64_t limit, StopPoll& poll) {
  const arma::uword n_rows = category.n_rows;
  const arma::uword block = arma::uword(poll_interval);
  const arma::uword* first = category.colptr(g);
  const arma::uword* second = category.colptr(h);
  std::uint64_t shared = 0;
  poll(1);
  for (arma::uword begin = 0; begin < n_rows && shared < limit; begin += block) {
    const arma::uword end = std::min(n_rows, begin + block);
    poll(end - begin);
    for (arma::uword i = begin; i < end && shared < limit; ++i) shared += (first[i] != q) & (second[i] != q);
  }
  return shared;
}

// body(g, h, used) for every pair of raters in pair order, used whether they share at
// least min_shared items; nothing is kept per pair.
template <typename Body>
void each_pair(const arma::umat& category, arma::uword q, std::uint32_t min_shared, StopPoll& poll, Body body) {
  for (arma::uword g = 0; g + 1 < category.n_cols; ++g) {
    for (arma::uword h = g + 1; h < category.n_cols; ++h) {
      body(g, h, shared_items(category, q, g, h, min_shared, poll) >= min_shared);
    }
  }
}

// 1 for each pair that shares at least min_shared items, in pair order.
std::vector<char> used_pairs(const arma::umat& category, arma::uword q, std::uint32_t min_shared, StopPoll& poll) {
  std::vector<char> used;
  used.reserve(std::size_t(category.n_cols) * (category.n_cols - 1) / 2);
  each_pair(category, q, min_shared, poll, [&](arma::uword, arma::uword, bool shared) { used.push_back(shared); });
  return used;
}

// One pair's agreement from its table of counts, and the scratch it fills: the
// pair's category counts and (w p_h)(k), (w' p_g)(l).
struct PairKappa {
  double shared;    // the table's total, 0 for an empty table (the rest then NaN)
  double observed;  // p_o
  double chance;    // p_e
  double kappa;
};

struct PairScratch {
  explicit PairScratch(arma::uword q) : shares_g(q), shares_h(q), row_term(q), column_term(q) {}
  std::vector<double> shares_g, shares_h, row_term, column_term;
};

// Cell (k, l) of the table at table[k + l * stride]; sums in plain loops, k outer.
template <typename Count>
PairKappa pair_kappa(const Count* table, arma::uword stride, const arma::mat& w, PairScratch& s) {
  const arma::uword q = w.n_rows;
  std::fill(s.shares_g.begin(), s.shares_g.end(), 0.0);
  std::fill(s.shares_h.begin(), s.shares_h.end(), 0.0);
  std::fill(s.row_term.begin(), s.row_term.end(), 0.0);
  std::fill(s.column_term.begin(), s.column_term.end(), 0.0);
  double shared = 0.0;
  double observed = 0.0;
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) {
      const double count = double(table[k + l * stride]);
      shared += count;
      observed += count * w.at(k, l);
      s.shares_g[k] += count;
      s.shares_h[l] += count;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (shared == 0.0) return {0.0, nan, nan, nan};
  observed /= shared;
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) {
      s.row_term[k] += w.at(k, l) * (s.shares_h[l] / shared);
      s.column_term[l] += w.at(k, l) * (s.shares_g[k] / shared);
    }
  }
  double chance = 0.0;
  for (arma::uword k = 0; k < q; ++k) chance += (s.shares_g[k] / shared) * s.row_term[k];
  return {shared, observed, chance, (observed - chance) / (1.0 - chance)};
}

// The pairs' terms added in pair order; the means divide by the pairs added.
struct PairSums {
  double kappa = 0.0;
  double observed = 0.0;
  double chance = 0.0;
  std::uint64_t pairs = 0;

  void add(const PairKappa& pair) {
    kappa += pair.kappa;
    observed += pair.observed;
    chance += pair.chance;
    ++pairs;
  }
  double mean_kappa() const { return kappa / double(pairs); }
};

// Index of the (k, l) cell of a (q + 1) x (q + 1) table whose last row and column
// stand for a missing rating.
inline arma::uword cell(arma::uword k, arma::uword l, arma::uword q) { return k + l * (q + 1); }

}  // namespace

std::vector<char> pairs_sharing(const TableView& codes, arma::uword q, std::uint32_t min_shared, StopPoll& poll) {
  check_min_shared(min_shared);
  return used_pairs(categories(codes, q, poll), q, min_shared, poll);
}

LightKappa light_kappa(const TableView& codes, const arma::mat& w, std::uint32_t min_shared, StopCheck stop) {
  detail::check_weights(w);
  check_min_shared(min_shared);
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

  LightKappa light;
  light.pairs_total = std::uint64_t(n_raters) * (n_raters - 1) / 2;
  each_pair(category, q, min_shared, poll, [&](arma::uword, arma::uword, bool used) { light.pairs_used += used; });
  if (light.pairs_used == 0) {
    // What the caller's refusal reports: the most items any pair shares.
    each_pair(category, q, 1, poll, [&](arma::uword g, arma::uword h, bool) {
      light.most_shared = std::max(light.most_shared, shared_items(category, q, g, h, n_rows, poll));
    });
  }
  const double pairs = double(light.pairs_used);
  light.influence.zeros(n_rows);
  light.item_chance.zeros(n_rows);
  PairSums sums;
  PairScratch scratch(q);
  const arma::uword cells = (q + 1) * (q + 1);
  std::vector<arma::uword> joint(cells);
  // Per cell, what an item with these two ratings adds to its influence and chance
  // terms, and to its count of used pairs; 0 in the cells of a missing rating.
  std::vector<double> influence_term(cells);
  std::vector<double> chance_term(cells);
  std::vector<arma::uword> rated(cells, 0);
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) rated[cell(k, l, q)] = 1;
  }
  // Each item's used pairs of rated raters: all r (r - 1) / 2 of them where every pair
  // is used, else counted pair by pair.
  const bool all_used = light.pairs_used == light.pairs_total;
  std::vector<arma::uword> item_pairs(n_rows, 0);
  if (all_used) {
    for (arma::uword i = 0; i < n_rows; ++i) item_pairs[i] = ratings[i] * (ratings[i] - 1) / 2;
  }
  // The shared items of every pair are counted again rather than kept: C^2 / 2 flags
  // would outgrow the ratings on wide tables.
  if (light.pairs_used > 0) each_pair(category, q, min_shared, poll, [&](arma::uword g, arma::uword h, bool used) {
      if (!used) return;
      // Two passes over the items and four over the q x q cells, each reported as it
      // runs: one pair over many items or categories is a long call of its own.
      const arma::uword* first = category.colptr(g);
      const arma::uword* second = category.colptr(h);
      std::fill(joint.begin(), joint.end(), 0);
      poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
        for (arma::uword i = begin; i < end; ++i) ++joint[cell(first[i], second[i], q)];
      });
      poll(4 * cells);

      const PairKappa kappa = pair_kappa(joint.data(), q + 1, w, scratch);
      sums.add(kappa);
      if (kappa.chance == 1.0 && !light.undefined_pair) light.undefined_pair = {g, h, std::uint64_t(kappa.shared)};
      const double scale = double(n) / kappa.shared / (1.0 - kappa.chance) / pairs;
      std::fill(influence_term.begin(), influence_term.end(), 0.0);
      std::fill(chance_term.begin(), chance_term.end(), 0.0);
      for (arma::uword k = 0; k < q; ++k) {
        for (arma::uword l = 0; l < q; ++l) {
          const double expected = scratch.row_term[k] + scratch.column_term[l];
          influence_term[cell(k, l, q)] =
              scale * ((w.at(k, l) - kappa.observed) - (1.0 - kappa.kappa) * (expected - 2.0 * kappa.chance));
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
      if (!all_used) {
        poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
          for (arma::uword i = begin; i < end; ++i) item_pairs[i] += rated[cell(first[i], second[i], q)];
        });
      }
  });
  light.estimate = sums.mean_kappa();
  light.observed = sums.observed / pairs;
  light.chance = sums.chance / pairs;

  for (arma::uword i = 0; i < n_rows; ++i) {
    light.item_chance[i] = item_pairs[i] > 0 ? light.item_chance[i] / double(item_pairs[i]) : arma::datum::nan;
  }
  return light;
}

PairMean light_of_tables(const double* tables, const std::vector<char>& used, const arma::mat& w, StopPoll& poll) {
  const arma::uword q = w.n_rows;
  const std::size_t cells = std::size_t(q) * q;
  PairScratch scratch(q);
  PairSums sums;
  for (std::size_t pair = 0; pair < used.size(); ++pair) {
    if (!used[pair]) continue;
    poll(2 * cells);
    const PairKappa kappa = pair_kappa(tables + pair * cells, q, w, scratch);
    if (kappa.shared == 0.0) return {arma::datum::nan, pair + 1};
    sums.add(kappa);
  }
  return {sums.mean_kappa(), 0};
}

}  // namespace kovrin
