/*
 * Turns the shape of a problem into an estimated number of steps, without keeping any state.
 * work_steps() is the entry by numeric code: it checks the length of the shape, then hands its
 * elements by position to one of the formulas, so the order of the elements matters.
 */
#include "coefficients/work.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kovrin {

double binomial(double n, double k) {
  // Uses C(n, k) = C(n, n - k) to shorten the product: C(50, 48) becomes C(50, 2). For k above n
  // it makes k negative, as in C(3, 5), and the next line returns 0.
  if (n - k < k && n >= 0) k = n - k;
  if (k < 0) return 0;
  if (k == 0) return 1;
  if (k < 30) {
    double r = n;
    // C(5, 2) starts at 5 and is multiplied by 4 / 2 to give 10; the quotients may be inexact,
    // hence the final rounding.
    for (double j = 2; j <= k; ++j) r *= (n - j + 1) / j;
    return std::nearbyint(r);
  }
  return std::nearbyint(std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)));
}

bool counts_subsets(DisagreementKind kind, double k, double n_raters) {
  return traits_of(kind).whole_numbers && (2 * k <= n_raters || n_raters <= 62);
}

double subset_steps(double n, double n_raters, double k, DisagreementKind kind) {
  return n * (counts_subsets(kind, k, n_raters) ? n_raters * k : binomial(n_raters, k) * k);
}

double fleiss_steps(double n, double n_raters, double n_values, double r) {
  const double tuples = std::pow(n_values, r - 1);
  const double ratings = n * n_raters;
  return tuples * (ratings + r * (std::min(ratings, n_values) + n_raters));
}

double cohen_steps(double n, double n_raters, double n_groups, double group_size, double n_values, double r) {
  const double tuples = std::pow(n_values, r - 1);
  const double distinct = std::min(n * n_raters, n_values);
  return tuples * (n_groups * group_size * (n + r) + r * distinct);
}

double within_item_pairs(const arma::vec& sizes, bool by_largest) {
  // A long double sum, as R's sum() forms it; whole numbers below 2^53 are exact either way.
  long double total = 0;
  for (const double s : sizes) total += by_largest ? s : s * s;
  // Sizes 2 and 3 give 5 * 3 = 15 here, against 4 + 9 = 13 as squares. max() throws on an empty
  // vector, so that case is kept apart.
  if (by_largest) total *= sizes.is_empty() ? 0 : sizes.max();
  return double(total);
}

double ratio_distance_steps(double n_values, double item_pairs) { return 1.5 * (n_values * n_values) + item_pairs; }

double work_steps(std::uint32_t estimate, const arma::vec& shape, const arma::vec& sizes) {
  const auto needs = [&](arma::uword n) {
    // Must run before shape is indexed, as operator[] does not check bounds.
    if (shape.n_elem != n) throw std::invalid_argument("work_steps(): the shape of this estimate has the wrong length");
  };
  switch (WorkEstimate(estimate)) {
    case WorkEstimate::subsets:
      needs(4);
      // Negating the whole condition also refuses NaN, which fails every comparison, before the
      // conversion to a kind.
      if (!(shape[3] >= 0 && shape[3] <= 255 && shape[3] == std::trunc(shape[3]))) {
        throw std::invalid_argument("work_steps(): the kind is a code from 0 to 255");
      }
      return subset_steps(shape[0], shape[1], shape[2], DisagreementKind(shape[3]));
    case WorkEstimate::fleiss_chance:
      needs(4);
      return fleiss_steps(shape[0], shape[1], shape[2], shape[3]);
    case WorkEstimate::cohen_chance:
      needs(6);
      return cohen_steps(shape[0], shape[1], shape[2], shape[3], shape[4], shape[5]);
    case WorkEstimate::ratio_distances:
    case WorkEstimate::ratio_distances_by_largest:
      needs(1);
      return ratio_distance_steps(shape[0],
                                  within_item_pairs(sizes, WorkEstimate(estimate) == WorkEstimate::ratio_distances_by_largest));
  }
  throw std::invalid_argument("work_steps(): unknown estimate");
}

}  // namespace kovrin
