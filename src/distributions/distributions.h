// Distribution and quantile functions of the normal, Student t, F and chi-squared
// distributions, so that every binding gives the same p-values and intervals.
//
// Contract, common to all functions:
// * cdf(x, ..., lower_tail) is P(X <= x) when lower_tail, else P(X > x). The upper tail
//   is computed directly, never as 1 - lower, so a tiny tail probability keeps its
//   full relative precision down to the smallest doubles.
// * quantile(p, ...) is the smallest x with P(X <= x) >= p, for p in [0, 1]: p = 0 and
//   p = 1 give the ends of the support (-inf / 0 and +inf); a quantile beyond the
//   doubles gives infinity (or 0 at the lower end of a positive support).
// * A NaN argument gives NaN. So does every bad parameter: a degree of freedom outside
//   [0.01, 1e10] (where the series and continued fractions need more terms than
//   they are allowed) or NaN, p outside [0, 1]. Nothing throws.
// * Degrees of freedom are real numbers; infinity is allowed for t (the normal) and
//   for F (a chi-squared limit, or the point mass at 1 when both are infinite), not
//   for chi-squared, which gives NaN there.
//
// Methods:
// * Normal: Phi(x) - 1/2 by its Taylor series phi(x) sum x^(2n+1) / (2n+1)!! below 2,
//   the upper tail by Laplace's continued fraction of Mills' ratio above (Abramowitz &
//   Stegun 26.2.10-26.2.14), phi(x) with exp(-x^2 / 2) computed on a split of x^2.
// * t and F: the regularized incomplete beta I_x(a, b), t through
//   P(|T| > t) = I_{df / (df + t^2)}(df/2, 1/2) and F through
//   P(F <= x) = I_{df1 x / (df1 x + df2)}(df1/2, df2/2): the continued fraction of
//   Numerical Recipes (Press et al. 2007, 6.4) by Lentz's method, on whichever of x
//   and 1 - x makes it converge, with the factor x^a (1-x)^b / B(a, b) written, as
//   in Loader (2000) and DiDonato & Morris (1992), through the deviance
//   x log(x / m) + m - x and the remainder of Stirling's formula so that no large
//   log-gamma values cancel.
// * Chi-squared: the regularized incomplete gamma P(df/2, x/2) by its series below
//   df/2 + 1 and Legendre's continued fraction for Q above (Numerical Recipes 6.2),
//   with the same factor by deviance; log-gamma by Lanczos (g = 7, nine terms)
//   below 15 and Stirling's series above.
// * Quantiles: Newton's method on the log of the smaller tail (or, for t and the
//   normal near the median, of F(x) - 1/2) against log |x|, from Hastings' normal
//   start (Abramowitz & Stegun 26.2.23) widened by Cornish-Fisher for t,
//   Wilson-Hilferty's for chi-squared and a log-normal one for F, safeguarded by
//   bisection.
//
// Accuracy, measured against R's stats functions (tests/testthat/test-distributions.R)
// over df from 0.5 to 1e7 (and Inf), both tails, results down to 1e-300: within
// 1e-13 relative, except
// * where a tail amplifies the rounding of its own argument, by its condition number
//   e = |x f(x) / G(x)| (deep tails on many degrees of freedom), e ulps more: the
//   worst measured were 2.6e-13 for t on 1e6 df at 31.6 (p = 1.2e-219) and 7.2e-13
//   for F on (1e4, 1e7) at 0.56 (p = 4.8e-302), where R's values carry the same
//   rounding (for the t, 1.6e-13 from the value to 40 digits);
// * F with a degree of freedom of 100 or more: up to 2.1e-13;
// * results below 1e-300, which as subnormal numbers keep fewer digits;
// * quantiles where R's own lose digits (qt near p = 1/2 and in the far tails on
//   df < 2, qchisq near p = 1, qf far in its lower tail): there R's cdf finds the
//   quantile the inverse of p to 2e-13 in x.
// * t and F where x = df1 F / (df1 F + df2) (or df / (df + t^2)) is near 1 with the
//   first parameter a large and b >= 1: the continued fraction there loses about
//   a * 1e-19 relative (5e-10 measured for F on (4.3e9, 2) at p = 0.125).
// The continued fraction of the beta runs in long double; where that is no wider than
// double (some compilers and processors), t and F on more than about 1e4 degrees of
// freedom lose digits in their tails: measured with double there, 1.5e-12 relative
// for t on 1e5 df and 1.1e-10 on 1e7 df, both at t = 3.16.
#ifndef KOVRIN_DISTRIBUTIONS_DISTRIBUTIONS_H
#define KOVRIN_DISTRIBUTIONS_DISTRIBUTIONS_H

#include <armadillo>

#include <cstdint>

namespace kovrin::distributions {

// Standard normal.
double normal_cdf(double x, bool lower_tail);
double normal_quantile(double p);

// Student t on df > 0 degrees of freedom (df = inf is the normal).
double t_cdf(double t, double df, bool lower_tail);
double t_quantile(double p, double df);

// F on df1, df2 > 0 degrees of freedom; support x >= 0.
double f_cdf(double x, double df1, double df2, bool lower_tail);
double f_quantile(double p, double df1, double df2);

// Chi-squared on df > 0 (finite) degrees of freedom; support x >= 0.
double chi_squared_cdf(double x, double df, bool lower_tail);
double chi_squared_quantile(double p, double df);

// The families of the vector forms below, by code.
enum class Family : std::uint32_t { normal = 0, t = 1, f = 2, chi_squared = 3 };

// The cdf or quantile of family (a Family code; any other throws
// std::invalid_argument) at each entry of x or p. df1 is t's and chi-squared's
// degrees of freedom and F's first, df2 F's second; each is ignored where the family
// has no such parameter. lower_tail: nonzero for P(X <= x).
arma::vec cdf_values(std::uint32_t family, const arma::vec& x, double df1, double df2, std::uint32_t lower_tail);
arma::vec quantile_values(std::uint32_t family, const arma::vec& p, double df1, double df2);

}  // namespace kovrin::distributions

#endif
