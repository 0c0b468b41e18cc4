// The item bootstrap and the grouped jackknife of Conger's and Cohen's kappa
// (coefficients/cohen.h; for two raters under weights in the raters' order,
// coefficients/ordered_cohen.h). A replicate is the table of the drawn items, each
// row as often as drawn in row order, without the raters it leaves with no rating,
// finished by the fit itself: its estimate is that of the resampled table fitted in
// memory, bit for bit. A resample of fewer than two raters with ratings, or without
// an item of two ratings, has no estimate (NaN). Draws as resample.h makes them, so
// the same streams give the same resamples as every other bootstrap of the package.
// Nothing here knows R.
#ifndef KOVRIN_BOOTSTRAP_COHEN_REPLICATES_H
#define KOVRIN_BOOTSTRAP_COHEN_REPLICATES_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// The estimate of the rows of codes taken `times[i]` times each: the table of those
// rows without its raters of no rating, fitted under weights (q x q, or 0 x q for the
// identity; an asymmetric matrix for two raters takes their order).
double cohen_estimate_of_rows(const TableView& codes, const arma::mat& weights, const std::vector<std::uint32_t>& times);

// The estimate of each replicate, replicate b drawing its items from the stream in
// column b of streams (6 x B). The same bits for every number of threads. Throws
// std::invalid_argument for no item or an invalid stream.
arma::vec cohen_replicates(const TableView& codes, const arma::mat& weights, const arma::mat& streams,
                           std::uint32_t threads, StopCheck stop);

// The estimates without each group of items in turn: group[i] in 1..n_groups the
// group of row i. Throws std::invalid_argument for groups out of range.
arma::vec cohen_jackknife(const TableView& codes, const arma::mat& weights, const std::vector<std::uint32_t>& group,
                          std::uint32_t n_groups, std::uint32_t threads, StopCheck stop);

// cohen_jackknife() over the groups of jackknife_groups.h, the ones every binding deletes.
arma::vec cohen_deleted_groups(const TableView& codes, const arma::mat& weights, std::uint32_t threads,
                               StopCheck stop);

}  // namespace kovrin

#endif
