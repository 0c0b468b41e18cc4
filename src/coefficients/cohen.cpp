#include "coefficients/cohen.h"

#include "chance/held.h"
#include "coefficients/profiles.h"
#include "items/codes.h"
#include "weights/category_pass.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kovrin {

namespace {

using DD = DoubleDouble;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Column j: w times the mean of the other raters' shares, each over the items it rated.
std::vector<DD> held_agreement(const PairWeights& w, const arma::umat& rater_counts) {
  const arma::uword q = rater_counts.n_rows;
  const arma::uword raters = rater_counts.n_cols;
  std::vector<DD> shares(q * raters);
  for (arma::uword j = 0; j < raters; ++j) {
    std::uint64_t rated = 0;
    for (arma::uword k = 0; k < q; ++k) rated += rater_counts(k, j);
    if (rated == 0) throw std::invalid_argument("rater " + std::to_string(j + 1) + " has no rating");
    for (arma::uword k = 0; k < q; ++k) shares[k + j * q] = DD::of(rater_counts(k, j)) / DD::of(rated);
  }
  std::vector<DD> held(q * raters);
  for (arma::uword j = 0; j < raters; ++j) {
    for (arma::uword l = 0; l < q; ++l) {
      DD others;
      for (arma::uword g = 0; g < raters; ++g) {
        if (g != j) others += shares[l + g * q];
      }
      others = others / DD(double(raters - 1));
      if (w.identity()) {
        held[l + j * q] = others;
        continue;
      }
      for (arma::uword k = 0; k < q; ++k) held[k + j * q] += DD(w(k, l)) * others;
    }
  }
  return held;
}

// p_e = (1/C) sum_j sum_k (c_jk / n_j) held(k, j), C the raters.
DD chance_agreement_of(const std::vector<DD>& held, const arma::umat& rater_counts) {
  const arma::uword q = rater_counts.n_rows;
  DD sum;
  for (arma::uword j = 0; j < rater_counts.n_cols; ++j) {
    std::uint64_t rated = 0;
    for (arma::uword k = 0; k < q; ++k) rated += rater_counts(k, j);
    DD rater;
    for (arma::uword k = 0; k < q; ++k) rater += held[k + j * q] * DD::of(rater_counts(k, j));
    sum += rater / DD::of(rated);
  }
  return sum / DD(double(rater_counts.n_cols));
}

arma::mat rounded(const std::vector<DD>& held, arma::uword q, arma::uword raters) {
  arma::mat out(q, raters);
  for (arma::uword e = 0; e < out.n_elem; ++e) out[e] = held[e].value();
  return out;
}

// The fit from the items' profiles and numbers of ratings, the raters' counts, the
// held agreement and each item's chance term.
Fit cohen_finish(const Profiles& profiles, const arma::uvec& ratings_per_item, const std::vector<DD>& held,
                 const arma::umat& rater_counts, const arma::vec& chance_agreement, const PairWeights& w,
                 const CoefficientOptions& options) {
  const arma::uword n_rows = ratings_per_item.n_elem;
  // The observed part is the pooled one's: each profile's pair agreement.
  std::vector<DD> pair_agreement(profiles.size());
  DD agreement_sum;
  Fit fit;
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    const Profile profile = profile_at(profiles, p);
    fit.n_ratings += profile.ratings * profile.multiplicity;
    if (profile.ratings == 0) continue;
    fit.n_items += profile.multiplicity;
    if (profile.ratings < 2) continue;
    fit.n_paired += profile.multiplicity;
    pair_agreement[p] = pair_sum(profile, w) / DD::of(profile.ratings * (profile.ratings - 1));
    agreement_sum += pair_agreement[p] * DD::of(profile.multiplicity);
  }
  ItemTerms& items = fit.terms;
  items.ratings.resize(n_rows);
  for (auto* column : {&items.observed, &items.chance, &items.agreement, &items.chance_agreement}) {
    column->assign(n_rows, nan);
  }
  if (fit.n_paired == 0) {
    for (arma::uword i = 0; i < n_rows; ++i) items.ratings[i] = std::int32_t(ratings_per_item[i]);
    finish_undefined(fit, options);
    return fit;
  }
  const DD observed_agreement = agreement_sum / DD::of(fit.n_paired);
  const DD expected_agreement = chance_agreement_of(held, rater_counts);
  const DD mean_a = DD(1.0) - observed_agreement;
  const DD mean_b = DD(1.0) - expected_agreement;
  const DD paired_weight = DD::of(fit.n_items) / DD::of(fit.n_paired);
  // Each profile's terms, rounded once; the rows only look them up.
  std::vector<double> agreement(profiles.size()), observed(profiles.size()), a(profiles.size());
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    const DD o = DD(1.0) - pair_agreement[p];
    agreement[p] = pair_agreement[p].value();
    observed[p] = o.value();
    a[p] = (fit.n_items == fit.n_paired ? o : paired_weight * o + (DD(1.0) - paired_weight) * mean_b).value();
  }
  RatioTerms ratio(n_rows);
  for (arma::uword i = 0; i < n_rows; ++i) {
    const std::uint32_t r = std::uint32_t(ratings_per_item[i]);
    items.ratings[i] = std::int32_t(r);
    if (r == 0) continue;
    ratio.weight[i] = 1;
    ratio.b[i] = 1.0 - chance_agreement[i];
    items.chance_agreement[i] = chance_agreement[i];
    items.chance[i] = ratio.b[i];
    if (r < 2) {
      ratio.a[i] = mean_b.value();
      continue;
    }
    const std::uint32_t p = profiles.item_profile[i];
    ratio.a[i] = a[p];
    items.agreement[i] = agreement[p];
    items.observed[i] = observed[p];
  }
  finish_ratio(fit, ratio, mean_a, mean_b, (observed_agreement - expected_agreement) / mean_b, options, true, -1.0);
  return fit;
}

}  // namespace

