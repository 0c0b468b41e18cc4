#include "weights/weightings.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace kovrin {
namespace {

template <typename Entry>
arma::mat entries(const arma::vec& values, Entry entry) {
  const arma::uword q = values.n_elem;
  arma::mat out(q, q);
  for (arma::uword l = 0; l < q; ++l) {
    for (arma::uword k = 0; k < q; ++k) out(k, l) = entry(k, l, values[k] - values[l], values[k] + values[l]);
  }
  return out;
}

double range_of(const arma::vec& values) { return values[values.n_elem - 1] - values[0]; }

// 1 - t / max(t); a table of 1s where every t is 0 (a scale of one value).
arma::mat relative_weights(const arma::mat& t) {
  const double top = t.max();
  if (top == 0) return arma::mat(t.n_rows, t.n_cols, arma::fill::ones);
  return 1 - t / top;
}

void refuse_negative(const arma::vec& values, const char* argument) {
  if (values[0] >= 0) return;
  char lowest[32];
  std::snprintf(lowest, sizeof lowest, "%.7g", values[0]);
  throw std::invalid_argument(std::string("`") + argument + " = \"ratio\"` needs a scale without negative values (the lowest is " +
                              lowest + ").");
}

arma::mat ratio_terms(const arma::vec& values) {
  return entries(values, [](arma::uword k, arma::uword l, double d, double s) {
    const double x = d / s;
    return k == l ? 0.0 : x * x;
  });
}

}  // namespace

arma::mat weighting_matrix(std::uint32_t weighting, const arma::vec& values) {
  if (values.is_empty()) throw std::invalid_argument("a weighting needs at least one value");
  const double range = range_of(values);
  switch (Weighting(weighting)) {
    case Weighting::none:
      return arma::eye(values.n_elem, values.n_elem);
    case Weighting::linear:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return entries(values, [range](arma::uword, arma::uword, double d, double) { return 1 - std::fabs(d) / range; });
    case Weighting::quadratic:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return entries(values, [range](arma::uword, arma::uword, double d, double) {
        // The ratio first: no square of a large distance overflows.
        const double x = d / range;
        return 1 - x * x;
      });
    case Weighting::ordinal:
      return relative_weights(entries(values, [](arma::uword k, arma::uword l, double, double) {
        const double m = double(k > l ? k - l : l - k) + 1;
        return m * (m - 1) / 2;
      }));
    case Weighting::radical:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return entries(values, [range](arma::uword, arma::uword, double d, double) {
        return 1 - std::sqrt(std::fabs(d)) / std::sqrt(range);
      });
    case Weighting::ratio:
      refuse_negative(values, "weights");
      return relative_weights(ratio_terms(values));
    case Weighting::circular:
      return relative_weights(entries(values, [range](arma::uword, arma::uword, double d, double) {
        const double x = std::sin(M_PI * d / (range + 1));
        return x * x;
      }));
    case Weighting::bipolar: {
      const double low = values[0];
      const double high = values[values.n_elem - 1];
      return relative_weights(entries(values, [low, high](arma::uword k, arma::uword l, double d, double s) {
        return k == l ? 0.0 : d * d / (s - 2 * low) / (2 * high - s);
      }));
    }
  }
  throw std::invalid_argument("unknown weighting");
}

arma::mat metric_distances(std::uint32_t metric, const arma::vec& values) {
  switch (Metric(metric)) {
    case Metric::nominal:
      return 1 - arma::eye(values.n_elem, values.n_elem);
    case Metric::interval:
      return entries(values, [](arma::uword, arma::uword, double d, double) { return d * d; });
    case Metric::ratio:
      refuse_negative(values, "metric");
      return ratio_terms(values);
  }
  throw std::invalid_argument("unknown metric");
}

}  // namespace kovrin
