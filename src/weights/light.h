// Light's kappa: the mean of Cohen's kappa over the pairs of raters that share at
// least min_shared items, each pair on the items both rated, under an agreement-weight
// matrix, with each item's term of its linearisation (delta method over items); and
// the same mean of the pairs' tables of weighted counts, which the item bootstrap
// forms for each resample, so that one definition serves the estimate and its
// replicates. Codes as in category_pass.h; pairs of raters numbered in the order
// (1, 2), (1, 3), ..., (1, C), (2, 3), ..., from 0.
//
// Only pairs that share an item are visited: the ratings are held as lists (each
// item's raters, each rater's items), and each rater g meets its partners h > g
// through the items it rated. Work and memory follow the ratings and the pairs of
// ratings within items, never the C (C - 1) / 2 pairs of raters, so crowd data of
// thousands of raters with a few per item fits; a table and long ratings holding the
// same ratings give the same lists, and so the same bits.
#ifndef KOVRIN_WEIGHTS_LIGHT_H
#define KOVRIN_WEIGHTS_LIGHT_H

#include <armadillo>

#include <cstdint>
#include <optional>
#include <vector>

#include "chance/held.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// The ratings as lists: entry e is one rating, entries grouped by item (items in
// order, each item's raters increasing), and each rater's entries in item order.
struct RatingLists {
  arma::uword n_items = 0;
  arma::uword n_raters = 0;
  std::vector<std::uint64_t> item_start;   // n_items + 1: item i's entries are [item_start[i], item_start[i + 1])
  std::vector<std::uint32_t> rater;        // each entry's rater, from 0
  std::vector<std::uint32_t> category;     // each entry's category, 0..q-1
  std::vector<std::uint64_t> rater_start;  // n_raters + 1: rater j's are by_rater[rater_start[j] ...]
  std::vector<std::uint64_t> by_rater;     // entries, by rater then item
  std::vector<std::uint32_t> item_of;      // the item of each of by_rater's entries

  std::uint64_t ratings_of(arma::uword i) const { return item_start[i + 1] - item_start[i]; }
};

// The lists of a table (a missing rating has no entry). Throws std::invalid_argument
// for a code outside 1..q other than missing_code (the first in column order).
RatingLists rating_lists(const TableView& codes, arma::uword q, StopPoll& poll);

// The lists of long ratings, the same as those of the table with a column per rater:
// a missing code has no entry. Throws std::invalid_argument for an item, rater or code
// out of range, or a rater who rates an item twice, naming the rating (1-based).
RatingLists rating_lists(const LongRaters& ratings, arma::uword q, StopPoll& poll);

// The pairs of ratings by two raters within items, sum_i r_i (r_i - 1) / 2: what the
// visit of the pairs costs, for the caller's work budget.
std::uint64_t pairs_within_items(const RatingLists& lists);

struct LightKappa {
  double estimate;            // mean of the used pairs' kappas, added in pair order; NaN
                              // where no pair is used
  double observed;            // mean of the used pairs' observed agreement p_o
  double chance;              // mean of the used pairs' chance agreement p_e
  std::uint64_t pairs_used = 0;   // pairs sharing at least min_shared items
  std::uint64_t pairs_total = 0;  // C (C - 1) / 2
  arma::vec influence;        // n: the item's term of the linearised estimate, mean zero;
                              // the variance of the estimate is about var(influence) / n
  arma::vec item_chance;      // n: mean over the item's used pairs of rated raters of its
                              // chance term ((w p_h)(k) + (w' p_g)(l)) / 2; NaN for an
                              // item in no used pair
  std::uint64_t most_shared = 0;  // where no pair is used: the most items any pair shares
  struct Pair {
    arma::uword first, second;  // raters, from 0
    std::uint64_t shared;       // the items they share
  };
  std::optional<Pair> undefined_pair;  // the first used pair whose chance agreement is 1
};

