// The bootstrap's confidence intervals from its replicates: the percentile interval
// and the BCa interval (Efron 1987), its bias correction from the replicates below
// the estimate and its acceleration from jackknife estimates. Quantiles are R's
// type 6 (the replicates' order statistics at p (B + 1)), and means, sums and powers
// are formed as R forms them, so that R's own quantile() of the same replicates
// gives the same bits. Nothing here knows R.
#ifndef KOVRIN_BOOTSTRAP_INTERVALS_H
#define KOVRIN_BOOTSTRAP_INTERVALS_H

#include <armadillo>

namespace kovrin {

// a = sum w d^3 / (6 (sum w d^2)^1.5), d = mean - estimate, the mean weighted by w:
// each jackknife estimate stands for w of the deleted items (or groups); estimates of
// weight 0 are left out. 0 when every estimate is the same. Needs as many weights as
// estimates, none negative, of positive total, and a finite estimate wherever the
// weight is positive; else throws std::invalid_argument.
double jackknife_acceleration(const arma::vec& estimates, const arma::vec& weights);

// The interval at `level` from the finite replicates (at least one), the upper end
// at most 1. With bca, the probabilities are pnorm(z0 + z / (1 - a z)), z = z0 +
// qnorm(p), z0 = qnorm(share of replicates below the estimate + half the share equal
// to it). Throws std::invalid_argument for no replicate or one that is not finite.
arma::vec bootstrap_bounds(const arma::vec& replicates, double estimate, double level, bool bca,
                           double acceleration);

}  // namespace kovrin

#endif
