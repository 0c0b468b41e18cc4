#include "inference/inference.h"

namespace kovrin {

// Armadillo's mean, var, cov and dot throughout, for their exact rounding, their
// checks and their messages; the order of the steps fixes which failure comes first.
arma::rowvec::fixed<2> est_and_sd(arma::vec a, arma::vec b, int k) {
  const double a_mean = arma::mean(a);
  const double b_mean = arma::mean(b);
  const double q = b_mean * b_mean;
  const double cov_ab = arma::as_scalar(arma::cov(a, b));
  const double var_a = arma::var(a);
  const double k_double = double(k);
  const double v_ab = k_double * cov_ab;
  const double v_b = arma::var(b) * (k_double * k_double);

  const arma::vec::fixed<3> v = {var_a, v_ab, v_b};
  arma::vec::fixed<3> w = {1.0, (-2.0 * a_mean) / b_mean, (a_mean * a_mean) / q};
  w /= q;

  const double estimate = 1.0 - (a_mean / b_mean);
  const double s = arma::dot(w, v);
  return {estimate, s};
}

}  // namespace kovrin
