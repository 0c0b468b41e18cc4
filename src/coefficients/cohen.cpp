#include "coefficients/cohen.h"

#include "chance/held.h"
#include "coefficients/profiles.h"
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

}  // namespace

Fit cohen_kernel_fit(const TableView& codes, const arma::mat& weights, const CoefficientOptions& options,
                     std::uint32_t threads, StopCheck stop) {
  if (codes.n_cols < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  const Profiles profiles = table_profiles(codes, q, true, threads, stop);
  const CategoryPass counts = category_counts(codes, q, threads, stop);
  const std::vector<DD> held = held_agreement(w, counts.rater_counts);
  arma::mat rounded_held(q, codes.n_cols);
  for (arma::uword e = 0; e < rounded_held.n_elem; ++e) rounded_held[e] = held[e].value();
  const arma::uword n_rows = codes.n_rows;
  bool complete = true;
  for (arma::uword i = 0; i < n_rows; ++i) complete &= counts.ratings[i] == codes.n_cols;
  const arma::vec chance_agreement =
      complete ? cohen_chance_of_counted(codes, rounded_held,
                                         std::vector<std::uint32_t>(counts.ratings.begin(), counts.ratings.end()),
                                         threads, stop)
               : cohen_chance_from_counts(codes, rounded_held, arma::conv_to<arma::vec>::from(counts.ratings),
                                          arma::conv_to<arma::mat>::from(counts.rater_counts), threads, stop);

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
    for (arma::uword i = 0; i < n_rows; ++i) items.ratings[i] = std::int32_t(counts.ratings[i]);
    finish_undefined(fit, options);
    return fit;
  }
  const DD observed_agreement = agreement_sum / DD::of(fit.n_paired);
  const DD expected_agreement = chance_agreement_of(held, counts.rater_counts);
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
    const std::uint32_t r = counts.ratings[i];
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

}  // namespace kovrin
