// The pooled-chance coefficients (pooled.h), finished from count profiles.
#include "coefficients/pooled.h"

#include "coefficients/alpha_distances.h"

#include "common/double_double.h"
#include "threads/blocks.h"
#include "weights/weightings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace {

using DD = DoubleDouble;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// sum_k c_k f_k over the profile's categories.
DD count_dot(const Profile& p, const std::vector<DD>& f) {
  // Categories absent from the profile have a count of 0, so the sum runs over the p.size stored
  // entries and not over all q.
  DD sum;
  for (std::size_t a = 0; a < p.size; ++a) sum += f[p.categories[a]] * DD::of(p.counts[a]);
  return sum;
}


// The per-profile terms of the ratio and the reported columns.
struct ProfileTerms {
  RatioTerms ratio;
  ItemTerms items;

  // Ratings are filled in for every profile, while the other columns start as NaN. A profile that
  // the later passes skip therefore reports its number of ratings and undefined terms.
  explicit ProfileTerms(const Profiles& profiles) : ratio(profiles.size()) {
    const std::size_t n = profiles.size();
    items.ratings.resize(n);
    for (std::size_t p = 0; p < n; ++p) items.ratings[p] = std::int32_t(profiles.ratings(p));
    for (auto* column : {&items.observed, &items.chance, &items.agreement, &items.chance_agreement}) {
      column->assign(n, nan);
    }
  }
};

// A q x q matrix, or for agreement weights (identity) the 0 x q identity.
void check_weights(const arma::mat& w, std::uint32_t q, bool identity_allowed) {
  // The identity has no rows, so its column count is the one place where its size can be checked
  // against q.
  if (identity_allowed && w.n_rows == 0 && w.n_cols == q) return;
  if (w.n_rows != q || w.n_cols != q) {
    throw std::invalid_argument("weights must be " + std::to_string(q) + " x " + std::to_string(q) +
                                ", a row and a column for each category, not " + std::to_string(w.n_rows) + " x " +
                                std::to_string(w.n_cols));
  }
}

[[noreturn]] void refuse_scale_shape(const arma::mat& weights, std::uint32_t q) {
  throw std::invalid_argument("the scale must be " + std::to_string(q) + " x 1, a value for each category, not " +
                              std::to_string(weights.n_rows) + " x " + std::to_string(weights.n_cols));
}

// Without an item of two ratings: nothing is defined, and every term is NaN.
PooledResult undefined(const Profiles& profiles, std::uint64_t n, PooledResult& out, const PooledOptions& options) {
  // The caller chooses n: the kernel coefficients pass the items with at least one rating, alpha
  // passes 0. The terms come from a fresh ProfileTerms, so the numbers of ratings are still
  // reported.
  out.n_items = n;
  finish_undefined(out, options);
  out.terms = ProfileTerms(profiles).items;
  return out;
}

// Each category's chance weight under Fleiss' chance, (W pi)_k.
std::vector<DD> fleiss_chance_weights(const PairWeights& w, const std::vector<DD>& shares, StopPoll& poll) {
  const std::size_t q = shares.size();
  std::vector<DD> f(q);
  for (std::size_t k = 0; k < q; ++k) {
    // The identity's row holds one weight: the other terms add exact zeros.
    if (w.identity()) {
      f[k] = shares[k];
    } else {
      for (std::size_t l = 0; l < q; ++l) f[k] += DD(w(k, l)) * shares[l];
    }
    // The poll is charged the number of weights read, 1 for an identity row and q for a full one.
    poll(w.identity() ? 1 : q);
  }
  return f;
}

// Separable weights get the whole product W pi from one call of times(), charged as 4q steps where
// the other overload charges q for each full row.
std::vector<DD> fleiss_chance_weights(const SeparableWeighting& w, const std::vector<DD>& shares, StopPoll& poll) {
  poll(4 * shares.size());
  return w.times(shares);
}

