/*
 * Resamples pooled coefficients through profiles, the distinct rating patterns of the items, so
 * that a resample changes only how often each profile occurs. resampled_items() first settles
 * which items can be drawn, and resampling_cost() prices the run from them. pooled_replicates()
 * then counts drawn items into the multiplicities of a scratch copy, while pooled_jackknife()
 * takes items out of the full counts and puts them back; both finish through estimate_of().
 * pooled_resamples() ties these together and computes estimates only if the cost is within the
 * limits.
 */
#include "bootstrap/pooled_replicates.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bootstrap/resample.h"
#include "common/limits.h"
#include "threads/blocks.h"

namespace kovrin {

namespace {

bool is_alpha(PooledChance chance) {
  return chance == PooledChance::coincidence || chance == PooledChance::coincidence_ordinal;
}

// Profiles without their rows, for a resample's multiplicities.
Profiles scratch_of(const Profiles& p) {
  Profiles s;
  s.q = p.q;
  s.offsets = p.offsets;
  s.categories = p.categories;
  s.counts = p.counts;
  // All zero until the caller fills them: the bootstrap counts its draws in, the jackknife assigns
  // the full counts.
  s.multiplicity.assign(p.size(), 0);
  return s;
}

// The estimate under the multiplicities in scratch; a resample is a table of its
// own, so the population is taken as infinite.
double estimate_of(const Profiles& scratch, const arma::mat& weights, const PooledOptions& options,
                   const StopCheck& stop) {
  PooledOptions resample = options;
  resample.population = arma::datum::inf;
  return pooled_coefficient(scratch, weights, resample, stop).inference.estimate;
}

// The steps of one finish: each profile's pairs of categories, and the weights read
// once (q^2 for a matrix, q for the identity and the separable weightings).
double finish_steps(const Profiles& p, const arma::mat& weights, PooledChance chance) {
  double pairs = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double size = double(p.offsets[i + 1] - p.offsets[i]);
    // A profile of 3 categories adds 3 * 3 + 1 = 10; the 1 keeps a profile without categories from
    // being free.
    pairs += size * size + 1;
  }
  const double q = double(p.q);
  const bool separable = chance == PooledChance::fleiss_linear || chance == PooledChance::fleiss_quadratic;
  // Alpha counts as a matrix even when weights has no rows, since it works from q x q distances in
  // either case.
  const bool matrix = !separable && (weights.n_rows > 0 || is_alpha(chance));
  return pairs + (matrix ? q * q : q);
}

// Bytes one finish holds: its terms per profile, its vectors per category and, for
// alpha, the distances it scales (and the ordinal metric's, formed from the counts).
double finish_bytes(const Profiles& p, PooledChance chance) {
  const double q = double(p.q);
  // The number of q x q matrices of doubles held at once.
  const double distances = chance == PooledChance::coincidence_ordinal ? 2 : chance == PooledChance::coincidence ? 1 : 0;
  return 120.0 * double(p.size()) + 8.0 * double(p.categories.size()) + 64.0 * q + distances * 8.0 * q * q;
}

void check_items(const ResampledItems& items) {
  const std::size_t n = items.item_profile.size();
  if (n == 0 || n > max_count) throw std::invalid_argument("the bootstrap needs 1 to 2^31 - 1 items");
}

}  // namespace

