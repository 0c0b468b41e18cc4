// The bootstrap routines of the agreement coefficient and Hubert's kappa: the
// replicates of the fit's items from the streams, and the grouped jackknife, each with
// its cost. Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_AGREEMENT_BOOTSTRAP_H
#define KOVRIN_INTERFACE_AGREEMENT_BOOTSTRAP_H

#include "bootstrap/agreement_replicates.h"
#include "interface/bootstrap.h"
#include "interface/routine.h"

namespace kovrin {

inline AgreementResampling agreement_resampling_of(TableView codes, arma::vec observed, arma::vec ratings,
                                                   arma::vec values, std::uint32_t kind, std::uint32_t cohen,
                                                   std::uint32_t k, std::uint32_t by_count) {
  return {codes, std::move(observed), std::move(ratings), std::move(values), kind, cohen != 0, k, by_count != 0};
}

inline PooledResamples agreement_bootstrap_of(TableView codes, arma::vec observed, arma::vec ratings, arma::vec values,
                                              std::uint32_t kind, std::uint32_t cohen, std::uint32_t k,
                                              std::uint32_t by_count, arma::mat streams, std::uint32_t threads,
                                              double max_steps, double max_bytes, StopCheck stop) {
  return agreement_resamples(agreement_resampling_of(codes, observed, ratings, values, kind, cohen, k, by_count),
                             streams, false, threads, max_steps, max_bytes, stop);
}

inline PooledResamples agreement_jackknife_of(TableView codes, arma::vec observed, arma::vec ratings, arma::vec values,
                                              std::uint32_t kind, std::uint32_t cohen, std::uint32_t k,
                                              std::uint32_t by_count, double max_steps, double max_bytes,
                                              StopCheck stop) {
  return agreement_resamples(agreement_resampling_of(codes, observed, ratings, values, kind, cohen, k, by_count),
                             arma::mat(6, 0), true, 1, max_steps, max_bytes, stop);
}

}  // namespace kovrin

#endif
