#include "coefficients/light_fit.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The sample variance of the terms of the rated items as R's var() forms it: the mean
// refined by a second pass, it and the squared deviations in long double, divisor
// n - 1; NaN for n < 2.
double variance_as_r(const arma::vec& x, const RatingLists& lists) {
  long double n = 0.0L;
  long double sum = 0.0L;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    if (lists.ratings_of(i) == 0) continue;
    n += 1.0L;
    sum += x[i];
  }
  if (n < 2.0L) return nan;
  long double mean = sum / n;
  if (std::isfinite(static_cast<double>(mean))) {
    sum = 0.0L;
    for (arma::uword i = 0; i < x.n_elem; ++i) {
      if (lists.ratings_of(i) > 0) sum += x[i] - mean;
    }
    mean += sum / n;
  }
  long double squares = 0.0L;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    if (lists.ratings_of(i) > 0) squares += (x[i] - mean) * (x[i] - mean);
  }
  return static_cast<double>(squares / (n - 1.0L));
}

// Each item's ratings and pair agreement from its entries, its categories in the order
// its raters give them, as the category pass meets them in a row.
void fill_item_terms(const RatingLists& lists, const arma::mat& w, Fit& fit, StopPoll& poll) {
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
      if (count[lists.category[e]]++ == 0) present.push_back(lists.category[e]);
    }
    terms.agreement[i] = detail::pair_agreement(present.data(), present.size(), count.data(), w, arma::uword(r));
    terms.observed[i] = 1.0 - terms.agreement[i];
    for (const arma::uword k : present) count[k] = 0;
  }
}

bool one_category(const RatingLists& lists) {
  for (const std::uint32_t k : lists.category) {
    if (k != lists.category.front()) return false;
  }
  return !lists.category.empty();
}

}  // namespace

LightFit light_fit(const RatingLists& lists, const arma::mat& w, std::uint32_t min_shared,
                   const CoefficientOptions& options, StopPoll& poll) {
  LightKappa light = light_kappa(lists, w, min_shared, poll);
  LightFit out;
  out.pairs_used = light.pairs_used;
  out.pairs_total = light.pairs_total;
  out.most_shared = light.most_shared;
  out.undefined_pair = light.undefined_pair;
  out.one_category = one_category(lists);
  Fit& fit = out.fit;
  fill_item_terms(lists, w, fit, poll);
  fit.terms.chance_agreement.assign(light.item_chance.begin(), light.item_chance.end());
  fit.terms.chance.resize(lists.n_items);
  for (arma::uword i = 0; i < lists.n_items; ++i) fit.terms.chance[i] = 1.0 - fit.terms.chance_agreement[i];
  fit.observed = 1.0 - light.observed;
  fit.chance = 1.0 - light.chance;
  fit.chance_is_total = out.pairs_used > 0 && !std::isfinite(light.estimate);
  const bool defined = std::isfinite(light.estimate);
  const double estimate = defined ? light.estimate : nan;
  const double variance = defined ? variance_as_r(light.influence, lists) : nan;
  fit.inference = infer(estimate, variance, double(fit.n_items), options.population, options.level,
                        options.alternative, true, -1.0);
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

}  // namespace kovrin