// Makes two passes over the profiles. The first sums category shares and pair agreements, the
// chance weights f are then fixed from the shares, and the second forms each profile's ratio
// terms. The passes cannot be merged, because an item's chance term depends on the shares of all
// items. A profile stands for multiplicity identical items, so sums over items are scaled by it.
template <typename Weights>
PooledResult kernel_coefficient(const Profiles& profiles, const Weights& w, const PooledOptions& options,
                                StopPoll& poll) {
  const std::uint32_t q = profiles.q;
  PooledResult out{};
  std::uint64_t n = 0;
  std::uint64_t n_paired = 0;
  std::vector<DD> share_sums(q);
  DD agreement_sum;
  ProfileTerms t(profiles);
  std::vector<DD> pair_agreement(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    out.n_ratings += p.ratings * p.multiplicity;
    poll(p.size * p.size);
    // An item without ratings has no shares to divide out, so it stays out of n and of the ratio,
    // and its terms remain NaN.
    if (p.ratings == 0) continue;
    n += p.multiplicity;
    for (std::size_t a = 0; a < p.size; ++a) {
      // Every rated item adds shares that sum to 1, however many ratings it has: counts 3 and 1
      // add 0.75 and 0.25, times the multiplicity. The share sums therefore total n, which divides
      // them below.
      share_sums[p.categories[a]] += DD::of(p.counts[a] * p.multiplicity) / DD::of(p.ratings);
    }
    // A single rating has counted towards the shares but forms no pair, and r (r - 1) would be 0.
    if (p.ratings < 2) continue;
    n_paired += p.multiplicity;
    // The divisor counts ordered pairs of ratings. With identity weights, counts 3 and 1 give 3 *
    // 2 = 6 agreeing pairs of 12, an agreement of 0.5.
    pair_agreement[i] = pair_sum_of(p, w) / DD::of(p.ratings * (p.ratings - 1));
    agreement_sum += pair_agreement[i] * DD::of(p.multiplicity);
  }
  out.n_items = n;
  out.n_paired = n_paired;
  // Must come before the divisions by n and n_paired; past this point both are at least 1.
  if (n_paired == 0) return undefined(profiles, n, out, options);
  // Kept to double-double precision, so that p_e from whole counts is the rational itself.
  std::vector<DD> shares(q);
  for (std::uint32_t k = 0; k < q; ++k) shares[k] = share_sums[k] / DD::of(n);

  // Each category's chance weight f_k: e_i = sum_k (c_ik / r_i) f_k, p_e = sum_k pi_k f_k.
  std::vector<DD> f(q);
  DD chance_agreement;
  switch (options.chance) {
    // f and chance_agreement stay 0, so mean_b is 1 and the estimate reduces to the observed
    // agreement.
    case PooledChance::none:
      break;
    case PooledChance::uniform:
      // The mean of all q * q weights: the identity on 4 categories gives 4 / 16 = 0.25. The
      // shares play no part, so every item gets the same chance term.
      chance_agreement = w.total() / DD(double(q) * double(q));
      for (DD& x : f) x = chance_agreement;
      break;
    case PooledChance::gwet: {
      // The general formula divides by q - 1, which is 0 here. One category means certain chance
      // agreement, so mean_b becomes 0.
      if (q == 1) {
        chance_agreement = DD(1.0);
        f[0] = DD(1.0);
        break;
      }
      // With identity weights on two categories scale is 2 / (2 * 1) = 1. Shares 0.8 and 0.2 then
      // give f = 0.2 and 0.8, and a chance agreement of 0.16 + 0.16 = 0.32.
      const DD scale = w.total() / (DD(double(q)) * DD(double(q) - 1.0));
      for (std::uint32_t k = 0; k < q; ++k) {
        f[k] = scale * (DD(1.0) - shares[k]);
        chance_agreement += f[k] * shares[k];
      }
      break;
    }
    case PooledChance::fleiss:
    case PooledChance::fleiss_linear:
    case PooledChance::fleiss_quadratic:
      // One branch serves all three models, since the type of w selects the overload. Shares 0.8
      // and 0.2 under identity weights give f = 0.8 and 0.2 and a chance agreement of 0.68.
      f = fleiss_chance_weights(w, shares, poll);
      for (std::uint32_t k = 0; k < q; ++k) chance_agreement += f[k] * shares[k];
      break;
    default:
      throw std::invalid_argument("not a pooled chance model of agreement weights");
  }
  const DD observed_agreement = agreement_sum / DD::of(n_paired);
  const DD mean_b = DD(1.0) - chance_agreement;
  const DD mean_a = DD(1.0) - observed_agreement;
  // Observed agreement averages over the paired items but chance over all rated ones. This factor,
  // at least 1, puts the observed terms on the common base of n items.
  const DD paired_weight = DD::of(n) / DD::of(n_paired);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    poll(p.size);
    if (p.ratings == 0) continue;
    // Items with one rating carry weight too, because they contributed to the shares behind the
    // chance term.
    t.ratio.weight[i] = p.multiplicity;
    const DD e = count_dot(p, f) / DD::of(p.ratings);
    t.ratio.b[i] = (DD(1.0) - e).value();
    t.items.chance[i] = t.ratio.b[i];
    t.items.chance_agreement[i] = e.value();
    if (p.ratings < 2) {
      // The neutral value for an item without an observed disagreement of its own. The reported
      // observed and agreement columns stay NaN for it.
      t.ratio.a[i] = mean_b.value();
      continue;
    }
    const DD o = DD(1.0) - pair_agreement[i];
    // Together with the singly rated items' mean_b, these terms average to mean_a over all n
    // items. With n = 10, 8 of them paired, o = 0.4 and mean_b = 0.5, the term is 1.25 * 0.4 -
    // 0.25 * 0.5 = 0.375, and (8 * 0.375 + 2 * 0.5) / 10 returns 0.4.
    t.ratio.a[i] = (paired_weight * o + (DD(1.0) - paired_weight) * mean_b).value();
    t.items.observed[i] = o.value();
    t.items.agreement[i] = pair_agreement[i].value();
  }
  // Plain agreement has no chance level to be tested against, so it is finished without the test
  // and with 0 instead of -1 as the last argument.
  const bool test = options.chance != PooledChance::none;
  finish_ratio(out, t.ratio, mean_a, mean_b, (observed_agreement - chance_agreement) / mean_b, options, test,
               test ? -1.0 : 0.0);
  out.terms = std::move(t.items);
  return out;
}

