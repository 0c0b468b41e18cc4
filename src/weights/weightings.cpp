/*
 * Turns a scale's increasing values into q x q tables, either agreement weights with 1 on the
 * diagonal or metric distances with 0 there. Both matrix functions check the values first, because
 * later steps take the lowest and highest from the two ends. Several weightings are formed as
 * distances, which relative() then turns into weights. The separable class does without the table:
 * its constructor keeps the scaled values and their offsets from the lowest, single entries come
 * from the helpers the matrix uses, and products with a vector take a few passes over the offsets.
 */
#include "weights/weightings.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kovrin {

namespace {

// The comparison is negated so that a NaN, which compares false, is refused along with equal and
// falling values.
void check_values(const arma::vec& values) {
  if (values.n_elem == 0) throw std::invalid_argument("the scale has no values");
  for (arma::uword k = 1; k < values.n_elem; ++k) {
    if (!(values[k] > values[k - 1])) throw std::invalid_argument("the scale's values must increase");
  }
  // A lone NaN never enters the loop, so it is caught here.
  if (std::isnan(values[0])) throw std::invalid_argument("the scale's values must increase");
}

// Reads the first value alone, which is the lowest once check_values() has passed, so it must run
// after that check.
void check_not_negative(const arma::vec& values, const char* name) {
  if (values[0] < 0) {
    std::ostringstream lowest;
    lowest << values[0];
    throw std::invalid_argument(std::string(name) + " needs a scale without negative values (the lowest is " +
                                lowest.str() + ")");
  }
}

template <typename F>
arma::mat table(const arma::vec& values, F f) {
  const arma::uword q = values.n_elem;
  arma::mat t(q, q);
  for (arma::uword l = 0; l < q; ++l) {
    // Armadillo stores by column, so k runs innermost to write in memory order.
    for (arma::uword k = 0; k < q; ++k) t(k, l) = f(k, l);
  }
  return t;
}

// The largest distance gets weight 0 and a zero distance gets 1: distances 0, 1, 3 become 1, 2/3,
// 0.
arma::mat relative(const arma::mat& t) {
  const double top = t.max();
  // A scale of one value gives a table of zeros, which the division would turn into 0/0.
  if (top == 0) return arma::mat(t.n_rows, t.n_cols, arma::fill::ones);
  return 1.0 - t / top;
}

arma::mat ratio_distances(const arma::vec& c) {
  return table(c, [&](arma::uword k, arma::uword l) {
    if (k == l) return 0.0;  // c_k = c_l = 0 gives 0/0: a rating agrees fully with itself
    const double x = (c[k] - c[l]) / (c[k] + c[l]);
    return x * x;
  });
}

// The values times an even power of two that brings the largest magnitude near 1,
// where it lies beyond 2^+-500: the weightings that depend only on ratios of values
// then keep their doubles (a square root of the factor is a power of two too), and no
// difference, square or sum overflows or underflows. Other scales are kept as they are.
arma::vec safely_scaled(const arma::vec& c) {
  const double largest = arma::abs(c).max();
  // A scale holding just 0 also returns here, as zero has no binary exponent to scale by.
  if (!(largest > 0) || (largest <= 0x1p500 && largest >= 0x1p-500)) return c;
  const int e = std::ilogb(largest);
  // An odd exponent is rounded up, leaving the largest magnitude in [0.5, 1); an even one leaves
  // it in [1, 2). So 2^501 is multiplied by 2^-502 and becomes 0.5.
  const int even = e % 2 == 0 ? e : e + 1;
  arma::vec scaled(c.n_elem);
  for (arma::uword k = 0; k < c.n_elem; ++k) scaled[k] = std::ldexp(c[k], -even);
  return scaled;
}

// Shared by weighting_matrix() and operator(), so an entry is the same double from either. The
// range must not be 0: both return 1 for a scale of one value before calling.
double linear_weight(double a, double b, double range) { return 1.0 - std::fabs(a - b) / range; }

// The ratio first, so no square overflows.
double quadratic_weight(double a, double b, double range) {
  const double x = (a - b) / range;
  return 1.0 - x * x;
}

}  // namespace

