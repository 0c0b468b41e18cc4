/*
 * Finishes a ratio coefficient: the variance term comes from per-item terms in ratio_variance(),
 * or ready-made from the caller, and finish_ratio_with() stores the means and calls infer(). The
 * fit's n_items must be set beforehand, because it is both the variance's n and the sample size
 * given to infer().
 */
#include "coefficients/fit.h"

#include <limits>
#include <stdexcept>

namespace kovrin {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}

CoefficientOptions coefficient_options(double population, double level, std::uint32_t alternative) {
  // Checked before the cast, which would accept an unlisted code; this relies on less having the
  // highest code.
  if (alternative > std::uint32_t(Alternative::less)) throw std::invalid_argument("unknown alternative");
  CoefficientOptions options;
  options.population = population;
  options.level = level;
  options.alternative = Alternative(alternative);
  return options;
}

double ratio_variance(const RatioTerms& terms, DoubleDouble mean_a, DoubleDouble mean_b, std::uint64_t n) {
  using DD = DoubleDouble;
  // For a = 0, 1 and b = 0.5, 0.5 with weights 1, R is 1 and z is -1, 0; the squares about -0.5
  // sum to 0.5, and 0.5 / 1 / 0.25 gives 2.
  const DD two_ratio = mean_a / mean_b * DD(2.0);
  // z = a - 2 R b and its deviations carried to double-double precision, so that terms
  // that are rationals give the variance rounded once; items of their own (weight 1,
  // the common case) skip the multiplication by it.
  const auto z_of = [&](std::size_t i) { return DD(terms.a[i]) - two_ratio * DD(terms.b[i]); };
  const auto weighted = [](DD x, std::uint64_t weight) { return weight == 1 ? x : x * DD::of(weight); };
  DD sum;
  for (std::size_t i = 0; i < terms.a.size(); ++i) {
    if (terms.weight[i] != 0) sum += weighted(z_of(i), terms.weight[i]);
  }
  // n has to be the sum of the weights, otherwise this is not the mean of z.
  const DD mean_z = sum / DD::of(n);
  DD squares;
  for (std::size_t i = 0; i < terms.a.size(); ++i) {
    if (terms.weight[i] == 0) continue;
    const DD d = z_of(i) - mean_z;
    squares += weighted(d * d, terms.weight[i]);
  }
  const DD variance = squares / DD::of(n > 1 ? n - 1 : 1);
  return (variance / (mean_b * mean_b)).value();
}

void finish_ratio(Fit& fit, const RatioTerms& terms, DoubleDouble mean_a, DoubleDouble mean_b, DoubleDouble estimate,
                  const CoefficientOptions& options, bool test, double lowest) {
  // Skips ratio_variance() where mean(b) is 0, as it divides by it.
  const double variance = mean_b == 0.0 ? nan : ratio_variance(terms, mean_a, mean_b, fit.n_items);
  finish_ratio_with(fit, variance, mean_a, mean_b, estimate, options, test, lowest);
}

void finish_ratio_with(Fit& fit, double variance, DoubleDouble mean_a, DoubleDouble mean_b, DoubleDouble estimate,
                       const CoefficientOptions& options, bool test, double lowest) {
  fit.observed = mean_a.value();
  fit.chance = mean_b.value();
  fit.chance_is_total = mean_b == 0.0;
  // Replaces whatever the caller's division by a zero mean(b) produced.
  const double value = fit.chance_is_total ? nan : estimate.value();
  if (fit.chance_is_total) variance = nan;
  fit.inference =
      infer(value, variance, double(fit.n_items), options.population, options.level, options.alternative, test, lowest);
}

void finish_undefined(Fit& fit, const CoefficientOptions& options) {
  // chance_is_total is left alone, so a lack of paired items stays distinct from a chance
  // disagreement of 0.
  fit.observed = fit.chance = nan;
  fit.inference =
      infer(nan, nan, double(fit.n_items), options.population, options.level, options.alternative, false, -1.0);
}

}  // namespace kovrin