// For the alpha chances, items with fewer than two ratings leave the pool, so draws and deletions
// run over the paired items alone. With ratings {3, 1, 2} per profile, profiles 0 and 2 become 0
// and 1, and the items' profiles {0, 1, 2, 0} become {0, 1, 0}. The other chances keep every item.
ResampledItems resampled_items(Profiles profiles, PooledChance chance) {
  ResampledItems out;
  std::vector<std::uint32_t> rows = std::move(profiles.item_profile);
  // A moved-from vector has no specified content, so it is emptied explicitly before profiles is
  // moved on.
  profiles.item_profile.clear();
  if (!is_alpha(chance)) {
    out.profiles = std::move(profiles);
    out.item_profile = std::move(rows);
    return out;
  }
  // Unpaired profiles dropped, the canonical order kept.
  std::vector<std::uint32_t> renumbered(profiles.size(), std::numeric_limits<std::uint32_t>::max());
  Profiles& kept = out.profiles;
  kept.q = profiles.q;
  kept.path = profiles.path;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (profiles.ratings(i) < 2) continue;
    // Read before anything is appended, so it is the number of profiles kept so far. Profiles that
    // are skipped keep the maximum value as their mark.
    renumbered[i] = std::uint32_t(kept.size());
    for (std::uint64_t e = profiles.offsets[i]; e < profiles.offsets[i + 1]; ++e) {
      kept.categories.push_back(profiles.categories[e]);
      kept.counts.push_back(profiles.counts[e]);
    }
    kept.offsets.push_back(kept.categories.size());
    kept.multiplicity.push_back(profiles.multiplicity[i]);
  }
  for (std::uint32_t p : rows) {
    if (renumbered[p] != std::numeric_limits<std::uint32_t>::max()) out.item_profile.push_back(renumbered[p]);
  }
  return out;
}

// Zero replicates asks for the price of the jackknife. A bootstrap replicate costs n steps for its
// draws on top of the finish: 500 replicates of 1000 items with a finish of 200 steps make 500 *
// 1200 = 600000. Memory is the scratch of the finishes that run at once, with 4 bytes per item for
// the draws of a replicate, plus 16 bytes per result.
ResamplingCost resampling_cost(const ResampledItems& items, const arma::mat& weights, PooledChance chance,
                               std::uint32_t replicates, std::uint32_t threads) {
  const Profiles& p = items.profiles;
  const double finish = finish_steps(p, weights, chance);
  const double n = double(items.item_profile.size());
  const double finishes = replicates > 0 ? double(replicates) : double(jackknife_deletions(items));
  // No more threads are busy than there are finishes, and at least one is assumed even if threads
  // is 0.
  const double busy = std::max(1.0, std::min(double(std::max<std::uint32_t>(threads, 1)), finishes));
  ResamplingCost cost;
  cost.steps = replicates > 0 ? finishes * (n + finish) : finishes * finish;
  cost.bytes = busy * (finish_bytes(p, chance) + (replicates > 0 ? 4.0 * n : 0.0)) + 16.0 * finishes;
  return cost;
}

arma::vec pooled_replicates(const ResampledItems& items, const arma::mat& weights, const PooledOptions& options,
                            const arma::mat& streams, std::uint32_t threads, StopCheck stop) {
  check_items(items);
  if (streams.n_rows != 6) throw std::invalid_argument("streams needs six rows, one stream per column");
  std::vector<std::array<std::uint32_t, 6>> seeds;
  for (arma::uword b = 0; b < streams.n_cols; ++b) seeds.push_back(stream_seed(streams.colptr(b)));
  const std::uint64_t finish = std::uint64_t(finish_steps(items.profiles, weights, options.chance));
  arma::vec estimates(seeds.size());
  for_each_block(seeds.size(), threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    Profiles scratch = scratch_of(items.profiles);
    std::vector<std::uint32_t> drawn(items.item_profile.size());
    for (arma::uword b = begin; b < end; ++b) {
      draw_items(seeds[b], drawn, poll);
      // The scratch is reused across the block's replicates, so the previous draw has to be
      // cleared before the new one is added.
      std::fill(scratch.multiplicity.begin(), scratch.multiplicity.end(), 0);
      // Items of one profile add up: item profiles {0, 0, 1} drawn {2, 0, 1} times give
      // multiplicities {2, 1}.
      for (std::size_t i = 0; i < drawn.size(); ++i) scratch.multiplicity[items.item_profile[i]] += drawn[i];
      poll(drawn.size() + finish);
      estimates[b] = estimate_of(scratch, weights, options, check);
    }
  });
  return estimates;
}

// Items of one profile give the same estimate when deleted, so up to 1000 distinct profiles need
// one deletion each, however many items there are: 40 profiles over 100000 items take 40 finishes.
// Beyond that, groups of items are deleted instead.
std::size_t jackknife_deletions(const ResampledItems& items) {
  const std::size_t distinct = items.profiles.size();
  return distinct <= max_jackknife_groups ? distinct : std::min<std::size_t>(max_jackknife_groups, items.item_profile.size());
}

