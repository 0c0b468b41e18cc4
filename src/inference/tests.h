// From an estimate and its variance term to what a user reports: the standard error,
// the t interval and the t test of coefficient = 0, in one place for every
// coefficient and binding.
//
// For n items, a population of N items (infinity for none) and the variance term s
// of the delta method (the variance of the linearised coefficient over the items):
//   se = sqrt((1 - n / N) max(s, 0) / n), NaN for n < 2 (one item has no spread);
//   interval = estimate -/+ t_{n-1}((1 + level) / 2) se, each end then kept within
//     [min(lowest, estimate), max(1, estimate)]: the coefficient's range, never
//     cutting off the estimate itself;
//   p = P(T > estimate / se) for the alternative "greater", P(T < estimate / se) for
//     "less", 2 P(T < -|estimate / se|) for "two.sided", T ~ t on n - 1 degrees of
//     freedom; NaN where estimate / se is NaN (0 / 0, no SE) or without a test.
// The variance term is that of a - R k b, a variance, so a negative one is rounding
// of 0. Nothing throws; NaN inputs give NaN outputs.
#ifndef KOVRIN_INFERENCE_TESTS_H
#define KOVRIN_INFERENCE_TESTS_H

#include <cstdint>

namespace kovrin {

enum class Alternative : std::uint32_t { greater = 0, two_sided = 1, less = 2 };

struct Interval {
  double lower;
  double upper;
};

struct Inference {
  double estimate;
  double variance;  // the delta method's variance term s
  double se;
  double df;        // n - 1
  Interval interval;
  double p_value;   // NaN without a test
};

double standard_error(double variance, double n_items, double population);

Interval t_interval(double estimate, double se, double n_items, double level, double lowest);

double t_test_p_value(double estimate, double se, double n_items, Alternative alternative);

// All of the above; test = false leaves p_value NaN (a coefficient without a null of 0).
Inference infer(double estimate, double variance, double n_items, double population, double level,
                Alternative alternative, bool test, double lowest);

}  // namespace kovrin

#endif
