#include "bootstrap/intervals.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "distributions/distributions.h"

namespace kovrin {

namespace {

// R's mean(): the sum over the count in long double, then one correcting pass.
double weighted_mean(const arma::vec& x, const arma::vec& w) {
  long double total = 0;
  long double sum = 0;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    total += w[i];
    sum += w[i] * x[i];
  }
  long double mean = sum / total;
  if (std::isfinite(double(mean))) {
    long double correction = 0;
    for (arma::uword i = 0; i < x.n_elem; ++i) correction += w[i] * (x[i] - mean);
    mean += correction / total;
  }
  return double(mean);
}

// R's share of a count: the count over n in long double, rounded.
double share(arma::uword count, arma::uword n) { return double((long double)count / (long double)n); }

// R's quantile(x, p, type = 6) of sorted x.
double type6_quantile(const std::vector<double>& x, double p) {
  const double n = double(x.size());
  const double fuzz = 4 * 2.220446049250313e-16;
  const double nppm = p * (n + 1);
  const double j = std::floor(nppm + fuzz);
  double h = nppm - j;
  if (std::fabs(h) < fuzz) h = 0;
  // x padded with two copies of each end: padded(j + 2) of R's 1-based vector.
  const auto padded = [&](double k) {
    const double i = std::min(std::max(k - 2, 1.0), n);
    return x[std::size_t(i) - 1];
  };
  const double low = padded(j + 2);
  const double high = padded(j + 3);
  if (h == 1) return high;
  if (0 < h && h < 1 && low != high) return (1 - h) * low + h * high;
  return low;
}

}  // namespace

double jackknife_acceleration(const arma::vec& estimates, const arma::vec& weights) {
  if (weights.n_elem != estimates.n_elem || !weights.is_finite() || arma::any(weights < 0) ||
      arma::accu(weights) <= 0) {
    throw std::invalid_argument("the jackknife needs a weight of at least 0 for each estimate, of positive total");
  }
  for (arma::uword i = 0; i < estimates.n_elem; ++i) {
    if (weights[i] > 0 && !std::isfinite(estimates[i])) {
      throw std::invalid_argument("the jackknife needs a finite estimate wherever its weight is positive");
    }
  }
  // Estimates of weight 0 (NaN among them) stand for no item.
  const arma::uvec used = arma::find(weights > 0);
  const arma::vec kept = estimates(used);
  const arma::vec kept_weights = weights(used);
  const double mean = weighted_mean(kept, kept_weights);
  long double cubes = 0;
  long double squares = 0;
  for (arma::uword i = 0; i < kept.n_elem; ++i) {
    const double d = mean - kept[i];
    cubes += kept_weights[i] * std::pow(d, 3.0);
    squares += kept_weights[i] * (d * d);
  }
  // Jackknife estimates that are all equal show no skew to correct.
  if (squares == 0) return 0.0;
  return double(cubes) / (6 * std::pow(double(squares), 1.5));
}

arma::vec bootstrap_bounds(const arma::vec& replicates, double estimate, double level, bool bca,
                           double acceleration) {
  if (replicates.n_elem == 0 || !replicates.is_finite()) {
    throw std::invalid_argument("the bootstrap interval needs replicates, all finite");
  }
  double probabilities[2] = {(1 - level) / 2, (1 + level) / 2};
  if (bca) {
    const arma::uword below = arma::uword(arma::accu(replicates < estimate));
    const arma::uword equal = arma::uword(arma::accu(replicates == estimate));
    const arma::uword n = replicates.n_elem;
    const double bias = distributions::normal_quantile(share(below, n) + share(equal, n) / 2);
    for (double& p : probabilities) {
      const double z = bias + distributions::normal_quantile(p);
      p = distributions::normal_cdf(bias + z / (1 - acceleration * z), true);
    }
  }
  std::vector<double> sorted(replicates.begin(), replicates.end());
  std::sort(sorted.begin(), sorted.end());
  return {type6_quantile(sorted, probabilities[0]), std::min(type6_quantile(sorted, probabilities[1]), 1.0)};
}

}  // namespace kovrin
