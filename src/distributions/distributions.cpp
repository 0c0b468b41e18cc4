#include "distributions/distributions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kovrin::distributions {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double tiny = 1e-300;
constexpr double log_sqrt_2pi = 0.918938533204672741780329736406;  // log(2 pi) / 2
constexpr double inv_sqrt_2pi = 0.398942280401432677939946059934;  // 1 / sqrt(2 pi)
constexpr double sqrt_2pi = 2.50662827463100050241576528481;

// A bound on the terms of every series and continued fraction, each of which stops
// once a term no longer changes its value; the degrees of freedom accepted (up to
// 1e10, some 1e5 terms at most) stay within it.
constexpr int max_terms = 1000000;

// ---- log-gamma pieces -------------------------------------------------------------

// log Gamma(z), z >= 0.5, by Lanczos' approximation with g = 7 and nine terms
// (absolute error below 1e-14 on the arguments it is used on, below 15; 8e-15 measured
// near 15).
double lanczos_log_gamma(double z) {
  static constexpr double c[] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                 771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                 -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
  const double w = z - 1;
  double sum = c[0];
  for (int i = 1; i < 9; ++i) sum += c[i] / (w + i);
  const double t = w + 7.5;
  return log_sqrt_2pi + (w + 0.5) * std::log(t) - t + std::log(sum);
}

// The remainder of Stirling's formula, log Gamma(z) - ((z - 1/2) log z - z + log sqrt(2 pi)),
// for z > 0: its asymptotic series (Bernoulli numbers to B16) from 15 on, Lanczos below.
double stirling_remainder(double z) {
  if (z >= 15) {
    const double r = 1 / (z * z);
    return (1.0 / 12 -
            r * (1.0 / 360 -
                 r * (1.0 / 1260 -
                      r * (1.0 / 1680 -
                           r * (1.0 / 1188 - r * (691.0 / 360360 - r * (1.0 / 156 - r * 3617.0 / 122400))))))) /
           z;
  }
  const double log_gamma = z < 0.5 ? lanczos_log_gamma(z + 1) - std::log(z) : lanczos_log_gamma(z);
  return log_gamma - ((z - 0.5) * std::log(z) - z + log_sqrt_2pi);
}

// x log(x / m) + m - x >= 0 for x, m > 0, given also gap = x - m to full precision:
// by its series in (x - m) / (x + m) near m (Loader 2000), through log1p further out.
double deviance(double x, double m, double gap) {
  if (std::fabs(gap) < 0.1 * (x + m)) {
    const double v = gap / (x + m);
    const double v2 = v * v;
    double sum = gap * v;
    double term = 2 * x * v;
    for (int j = 1; j < max_terms; ++j) {
      term *= v2;
      const double next = sum + term / (2 * j + 1);
      if (next == sum) break;
      sum = next;
    }
    return sum;
  }
  if (std::fabs(gap) < 0.5 * x) return -x * std::log1p(-gap / x) - gap;
  // The ratio overflows or underflows where m is near the ends of the doubles.
  const double ratio = x / m;
  const bool representable = ratio < std::numeric_limits<double>::max() && ratio > std::numeric_limits<double>::min();
  return x * (representable ? std::log(ratio) : std::log(x) - std::log(m)) + m - x;
}

double deviance(double x, double m) { return deviance(x, m, x - m); }

// x^a e^-x / Gamma(a), for a, x > 0.
double gamma_factor(double a, double x) {
  return std::sqrt(a) * inv_sqrt_2pi * std::exp(-deviance(a, x) - stirling_remainder(a));
}

// A point of the beta distribution: x and y = 1 - x, each to full relative precision,
// and gap = a - (a + b) x, the distance of a from the point's mean count, which
// rounding x would spoil: x^a alone has a times the relative error of x.
struct BetaPoint {
  double x;
  double y;
  double gap;
};

