// What every coefficient of the core returns, and the finishing step that coefficients
// of the form 1 - mean(a) / mean(b) over the items share.
//
// With per-item terms a_i and b_i over n items (each with a weight, the number of
// items it stands for), the estimate is 1 - mean(a) / mean(b) and the variance term
// s = var(a - 2 R b) / mean(b)^2, R = mean(a) / mean(b), sample variance (divisor
// n - 1, or 1 for n = 1): the delta method for a ratio of means whose chance part
// is quadratic in the shares (the factor 2). Sums run in the terms' order, in
// double-double arithmetic, rounded once.
#ifndef KOVRIN_COEFFICIENTS_FIT_H
#define KOVRIN_COEFFICIENTS_FIT_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "common/double_double.h"
#include "inference/tests.h"

namespace kovrin {

struct CoefficientOptions {
  double population = arma::datum::inf;
  double level = 0.95;
  Alternative alternative = Alternative::greater;
};

// The options from a binding's codes; throws std::invalid_argument for an alternative
// code other than 0 (greater), 1 (two-sided) or 2 (less).
CoefficientOptions coefficient_options(double population, double level, std::uint32_t alternative);

// Each item's reported terms, NaN where undefined (no rating; for the agreement
// terms, one rating).
struct ItemTerms {
  std::vector<std::int32_t> ratings;     // r_i
  std::vector<double> observed;          // o_i = 1 - p_i
  std::vector<double> chance;            // b_i = 1 - e_i
  std::vector<double> agreement;         // p_i
  std::vector<double> chance_agreement;  // e_i
};

struct Fit {
  Inference inference;
  double observed = 0.0;  // mean observed disagreement (1 - p_a)
  double chance = 0.0;    // mean chance disagreement (1 - p_e)
  std::uint64_t n_items = 0;
  std::uint64_t n_paired = 0;  // items with two ratings or more
  std::uint64_t n_ratings = 0;
  bool chance_is_total = false;  // mean chance disagreement 0: the estimate is undefined (NaN)
  ItemTerms terms;
};

// The terms a and b of the ratio, each rounded once, with each one's weight (0: not
// an item of n). The variance sums their deviations to double-double precision.
struct RatioTerms {
  std::vector<double> a;
  std::vector<double> b;
  std::vector<std::uint64_t> weight;

  explicit RatioTerms(std::size_t n) : a(n), b(n), weight(n, 0) {}
};

// s above, for means mean_a and mean_b known exactly, over n weighted items.
double ratio_variance(const RatioTerms& terms, DoubleDouble mean_a, DoubleDouble mean_b, std::uint64_t n);

// A fit's estimate and inference from its means (chance_is_total set where mean_b is 0);
// lowest is the lower end of the coefficient's range, test whether it has a t test.
void finish_ratio(Fit& fit, const RatioTerms& terms, DoubleDouble mean_a, DoubleDouble mean_b, DoubleDouble estimate,
                  const CoefficientOptions& options, bool test, double lowest);

// finish_ratio() with the variance term s already formed (unused where mean_b is 0).
void finish_ratio_with(Fit& fit, double variance, DoubleDouble mean_a, DoubleDouble mean_b, DoubleDouble estimate,
                       const CoefficientOptions& options, bool test, double lowest);

// The terms of a fit whose estimate is undefined for want of an item with two ratings.
void finish_undefined(Fit& fit, const CoefficientOptions& options);

}  // namespace kovrin

#endif
