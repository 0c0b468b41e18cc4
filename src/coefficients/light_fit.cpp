/*
 * Turns the kappa and per-item influence terms of light_kappa() or light_pairs() into a full fit
 * with variance and inference. In memory, a table or long ratings become rating lists, and
 * light_fit() fills the item terms and sums the influences. In two passes, light_chunk_sums() sums
 * the influences of each chunk, and light_parts_fit() takes the merged sums with the pair cells
 * and profiles of the whole data. Both routes end in finish_light(), which expects the fit's
 * counts to be set and the sums to count each rated item once.
 */
#include "coefficients/light_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The sample variance of the terms from their sums, divisor n - 1; NaN for n < 2.
double influence_variance(LightSums& sums) {
  // Unlike ratio_variance(), which divides by 1 for a single item, this leaves the variance
  // undefined.
  if (sums.n < 2) return nan;
  const DoubleDouble sum = sums.sum.value();
  const DoubleDouble squares = sums.square.value() - sum * sum / DoubleDouble::of(sums.n);
  // Rounding in the subtraction can leave a tiny negative number where the influences are nearly
  // equal, so the result is held at 0 or above.
  return std::max(0.0, (squares / DoubleDouble::of(sums.n - 1)).value());
}

// Each item's ratings and pair agreement from its entries, its categories in the order
// its raters give them, as the category pass meets them in a row.
void fill_item_terms(const RatingLists& lists, const arma::mat& w, Fit& fit, StopPoll& poll) {
  // Adds to the fit's counts, so they must start at 0. Items with fewer than two ratings keep NaN
  // agreement and disagreement, and unrated ones stay out of n_items.
  const arma::uword q = w.n_rows;
  ItemTerms& terms = fit.terms;
  terms.ratings.assign(lists.n_items, 0);
  terms.agreement.assign(lists.n_items, nan);
  terms.observed.assign(lists.n_items, nan);
  std::vector<arma::uword> count(q, 0);
  std::vector<arma::uword> present;
  for (arma::uword i = 0; i < lists.n_items; ++i) {
    const std::uint64_t r = lists.ratings_of(i);
    poll(1 + r);
    terms.ratings[i] = std::int32_t(r);
    fit.n_ratings += r;
    fit.n_items += r > 0;
    if (r < 2) continue;
    ++fit.n_paired;
    present.clear();
    for (std::uint64_t e = lists.item_start[i]; e < lists.item_start[i + 1]; ++e) {
      // A category is listed at its first rating only: categories 2, 0, 2 give present = 2, 0 with
      // counts 2 and 1 at those places.
      if (count[lists.category[e]]++ == 0) present.push_back(lists.category[e]);
    }
    terms.agreement[i] = detail::pair_agreement(present.data(), present.size(), count.data(), w, arma::uword(r));
    terms.observed[i] = 1.0 - terms.agreement[i];
    // Clears just the categories this item used, so that the next item starts from zeros without a
    // sweep over all q.
    for (const arma::uword k : present) count[k] = 0;
  }
}

bool one_category(const RatingLists& lists) {
  for (const std::uint32_t k : lists.category) {
    if (k != lists.category.front()) return false;
  }
  // No ratings at all is not one category; light_parts_fit() keeps the same rule through its test
  // of n_ratings.
  return !lists.category.empty();
}

// The estimate, its means and its inference; fit's counts are set.
void finish_light(LightFit& out, const LightKappa& light, LightSums& sums, const CoefficientOptions& options) {
  out.pairs_used = light.pairs_used;
  out.pairs_total = light.pairs_total;
  out.most_shared = light.most_shared;
  out.undefined_pair = light.undefined_pair;
  Fit& fit = out.fit;
  fit.observed = 1.0 - light.observed;
  fit.chance = 1.0 - light.chance;
  // Set only if some pair was used, so that an estimate missing for want of usable pairs is not
  // reported as total chance agreement.
  fit.chance_is_total = out.pairs_used > 0 && !std::isfinite(light.estimate);
  const bool defined = std::isfinite(light.estimate);
  // An infinite estimate is turned into NaN too, and the variance goes with it.
  const double estimate = defined ? light.estimate : nan;
  const double variance = defined ? influence_variance(sums) : nan;
  fit.inference = infer(estimate, variance, double(fit.n_items), options.population, options.level,
                        options.alternative, true, -1.0);
}

}  // namespace

