// The bootstrap routines of Conger's and Cohen's kappa: the replicates of the fit's
// codes from the streams, and the grouped jackknife. Included by init.cpp before the
// routine table is instantiated.
#ifndef KOVRIN_INTERFACE_COHEN_BOOTSTRAP_H
#define KOVRIN_INTERFACE_COHEN_BOOTSTRAP_H

#include "bootstrap/cohen_replicates.h"
#include "interface/routine.h"

namespace kovrin {

inline arma::vec cohen_bootstrap_of(TableView codes, arma::mat weights, arma::mat streams, std::uint32_t threads,
                                    StopCheck stop) {
  return cohen_replicates(codes, weights, streams, threads, stop);
}

inline arma::vec cohen_jackknife_of(TableView codes, arma::mat weights, std::uint32_t threads, StopCheck stop) {
  return cohen_deleted_groups(codes, weights, threads, stop);
}

}  // namespace kovrin

#endif