// The distances of the chance model on q categories, given the pairable counts.
std::unique_ptr<AlphaDistances> alpha_distances_of(const arma::mat& weights, const PooledOptions& options,
                                                   const std::vector<std::uint64_t>& pairable, std::uint32_t threads,
                                                   const StopCheck& stop) {
  // q comes from the counts, so that the shape of weights can be checked against it. The
  // coincidence model reads weights as a q x q matrix, the other models as values on a scale.
  const std::uint32_t q = std::uint32_t(pairable.size());
  if (options.chance == PooledChance::coincidence) {
    check_weights(weights, q, false);
    return matrix_distances(weights);
  }
  if (weights.n_rows != q || (weights.n_cols != 1 && weights.n_cols != q)) {
    refuse_scale_shape(weights, q);
  }
  // The scale's values read in place.
  const arma::vec values(const_cast<double*>(weights.colptr(0)), q, false, true);
  switch (options.chance) {
    case PooledChance::coincidence_ordinal:
      return metric_alpha_distances(AlphaMetric::ordinal, values, pairable, threads, stop);
    case PooledChance::coincidence_interval:
      return metric_alpha_distances(AlphaMetric::interval, values, pairable, threads, stop);
    case PooledChance::coincidence_ratio:
      return metric_alpha_distances(AlphaMetric::ratio, values, pairable, threads, stop);
    // Reached by the nominal model: pooled_coefficient() sends just the five coincidence models
    // down this path, and the other four are handled above.
    default:
      return metric_alpha_distances(AlphaMetric::nominal, values, pairable, threads, stop);
  }
}

// Profiles met in canonical order read categories all over the scale: a few
// profiles ahead, ask(k) asks the cache for what profile i will read of category k,
// so that the misses overlap.
constexpr std::size_t profiles_ahead = 8;
template <typename Ask>
void prefetch_categories(const Profiles& profiles, std::size_t i, Ask&& ask) {
  // Entries offsets[i] up to but not including offsets[i + 1] belong to profile i, so i must be a
  // valid profile index.
  for (std::uint64_t e = profiles.offsets[i]; e < profiles.offsets[i + 1]; ++e) ask(profiles.categories[e]);
}

