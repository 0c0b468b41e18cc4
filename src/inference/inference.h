// The estimate 1 - mean(a) / mean(b) of two vectors of per-unit values, with its
// delta-method variance term; used by nothing else in the library.
#ifndef KOVRIN_INFERENCE_INFERENCE_H
#define KOVRIN_INFERENCE_INFERENCE_H

#include <armadillo>

namespace kovrin {

// (estimate, s) with estimate = 1 - a_mean / b_mean and, for R = a_mean / b_mean,
// s = (var(a) - 2 R k cov(a, b) + R^2 k^2 var(b)) / b_mean^2 (sample variances and
// covariance, divisor N - 1, or 1 for N = 1); s is returned as computed, neither
// rooted nor divided by N. Needs a and b of one length N >= 1, else throws
// std::logic_error: "mean(): object has no elements" when a, then b, is empty, then
// "cov(): incompatible matrix dimensions: ..." for unequal lengths. b_mean = 0 and
// non-finite values give IEEE results, not errors. Linear in N.
arma::rowvec::fixed<2> est_and_sd(arma::vec a, arma::vec b, int k);

}  // namespace kovrin

#endif
