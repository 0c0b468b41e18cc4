// The distribution and quantile functions against values computed to 50 digits with
// the definitions (incomplete beta and gamma functions), against closed forms of the
// small degrees of freedom, at their edges, and against each other (the quantile
// inverts the cdf; the cdf is monotone).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "distributions/distributions.h"

namespace {

namespace d = kovrin::distributions;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.14159265358979323846;

// Close to 1e-13 relative, or both the same infinity, zero or NaN.
::testing::AssertionResult close(double got, double want, double tolerance = 1e-13) {
  if ((std::isnan(got) && std::isnan(want)) || got == want) return ::testing::AssertionSuccess();
  const double error = std::fabs(got - want) / std::fabs(want);
  if (error <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (relative error " << error << ")";
}

struct Known {
  std::string what;
  double got;
  double want;
};

TEST(Distributions, KnownValues) {
  const std::vector<Known> table = {
      {"Phi upper 1", d::normal_cdf(1, false), 0.15865525393145705141},
      {"Phi lower -5", d::normal_cdf(-5, true), 2.8665157187919391167e-7},
      {"Phi upper 10", d::normal_cdf(10, false), 7.619853024160526066e-24},
      {"Phi upper 20", d::normal_cdf(20, false), 2.7536241186062336951e-89},
      {"Phi upper 37.5", d::normal_cdf(37.5, false), 4.6053530095819548438e-308},
      {"t 0.5 upper 10", d::t_cdf(10, 0.5, false), 0.10133867638566557212},
      {"t 5.5 upper 3", d::t_cdf(3, 5.5, false), 0.013361740330922956563},
      {"t 1e7 upper 2", d::t_cdf(2, 1e7, false), 0.02275014544592147664},
      {"t 30 lower -20", d::t_cdf(-20, 30, true), 3.3745418328856432006e-19},
      {"F 3.5 7.25 lower 2.5", d::f_cdf(2.5, 3.5, 7.25, true), 0.86286225163831412608},
      {"F 3.5 7.25 upper 2.5", d::f_cdf(2.5, 3.5, 7.25, false), 0.13713774836168587392},
      {"F 100 100 upper 1.5", d::f_cdf(1.5, 100, 100, false), 0.021930442130085196374},
      {"F 2.5 3 upper 1e10", d::f_cdf(1e10, 2.5, 3, false), 1.754679059047018417e-15},
      {"chi2 0.5 lower 1e-4", d::chi_squared_cdf(1e-4, 0.5, true), 0.09277203314117649129},
      {"chi2 37.3 upper 100", d::chi_squared_cdf(100, 37.3, false), 1.2310062520845243131e-7},
      {"chi2 1e6 upper 1.001e6", d::chi_squared_cdf(1.001e6, 1e6, false), 0.23967680482552136192},
      {"chi2 3 upper 1400", d::chi_squared_cdf(1400, 3, false), 2.9456193610163087457e-303},
      {"qnorm 1e-300", d::normal_quantile(1e-300), -37.047096299361199237},
      {"qt 1e-10 3.5", d::t_quantile(1e-10, 3.5), -848.54334563347634579},
      {"qchisq 0.999 7.5", d::chi_squared_quantile(0.999, 7.5), 25.230054920678602342},
      {"qf 0.01 3.5 7.25", d::f_quantile(0.01, 3.5, 7.25), 0.051574745789944154174},
  };
  for (const Known& known : table) EXPECT_TRUE(close(known.got, known.want)) << known.what;
}

// Closed forms: t on 1 df (Cauchy) and 2 df, chi-squared on 2 df (exponential), F on
// (2, 2) and (1, 1), each with its quantile; upper tails in the forms that keep their
// digits.
TEST(Distributions, ClosedForms) {
  for (const double x : {1e-8, 0.3, 1.0, 7.0, 1e3, 1e8, 1e200}) {
    EXPECT_TRUE(close(d::t_cdf(x, 1, false), std::atan(1 / x) / pi)) << x;
    // (1 - x / s) / 2 with s = sqrt(2 + x^2), written without its cancellation.
    const double s = std::hypot(std::sqrt(2.0), x);
    EXPECT_TRUE(close(d::t_cdf(-x, 2, true), 1 / (s * (s + x)))) << x;
    EXPECT_TRUE(close(d::f_cdf(x, 2, 2, true), x / (1 + x))) << x;
    EXPECT_TRUE(close(d::f_cdf(x, 2, 2, false), 1 / (1 + x))) << x;
    EXPECT_TRUE(close(d::f_cdf(x, 1, 1, true), 2 / pi * std::atan(std::sqrt(x)))) << x;
    if (x < 1400) EXPECT_TRUE(close(d::chi_squared_cdf(x, 2, false), std::exp(-x / 2))) << x;
    EXPECT_TRUE(close(d::chi_squared_cdf(x, 2, true), -std::expm1(-x / 2))) << x;
  }
  for (const double p : {1e-300, 1e-20, 0.01, 0.3, 0.5 - 1e-12, 0.7, 0.999, 1 - 1e-15}) {
    // tan(pi (p - 1/2)), from whichever end keeps the digits of its argument.
    const double cauchy = p < 0.25 ? -1 / std::tan(pi * p) : p > 0.75 ? 1 / std::tan(pi * (1 - p)) : std::tan(pi * (p - 0.5));
    EXPECT_TRUE(close(d::t_quantile(p, 1), cauchy)) << p;
    EXPECT_TRUE(close(d::chi_squared_quantile(p, 2), -2 * std::log1p(-p))) << p;
    EXPECT_TRUE(close(d::f_quantile(p, 2, 2), p / (1 - p))) << p;
  }
}

TEST(Distributions, Edges) {
  // Ends of the supports, infinite degrees of freedom, and the symmetric centre.
  EXPECT_EQ(d::normal_cdf(-inf, true), 0);
  EXPECT_EQ(d::normal_cdf(inf, true), 1);
  EXPECT_EQ(d::normal_cdf(0, false), 0.5);
  EXPECT_EQ(d::t_cdf(0, 3.5, true), 0.5);
  EXPECT_EQ(d::t_cdf(-inf, 0.5, false), 1);
  EXPECT_EQ(d::t_cdf(1.5, inf, false), d::normal_cdf(1.5, false));
  EXPECT_EQ(d::t_quantile(0.025, inf), d::normal_quantile(0.025));
  EXPECT_EQ(d::chi_squared_cdf(-1, 3, true), 0);
  EXPECT_EQ(d::chi_squared_cdf(inf, 3, false), 0);
  EXPECT_EQ(d::f_cdf(0, 3, 4, false), 1);
  EXPECT_EQ(d::f_cdf(2, inf, inf, true), 1);
  EXPECT_EQ(d::f_cdf(0.5, inf, inf, true), 0);
  EXPECT_EQ(d::f_cdf(2, 3, inf, false), d::chi_squared_cdf(6, 3, false));
  EXPECT_EQ(d::f_cdf(2, inf, 4, false), d::chi_squared_cdf(2, 4, true));
  EXPECT_EQ(d::normal_quantile(0), -inf);
  EXPECT_EQ(d::normal_quantile(1), inf);
  EXPECT_EQ(d::normal_quantile(0.5), 0);
  EXPECT_EQ(d::t_quantile(0, 2), -inf);
  EXPECT_EQ(d::chi_squared_quantile(0, 2), 0);
  EXPECT_EQ(d::f_quantile(1, 2, 3), inf);
  // Beyond the doubles: t on 0.5 df at 1e-300 lies near -1e600; chi-squared on 0.5 df
  // near 1e-1200.
  EXPECT_EQ(d::t_quantile(1e-300, 0.5), -inf);
  EXPECT_EQ(d::chi_squared_quantile(1e-300, 0.5), 0);
  // NaN in, bad parameters: NaN.
  for (const double bad : {nan, 0.0, -1.0}) {
    EXPECT_TRUE(std::isnan(d::t_cdf(1, bad, true)));
    EXPECT_TRUE(std::isnan(d::t_quantile(0.3, bad)));
    EXPECT_TRUE(std::isnan(d::chi_squared_cdf(1, bad, true)));
    EXPECT_TRUE(std::isnan(d::chi_squared_quantile(0.3, bad)));
    EXPECT_TRUE(std::isnan(d::f_cdf(1, bad, 2, true)));
    EXPECT_TRUE(std::isnan(d::f_quantile(0.3, 2, bad)));
  }
  EXPECT_TRUE(std::isnan(d::chi_squared_cdf(1, inf, true)));
  for (const double p : {nan, -0.1, 1.5}) {
    EXPECT_TRUE(std::isnan(d::normal_quantile(p)));
    EXPECT_TRUE(std::isnan(d::f_quantile(p, 2, 3)));
  }
  EXPECT_TRUE(std::isnan(d::normal_cdf(nan, true)));
  EXPECT_THROW(d::cdf_values(4, arma::vec{1.0}, 1, 1, 1), std::invalid_argument);
  EXPECT_THROW(d::quantile_values(7, arma::vec{0.5}, 1, 1), std::invalid_argument);
}

// Over each family and a spread of parameters: the cdf rises with x, its two tails sum
// to 1, and the quantile of cdf(x) gives x back to the precision the cdf's slope allows.
TEST(Distributions, QuantileInvertsCdfAndCdfRises) {
  struct Family {
    std::string name;
    std::function<double(double, bool)> cdf;
    std::function<double(double)> quantile;
    double low;
  };
  std::vector<Family> families = {{"normal", d::normal_cdf, d::normal_quantile, -40}};
  for (const double df : {0.5, 1.3, 4.0, 25.0, 1e3, 1e6}) {
    const std::string tag = std::to_string(df);
    families.push_back({"t " + tag, [df](double x, bool lower) { return d::t_cdf(x, df, lower); },
                        [df](double p) { return d::t_quantile(p, df); }, -40});
    families.push_back({"chi2 " + tag, [df](double x, bool lower) { return d::chi_squared_cdf(x, df, lower); },
                        [df](double p) { return d::chi_squared_quantile(p, df); }, 0});
    families.push_back({"F " + tag, [df](double x, bool lower) { return d::f_cdf(x, df, 7.5, lower); },
                        [df](double p) { return d::f_quantile(p, df, 7.5); }, 0});
  }
  for (const Family& family : families) {
    double previous = 0;
    for (double p = 0.001; p < 1; p += 0.0137) {
      const double x = family.quantile(p);
      ASSERT_TRUE(std::isfinite(x)) << family.name << " at " << p;
      const double lower = family.cdf(x, true);
      EXPECT_TRUE(close(lower, p, 1e-12)) << family.name << " at " << p;
      EXPECT_TRUE(close(lower + family.cdf(x, false), 1, 1e-15)) << family.name << " at " << p;
      EXPECT_GE(lower, previous) << family.name << " at " << p;
      previous = lower;
    }
  }
}

}  // namespace