Fit cohen_kernel_fit(const TableView& codes, const arma::mat& weights, const CoefficientOptions& options,
                     std::uint32_t threads, StopCheck stop) {
  if (codes.n_cols < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  const Profiles profiles = table_profiles(codes, q, true, threads, stop);
  const CategoryPass counts = category_counts(codes, q, threads, stop);
  const std::vector<DD> held = held_agreement(w, counts.rater_counts);
  const arma::mat rounded_held = rounded(held, q, codes.n_cols);
  bool complete = true;
  for (arma::uword i = 0; i < codes.n_rows; ++i) complete &= counts.ratings[i] == codes.n_cols;
  const arma::vec chance_agreement =
      complete ? cohen_chance_of_counted(codes, rounded_held,
                                         std::vector<std::uint32_t>(counts.ratings.begin(), counts.ratings.end()),
                                         threads, stop)
               : cohen_chance_from_counts(codes, rounded_held, arma::conv_to<arma::vec>::from(counts.ratings),
                                          arma::conv_to<arma::mat>::from(counts.rater_counts), threads, stop);
  return cohen_finish(profiles, counts.ratings, held, counts.rater_counts, chance_agreement, w, options);
}

Fit cohen_long_fit(const LongRaters& x, const arma::mat& weights, const CoefficientOptions& options, StopCheck stop) {
  if (x.n_raters < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  const Profiles profiles = long_profiles(x.ratings, q, true, stop);
  arma::umat rater_counts(q, x.n_raters, arma::fill::zeros);
  arma::uvec ratings_per_item(x.ratings.n_items, arma::fill::zeros);
  for (std::size_t r = 0; r < x.ratings.n; ++r) {
    if (x.raters[r] < 0 || std::uint32_t(x.raters[r]) >= x.n_raters) {
      throw std::invalid_argument("rating " + std::to_string(r + 1) + " names no rater of the ratings");
    }
    bool bad = false;
    const arma::uword k = category_of(x.ratings.codes[r], q, bad);
    if (k == q) continue;
    ++rater_counts(k, arma::uword(x.raters[r]));
    ++ratings_per_item[arma::uword(x.ratings.items[r] - x.ratings.origin)];
  }
  const std::vector<DD> held = held_agreement(w, rater_counts);
  const arma::vec chance_agreement =
      cohen_chance_of_long(x, rounded(held, q, x.n_raters), arma::conv_to<arma::mat>::from(rater_counts), stop);
  return cohen_finish(profiles, ratings_per_item, held, rater_counts, chance_agreement, w, options);
}

}  // namespace kovrin
