// The per-category pass: one walk over a table of category codes (items in rows,
// raters in columns) that counts each item's ratings per category, skipping missing
// ratings in the same walk, and from an agreement-weight matrix w forms each item's
// weighted pair agreement. The chance terms of the coefficients build on its
// counts: item_chance() for chance from pooled shares (Fleiss, Gwet, Krippendorff),
// rater_chance() for chance from each rater's own shares (Cohen, Conger).
//
// Codes are 1..q for the q categories of the scale (w is q x q) and missing_code for
// a missing rating; any other code is refused with std::invalid_argument naming its
// row and column. Every per-item result depends on that item's row alone, and every
// table-wide result of the pass is a table of integer counts, so splitting the rows
// into ranges (pass_items) and adding the ranges' counts in any order gives the same
// bits as one pass over the whole table. Nothing here knows R.
#ifndef KOVRIN_WEIGHTS_CATEGORY_PASS_H
#define KOVRIN_WEIGHTS_CATEGORY_PASS_H

#include <armadillo>

#include <limits>

#include "disagreement/disagreement.h"

namespace kovrin {

// A missing rating; R's NA_integer_ has this value.
constexpr arma::sword missing_code = std::numeric_limits<arma::sword>::min();

namespace detail {

// The category 0..q-1 of codes(row, col), or q for a missing rating; throws
// std::invalid_argument naming the entry for any other code. Unchecked position.
arma::uword category_at(const arma::imat& codes, arma::uword row, arma::uword col, arma::uword q);

// Throws std::invalid_argument unless w is square with at least one row.
void check_weights(const arma::mat& w);

}  // namespace detail

// What the pass gives, for n items (rows), C raters (columns) and q categories.
struct CategoryPass {
  arma::uvec ratings;         // n: r_i, the item's number of ratings
  arma::vec agreement;        // n: mean of w(k, l) over the r_i (r_i - 1) ordered pairs of
                              // ratings by two different raters; NaN where r_i < 2
  arma::umat counts_by_size;  // q x (C + 1): entry (k, r) counts the ratings in category k
                              // over the items with r ratings
  arma::umat rater_counts;    // q x C: entry (k, j) counts rater j's ratings in category k
};

// A pass for n_items x n_raters codes on q categories with every count 0 and every
// agreement NaN, for pass_items() to fill.
CategoryPass empty_pass(arma::uword n_items, arma::uword n_raters, arma::uword q);

// Fills rows [first, last) of out.ratings and out.agreement and adds their ratings to
// out.counts_by_size and out.rater_counts. Needs out from empty_pass() for the shape
// of codes and w, and first <= last <= codes.n_rows. Cost O((last - first) (C + m^2))
// with m the distinct categories of an item; no allocation beyond two scratch arrays.
void pass_items(const arma::imat& codes, const arma::mat& w, arma::uword first, arma::uword last,
                CategoryPass& out);

// The whole table in one pass, calling stop every few thousand items. Throws
// std::invalid_argument for a w that is not square or has no rows, or a code outside
// 1..q other than missing_code.
CategoryPass category_pass(const arma::imat& codes, const arma::mat& w,
                           StopCheck stop = never_stop);

// pi_k = (1/n) sum_i r_ik / r_i over the n items with at least one rating (NaN
// entries when there is none), formed from the counts of the pass: exact integer
// sums for each size r, then divided by r and added in increasing r.
arma::vec pooled_shares(const CategoryPass& pass);

// Per item, the mean of f(k) over its ratings, k their categories (f has q entries):
// the chance agreement of an item when chance draws from pooled shares, e.g.
// f = w * pi for Fleiss' kappa. NaN for an item without ratings. Codes as above.
arma::vec item_chance(const arma::imat& codes, const arma::vec& f);

// Per item, the Cohen-type chance term with missing ratings:
//   (sum over the item's raters j of (n / n_j) (f(k_ij, j) - g_j) + sum_j g_j) / C,
// f q x C (column j: what rater j's rating in category k is expected to agree with),
// n the items with a rating, n_j those rater j rated, g_j the mean of f(k_ij, j) over
// them; raters without ratings are left out of the sums and of C. Its mean over the
// items is the chance agreement, and its deviations are the linearisation of that
// chance in the raters' shares. NaN for an item without ratings. Two passes.
arma::vec rater_chance(const arma::imat& codes, const arma::mat& f);

}  // namespace kovrin

#endif