// x^a y^b / B(a, b), for a, b > 0.
double beta_factor(double a, double b, const BetaPoint& point) {
  const double c = a + b;
  return std::sqrt(a * b / c) * inv_sqrt_2pi *
         std::exp(-deviance(a, point.x * c, point.gap) - deviance(b, point.y * c, -point.gap) +
                  stirling_remainder(c) - stirling_remainder(a) - stirling_remainder(b));
}

// ---- one tail of each distribution, with x f(x) ------------------------------------

// A probability and x times the density at the same point, for the quantile search.
struct Tail {
  double probability;
  double x_density;
};

// Lentz's evaluation of the continued fraction of the regularized incomplete beta
// function (Numerical Recipes 6.4): I_x(a, b) = x^a y^b / (a B(a, b)) times it,
// converging fast for x < (a + 1) / (a + b + 2). Near that bound with large a its
// terms cancel, so it runs in extended precision on x = 1 - y taken from y, where x
// is near 1 and y holds its digits.
double beta_fraction(double a, double b, double x, double y) {
  using extended = long double;
  const extended z = x > 0.5 ? 1 - static_cast<extended>(y) : static_cast<extended>(x);
  const extended sum = static_cast<extended>(a) + b;
  const extended tiny_extended = tiny;
  extended c = 1;
  extended d = 1 - sum * z / (a + 1);
  if (std::fabs(d) < tiny_extended) d = tiny_extended;
  d = 1 / d;
  extended h = d;
  for (int m = 1; m < max_terms; ++m) {
    const extended m2 = 2.0L * m;
    for (const extended numerator : {m * (b - m) * z / ((a - 1 + m2) * (a + m2)),
                                     -(a + m) * (sum + m) * z / ((a + m2) * (a + 1 + m2))}) {
      d = 1 + numerator * d;
      if (std::fabs(d) < tiny_extended) d = tiny_extended;
      c = 1 + numerator / c;
      if (std::fabs(c) < tiny_extended) c = tiny_extended;
      d = 1 / d;
      h *= d * c;
    }
    // Converging slowly, the factors still to come add up: stop at the extended epsilon.
    if (std::fabs(d * c - 1) <= std::numeric_limits<extended>::epsilon()) break;
  }
  return static_cast<double>(h);
}

// I_x(a, b) (lower) or 1 - I_x(a, b) (upper); x_density is x^a y^b / B(a, b), which
// is x times the derivative in x times y.
Tail beta_tail(double a, double b, const BetaPoint& point, bool lower) {
  if (point.x <= 0 || point.y <= 0) {
    const bool at_one = point.y <= 0;
    return {lower == at_one ? 1.0 : 0.0, 0.0};
  }
  // The fraction converges fast on x below (a + 1) / (a + b + 2), and on y below
  // (b + 1) / (a + b + 2); past its bound it still converges within a few dozen terms.
  // Near 1, x has lost the digits that y holds, and with a large the fraction on x
  // amplifies that loss about a-fold, beyond what extended precision absorbs once a
  // passes 1e4. There, for b below 1 (t, and F on df2 < 2), the fraction runs on y a
  // little past its bound (at most a factor of 2), where the tail it leaves, 1 minus
  // its value, is still a sizeable probability.
  const bool on_y_past_bound = point.x > 0.5 && b < 1 && a > 1e4 && point.y <= 2 * (b + 1) / (a + b + 2);
  const bool on_x = !on_y_past_bound && point.x < (a + 1) / (a + b + 2);
  if (on_x) {
    const double factor = beta_factor(a, b, point);
    const double direct = factor * beta_fraction(a, b, point.x, point.y) / a;
    return {lower ? direct : 1 - direct, factor};
  }
  const BetaPoint mirrored{point.y, point.x, -point.gap};
  const double factor = beta_factor(b, a, mirrored);
  const double direct = factor * beta_fraction(b, a, point.y, point.x) / b;
  return {lower ? 1 - direct : direct, factor};
}

