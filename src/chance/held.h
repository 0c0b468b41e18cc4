// Chance disagreement by held value: for each value a rating can take and each
// rater, the chance term of a rating of that value, as a table formed once per call;
// and the chance terms of the items of a table with missing ratings read from it.
//
// A rating's chance disagreement depends only on
// its value and its rater (and, where the tuple length follows the item's number of
// ratings, on that number), so it is tabulated per value and rater once and looked
// up. The inverse-probability weighting (see the help of agreement()) is applied
// by chance_from_table, which also gives the chance terms of the weight-matrix
// coefficients; each rating then adds one entry of a table formed once.
#ifndef KOVRIN_CHANCE_HELD_H
#define KOVRIN_CHANCE_HELD_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "disagreement/disagreement.h"
#include "coefficients/profiles.h"
#include "items/table.h"

namespace kovrin {

// Entry (s, j): the Fleiss-type chance disagreement of values[s] held against r - 1
// values drawn from column j of probs (probs needs a row per value). For hubert the
// sum over tuples is the closed form 1 - P^(r - 1), P the probability of drawing a
// value equal to the held one, so any r costs K^2 per column; other kinds enumerate
// the K^(r - 1) tuples (std::length_error beyond 2^31 - 1).
arma::mat fleiss_held_chance(arma::vec values, arma::mat probs, std::uint32_t r, DisagreementKind kind,
                             StopCheck stop);

// Entry (s, j): the Cohen-type chance disagreement of values[s] held by rater j, the
// mean over all groups of r raters that include j, each other rater of the group
// drawing from its own column of shares. r = 2 averages the other raters' shares
// first (never listing pairs); hubert uses the closed form (the mean over groups of
// the product of the others' probabilities of matching); other kinds with r > 2
// enumerate the C(R - 1, r - 1) groups and K^(r - 1) tuples. Needs 2 <= r <= R.
arma::mat cohen_held_chance(arma::vec values, arma::mat shares, std::uint32_t r, DisagreementKind kind,
                            StopCheck stop);

// The chance term of every item of index (category numbers 1..K, NaN = missing)
// from held (K rows; layers of n_cols columns each; a term of disagreement for the
// kappas, of agreement for the weight-matrix coefficients). Item i with m ratings
// reads layer by_count ? max(m, 2) - 2 : 0 (flags: nonzero is true). Fleiss type
// (cohen = 0): the mean over the item's ratings. Cohen type: with g the looked-up
// terms, n the items with a rating, n_j those rater j rated and g_j the mean term of
// rater j, (sum over its raters of (g - g_j) n / n_j + sum over the raters of g_j) /
// C, raters without ratings left out of the sums and of C; its mean over the items
// is the chance term, and its deviations are the linearisation of that chance in the
// raters' shares. Items without ratings get NaN. Linear in the number of ratings;
// items (and for the raters' means, raters) are shared among threads, each sum kept
// in table order, so every thread count gives the same bits. A code that is neither
// missing nor a category 1..K is refused as items/codes.h refuses it (the first in
// row order); a count beyond the layers throws std::out_of_range.
arma::vec chance_from_table(TableView index, arma::mat held, std::uint32_t by_count, std::uint32_t cohen,
                            std::uint32_t threads, StopCheck stop);

// chance_from_table(index, held, 0, 1), the Cohen type of one layer, bit for bit,
// from the items' numbers of ratings the caller has counted: one walk fewer. Codes
// are refused as chance_from_table refuses them.
arma::vec cohen_chance_of_counted(TableView index, arma::mat held, const std::vector<std::uint32_t>& ratings,
                                  std::uint32_t threads, StopCheck stop);

// chance_from_table(index, held, 1, cohen) with layers only for the numbers of ratings
// in lengths (distinct, each 2..C): layer l is for items with lengths[l] ratings (an
// item of one rating reads the layer of 2). A layer is a column per rater (Cohen
// type), or one column that every rater reads (Fleiss type): the same bits as the
// full table with that column repeated, in memory K per length (K C for the Cohen
// type) instead of K C^2. An item whose length has no layer throws std::out_of_range;
// codes are refused as chance_from_table refuses them.
arma::vec chance_by_count(TableView index, arma::mat held, std::vector<std::uint32_t> lengths, std::uint32_t cohen,
                          std::uint32_t threads, StopCheck stop);

// The Cohen-type terms of chance_from_table (one layer) from counts the caller already
// has: ratings[i] the number of ratings of item i, rater_counts(k, j) those of rater j
// in category k + 1. g_j is then sum_k rater_counts(k, j) held(k, j) / n_j, so one
// walk over the table gives the terms; they agree with chance_from_table's within
// rounding and have the same bits for every thread count. Refuses (std::invalid_argument)
// a held without a column per rater, ratings without an entry per item, and
// rater_counts not of held's shape or not whole counts >= 0; codes as chance_from_table.
arma::vec cohen_chance_from_counts(TableView index, arma::mat held, arma::vec ratings, arma::mat rater_counts,
                                   std::uint32_t threads, StopCheck stop);

// The terms cohen_chance_from_counts() gives the items of a two-rater table, by pair:
// entry (k, l), k and l in 0..q (q for a missing rating), is the term, bit for bit, of
// an item whose first rater's category is k and second rater's l (NaN for (q, q), an
// item without ratings); n_rated is the number of items with a rating. Throws
// std::invalid_argument unless held and rater_counts are q x 2.
arma::mat cohen_chance_of_pairs(const arma::mat& held, const arma::mat& rater_counts, std::uint64_t n_rated);

// Long ratings with each rating's rater: raters numbered rater_origin..rater_origin +
// n_raters - 1 (so that 1-based numbers are read in place), each with a rating.
struct LongRaters {
  LongCodes ratings;
  const std::int32_t* raters;
  std::uint32_t n_raters;
  std::int32_t rater_origin = 0;

  // Rating r's rater from 0, or a number outside 0..n_raters - 1 where it names none.
  std::int64_t rater(std::size_t r) const { return std::int64_t(raters[r]) - rater_origin; }
};

// cohen_chance_from_counts() of long ratings: each item's addends summed in rater
// order, as the table's columns are, so the same terms as those of the table with a
// column per rater in that order. n_rated, where nonzero, is the number of items
// with a rating when x is a chunk of them (else x's own). Throws
// std::invalid_argument for held or rater_counts without a column per rater.
arma::vec cohen_chance_of_long(const LongRaters& x, const arma::mat& held, const arma::mat& rater_counts,
                               StopCheck stop, std::uint64_t n_rated = 0);

}  // namespace kovrin

#endif
