// The item bootstrap and the grouped jackknife of Light's kappa. Each resample's pair
// tables are summed as resample.h sums them (counted by pairs) and finished at once
// into its estimate by light_of_tables() (weights/light.h), the definition the
// estimate itself uses, over the estimate's pairs: those of the full codes that share
// at least min_shared items. A resample that leaves one of them without a shared item
// has no estimate, and says which pair. Nothing here knows R.
#ifndef KOVRIN_BOOTSTRAP_LIGHT_REPLICATES_H
#define KOVRIN_BOOTSTRAP_LIGHT_REPLICATES_H

#include <armadillo>

#include <cstdint>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

struct LightResamples {
  arma::vec estimates;  // one per replicate or deleted group; NaN where `unshared` or
                        // where a pair has no chance disagreement (p_e = 1)
  arma::vec unshared;   // 0, or 1 + the number (pair order of light.h) of the first of
                        // the estimate's pairs that the resample leaves without an item
};

// B replicates, replicate b drawing its items from the stream in column b of streams
// (as resample_sums() draws them), on up to `threads` threads; the same bits for every
// thread count. Memory of one replicate's tables (q^2 C (C - 1) / 2 doubles) per
// thread. Throws std::invalid_argument for min_shared 0, a w that is not square, a
// code outside 1..q other than missing_code, and as resample_sums() does; fewer than
// two raters leave no pair, so every estimate is NaN.
LightResamples light_bootstrap(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                               const arma::mat& streams, std::uint32_t threads, StopCheck stop);

// For each group g = 1..n_groups (group(i) of item i, as group_sums() takes it), the
// estimate without the group's items.
LightResamples light_jackknife(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                               const arma::vec& group, std::uint32_t n_groups, StopCheck stop);

// light_jackknife() over the groups of jackknife_groups.h, the ones every binding deletes.
LightResamples light_deleted_groups(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                                    StopCheck stop);

}  // namespace kovrin

#endif