// The pairable ratings per category n_k, with the paired items and all ratings:
// whole numbers, so added up on threads in any order.
struct PairableCounts {
  std::vector<std::uint64_t> per_category;
  std::uint64_t items = 0;
  std::uint64_t ratings = 0;
};

// Threads share the per-category array through atomic adds, while the two scalar totals are kept
// per block and merged under the mutex. This avoids a full array of q counts for each thread.
PairableCounts pairable_counts(const Profiles& profiles, std::uint32_t threads, const StopCheck& stop) {
  PairableCounts out;
  out.per_category.assign(profiles.q, 0);
  std::uint64_t* per_category = out.per_category.data();
  std::mutex mutex;
  for_each_block(arma::uword(profiles.size()), threads, stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck& check) {
                   StopPoll poll(check);
                   std::uint64_t items = 0;
                   std::uint64_t ratings = 0;
                   for (std::size_t i = begin; i < end; ++i) {
                     // The bound is the block's end and not the last profile, so a block
                     // prefetches nothing that another block will handle. The second argument of 1
                     // asks for the cache line in order to write to it.
                     if (i + profiles_ahead < end) {
                       prefetch_categories(profiles, i + profiles_ahead,
                                           [&](std::uint32_t k) { __builtin_prefetch(per_category + k, 1); });
                     }
                     const Profile p = profile_at(profiles, i);
                     // Added before the skip below, so the total includes ratings that have no
                     // partner, while per_category leaves them out.
                     ratings += p.ratings * p.multiplicity;
                     poll(p.size);
                     if (p.ratings < 2) continue;
                     items += p.multiplicity;
                     for (std::size_t a = 0; a < p.size; ++a) {
                       // Blocks may hit the same category at once, so the add has to be atomic.
                       // Relaxed order is enough, because the counts are not read until
                       // for_each_block has returned. A count of 2 in a profile shared by 5 items
                       // adds 10.
                       __atomic_fetch_add(per_category + p.categories[a], p.counts[a] * p.multiplicity,
                                          __ATOMIC_RELAXED);
                     }
                   }
                   const std::lock_guard<std::mutex> lock(mutex);
                   out.items += items;
                   out.ratings += ratings;
                 });
  return out;
}

