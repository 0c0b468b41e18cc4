// Ratings simulated under the planner's model, from one L'Ecuyer-CMRG stream, so
// that every binding plans the same number of items from the same seed.
//
// Each item has a true category drawn with the probabilities `shares`; each rater
// gives it with probability accuracy[j], and otherwise a category drawn again from
// the shares; each rating is then missing with probability `missing`. The draws run
// item by item: the truth, then for each rater in turn a uniform for giving the
// truth, one for the guess (drawn either way) and, where missing > 0, one for the
// rating being missing. A category comes from a uniform u as the first k whose
// cumulative share exceeds u (the last where rounding leaves u above them all). So
// the items of a smaller table are the first items of a larger one from the stream.
//
// Contract: shares are q >= 1 non-negative numbers with a positive sum (normalised
// here), accuracy in [0, 1] for each rater (at least one), missing in [0, 1), the
// stream six numbers of seeded_streams(). Arguments out of their domain throw
// std::invalid_argument naming them. Codes are 1..q, missing_code where missing.
#ifndef KOVRIN_CLASSICAL_SIMULATION_H
#define KOVRIN_CLASSICAL_SIMULATION_H

#include <armadillo>

#include <cstdint>

namespace kovrin::classical {

arma::Mat<std::int32_t> simulated_ratings(std::uint32_t n_items, const arma::vec& shares, const arma::vec& accuracy,
                                          double missing, const arma::vec& stream);

}  // namespace kovrin::classical

#endif
