// Weighted sums of per-item summaries, the whole work of an item-bootstrap replicate:
// resampling items with replacement counts each item w_i times, and every
// coefficient's estimate is a small closed function of
//   * the dense sums  sum_i w_i s_i,  s_i a row of per-item values, and
//   * the category counts  sum_i w_i f_i [rating (i, j) in category v],  kept per
//     rater j (or pooled over raters, or per pair of raters and pair of categories)
//     and per layer l_i of the item,
// read straight from the category codes. Nothing here knows R; the closed step from
// sums to estimate is the caller's.
//
// A replicate draws its n indices from its own MRG32k3a stream (mrg32k3a.h), as
// sample.int(n, n, replace = TRUE) does under that stream, and writes its own column:
// results are the same bits for every number of threads and every split of the
// replicates into calls.
#ifndef KOVRIN_BOOTSTRAP_RESAMPLE_H
#define KOVRIN_BOOTSTRAP_RESAMPLE_H

#include <armadillo>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// Item by item, so that a replicate skips the items it does not draw: each item's
// dense values (a column of by_item) and the entries of the sums its ratings count
// in (cells first_cell[i] .. first_cell[i + 1] - 1). Sums hold p dense sums, then the
// counts with the category fastest, then the rater (or one pooled column), then the
// layer.
struct ItemSummaries {
  arma::mat by_item;                       // p x n
  arma::vec factor;                        // n: f_i, what each rating of item i counts
  std::vector<std::uint32_t> cells;        // the present ratings' entries, item by item
  std::vector<std::uint64_t> first_cell;   // n + 1
  arma::uword size = 0;                    // entries of one weighting's sums

  arma::uword n_items() const { return factor.n_elem; }
};

// What the ratings count in, as item_summaries() takes it.
enum class Counting : std::uint32_t { pooled = 0, per_rater = 1, pairs = 2 };

// From dense (n x p per-item values), codes (n x C category codes 1..n_values, missing
// where not rated), factor and layer (l_i in 0..n_layers - 1) per item, and what the
// ratings count in: `counting` a Counting's code, pooled counts, each rater's counts or
// each pair of raters' table (values x values, pairs in the order (1, 2), (1, 3), ..., (2, 3), ...)
// of the items both rated. Checks the shapes (one row per item everywhere), the layers and
// the codes, and builds the summaries; throws std::invalid_argument naming the first
// fault. Cost O(n (p + C)) (O(n C^2) for pairs), 4 bytes per counted rating or pair.
ItemSummaries item_summaries(arma::mat dense, TableView codes, arma::vec factor, const arma::vec& layer,
                             std::uint32_t n_values, int counting, std::uint32_t n_layers);

// The sums of B replicates (size x B), replicate b drawing from the stream in column
// b of streams (6 x B: the state after the kind in .Random.seed, as numbers in
// 0..2^32 - 1), on up to `threads` threads. Cost O(B n C). Throws
// std::invalid_argument for a stream that is not a valid MRG32k3a state or a table
// of no items or of 2^31 or more.
arma::mat resample_sums(const ItemSummaries& summaries, const arma::mat& streams, std::uint32_t threads,
                        const StopCheck& stop);

// What a caller does with one replicate's (or one deleted group's) sums as soon as
// they are formed: visit(b, sums, poll), sums holding `size` entries that live until
// visit returns, poll the StopPoll of the thread that runs it, for the caller's work.
using SumsVisit = std::function<void(arma::uword b, const double* sums, StopPoll& poll)>;

// The replicates of resample_sums(), each handed to visit instead of kept: the same
// bits, with memory of one replicate's sums per thread however many replicates. Calls
// of visit for distinct b run at once on distinct threads; each b once.
void visit_replicates(const ItemSummaries& summaries, const arma::mat& streams, std::uint32_t threads,
                      const StopCheck& stop, const SumsVisit& visit);

// The sums of groups of items (size x n_groups): item i in group group(i), whole
// numbers 1..n_groups, weight 1; what a grouped jackknife deletes. Cost O(n C).
arma::mat group_sums(const ItemSummaries& summaries, const arma::vec& group, std::uint32_t n_groups,
                     const StopCheck& stop);

// For each group g (numbered as in group_sums()), the sums of the items of all other
// groups, visit(g - 1, sums, poll) in turn on the calling thread: the sums of all items
// less the group's items, in increasing order, which is exact where every summary is a
// whole number (as counts are). Memory of two columns of sums. Cost O(n C + n_groups
// size).
void visit_deleted_groups(const ItemSummaries& summaries, const arma::vec& group, std::uint32_t n_groups,
                          const StopCheck& stop, const SumsVisit& visit);

// The two sums above from their parts, for the routines: checked summaries, then sums.
arma::mat bootstrap_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int counting, std::uint32_t n_layers, arma::mat streams,
                         std::uint32_t threads, StopCheck stop);
arma::mat jackknife_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int counting, std::uint32_t n_layers, arma::vec group,
                         std::uint32_t n_groups, StopCheck stop);

// A stream's six numbers (as in resample_sums()) checked into a generator's state;
// throws std::invalid_argument for numbers that are not one.
std::array<std::uint32_t, 6> stream_seed(const double* numbers);

// The times each of drawn.size() = n items (1 to 2^31 - 1) is drawn in one replicate
// from the stream `seed`: n indices as sample.int(n, n, replace = TRUE) draws them.
void draw_items(const std::array<std::uint32_t, 6>& seed, std::vector<std::uint32_t>& drawn, StopPoll& poll);

// The first `count` uniforms of a stream (6 numbers as in resample_sums()).
arma::vec stream_uniforms(const arma::vec& stream, std::uint32_t count);

}  // namespace kovrin

#endif
