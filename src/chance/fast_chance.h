// Fast paths of the chance disagreement, bit-identical to mus_cohen and mus_fleiss
// with the function the kind code selects, for every input: the same loops and
// checks (loops.h), with what does not depend on the item computed once per tuple.
// A term's disagreement depends only on the held rating and the tuple, so it is
// evaluated once per distinct rating (by bit pattern) and tuple; the Fleiss weight
// of a rater once per tuple. Terms reach each item's accumulator in the plain order.
//
// Memory: one table entry per distinct rating and one code per rating, whatever
// the number of tuples.
#ifndef KOVRIN_CHANCE_FAST_CHANCE_H
#define KOVRIN_CHANCE_FAST_CHANCE_H

#include <armadillo>

#include <cstdint>

#include "disagreement/disagreement.h"

namespace kovrin {

// mus_cohen_cpp's result, refusals and errors, in the same order.
arma::vec fast_mus_cohen(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                         std::uint32_t r, DisagreementKind kind, const arma::mat& rater_groups,
                         const StopCheck& stop);

// mus_fleiss_cpp's result, refusals and errors, in the same order.
arma::vec fast_mus_fleiss(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                          std::uint32_t r, DisagreementKind kind, const StopCheck& stop);

}  // namespace kovrin

#endif
