// The item bootstrap and the delete-one jackknife of the pooled-chance coefficients
// (coefficients/pooled.h). Their estimates depend on a table only through how many
// items have each count profile, so a resample is a multiplicity per distinct profile
// (draw n items, tally their profiles), finished by pooled_coefficient(), the
// estimate's own definition: a replicate costs O(n) draws and one finish, never the
// table again, and equals the fit of the resampled table bit for bit. Deleting any
// item of a profile gives the same estimate, so the jackknife finishes once per
// distinct profile, weighted by its items (or, past max_jackknife_groups profiles,
// once per group of consecutive items). Krippendorff's alpha resamples its pairable
// items alone. Nothing here knows R.
#ifndef KOVRIN_BOOTSTRAP_POOLED_REPLICATES_H
#define KOVRIN_BOOTSTRAP_POOLED_REPLICATES_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "bootstrap/jackknife_groups.h"
#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// What is resampled: the distinct profiles of the resampled items (their
// multiplicities those of the data) and each resampled item's profile, in row order.
struct ResampledItems {
  Profiles profiles;
  std::vector<std::uint32_t> item_profile;
};

// From a fit's profiles with their item_profile (table_profiles(..., per_item = true)):
// every item, or for alpha (a coincidence chance) the items of two ratings or more.
ResampledItems resampled_items(Profiles profiles, PooledChance chance);

// The work of replicates (or with replicates = 0, of the jackknife) on `threads`
// threads: steps as the work budget counts them (a draw, a profile's pair of
// categories, a weight read), and the bytes held at once beyond the fit's own.
struct ResamplingCost {
  double steps = 0;
  double bytes = 0;
};
ResamplingCost resampling_cost(const ResampledItems& items, const arma::mat& weights, PooledChance chance,
                               std::uint32_t replicates, std::uint32_t threads);

// The estimate of each replicate, replicate b drawing its items from the stream in
// column b of streams (as resample_sums() draws them); NaN where the resample has no
// estimate. The same bits for every number of threads. Weights as pooled_coefficient()
// takes them. Throws std::invalid_argument for no item or an invalid stream.
arma::vec pooled_replicates(const ResampledItems& items, const arma::mat& weights, const PooledOptions& options,
                            const arma::mat& streams, std::uint32_t threads, StopCheck stop);

// The jackknife deletes each item in turn while there are at most
// max_jackknife_groups distinct profiles: then one estimate per profile, its weight
// the number of resampled items of that profile (0, and NaN, for a profile of no
// resampled item). With more profiles it deletes that many groups of consecutive
// resampled items instead (group g: items from ceil(n (g - 1) / G) on), weight 1
// each (jackknife_groups.h), so that its cost stays linear in the profiles.

// The number of estimates pooled_jackknife() gives.
std::size_t jackknife_deletions(const ResampledItems& items);

struct Jackknife {
  arma::vec estimates;
  arma::vec weights;
};
Jackknife pooled_jackknife(const ResampledItems& items, const arma::mat& weights, const PooledOptions& options,
                           std::uint32_t threads, StopCheck stop);

// The bindings' entry: the replicates of a table of category codes 1..q (q the order
// of weights; chance a PooledChance code), or with jackknife set its jackknife
// (streams unused), computed only where the cost stays within max_steps and
// max_bytes; else `estimates` and `weights` are empty and the cost says why.
struct PooledResamples {
  ResamplingCost cost;
  arma::vec estimates;
  arma::vec weights;  // the jackknife's; empty for replicates
};
PooledResamples pooled_resamples(const TableView& codes, const arma::mat& weights, std::uint32_t chance,
                                 const arma::mat& streams, bool jackknife, std::uint32_t threads, double max_steps,
                                 double max_bytes, StopCheck stop);

}  // namespace kovrin

#endif
