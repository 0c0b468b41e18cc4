// The weight-matrix kernel: the per-category pass (category_pass.h) and Light's
// kappa (light.h), in one translation unit.
#include "weights/category_pass.h"
#include "weights/light.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace {

// Rows and columns counted from 1, as the caller's table shows them.
[[noreturn]] void refuse_code(arma::sword code, arma::uword row, arma::uword col, arma::uword q) {
  throw std::invalid_argument("the code in row " + std::to_string(row + 1) + ", column " +
                              std::to_string(col + 1) + " is " + std::to_string(code) +
                              ", neither a category 1.." + std::to_string(q) + " nor missing");
}

}  // namespace

namespace detail {

// Turns a stored code 1..q into a 0-based category and gives q for a missing rating. Callers
// either skip a result equal to q or, as light_kappa does, use it as an extra row and column.
arma::uword category_at(const arma::imat& codes, arma::uword row, arma::uword col, arma::uword q) {
  const arma::sword code = codes.at(row, col);
  if (code == missing_code) return q;
  // The test against 1 has to stay: a code of 0 would pass the unsigned comparison with q and then
  // wrap around in the subtraction below.
  if (code < 1 || arma::uword(code) > q) refuse_code(code, row, col, q);
  return arma::uword(code) - 1;
}

void check_weights(const arma::mat& w) {
  // An empty matrix counts as square, so it is refused by a test of its own; past this check q is
  // at least 1.
  if (w.n_rows == 0 || w.n_rows != w.n_cols) {
    throw std::invalid_argument("w must be a square matrix with a row for each category, not " +
                                std::to_string(w.n_rows) + " x " + std::to_string(w.n_cols));
  }
}

}  // namespace detail

namespace {

// Mean weight over the ordered pairs of an item's ratings by different raters, from
// its counts of the m categories in present: a category with c ratings gives
// c (c - 1) pairs within it and c c' pairs with each other category.
double pair_agreement(const std::vector<arma::uword>& present,
                      const std::vector<arma::uword>& count, const arma::mat& w, arma::uword r) {
  // With identity weights and counts 2 and 1 (r = 3), within is 2 * 1 + 1 * 0 = 2 and across is 0,
  // so the mean is 2 / 6 = 1/3.
  double within = 0.0;
  double across = 0.0;
  for (std::size_t a = 0; a < present.size(); ++a) {
    const arma::uword k = present[a];
    const double c = double(count[k]);
    within += w.at(k, k) * (c * (c - 1.0));
    for (std::size_t b = a + 1; b < present.size(); ++b) {
      const arma::uword l = present[b];
      // Both orders of the pair are added, so w need not be symmetric.
      across += (c * double(count[l])) * (w.at(k, l) + w.at(l, k));
    }
  }
  // The caller must pass r >= 2, since fewer ratings make this divisor zero.
  const double pairs = double(r) * double(r - 1);
  return (within + across) / pairs;
}

}  // namespace

CategoryPass empty_pass(arma::uword n_items, arma::uword n_raters, arma::uword q) {
  CategoryPass pass;
  pass.ratings.zeros(n_items);
  pass.agreement.set_size(n_items);
  // pass_items() writes the agreement of items with two or more ratings and leaves the others, so
  // this fill is what gives those their NaN.
  pass.agreement.fill(arma::datum::nan);
  // Columns run from 0 to n_raters so that an item's number of ratings is its column index
  // directly.
  pass.counts_by_size.zeros(q, n_raters + 1);
  pass.rater_counts.zeros(q, n_raters);
  return pass;
}

void pass_items(const arma::imat& codes, const arma::mat& w, arma::uword first, arma::uword last,
                CategoryPass& out) {
  const arma::uword q = w.n_rows;
  // Shared by all rows of the range and all zero at the start of each row. The list of categories
  // present lets a row be read and cleared without walking all q entries.
  std::vector<arma::uword> count(q, 0);
  std::vector<arma::uword> present;
  present.reserve(codes.n_cols);
  for (arma::uword i = first; i < last; ++i) {
    present.clear();
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      const arma::uword k = detail::category_at(codes, i, j, q);
      if (k == q) continue;
      // A category enters the list at its first rating, so the list holds distinct categories in
      // the order the raters give them, which is also the order of the additions in
      // pair_agreement().
      if (count[k]++ == 0) present.push_back(k);
      ++out.rater_counts.at(k, j);
    }
    arma::uword r = 0;
    for (const arma::uword k : present) r += count[k];
    out.ratings[i] = r;
    if (r >= 2) out.agreement[i] = pair_agreement(present, count, w, r);
    for (const arma::uword k : present) {
      out.counts_by_size.at(k, r) += count[k];
      // Clearing is part of the row's work: a count left here would carry over into the next item
      // and keep its category out of that item's list.
      count[k] = 0;
    }
  }
}

