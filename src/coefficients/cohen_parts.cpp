/*
 * Forms the means, variance sums and final numbers of Conger's kappa so that the items can be
 * visited in separate chunks. cohen_ratio() turns the count profiles of the whole data into the
 * means of a and b, which both later steps rebuild from the same profiles and counts.
 * cohen_chunk_sums() adds each rated item's d and d^2 through add_item_terms(), and
 * cohen_parts_fit() checks the merged sums' coverage before finish_cohen() passes them on. The
 * first pass must be complete before a chunk is summed, as each deviation depends on the overall
 * means.
 */
#include "coefficients/cohen_parts.h"

#include "coefficients/cohen.h"
#include "items/codes.h"

#include <stdexcept>
#include <string>

namespace kovrin {

namespace {

using DD = DoubleDouble;

// Needs two ratings or more, as the divisor, the number of ordered pairs, is 0 for one. With
// identity weights and counts 2 and 1, 2 of the 6 pairs agree, giving 1/3.
DD pair_agreement_of(const Profile& profile, const PairWeights& w) {
  return pair_sum(profile, w) / DD::of(profile.ratings * (profile.ratings - 1));
}

// a_i of a paired item: (n / n') o_i + (1 - n / n') mean(b), so that mean(a) = 1 - p_a.
double paired_a(DD pair_agreement, const CohenRatio& ratio) {
  const DD o = DD(1.0) - pair_agreement;
  if (ratio.n_items == ratio.n_paired) return o.value();
  // With n = 10, n' = 8, mean(b) = 0.5 and o = 0.4, the weight is 1.25 and a = 0.5 - 0.125 =
  // 0.375.
  const DD paired_weight = DD::of(ratio.n_items) / DD::of(ratio.n_paired);
  return (paired_weight * o + (DD(1.0) - paired_weight) * ratio.mean_b).value();
}

}  // namespace

CohenRatio cohen_ratio(const Profiles& profiles, DD expected_agreement, const PairWeights& w) {
  CohenRatio ratio;
  std::vector<DD> pair_agreement(profiles.size());
  DD agreement_sum;
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    const Profile profile = profile_at(profiles, p);
    ratio.n_ratings += profile.ratings * profile.multiplicity;
    // A profile without ratings is no item of n; one with a single rating counts in n but not in
    // n' or p_a.
    if (profile.ratings == 0) continue;
    ratio.n_items += profile.multiplicity;
    if (profile.ratings < 2) continue;
    ratio.n_paired += profile.multiplicity;
    pair_agreement[p] = pair_agreement_of(profile, w);
    agreement_sum += pair_agreement[p] * DD::of(profile.multiplicity);
  }
  // Leaves before the division by n', with the means still 0.
  if (ratio.n_paired == 0) return ratio;
  ratio.observed_agreement = agreement_sum / DD::of(ratio.n_paired);
  ratio.expected_agreement = expected_agreement;
  ratio.mean_a = DD(1.0) - ratio.observed_agreement;
  ratio.mean_b = DD(1.0) - expected_agreement;
  ratio.two_ratio = ratio.mean_a / ratio.mean_b * DD(2.0);
  ratio.agreement.resize(profiles.size());
  ratio.observed.resize(profiles.size());
  ratio.a.resize(profiles.size());
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    ratio.agreement[p] = pair_agreement[p].value();
    ratio.observed[p] = (DD(1.0) - pair_agreement[p]).value();
    ratio.a[p] = paired_a(pair_agreement[p], ratio);
  }
  return ratio;
}

void add_item_terms(CohenSums& sums, const CohenRatio& ratio, double a, double b, std::uint64_t times) {
  // Counted before the return below, so that the coverage check in cohen_parts_fit() also holds
  // where mean(b) is 0.
  sums.n += times;
  if (ratio.mean_b == 0.0) return;
  // mean(z) = mean(a) - 2 R mean(b) = -mean(a), hence the added mean(a). With mean(a) = 0.2 and
  // mean(b) = 0.5, 2 R is 0.8, and an item with a = 0 and b = 0.5 gives d = -0.2.
  const DD d = DD(a) - ratio.two_ratio * DD(b) + ratio.mean_a;
  if (times == 1) {
    sums.deviation.add(d);
    sums.square.add(d * d);
  } else {
    sums.deviation.add(d, times);
    sums.square.add(d * d, times);
  }
}

