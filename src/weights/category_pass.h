// The per-category pass: one walk over a table of category codes (items in rows,
// raters in columns) that counts each item's ratings per category, skipping missing
// ratings in the same walk, and from a q x q matrix w forms each item's mean of w
// over the pairs of its ratings (weighted pair agreement, or with a disagreement
// matrix the observed pair disagreement). Without w it only counts (category_counts),
// so nothing q x q is allocated and any number of categories fits. The chance terms
// of every coefficient build on its counts: pooled shares (Fleiss, Gwet,
// Krippendorff), with each item's term from its counts in the same pass, and each
// rater's shares (Cohen, Conger), whose item terms chance_from_table()
// (chance/held.h) reads from the table, with missing ratings in one walk from the
// pass's counts (cohen_chance_from_counts()).
//
// The table is read in place (TableView): codes 1..q for the q categories, stored as
// 32-bit integers (missing_code for a missing rating) or as doubles (NaN); any other
// code is refused as items/codes.h refuses it, naming its row and column. Every
// per-item result depends on that item's row alone, and every table-wide result of
// the pass is a table of integer counts, so splitting the rows into ranges
// (pass_items, one range per thread) and adding the ranges' counts in any order
// gives the same bits as one pass over the whole table. Nothing here knows R.
#ifndef KOVRIN_WEIGHTS_CATEGORY_PASS_H
#define KOVRIN_WEIGHTS_CATEGORY_PASS_H

#include <armadillo>

#include <cstdint>

#include "common/vocabulary.h"
#include "items/codes.h"
#include "items/table.h"

namespace kovrin {

namespace detail {

// Throws std::invalid_argument unless w is square with at least one row.
void check_weights(const arma::mat& w);

// Mean weight over the r (r - 1) ordered pairs of an item's r ratings by different
// raters, from its counts (count[k] for category k) of the m categories in present,
// in the order the item's raters give them: a category with c ratings gives c (c - 1)
// pairs within it and c c' pairs with each other one. The order fixes the bits.
double pair_agreement(const arma::uword* present, arma::uword m, const arma::uword* count, const arma::mat& w,
                      arma::uword r);

}  // namespace detail

// What the pass gives, for n items (rows), C raters (columns) and q categories.
struct CategoryPass {
  arma::uvec ratings;         // n: r_i, the item's number of ratings
  arma::vec agreement;        // n: mean of w(k, l) over the r_i (r_i - 1) ordered pairs of
                              // ratings by two different raters; NaN where r_i < 2; empty
                              // where the pass only counts
  arma::umat counts_by_size;  // q x (C + 1): entry (k, r) counts the ratings in category k
                              // over the items with r ratings
  arma::umat rater_counts;    // q x C: entry (k, j) counts rater j's ratings in category k
  arma::umat item_counts;     // q x n where kept: entry (k, i) counts item i's ratings in
                              // category k; else empty
  arma::vec pooled_chance;    // n where asked for: see category_pass(); else empty
};

// A pass for n_items x n_raters codes on q categories with every count 0 and every
// agreement NaN (no agreement where with_agreement is false), for pass_items() to fill.
CategoryPass empty_pass(arma::uword n_items, arma::uword n_raters, arma::uword q, bool with_agreement = true);

// Fills rows [first, last) of out.ratings and out.agreement (and of out.item_counts
// unless it is empty) and adds their ratings to out.counts_by_size and
// out.rater_counts; q is out's number of categories, and an empty w only counts.
// Needs out from empty_pass() for the shape of codes (with agreement unless w is
// empty), w empty or q x q, and first <= last <= codes.n_rows. Cost
// O((last - first) (C + m^2)) with m the distinct categories of an item (C alone
// without w); scratch linear in q C. Calls stop between runs of items.
void pass_items(const TableView& codes, const arma::mat& w, arma::uword first, arma::uword last,
                CategoryPass& out, const StopCheck& stop);

// The whole table in one pass on `threads` threads (see for_each_block), the same
// bits for every count. With a q x q matrix v (empty: none), also each item's mean
// over its ratings of (v pi)(k), pi the pooled shares: its Fleiss-type chance term
// under v, from its counts per category without reading the table again. NaN for an
// item without ratings. Throws std::invalid_argument for a w that is not square or
// has no rows, a v of another shape, or a code outside 1..q other than a missing one
// (the first in row order).
CategoryPass category_pass(const TableView& codes, const arma::mat& w, const arma::mat& v,
                           std::uint32_t threads, StopCheck stop);

// The pass without a pair matrix: each item's number of ratings, the counts by size
// and each rater's counts on q categories, with the same bits for every number of
// threads; agreement stays empty. Throws std::invalid_argument for q = 0 or a code
// outside 1..q other than a missing one (the first in row order).
CategoryPass category_counts(const TableView& codes, std::uint32_t q, std::uint32_t threads,
                             StopCheck stop);

// pi_k = (1/n) sum_i r_ik / r_i over the n items with at least one rating (NaN
// entries when there is none), formed from the counts of the pass: exact integer
// sums for each size r, then divided by r and added in increasing r.
arma::vec pooled_shares(const CategoryPass& pass);

}  // namespace kovrin

#endif