CategoryPass category_pass(const arma::imat& codes, const arma::mat& w, StopCheck stop) {
  detail::check_weights(w);
  CategoryPass pass = empty_pass(codes.n_rows, codes.n_cols, w.n_rows);
  StopPoll poll(std::move(stop));
  // Reading a row, then at most min(q, C)^2 / 2 pairs of its distinct categories.
  const arma::uword distinct = std::min(w.n_rows, codes.n_cols);
  poll.blocks(codes.n_rows, codes.n_cols + distinct * distinct, [&](arma::uword first, arma::uword last) {
    // Each range adds its counts to the same pass, so cutting the table into ranges to poll for a
    // stop does not change the result.
    pass_items(codes, w, first, last, pass);
  });
  return pass;
}

arma::vec pooled_shares(const CategoryPass& pass) {
  const arma::umat& by_size = pass.counts_by_size;
  arma::vec sums(by_size.n_rows, arma::fill::zeros);
  double items = 0.0;
  // Starts at size 1 because items without ratings have no shares, and size 0 would divide by
  // zero.
  for (arma::uword r = 1; r < by_size.n_cols; ++r) {
    const double size = double(r);
    double ratings = 0.0;
    for (arma::uword k = 0; k < by_size.n_rows; ++k) {
      // Each item weighs the same however many ratings it has. With one item rated 1, 1 and
      // another rated 2 once, both sums are 1 over 2 items, giving shares 0.5 and 0.5 rather than
      // the 2/3 and 1/3 of the raw ratings.
      sums[k] += double(by_size.at(k, r)) / size;
      ratings += double(by_size.at(k, r));
    }
    // The ratings of all items of one size, divided by that size, give the number of those items:
    // 6 ratings at size 3 are 2 items.
    items += ratings / size;
  }
  return sums / items;
}

// Each item's chance term is the mean of f over the categories it was given. With f = (0.5, 0.2)
// and codes 1, 1, 2 it is 1.2 / 3 = 0.4; an item without ratings gets NaN.
arma::vec item_chance(const arma::imat& codes, const arma::vec& f, StopCheck stop) {
  const arma::uword q = f.n_elem;
  arma::vec chance(codes.n_rows);
  StopPoll poll(std::move(stop));
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    poll(codes.n_cols);
    double sum = 0.0;
    arma::uword r = 0;
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      const arma::uword k = detail::category_at(codes, i, j, q);
      if (k == q) continue;
      sum += f[k];
      ++r;
    }
    chance[i] = r > 0 ? sum / double(r) : arma::datum::nan;
  }
  return chance;
}

// Works in two walks: the first finds each rater's mean of its own column of f and which items are
// rated at all, the second turns each item's departures from those means into its term. The second
// needs the totals over all items, so the walks cannot be merged.
arma::vec rater_chance(const arma::imat& codes, const arma::mat& f, StopCheck stop) {
  const arma::uword q = f.n_rows;
  const arma::uword n_raters = codes.n_cols;
  if (f.n_cols != n_raters) {
    throw std::invalid_argument("f must have a column for each rater (" + std::to_string(n_raters) +
                                "), not " + std::to_string(f.n_cols));
  }
  std::vector<char> rated(codes.n_rows, 0);
  arma::vec rater_sums(n_raters, arma::fill::zeros);
  arma::uvec rater_items(n_raters, arma::fill::zeros);
  StopPoll poll(std::move(stop));
  for (arma::uword j = 0; j < n_raters; ++j) {
    poll.blocks(codes.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const arma::uword k = detail::category_at(codes, i, j, q);
        if (k == q) continue;
        rater_sums[j] += f.at(k, j);
        ++rater_items[j];
        rated[i] = 1;
      }
    });
  }
  arma::uword n = 0;
  for (const char r : rated) n += arma::uword(r);

  arma::vec mean_term(n_raters, arma::fill::zeros);
  arma::vec scale(n_raters, arma::fill::zeros);
  double chance_total = 0.0;
  double raters = 0.0;
  for (arma::uword j = 0; j < n_raters; ++j) {
    // A rater without ratings is left out of both the total and the number of raters, which also
    // avoids dividing by its zero count.
    if (rater_items[j] == 0) continue;
    mean_term[j] = rater_sums[j] / double(rater_items[j]);
    // Makes up for the items a rater skipped: with 10 rated items of which it rated 5, each of its
    // departures counts twice.
    scale[j] = double(n) / double(rater_items[j]);
    chance_total += mean_term[j];
    raters += 1.0;
  }

  arma::vec chance(codes.n_rows);
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    poll(n_raters);
    if (!rated[i]) {
      chance[i] = arma::datum::nan;
      continue;
    }
    double deviation = 0.0;
    for (arma::uword j = 0; j < n_raters; ++j) {
      const arma::uword k = detail::category_at(codes, i, j, q);
      if (k == q) continue;
      // A missing rating adds nothing, as if the rater stood at its own mean for this item.
      deviation += scale[j] * (f.at(k, j) - mean_term[j]);
    }
    // Each rater's departures sum to zero over the items, up to rounding, so the terms of the
    // rated items average to chance_total / raters. Without missing ratings the scales are 1 and
    // the term reduces to the mean of f(k, j) over the item's raters.
    chance[i] = (deviation + chance_total) / raters;
  }
  return chance;
}

