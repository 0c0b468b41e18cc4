#include "coefficients/cohen.h"

#include "coefficients/cohen_parts.h"

#include "chance/held.h"
#include "coefficients/profiles.h"
#include "items/codes.h"
#include "weights/category_pass.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kovrin {

using DD = DoubleDouble;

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

arma::mat held_rounded(const std::vector<DD>& held, arma::uword q, arma::uword raters) {
  arma::mat out(q, raters);
  for (arma::uword e = 0; e < out.n_elem; ++e) out[e] = held[e].value();
  return out;
}

namespace {

// The fit from the items' profiles and numbers of ratings, the raters' counts, the
// held agreement and each item's chance term.
// The chance terms move into the fit's column (freed here, so that they are not held
// twice), which keeps them only where an item is counted.
Fit cohen_finish(const Profiles& profiles, const arma::uvec& ratings_per_item, const std::vector<DD>& held,
                 const arma::umat& rater_counts, arma::vec chance_agreement, const PairWeights& w,
                 const CoefficientOptions& options) {
  const arma::uword n_rows = ratings_per_item.n_elem;
  const CohenRatio ratio = cohen_ratio(profiles, chance_agreement_of(held, rater_counts), w);
  Fit fit;
  ItemTerms& items = fit.terms;
  items.ratings.resize(n_rows);
  items.chance_agreement.assign(chance_agreement.begin(), chance_agreement.end());
  chance_agreement.reset();
  for (auto* column : {&items.observed, &items.chance, &items.agreement}) {
    column->assign(n_rows, std::numeric_limits<double>::quiet_NaN());
  }
  CohenSums sums;
  for (arma::uword i = 0; i < n_rows; ++i) {
    const std::uint32_t r = std::uint32_t(ratings_per_item[i]);
    items.ratings[i] = std::int32_t(r);
    if (r == 0 || ratio.n_paired == 0) {
      items.chance_agreement[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    const double b = 1.0 - items.chance_agreement[i];
    items.chance[i] = b;
    if (r < 2) {
      add_item_terms(sums, ratio, ratio.mean_b.value(), b);
      continue;
    }
    const std::uint32_t p = profiles.item_profile[i];
    add_item_terms(sums, ratio, ratio.a[p], b);
    items.agreement[i] = ratio.agreement[p];
    items.observed[i] = ratio.observed[p];
  }
  finish_cohen(fit, ratio, sums, options);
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
  const arma::mat rounded_held = held_rounded(held, q, codes.n_cols);
  arma::vec chance_agreement =
      cohen_chance_from_counts(codes, rounded_held, arma::conv_to<arma::vec>::from(counts.ratings),
                               arma::conv_to<arma::mat>::from(counts.rater_counts), threads, stop);
  return cohen_finish(profiles, counts.ratings, held, counts.rater_counts, std::move(chance_agreement), w, options);
}

Fit cohen_long_fit(const LongRaters& x, const arma::mat& weights, const CoefficientOptions& options, StopCheck stop) {
  if (x.n_raters < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  const Profiles profiles = long_profiles(x.ratings, q, true, stop);
  arma::umat rater_counts(q, x.n_raters, arma::fill::zeros);
  arma::uvec ratings_per_item(x.ratings.n_items, arma::fill::zeros);
  for (std::size_t r = 0; r < x.ratings.n; ++r) {
    const std::int64_t rater = x.rater(r);
    if (rater < 0 || rater >= std::int64_t(x.n_raters)) {
      throw std::invalid_argument("rating " + std::to_string(r + 1) + " names no rater of the ratings");
    }
    bool bad = false;
    const arma::uword k = category_of(x.ratings.codes[r], q, bad);
    if (k == q) continue;
    ++rater_counts(k, arma::uword(rater));
    ++ratings_per_item[arma::uword(x.ratings.items[r] - x.ratings.origin)];
  }
  const std::vector<DD> held = held_agreement(w, rater_counts);
  arma::vec chance_agreement =
      cohen_chance_of_long(x, held_rounded(held, q, x.n_raters), arma::conv_to<arma::mat>::from(rater_counts), stop);
  return cohen_finish(profiles, ratings_per_item, held, rater_counts, std::move(chance_agreement), w, options);
}

}  // namespace kovrin