// Works from disagreements instead of agreements. The pairable counts come first, as the distances
// may depend on them; then each profile's observed and chance disagreement is computed on threads,
// summed in order, and turned into ratio terms by a last pass that needs the overall means. Items
// with fewer than two ratings enter none of the sums.
PooledResult alpha_coefficient(const Profiles& profiles, const arma::mat& weights, const PooledOptions& options,
                               StopPoll& poll, std::uint32_t threads, const StopCheck& stop) {
  const std::uint32_t q = profiles.q;
  PooledResult out{};
  PairableCounts counted = pairable_counts(profiles, threads, stop);
  const std::vector<std::uint64_t>& pairable = counted.per_category;
  const std::uint64_t n = counted.items;
  out.n_ratings = counted.ratings;
  out.n_items = out.n_paired = n;
  if (n == 0) return undefined(profiles, 0, out, options);
  const std::unique_ptr<AlphaDistances> d = alpha_distances_of(weights, options, pairable, threads, stop);

  std::uint64_t n_pairable = 0;
  for (std::uint64_t c : pairable) n_pairable += c;
  std::vector<DD> spread(q);  // (d n)_k
  const DD quadratic = d->spread(pairable, spread, poll, threads, stop);  // n' d n
  // At least one item is paired here, so n_pairable is 2 or more and this divisor cannot be 0 or
  // wrap around.
  const DD others = DD::of(n_pairable - 1);
  ProfileTerms t(profiles);
  std::vector<DD> item_disagreement(profiles.size());  // m_u o_u
  std::vector<DD> item_chance(profiles.size());        // m_u e_u
  // Each profile's terms on threads; the sums over them below run in profile order.
  for_each_block(arma::uword(profiles.size()), threads, stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck& check) {
                   StopPoll block_poll(check);
                   for (std::size_t i = begin; i < end; ++i) {
                     if (i + profiles_ahead < end) {
                       prefetch_categories(profiles, i + profiles_ahead, [&](std::uint32_t k) {
                         __builtin_prefetch(&spread[k]);
                         d->prefetch(k);
                       });
                     }
                     const Profile p = profile_at(profiles, i);
                     if (p.ratings < 2) continue;
                     // The weight doubles as the mark of a paired profile: the passes below skip
                     // profiles whose weight is 0.
                     t.ratio.weight[i] = p.multiplicity;
                     const DD pair_disagreement = d->pair_sum(p);
                     block_poll(p.size * p.size);
                     // Under nominal distances counts 2 and 1 hold 4 ordered pairs that differ, so
                     // this is 4 / 2 = 2, and o below is 4 / 6, a third of it for the 3 ratings.
                     item_disagreement[i] = pair_disagreement / DD::of(p.ratings - 1);
                     // The divisor leaves out the rating itself: each rating is compared with the
                     // n_pairable - 1 others.
                     item_chance[i] = count_dot(p, spread) / others;
                     const DD o = pair_disagreement / DD::of(p.ratings * (p.ratings - 1));
                     const DD e = item_chance[i] / DD::of(p.ratings);
                     t.items.observed[i] = o.value();
                     t.items.agreement[i] = (DD(1.0) - o).value();
                     t.items.chance_agreement[i] = (DD(1.0) - e).value();
                   }
                 });
  DD disagreement_sum;
  // Runs on one thread because double-double additions round: a fixed order gives the same bits
  // whatever the number of threads.
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (t.ratio.weight[i] != 0) disagreement_sum += item_disagreement[i] * DD::of(t.ratio.weight[i]);
  }
  poll(profiles.size());
  const DD items = DD::of(n);
  const DD total_pairable = DD::of(n_pairable);
  const DD mean_disagreement = disagreement_sum / items;  // A
  const DD mean_size = total_pairable / items;            // N
  // Equals (n_pairable - 1) / n. With 4 items and 10 pairable ratings the mean size is 2.5 and
  // this is 2.25 = 9 / 4.
  const DD adjusted = mean_size - DD(1.0) / items;        // N - 1/n
  const DD observed = disagreement_sum / total_pairable;  // D_o
  const DD expected = quadratic / (total_pairable * others);  // D_e
  each_on_threads(profiles.size(), 1, threads, stop, [&](std::size_t i) {
    if (t.ratio.weight[i] == 0) return;
    const DD size = DD::of(profiles.ratings(i));
    // The second part accounts for items of unequal size and vanishes when all have the same
    // number of ratings. Sizes average to mean_size, so the terms average to adjusted *
    // mean_disagreement, which is mean_a.
    t.ratio.a[i] = (adjusted * item_disagreement[i] + mean_disagreement * (size - mean_size)).value();
    t.ratio.b[i] = (adjusted * item_chance[i]).value();
    // The reported chance column holds the scaled ratio term, not 1 minus chance_agreement.
    t.items.chance[i] = t.ratio.b[i];
  });
  const DD mean_a = adjusted * mean_disagreement;
  // The factor adjusted cancels in mean_a / mean_b, leaving observed / expected, so the ratio
  // terms and the estimate passed to finish_ratio describe the same quantity.
  const DD mean_b = adjusted * quadratic / (items * others);
  finish_ratio(out, t.ratio, mean_a, mean_b, DD(1.0) - observed / expected, options, true, -1.0);
  out.observed = observed.value();
  out.chance = expected.value();
  // Expected disagreement is 0 when, for example, all pairable ratings fall in one category. The
  // ratio then has no value, so the estimate is set to NaN; this has to follow finish_ratio, which
  // fills in the inference.
  out.chance_is_total = expected == 0.0;
  if (out.chance_is_total) out.inference.estimate = nan;
  out.distances = d->matrix();
  out.terms = std::move(t.items);
  return out;
}

}  // namespace