// P(a, x) (lower) or Q(a, x) (upper), the regularized incomplete gamma functions, by
// their series below a + 1 and Legendre's continued fraction (Lentz) above;
// x_density is x^a e^-x / Gamma(a).
Tail gamma_tail(double a, double x, bool lower) {
  if (x <= 0) return {lower ? 0.0 : 1.0, 0.0};
  if (x == inf) return {lower ? 1.0 : 0.0, 0.0};
  const double factor = gamma_factor(a, x);
  if (x < a + 1) {
    double term = 1;
    double sum = 1;
    for (int n = 1; n < max_terms; ++n) {
      term *= x / (a + n);
      const double next = sum + term;
      if (next == sum) break;
      sum = next;
    }
    const double direct = factor * sum / a;
    return {lower ? direct : 1 - direct, factor};
  }
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < max_terms; ++i) {
    const double numerator = -i * (i - a);
    b += 2;
    d = numerator * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + numerator / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    if (std::fabs(d * c - 1) <= eps) break;
  }
  const double direct = factor * h;
  return {lower ? 1 - direct : direct, factor};
}

// exp(-x^2 / 2) with x^2 split so that the large part is exact.
double exp_half_square(double x) {
  const double high = std::trunc(x * 16) / 16;
  return std::exp(-high * high / 2) * std::exp(-(x - high) * (x + high) / 2);
}

// Below this the series for Phi(x) - 1/2 loses at most a bit or two in 1 - Phi(x);
// above it the continued fraction converges within fraction_terms.
constexpr double normal_series_limit = 2;
constexpr int fraction_terms = 160;

// Phi(x) - 1/2 for 0 <= x < normal_series_limit: phi(x) times the sum of
// x^(2n+1) / (1 3 5 ... (2n+1)).
double normal_centre_series(double x) {
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n < max_terms; ++n) {
    term *= x2 / (2 * n + 1);
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return inv_sqrt_2pi * exp_half_square(x) * sum;
}

// 1 - Phi(x) for x >= normal_series_limit: phi(x) times Laplace's continued fraction
// of Mills' ratio, 1 / (x + 1 / (x + 2 / (x + 3 / ...))), evaluated from the back.
double normal_upper_fraction(double x) {
  double r = x;
  for (int k = fraction_terms; k >= 1; --k) r = x + k / r;
  return inv_sqrt_2pi * exp_half_square(x) / r;
}

// The upper tail (from x on) or the centre (Phi(x) - 1/2) of the normal at x >= 0.
Tail normal_upper(double x) {
  const double density = x * inv_sqrt_2pi * exp_half_square(x);
  if (x == inf) return {0.0, 0.0};
  return {x < normal_series_limit ? 0.5 - normal_centre_series(x) : normal_upper_fraction(x), density};
}

Tail normal_centre(double x) {
  const double density = x * inv_sqrt_2pi * exp_half_square(x);
  if (x == inf) return {0.5, 0.0};
  return {x < normal_series_limit ? normal_centre_series(x) : 0.5 - normal_upper_fraction(x), density};
}

// Beyond this t^2 overflows, and the t tail is its leading term.
constexpr double huge_t = 1e150;

// The t distribution at t >= 0 through the beta: with x = df / (df + t^2), the upper
// tail is I_x(df/2, 1/2) / 2 and the centre F(t) - 1/2 is (1 - I_x(df/2, 1/2)) / 2.
Tail t_tail(double t, double df, bool upper) {
  if (t == inf) return {upper ? 0.0 : 0.5, 0.0};
  // x and y = 1 - x, each from a ratio below 1 so that nothing overflows; the gap
  // n/2 - (n + 1)/2 x from the same ratio.
  BetaPoint point;
  if (t > huge_t) {
    // I_x(a, 1/2) = x^a / (a B(a, 1/2)) (1 + O(x)) at x = df / t^2 < 1e-300 df.
    const double a = df / 2;
    const double log_beta = log_sqrt_2pi + (a - 0.5) * std::log(a) - a * std::log(a + 0.5) + stirling_remainder(a) +
                            stirling_remainder(0.5) - stirling_remainder(a + 0.5);
    const double factor = std::exp(a * (std::log(df) - 2 * std::log(t)) - log_beta);
    return {upper ? factor / (2 * a) : 0.5, factor};
  }
  if (t * t > df) {
    const double r = df / t / t;
    point = {r / (1 + r), 1 / (1 + r), (df - r) / (2 * (1 + r))};
  } else {
    const double s = t / df * t;
    point = {1 / (1 + s), s / (1 + s), (t - 1) * (t + 1) / (2 * (1 + s))};
  }
  const Tail beta = beta_tail(df / 2, 0.5, point, upper);
  return {beta.probability / 2, beta.x_density};
}

