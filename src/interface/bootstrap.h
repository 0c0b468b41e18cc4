// The bootstrap's routines: the streams of a seed, the pooled-chance coefficients'
// replicates and jackknife from their count profiles, and the interval from the
// replicates. Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_BOOTSTRAP_H
#define KOVRIN_INTERFACE_BOOTSTRAP_H

#include "bootstrap/intervals.h"
#include "bootstrap/pooled_replicates.h"
#include "bootstrap/streams.h"
#include "interface/routine.h"

namespace kovrin {

inline PooledResamples pooled_bootstrap(TableView codes, arma::mat weights, std::uint32_t chance, arma::mat streams,
                                        std::uint32_t threads, double max_steps, double max_bytes, StopCheck stop) {
  return pooled_resamples(codes, weights, chance, streams, false, threads, max_steps, max_bytes, stop);
}

inline PooledResamples pooled_jackknife_of(TableView codes, arma::mat weights, std::uint32_t chance,
                                           std::uint32_t threads, double max_steps, double max_bytes,
                                           StopCheck stop) {
  return pooled_resamples(codes, weights, chance, arma::mat(6, 0), true, threads, max_steps, max_bytes, stop);
}

inline arma::mat streams_of_seed(int seed, std::uint32_t count) { return seeded_streams(seed, count); }

inline arma::rowvec bootstrap_interval_of(arma::vec replicates, double estimate, double level, std::uint32_t bca,
                                          arma::vec deleted, arma::vec weights) {
  const double acceleration = bca != 0 ? jackknife_acceleration(deleted, weights) : 0.0;
  const arma::vec bounds = bootstrap_bounds(replicates, estimate, level, bca != 0, acceleration);
  return {bounds[0], bounds[1]};
}

// Without estimates where the work was beyond the budget.
inline SEXP to_r(const PooledResamples& resamples) {
  Rcpp::List out = Rcpp::List::create(Rcpp::Named("steps") = resamples.cost.steps,
                                      Rcpp::Named("bytes") = resamples.cost.bytes);
  if (resamples.estimates.n_elem > 0) {
    out.push_back(Rcpp::NumericVector(resamples.estimates.begin(), resamples.estimates.end()), "estimates");
    out.push_back(Rcpp::NumericVector(resamples.weights.begin(), resamples.weights.end()), "weights");
  }
  return out;
}

}  // namespace kovrin

#endif
