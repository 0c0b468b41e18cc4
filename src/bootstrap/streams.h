// The replicates' random streams from one integer seed, as R makes them: the state
// that set.seed(seed, kind = "L'Ecuyer-CMRG") leaves, then each next stream by
// parallel::nextRNGStream() (the state advanced by 2^127 steps of MRG32k3a). So a
// seed gives every binding the same streams, and R's own session seed the same
// streams it gave before.
#ifndef KOVRIN_BOOTSTRAP_STREAMS_H
#define KOVRIN_BOOTSTRAP_STREAMS_H

#include <armadillo>

#include <cstdint>

namespace kovrin {

// count streams, one per column (6 x count), each the six numbers that follow the
// kind in R's .Random.seed, as numbers in 0..2^32 - 1 (what resample_sums() takes).
arma::mat seeded_streams(std::int32_t seed, std::uint32_t count);

}  // namespace kovrin

#endif