// The F distribution at x > 0 through the beta: with u = df1 x, the lower tail is
// I_w(df1/2, df2/2) at w = u / (u + df2); x f(x) is the beta's factor.
Tail f_tail(double x, double df1, double df2, bool lower) {
  if (x == inf) return {lower ? 1.0 : 0.0, 0.0};
  BetaPoint point;
  if (df1 * x > df2) {
    const double r = df2 / df1 / x;
    // (1 - x) / x first: 2 x alone overflows for x near the largest double.
    point = {1 / (1 + r), r / (1 + r), df2 * ((1 - x) / x) / (2 * (1 + r))};
  } else {
    const double s = df1 * x / df2;
    point = {s / (1 + s), 1 / (1 + s), df1 * (1 - x) / (2 * (1 + s))};
  }
  return beta_tail(df1 / 2, df2 / 2, point, lower);
}

// ---- quantiles ---------------------------------------------------------------------

// The x > 0 at which a monotone tail G reaches target in (0, 1): Newton's method on
// log G against log x, whose slope is +-x f(x) / G(x), each step taken as a factor on
// x so that x keeps full relative precision; safeguarded by the bracket of points seen
// (geometric bisection where a step leaves it). Returns 0 or infinity where the root
// lies beyond the doubles.
template <typename TailAt>
double positive_root(TailAt tail_at, bool increasing, double target, double start) {
  constexpr double largest = std::numeric_limits<double>::max();
  constexpr double smallest = std::numeric_limits<double>::denorm_min();
  double low = 0;     // known below the root
  double high = inf;  // known above it
  double x = std::fmin(std::fmax(start, smallest), largest);
  for (int iteration = 0; iteration < 400; ++iteration) {
    const Tail g = tail_at(x);
    if (g.probability == target) return x;
    if ((g.probability < target) == increasing) {
      low = x;
      if (x == largest) return inf;
    } else {
      high = x;
      if (x == smallest) return 0;
    }
    if (high - low <= 4 * eps * low) return x;
    const double slope = (increasing ? g.x_density : -g.x_density) / g.probability;
    const double gap = g.probability > 0 ? std::log1p((g.probability - target) / target) : -inf;
    const double step = -gap / slope;
    double next = x * std::exp(step);
    if (std::fabs(step) <= 2 * eps) return next;
    if (!(next > low && next < high)) {
      if (low == 0) {
        next = x * std::exp(-std::fmax(1.0, std::fabs(std::log(x))));
      } else if (high == inf) {
        next = x * std::exp(std::fmax(1.0, std::fabs(std::log(x))));
      } else {
        next = std::sqrt(low) * std::sqrt(high);
      }
    }
    x = std::fmin(std::fmax(next, smallest), largest);
  }
  return x;
}

// A rough normal quantile of the upper tail probability q in (0, 1/2], to start from
// (Hastings' approximation, Abramowitz & Stegun 26.2.23, error below 4.5e-4).
double rough_normal_upper_quantile(double q) {
  const double s = std::sqrt(-2 * std::log(q));
  return s - (2.515517 + s * (0.802853 + s * 0.010328)) / (1 + s * (1.432788 + s * (0.189269 + s * 0.001308)));
}

// Below this distance from 1/2 a symmetric quantile is found through the centre
// function F(x) - 1/2, which keeps full relative precision near 0.
constexpr double centre_limit = 0.25;

