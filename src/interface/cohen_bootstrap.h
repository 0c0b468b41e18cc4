// The bootstrap routines of Conger's and Cohen's kappa: the replicates of the fit's
// codes from the streams, and the grouped jackknife. Included by init.cpp before the
// routine table is instantiated.
#ifndef KOVRIN_INTERFACE_COHEN_BOOTSTRAP_H
#define KOVRIN_INTERFACE_COHEN_BOOTSTRAP_H

#include "bootstrap/cohen_replicates.h"
#include "interface/routine.h"

#include <vector>

namespace kovrin {

inline arma::vec cohen_bootstrap_of(TableView codes, arma::mat weights, arma::mat streams, std::uint32_t threads,
                                    StopCheck stop) {
  return cohen_replicates(codes, weights, streams, threads, stop);
}

inline arma::vec cohen_jackknife_of(TableView codes, arma::mat weights, arma::vec group, std::uint32_t n_groups,
                                    std::uint32_t threads, StopCheck stop) {
  std::vector<std::uint32_t> groups(group.n_elem);
  for (arma::uword i = 0; i < group.n_elem; ++i) {
    if (!(group[i] >= 1.0 && group[i] <= double(n_groups) && group[i] == std::floor(group[i]))) {
      throw std::invalid_argument("groups run from 1 to n_groups");
    }
    groups[i] = std::uint32_t(group[i]);
  }
  return cohen_jackknife(codes, weights, groups, n_groups, threads, stop);
}

}  // namespace kovrin

#endif