arma::mat weighting_matrix(std::uint32_t weighting, const arma::vec& values) {
  check_values(values);
  // The circular weighting's period, range + 1, has a unit; every other is free of one.
  const arma::vec c = Weighting(weighting) == Weighting::circular ? values : safely_scaled(values);
  const arma::uword q = c.n_elem;
  const double range = c[q - 1] - c[0];
  switch (Weighting(weighting)) {
    case Weighting::none:
      return arma::eye(q, q);
    case Weighting::linear:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return table(c, [&](arma::uword k, arma::uword l) { return linear_weight(c[k], c[l], range); });
    case Weighting::quadratic:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return table(c, [&](arma::uword k, arma::uword l) { return quadratic_weight(c[k], c[l], range); });
    case Weighting::ordinal:
      return relative(table(c, [](arma::uword k, arma::uword l) {
        // The positions are unsigned, so they are converted before subtracting, or k < l would
        // wrap. Three positions give distances 0, 1, 3.
        const double m = std::fabs(double(k) - double(l)) + 1.0;
        return m * (m - 1.0) / 2.0;
      }));
    case Weighting::radical:
      if (range == 0) return arma::mat(1, 1, arma::fill::ones);
      return table(c, [&](arma::uword k, arma::uword l) {
        return 1.0 - std::sqrt(std::fabs(c[k] - c[l])) / std::sqrt(range);
      });
    case Weighting::ratio:
      // Given the values before scaling, so the message shows the caller's own number.
      check_not_negative(values, "weights = \"ratio\"");
      return relative(ratio_distances(c));
    case Weighting::circular:
      return relative(table(c, [&](arma::uword k, arma::uword l) {
        // The period joins the ends: on 1..4 it is 4, and 1 and 4 get sin^2(3 pi / 4) = 0.5, the
        // same as 1 and 2.
        const double s = std::sin(M_PI * (c[k] - c[l]) / (range + 1.0));
        return s * s;
      }));
    case Weighting::bipolar: {
      const double low = c[0];
      const double high = c[q - 1];
      return relative(table(c, [&](arma::uword k, arma::uword l) {
        // A divisor below is 0 just when both values are the lowest or both the highest, which is
        // on the diagonal. On 1, 2, 3 the distance of 1 and 2 is 1 / 1 / 3, that of 1 and 3 is 4 /
        // 2 / 2 = 1.
        if (k == l) return 0.0;
        const double d = c[k] - c[l];
        const double sum = c[k] + c[l];
        return d * d / (sum - 2.0 * low) / (2.0 * high - sum);
      }));
    }
  }
  throw std::invalid_argument("unknown weighting");
}

SeparableWeighting::SeparableWeighting(Weighting weighting, const arma::vec& values) : weighting_(weighting) {
  if (weighting != Weighting::linear && weighting != Weighting::quadratic) {
    throw std::invalid_argument("only the linear and quadratic weightings are separable");
  }
  check_values(values);
  c_ = safely_scaled(values);
  range_ = c_[c_.n_elem - 1] - c_[0];
  u_.resize(c_.n_elem);
  // two_sum keeps the rounding error of the subtraction as the low part, so the offset is exact.
  for (arma::uword k = 0; k < c_.n_elem; ++k) u_[k] = two_sum(c_[k], -c_[0]);
}

double SeparableWeighting::operator()(arma::uword k, arma::uword l) const {
  if (range_ == 0) return 1.0;  // a scale of one value
  return weighting_ == Weighting::linear ? linear_weight(c_[k], c_[l], range_) : quadratic_weight(c_[k], c_[l], range_);
}

std::vector<DoubleDouble> SeparableWeighting::times(const std::vector<DoubleDouble>& s) const {
  using DD = DoubleDouble;
  const std::size_t q = u_.size();
  DD total;
  DD first;
  for (std::size_t k = 0; k < q; ++k) {
    total += s[k];
    first += s[k] * u_[k];
  }
  std::vector<DD> out(q, total);
  // With no negative shares, a zero total means zero products, and returning here keeps the mean
  // below from being 0/0.
  if (range_ == 0 || total == 0.0) return out;
  const DD range = u_[q - 1];
  if (weighting_ == Weighting::linear) {
    DD below_shares;  // P
    DD below_first;   // Q
    for (std::size_t k = 0; k < q; ++k) {
      // The distances to lower values are summed before k's share joins the running sums, those to
      // higher values after, so neither holds k itself. For values 1, 2, 4 with shares of 1, the
      // middle one has below = 1 and above = 2, giving 3 - 3 / 3 = 2.
      const DD below = u_[k] * below_shares - below_first;
      below_shares += s[k];
      below_first += s[k] * u_[k];
      const DD above = (first - below_first) - u_[k] * (total - below_shares);
      out[k] = total - (below + above) / range;
    }
    return out;
  }
  // About the mean the cross terms cancel, so one V serves all k. In the same example the mean is
  // 4/3 and V is 14/3, and the middle product is 3 - (1/3 + 14/3) / 9 = 22/9.
  const DD mean = first / total;
  DD squares;  // V
  for (std::size_t k = 0; k < q; ++k) {
    const DD x = u_[k] - mean;
    squares += s[k] * x * x;
  }
  const DD range_squared = range * range;
  for (std::size_t k = 0; k < q; ++k) {
    const DD x = u_[k] - mean;
    out[k] = total - (total * x * x + squares) / range_squared;
  }
  return out;
}

// The product with a vector of ones gives the row sums, so adding them sums the matrix without
// forming it.
DoubleDouble SeparableWeighting::total() const {
  DoubleDouble sum;
  for (const DoubleDouble& x : times(std::vector<DoubleDouble>(u_.size(), DoubleDouble(1.0)))) sum += x;
  return sum;
}

arma::mat metric_distances(std::uint32_t metric, const arma::vec& values) {
  check_values(values);
  const arma::vec c = safely_scaled(values);
  const arma::uword q = c.n_elem;
  switch (Metric(metric)) {
    case Metric::nominal:
      return 1.0 - arma::eye(q, q);
    case Metric::interval:
      return table(c, [&](arma::uword k, arma::uword l) {
        const double d = c[k] - c[l];
        return d * d;
      });
    case Metric::ratio:
      check_not_negative(values, "metric = \"ratio\"");
      return ratio_distances(c);
  }
  throw std::invalid_argument("unknown metric");
}

}  // namespace kovrin