// The start for the normal: linear near the centre, Hastings' in the tails.
double normal_start(double tail, double distance) {
  return distance < centre_limit ? distance * sqrt_2pi : rough_normal_upper_quantile(tail);
}

// Symmetric distributions: the quantile of p from its distance to 1/2 or from the
// smaller tail.
template <typename Centre, typename Upper, typename Start>
double symmetric_quantile(double p, Centre centre, Upper upper, Start start) {
  if (p == 0.5) return 0;
  const double distance = std::fabs(p - 0.5);
  const double tail = p < 0.5 ? p : 1 - p;
  const double root = distance < centre_limit ? positive_root(centre, true, distance, start(tail, distance))
                                              : positive_root(upper, false, tail, start(tail, distance));
  return p < 0.5 ? -root : root;
}

// The chi-squared quantile where the given tail (lower or upper) holds target.
double chi_squared_root(double target, double df, bool lower) {
  const double a = df / 2;
  // Wilson and Hilferty's cube-root start, or the leading term of the lower tail,
  // (x/2)^a / Gamma(a + 1), where that start is not positive.
  const double z = normal_quantile(lower ? target : 1 - target);
  const double h = 2 / (9 * df);
  const double cube = 1 - h + z * std::sqrt(h);
  const double start = cube > 0 ? df * cube * cube * cube
                                : 2 * std::exp((std::log(lower ? target : 1 - target) + lanczos_log_gamma(a + 1)) / a);
  // Solved on the gamma's scale, x / 2, so that no halving underflows.
  const auto tail_at = [a, lower](double half) { return gamma_tail(a, half, lower); };
  return 2 * positive_root(tail_at, lower, target, start / 2);
}

bool is_probability(double p) { return p >= 0 && p <= 1; }

// Degrees of freedom within which the series and fractions converge within their
// bound on terms; infinity is handled before this where a family allows it.
constexpr double smallest_df = 0.01;
constexpr double largest_df = 1e10;

bool positive(double df) { return df >= smallest_df && (df <= largest_df || df == inf); }  // false for NaN

bool finite_df(double df) { return df >= smallest_df && df <= largest_df; }

}  // namespace

// ---- public functions --------------------------------------------------------------

double normal_cdf(double x, bool lower_tail) {
  if (std::isnan(x)) return nan;
  const bool far_tail = (x < 0) == lower_tail;
  const Tail tail = normal_upper(std::fabs(x));
  return far_tail ? tail.probability : 1 - tail.probability;
}

double normal_quantile(double p) {
  if (!is_probability(p)) return nan;
  if (p == 0) return -inf;
  if (p == 1) return inf;
  return symmetric_quantile(p, normal_centre, normal_upper, normal_start);
}

double t_cdf(double t, double df, bool lower_tail) {
  if (std::isnan(t) || !positive(df)) return nan;
  if (df == inf) return normal_cdf(t, lower_tail);
  const bool far_tail = (t < 0) == lower_tail;
  const Tail tail = t_tail(std::fabs(t), df, true);
  return far_tail ? tail.probability : 1 - tail.probability;
}

double t_quantile(double p, double df) {
  if (!is_probability(p) || !positive(df)) return nan;
  if (df == inf) return normal_quantile(p);
  if (p == 0) return -inf;
  if (p == 1) return inf;
  const auto centre = [df](double t) { return t_tail(t, df, false); };
  const auto upper = [df](double t) { return t_tail(t, df, true); };
  // The normal start, widened by the first Cornish-Fisher term (Abramowitz & Stegun 26.7.5).
  const auto start = [df](double tail, double distance) {
    const double z = normal_start(tail, distance);
    return z * (1 + (z * z + 1) / (4 * df));
  };
  return symmetric_quantile(p, centre, upper, start);
}

double chi_squared_cdf(double x, double df, bool lower_tail) {
  if (std::isnan(x) || !finite_df(df)) return nan;
  return gamma_tail(df / 2, x / 2, lower_tail).probability;
}