Jackknife pooled_jackknife(const ResampledItems& items, const arma::mat& weights, const PooledOptions& options,
                           std::uint32_t threads, StopCheck stop) {
  check_items(items);
  const Profiles& p = items.profiles;
  const std::uint64_t finish = std::uint64_t(finish_steps(p, weights, options.chance));
  // Counted from the items that can be drawn, so the counts match what the deletions below
  // subtract.
  std::vector<std::uint64_t> resampled(p.size(), 0);
  for (std::uint32_t i : items.item_profile) ++resampled[i];
  const std::size_t deletions = jackknife_deletions(items);
  // Above 1000 profiles the deletions stay at or below 1000, so equality holds only in the case of
  // one deletion per profile.
  const bool by_profile = deletions == p.size();
  const std::size_t n = items.item_profile.size();
  Jackknife out{arma::vec(deletions), arma::vec(deletions)};
  for_each_block(deletions, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    Profiles scratch = scratch_of(p);
    scratch.multiplicity = resampled;
    for (arma::uword d = begin; d < end; ++d) {
      // A profile's items all give one estimate; a group is the items from n d / G on.
      const std::size_t first = by_profile ? 0 : (d * n + deletions - 1) / deletions;
      // Rounding up both ends gives the groups of jackknife_groups(): for n = 2500 and G = 1000, d
      // = 0 covers items 0 to 2 and d = 1 items 3 and 4. By profile the range is empty, so the
      // item loops do nothing.
      const std::size_t last = by_profile ? 0 : ((d + 1) * n + deletions - 1) / deletions;
      if (by_profile) --scratch.multiplicity[d];
      for (std::size_t i = first; i < last; ++i) --scratch.multiplicity[items.item_profile[i]];
      // One item of the profile is deleted, and the weight says how many items that estimate
      // stands for.
      out.weights[d] = by_profile ? double(resampled[d]) : 1.0;
      poll(finish + (last - first));
      // A profile without items has weight 0; its unsigned count has just wrapped below zero, so
      // no estimate may be formed from it. The increment below wraps it back.
      out.estimates[d] = out.weights[d] > 0 ? estimate_of(scratch, weights, options, check)
                                            : std::numeric_limits<double>::quiet_NaN();
      if (by_profile) ++scratch.multiplicity[d];
      // Restores the full counts, which the next deletion of the block starts from.
      for (std::size_t i = first; i < last; ++i) ++scratch.multiplicity[items.item_profile[i]];
    }
  });
  return out;
}

PooledResamples pooled_resamples(const TableView& codes, const arma::mat& weights, std::uint32_t chance,
                                 const arma::mat& streams, bool jackknife, std::uint32_t threads, double max_steps,
                                 double max_bytes, StopCheck stop) {
  const PooledOptions options = pooled_options(chance, arma::datum::inf, 0.95, 0);
  // Weights without rows stand for the identity and carry q in their number of columns.
  const std::uint32_t q = std::uint32_t(weights.n_rows == 0 ? weights.n_cols : weights.n_rows);
  const ResampledItems items = resampled_items(table_profiles(codes, q, true, threads, stop), options.chance);
  PooledResamples out;
  out.cost = resampling_cost(items, weights, options.chance, jackknife ? 0 : std::uint32_t(streams.n_cols), threads);
  // Returns with the cost filled in and no estimates, before any resample is drawn; a cost equal
  // to a limit still runs.
  if (out.cost.steps > max_steps || out.cost.bytes > max_bytes) return out;
  if (!jackknife) {
    out.estimates = pooled_replicates(items, weights, options, streams, threads, stop);
    return out;
  }
  Jackknife deleted = pooled_jackknife(items, weights, options, threads, stop);
  out.estimates = std::move(deleted.estimates);
  out.weights = std::move(deleted.weights);
  return out;
}

}  // namespace kovrin