void finish_cohen(Fit& fit, const CohenRatio& ratio, CohenSums& sums, const CoefficientOptions& options) {
  fit.n_items = ratio.n_items;
  fit.n_paired = ratio.n_paired;
  fit.n_ratings = ratio.n_ratings;
  if (fit.n_paired == 0) {
    finish_undefined(fit, options);
    return;
  }
  const double variance = [&] {
    if (ratio.mean_b == 0.0) return 0.0;  // unused: the estimate is undefined
    const DD n = DD::of(fit.n_items);
    const DD deviation = sums.deviation.value();
    // Removes what is left of the mean of d, since c is only close to the mean of z.
    const DD squares = sums.square.value() - deviation * deviation / n;
    return (squares / DD::of(fit.n_items > 1 ? fit.n_items - 1 : 1) / (ratio.mean_b * ratio.mean_b)).value();
  }();
  finish_ratio_with(fit, variance, ratio.mean_a, ratio.mean_b,
                    (ratio.observed_agreement - ratio.expected_agreement) / ratio.mean_b, options, true, -1.0);
}

CohenSums cohen_chunk_sums(const LongRaters& chunk, const Profiles& profiles, const arma::umat& rater_counts,
                           const arma::mat& weights, StopCheck stop) {
  if (rater_counts.n_cols < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  if (chunk.n_raters != rater_counts.n_cols) throw std::invalid_argument("the chunk needs the raters of the first pass");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  if (rater_counts.n_rows != q) throw std::invalid_argument("the raters' counts need a row per category");
  for (std::size_t r = 0; r < chunk.ratings.n; ++r) {
    if (chunk.raters[r] < 0 || std::uint32_t(chunk.raters[r]) >= chunk.n_raters) {
      throw std::invalid_argument("rating " + std::to_string(r + 1) + " names no rater of the ratings");
    }
  }
  const std::vector<DD> held = held_agreement(w, rater_counts);
  const CohenRatio ratio = cohen_ratio(profiles, chance_agreement_of(held, rater_counts), w);
  const Profiles own = long_profiles(chunk.ratings, q, true, stop);
  // The counts and the number of items are those of the whole data, so that an item's chance term
  // does not depend on its chunk.
  const arma::vec chance_agreement = cohen_chance_of_long(
      chunk, held_rounded(held, q, chunk.n_raters), arma::conv_to<arma::mat>::from(rater_counts), stop, ratio.n_items);
  std::vector<double> own_a(own.size());
  for (std::size_t p = 0; p < own.size(); ++p) {
    const Profile profile = profile_at(own, p);
    // An item with one rating takes mean(b), which together with paired_a() keeps mean(a) at 1 -
    // p_a over the n items.
    own_a[p] = profile.ratings < 2 ? ratio.mean_b.value() : paired_a(pair_agreement_of(profile, w), ratio);
  }
  CohenSums sums;
  for (std::size_t i = 0; i < own.item_profile.size(); ++i) {
    const std::uint32_t p = own.item_profile[i];
    // Without a paired item in the whole data the sums stay empty, which cohen_parts_fit()
    // accepts.
    if (profile_at(own, p).ratings == 0 || ratio.n_paired == 0) continue;
    add_item_terms(sums, ratio, own_a[p], 1.0 - chance_agreement[i]);
  }
  return sums;
}

Fit cohen_parts_fit(const Profiles& profiles, const arma::umat& rater_counts, const arma::mat& weights,
                    CohenSums sums, const CoefficientOptions& options) {
  if (rater_counts.n_cols < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const CohenRatio ratio = cohen_ratio(profiles, chance_agreement_of(held_agreement(w, rater_counts), rater_counts), w);
  // A chunk with rated items that was left out or merged twice changes the count and is refused
  // here.
  if (ratio.n_paired != 0 && sums.n != ratio.n_items) {
    throw std::invalid_argument("the second pass covers " + std::to_string(sums.n) + " of the " +
                                std::to_string(ratio.n_items) + " items of the first pass");
  }
  Fit fit;
  finish_cohen(fit, ratio, sums, options);
  return fit;
}

}  // namespace kovrin