// For each pair (g, h) sharing n_gh >= min_shared items: p_o the mean of w(k_ig, k_ih)
// over those items, p_g and p_h their category shares there, p_e = p_g' w p_h and kappa
// = (p_o - p_e) / (1 - p_e); an item's term is (n / n_gh) ((w(k, l) - p_o) - (1 - kappa)
// ((w p_h)(k) + (w' p_g)(l) - 2 p_e)) / (1 - p_e), averaged over the P used pairs, n
// being the items with a rating. The codes are checked once into rating
// lists; each rater's pairs of ratings with the raters after it are counted by
// partner to find the used pairs, then gathered and grouped by partner to form each
// used pair's kappa in pair order. All work is reported as it runs to a StopPoll of stop;
// memory is the lists and one rater's gathered pairs. No used pair (P = 0) gives NaN estimate, observed and chance,
// zero influence and NaN item_chance: the caller decides how to refuse. Throws
// std::invalid_argument for fewer than two raters, min_shared 0, a w that is not
// square, or a code outside 1..q other than missing_code.
LightKappa light_kappa(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                       StopCheck stop);
LightKappa light_kappa(const RatingLists& lists, const arma::mat& w, std::uint32_t min_shared, StopPoll& poll);

// 1 for each pair of raters of codes (q categories) that shares at least min_shared
// items, else 0: the pairs light_kappa() averages over. Throws as light_kappa() does
// for the codes and min_shared 0.
std::vector<char> pairs_sharing(const TableView& codes, arma::uword q, std::uint32_t min_shared, StopPoll& poll);

// Light's kappa of pair tables: tables holds, for every pair of raters in turn, the q
// x q table (g's category fastest) of the items both rated, each item counted with a
// weight (bootstrap/resample.h's sums counted by pairs); the mean over the pairs marked
// in `used` of their kappas, formed exactly as light_kappa() forms it, so whole-number
// counts of the items give light_kappa()'s bits. unshared is 0, or 1 + the number of
// the first used pair whose table is empty, which leaves the estimate NaN. Work q^2 per
// used pair, reported to poll.
struct PairMean {
  double estimate;
  std::uint64_t unshared;
};
PairMean light_of_tables(const double* tables, const std::vector<char>& used, const arma::mat& w, StopPoll& poll);

// The nonzero cells of each pair of raters' table of joint categories over the items
// both rated, pairs in pair order and cells k + q l increasing within a pair: what a
// first pass over a chunk holds for Light's kappa, whole counts that add across chunks.
struct PairCells {
  std::vector<std::uint32_t> first, second;  // raters, from 0, first < second
  std::vector<std::uint32_t> cell;           // k_first + q k_second
  std::vector<std::uint64_t> count;
};
PairCells pair_cells(const RatingLists& lists, arma::uword q, StopPoll& poll);

// Pair cells as the bindings hold them: a column-major n x 5 array of doubles, rows
// (first, second, first's category, second's category, count), raters and categories
// from 1. Throws std::invalid_argument for an array that does not hold whole numbers
// in such rows.
PairCells pair_cells_of_rows(const double* rows, std::size_t n, std::size_t columns, arma::uword q);
std::vector<double> pair_cell_rows(const PairCells& cells, arma::uword q);

// Light's kappa of the pairs' tables of all the items (cells as pair_cells() gives
// them, in any order, each (pair, cell) once) and n, the items with a rating: the
// estimate and its means, the pairs used and each used pair's term of every cell, which
// turn a chunk's items into their influence terms with the bits of light_kappa() of
// all the items. influence and item_chance are left empty. Throws
// std::invalid_argument for a rater, cell or count out of range or a (pair, cell) given twice.
struct LightPairs {
  LightKappa light;
  arma::uword q = 0;
  std::vector<std::uint64_t> used;  // the used pairs' numbers, increasing
  std::vector<double> terms;        // q x q per used pair: each cell's influence term
};
LightPairs light_pairs(const PairCells& cells, arma::uword n_raters, std::uint64_t n, const arma::mat& w,
                       std::uint32_t min_shared, StopPoll& poll);

// The influence term of each item of lists (raters as those of the pairs) with a
// rating, its used pairs' terms added in pair order, as light_kappa() adds them.
std::vector<double> chunk_influence(const RatingLists& lists, const LightPairs& pairs, StopPoll& poll);

}  // namespace kovrin

#endif