PooledOptions pooled_options(std::uint32_t chance, double population, double level, std::uint32_t alternative) {
  // The number is checked before it becomes an enumerator, with fleiss_quadratic taken as the
  // highest one. A model added after it needs this bound moved.
  if (chance > std::uint32_t(PooledChance::fleiss_quadratic)) throw std::invalid_argument("unknown chance model");
  PooledOptions options;
  // Assigns just the base part of options, so the chance model is set separately afterwards.
  static_cast<CoefficientOptions&>(options) = coefficient_options(population, level, alternative);
  options.chance = PooledChance(chance);
  return options;
}

// Expands the per-profile terms to one row per item through item_profile. The columns must have
// room for every item. Threads need no lock, since each writes its own range of rows and the terms
// are only read.
void spread_item_terms(const Profiles& profiles, const ItemTerms& terms, const ItemColumns& columns,
                       std::uint32_t threads) {
  const std::uint32_t* item_profile = profiles.item_profile.data();
  for_each_block(arma::uword(profiles.item_profile.size()), threads, never_stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck&) {
                   for (arma::uword i = begin; i < end; ++i) {
                     const std::uint32_t p = item_profile[i];
                     columns.ratings[i] = terms.ratings[p];
                     columns.observed[i] = terms.observed[p];
                     columns.chance[i] = terms.chance[p];
                     columns.agreement[i] = terms.agreement[p];
                     columns.chance_agreement[i] = terms.chance_agreement[p];
                   }
                 });
}

arma::mat ordinal_distances(const arma::vec& counts) {
  const arma::uword q = counts.n_elem;
  // Running totals let the count between any two categories be read off with one subtraction.
  arma::vec cumulative = arma::cumsum(counts);
  arma::mat d(q, q);
  for (arma::uword l = 0; l < q; ++l) {
    for (arma::uword k = 0; k < q; ++k) {
      const arma::uword low = std::min(k, l);
      const arma::uword high = std::max(k, l);
      const double between = cumulative[high] - (low == 0 ? 0.0 : cumulative[low - 1]);
      // Both end categories count by half. With counts 2, 4 and 6, the first and last categories
      // give 12 - (2 + 6) / 2 = 8 and a distance of 64. On the diagonal the count cancels itself
      // and the distance is 0.
      const double x = between - (counts[low] + counts[high]) / 2.0;
      d.at(k, l) = x * x;
    }
  }
  return d;
}

// Picks the route by chance model: coincidence models go to alpha, the named weightings take a
// scale of values, and the rest take a weight matrix. Only the alpha route uses threads; all of
// them poll for a stop.
PooledResult pooled_coefficient(const Profiles& profiles, const arma::mat& weights, const PooledOptions& options,
                                StopCheck stop, std::uint32_t threads) {
  StopPoll poll(stop);
  switch (options.chance) {
    case PooledChance::coincidence:
    case PooledChance::coincidence_ordinal:
    case PooledChance::coincidence_interval:
    case PooledChance::coincidence_ratio:
    case PooledChance::coincidence_nominal:
      return alpha_coefficient(profiles, weights, options, poll, threads, stop);
    case PooledChance::fleiss_linear:
    case PooledChance::fleiss_quadratic: {
      // These two models receive the categories' values as a q x 1 column, from which the
      // weighting is built, so a full weight matrix is refused.
      if (weights.n_rows != profiles.q || weights.n_cols != 1) {
        refuse_scale_shape(weights, profiles.q);
      }
      const Weighting named =
          options.chance == PooledChance::fleiss_linear ? Weighting::linear : Weighting::quadratic;
      return kernel_coefficient(profiles, SeparableWeighting(named, weights.col(0)), options, poll);
    }
    default:
      // Also receives chance numbers without a case of their own; kernel_coefficient() throws for
      // those it does not know. The 0 x q identity is accepted here, while the coincidence model
      // demands a full matrix.
      check_weights(weights, profiles.q, true);
      return kernel_coefficient(profiles, PairWeights(weights), options, poll);
  }
}

}  // namespace kovrin