double chi_squared_quantile(double p, double df) {
  if (!is_probability(p) || !finite_df(df)) return nan;
  if (p == 0) return 0;
  if (p == 1) return inf;
  return p <= 0.5 ? chi_squared_root(p, df, true) : chi_squared_root(1 - p, df, false);
}

double f_cdf(double x, double df1, double df2, bool lower_tail) {
  if (std::isnan(x) || !positive(df1) || !positive(df2)) return nan;
  if (x <= 0) return lower_tail ? 0.0 : 1.0;
  if (df1 == inf && df2 == inf) return (x < 1) == lower_tail ? 0.0 : 1.0;
  // df2 -> infinity: df1 F is chi-squared on df1; df1 -> infinity: df2 / F is on df2.
  if (df2 == inf) return chi_squared_cdf(x * df1, df1, lower_tail);
  if (df1 == inf) return chi_squared_cdf(df2 / x, df2, !lower_tail);
  return f_tail(x, df1, df2, lower_tail).probability;
}

double f_quantile(double p, double df1, double df2) {
  if (!is_probability(p) || !positive(df1) || !positive(df2)) return nan;
  if (p == 0) return 0;
  if (p == 1) return inf;
  if (df1 == inf && df2 == inf) return 1;
  const bool lower = p <= 0.5;
  const double target = lower ? p : 1 - p;
  if (df2 == inf) return chi_squared_root(target, df1, lower) / df1;
  if (df1 == inf) return df2 / chi_squared_root(target, df2, !lower);
  // log F is roughly normal with variance 2 / df1 + 2 / df2.
  const double start = std::exp(normal_quantile(p) * std::sqrt(2 / df1 + 2 / df2));
  const auto tail_at = [df1, df2, lower](double x) { return f_tail(x, df1, df2, lower); };
  return positive_root(tail_at, lower, target, start);
}

}  // namespace kovrin::distributions

namespace kovrin::distributions {

namespace {

double cdf_of(Family family, double x, double df1, double df2, bool lower_tail) {
  switch (family) {
    case Family::normal:
      return normal_cdf(x, lower_tail);
    case Family::t:
      return t_cdf(x, df1, lower_tail);
    case Family::f:
      return f_cdf(x, df1, df2, lower_tail);
    case Family::chi_squared:
      return chi_squared_cdf(x, df1, lower_tail);
  }
  return nan;
}

double quantile_of(Family family, double p, double df1, double df2) {
  switch (family) {
    case Family::normal:
      return normal_quantile(p);
    case Family::t:
      return t_quantile(p, df1);
    case Family::f:
      return f_quantile(p, df1, df2);
    case Family::chi_squared:
      return chi_squared_quantile(p, df1);
  }
  return nan;
}

Family family_of(std::uint32_t code) {
  if (code > static_cast<std::uint32_t>(Family::chi_squared)) {
    throw std::invalid_argument("distribution: family is 0 (normal), 1 (t), 2 (F) or 3 (chi-squared)");
  }
  return static_cast<Family>(code);
}

}  // namespace

arma::vec cdf_values(std::uint32_t family, const arma::vec& x, double df1, double df2, std::uint32_t lower_tail) {
  const Family chosen = family_of(family);
  arma::vec out(x.n_elem);
  // A NaN comes back as it came, so that R's NA stays NA.
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    out[i] = std::isnan(x[i]) ? x[i] : cdf_of(chosen, x[i], df1, df2, lower_tail != 0);
  }
  return out;
}

arma::vec quantile_values(std::uint32_t family, const arma::vec& p, double df1, double df2) {
  const Family chosen = family_of(family);
  arma::vec out(p.n_elem);
  for (arma::uword i = 0; i < p.n_elem; ++i) out[i] = std::isnan(p[i]) ? p[i] : quantile_of(chosen, p[i], df1, df2);
  return out;
}

}  // namespace kovrin::distributions
