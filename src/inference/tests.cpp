/*
 * Turns an estimate and its variance term into a standard error, a t interval and a p-value. infer
 * computes the standard error first, because both the interval and the test scale by it, each on
 * n_items - 1 degrees of freedom. Failure travels as NaN through these steps, so callers test the
 * results rather than catch exceptions.
 */
#include "inference/tests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "distributions/distributions.h"

namespace kovrin {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}

double standard_error(double variance, double n_items, double population) {
  // Written as a negation so that a NaN n_items also returns here.
  if (!(n_items > 1.0)) return nan;
  // std::max returns its first argument when the comparison fails, so a NaN variance stays NaN;
  // swapping the arguments would turn it into 0.
  return std::sqrt((1.0 - n_items / population) * std::max(variance, 0.0) / n_items);
}

Interval t_interval(double estimate, double se, double n_items, double level, double lowest) {
  const double half = distributions::t_quantile((1.0 + level) / 2.0, n_items - 1.0) * se;
  // At level = 1 the quantile is infinite, so se = 0 makes half NaN and the interval ends here.
  if (std::isnan(estimate) || std::isnan(half)) return {nan, nan};
  // With lowest = -1, estimate 0.9 and half 0.3 give [0.6, 1].
  return {std::max(estimate - half, std::min(lowest, estimate)), std::min(estimate + half, std::max(1.0, estimate))};
}

double t_test_p_value(double estimate, double se, double n_items, Alternative alternative) {
  const double statistic = estimate / se;
  if (std::isnan(statistic)) return nan;
  const double df = n_items - 1.0;
  switch (alternative) {
    case Alternative::greater:
      return distributions::t_cdf(statistic, df, false);
    case Alternative::less:
      return distributions::t_cdf(statistic, df, true);
    case Alternative::two_sided:
      // Doubling the tail below -|statistic| keeps the result at most 1, reached at statistic 0 as
      // 2 * 0.5.
      return 2.0 * distributions::t_cdf(-std::fabs(statistic), df, true);
  }
  return nan;
}

Inference infer(double estimate, double variance, double n_items, double population, double level,
                Alternative alternative, bool test, double lowest) {
  const double se = standard_error(variance, n_items, population);
  return {estimate, variance, se, n_items - 1.0, t_interval(estimate, se, n_items, level, lowest),
          test ? t_test_p_value(estimate, se, n_items, alternative) : nan};
}

}  // namespace kovrin