void LightSums::add(double influence) {
  // Counted even when the term is dropped below, since light_parts_fit() compares n with the
  // number of rated items.
  ++n;
  // Only a pair with chance agreement 1 makes a term that is not finite, and it leaves
  // the estimate NaN, without a variance.
  if (!std::isfinite(influence)) return;
  sum.add(influence);
  // The product is kept as a double-double, so the square is not rounded to a double before it
  // enters the sum.
  square.add(two_product(influence, influence));
}

LightFit light_fit(const RatingLists& lists, const arma::mat& w, std::uint32_t min_shared,
                   const CoefficientOptions& options, StopPoll& poll) {
  LightKappa light = light_kappa(lists, w, min_shared, poll);
  LightFit out;
  out.one_category = one_category(lists);
  Fit& fit = out.fit;
  fill_item_terms(lists, w, fit, poll);
  fit.terms.chance_agreement.assign(light.item_chance.begin(), light.item_chance.end());
  fit.terms.chance.resize(lists.n_items);
  for (arma::uword i = 0; i < lists.n_items; ++i) fit.terms.chance[i] = 1.0 - fit.terms.chance_agreement[i];
  LightSums sums;
  for (arma::uword i = 0; i < lists.n_items; ++i) {
    // Unrated items are left out so that the sums' n agrees with fit.n_items, which counts rated
    // items.
    if (lists.ratings_of(i) > 0) sums.add(light.influence[i]);
  }
  finish_light(out, light, sums, options);
  return out;
}

LightFit light_fit(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                   const CoefficientOptions& options, StopCheck stop) {
  detail::check_weights(w);
  StopPoll poll(std::move(stop));
  return light_fit(rating_lists(codes, w.n_rows, poll), w, min_shared, options, poll);
}

LightFit light_long_fit(const LongRaters& ratings, const arma::mat& w, std::uint32_t min_shared,
                        const CoefficientOptions& options, StopCheck stop) {
  detail::check_weights(w);
  StopPoll poll(std::move(stop));
  return light_fit(rating_lists(ratings, w.n_rows, poll), w, min_shared, options, poll);
}

// Rebuilds the counts from the profiles, each standing for `multiplicity` items, and the estimate
// from the cells. The per-item terms stay empty. The weights and min_shared must be those given to
// light_chunk_sums(), or the variance would belong to another estimate.
LightFit light_parts_fit(const PairCells& cells, arma::uword n_raters, const Profiles& first, const arma::mat& w,
                         std::uint32_t min_shared, LightSums sums, const CoefficientOptions& options, StopCheck stop) {
  LightFit out;
  Fit& fit = out.fit;
  bool one = true;
  for (std::size_t p = 0; p < first.size(); ++p) {
    const Profile profile = profile_at(first, p);
    fit.n_ratings += profile.ratings * profile.multiplicity;
    if (profile.ratings > 0) fit.n_items += profile.multiplicity;
    if (profile.ratings > 1) fit.n_paired += profile.multiplicity;
    // Profiles with no category pass, and the others must hold just the first stored one: profiles
    // {0} and {0} keep `one` true, while {0} and {1} or a single {0, 1} clear it. front() is read
    // only once a profile has a category, so the list is not empty then.
    one = one && profile.size <= 1 && (profile.size == 0 || profile.categories[0] == first.categories.front());
  }
  out.one_category = one && fit.n_ratings > 0;
  if (sums.n != fit.n_items) {
    throw std::invalid_argument("the second pass covers " + std::to_string(sums.n) + " of the " +
                                std::to_string(fit.n_items) + " items of the first pass");
  }
  StopPoll poll(std::move(stop));
  const LightPairs pairs = light_pairs(cells, n_raters, fit.n_items, w, min_shared, poll);
  finish_light(out, pairs.light, sums, options);
  return out;
}

// n_rated is the number of rated items in the whole data, not in the chunk, to match the
// fit.n_items that light_parts_fit() hands to light_pairs(). The cells likewise cover the whole
// data, so each chunk's influences refer to the same estimate and their sums can be merged.
LightSums light_chunk_sums(const LongRaters& chunk, const PairCells& cells, std::uint64_t n_rated, const arma::mat& w,
                           std::uint32_t min_shared, StopCheck stop) {
  StopPoll poll(std::move(stop));
  const LightPairs pairs = light_pairs(cells, chunk.n_raters, n_rated, w, min_shared, poll);
  LightSums sums;
  for (const double influence : chunk_influence(rating_lists(chunk, w.n_rows, poll), pairs, poll)) sums.add(influence);
  return sums;
}

}  // namespace kovrin