// Light's kappa.
namespace {

// Categories 0..q-1 of every rating, q for a missing one: the codes checked once,
// so that the loops over pairs of raters read them without a test.
arma::umat categories(const arma::imat& codes, arma::uword q, StopPoll& poll) {
  // Filled one rater at a time, so a bad code in an earlier column is reported before one in an
  // earlier row, unlike in pass_items().
  arma::umat out(codes.n_rows, codes.n_cols);
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    poll.blocks(codes.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) out.at(i, j) = detail::category_at(codes, i, j, q);
    });
  }
  return out;
}

// Index of the (k, l) cell of a (q + 1) x (q + 1) table whose last row and column
// stand for a missing rating.
inline arma::uword cell(arma::uword k, arma::uword l, arma::uword q) { return k + l * (q + 1); }

}  // namespace

// For each pair of raters, one walk over the items builds their joint table, the weighted kappa
// and the per-cell terms come from that table alone, and a second walk looks up each item's terms
// by its cell. The estimates are then averaged over the pairs.
LightKappa light_kappa(const arma::imat& codes, const arma::mat& w, StopCheck stop) {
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
  // Counts items with at least one rating, including those no pair shares; the influence terms are
  // scaled to this number.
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
        // Items missing either rating land in the last row or column, which the loops over q below
        // never read, so no test is needed here.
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
          // These hold counts until divided by shared below. They come from the items both raters
          // rated, so a rater's shares can differ from one pair to the next.
          shares_g[k] += count;
          shares_h[l] += count;
        }
      }
      // One pair without a common item fails the whole call, before its count is used as a
      // divisor.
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
      // With observed 0.8 and chance 0.5 this is 0.3 / 0.5 = 0.6.
      const double kappa = (observed - chance) / (1.0 - chance);
      kappa_sum += kappa;
      observed_sum += observed;
      chance_sum += chance;

      // n / shared spreads a pair's influence over all rated items, and dividing by pairs matches
      // the averaging of the kappas at the end.
      const double scale = double(n) / shared / (1.0 - chance) / pairs;
      std::fill(influence_term.begin(), influence_term.end(), 0.0);
      std::fill(chance_term.begin(), chance_term.end(), 0.0);
      for (arma::uword k = 0; k < q; ++k) {
        for (arma::uword l = 0; l < q; ++l) {
          // Over the shared items the row and the column part each average to chance. Subtracting
          // 2 * chance therefore centres the influence terms, and half of expected averages to
          // chance itself.
          const double expected = row_term[k] + column_term[l];
          influence_term[cell(k, l, q)] =
              scale * ((w.at(k, l) - observed) - (1.0 - kappa) * (expected - 2.0 * chance));
          chance_term[cell(k, l, q)] = expected / 2.0;
        }
      }
      poll.blocks(n_rows, 1, [&](arma::uword begin, arma::uword end) {
        for (arma::uword i = begin; i < end; ++i) {
          const arma::uword c = cell(first[i], second[i], q);
          // An item missing either rating reads a cell that holds 0, so the pair leaves its sums
          // unchanged.
          light.influence[i] += influence_term[c];
          light.item_chance[i] += chance_term[c];
        }
      });
    }
  }
  // This is the mean of the pairs' kappas, which need not equal the kappa of the mean terms: pairs
  // with observed and chance (0.9, 0.5) and (0.5, 0) average 0.65, while their means 0.7 and 0.25
  // would give 0.6.
  light.estimate = kappa_sum / pairs;
  light.observed = observed_sum / pairs;
  light.chance = chance_sum / pairs;

  // An item's rated pairs are r (r - 1) / 2 of the C (C - 1) / 2.
  for (arma::uword i = 0; i < n_rows; ++i) {
    const double r = double(ratings[i]);
    // The sum is divided by the item's own rated pairs: 3 ratings from 5 raters give 3 pairs, not
    // 10. With fewer than two ratings there is no pair, hence NaN, while the item's influence
    // stays 0.
    light.item_chance[i] =
        ratings[i] >= 2 ? light.item_chance[i] / (r * (r - 1.0) / 2.0) : arma::datum::nan;
  }
  return light;
}

}  // namespace kovrin
