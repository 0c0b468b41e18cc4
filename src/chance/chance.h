// Chance disagreement per item: each held rating set against every tuple of r - 1
// values that other raters could give, each tuple scored by a disagreement function
// and weighted by its probability. Cohen type: raters come in groups and each other
// rater of a group draws from its own column of probs. Fleiss type: every column of
// ratings is held once and all values are drawn from the held rater's column.
//
// Index tuples are the base-K numbers t = 0 ... K^(r-1) - 1 written with r - 1
// digits, first digit most significant; y builds the rating tuple handed to the
// disagreement function and product forms a weight. Terms reach each item's
// accumulator in a fixed loop order and are divided once at the end, so results
// are reproducible to the bit.
//
// Arguments without a meaningful result are refused before any work: r = 0
// (std::invalid_argument), more than 2^31 - 1 index tuples and tuples longer than
// max_tuple_length (std::length_error), and in the Fleiss type probs with fewer rows
// than values where those rows would be read (std::invalid_argument). A group entry
// that names no column fails only where it is used as an index, so entries that are
// never read cannot fail a call.
#ifndef KOVRIN_CHANCE_CHANCE_H
#define KOVRIN_CHANCE_CHANCE_H

#include <armadillo>
#include <cstdint>
#include <vector>

#include "common/limits.h"
#include "common/vocabulary.h"
#include "disagreement/disagreement.h"

namespace kovrin {

// Value indices of one index tuple, d[0] most significant.
using IndexTuple = std::vector<std::uint32_t>;

namespace detail {

// K^(r-1) for r >= 1 in integer arithmetic: exact when it fits in 64 bits, else
// UINT64_MAX. K = 0 and K = 1 are answered at once, so any r costs at most 64 steps.
std::uint64_t tuple_count(std::uint32_t values, std::uint32_t r);

// Writes index tuple number t into d (whose size, r - 1, is kept): d.back() = t mod K,
// then t / K and so on towards d[0]. Requires K >= 1 and t < K^size.
void set_index_tuple(std::uint32_t t, std::uint32_t values, IndexTuple& d);

}  // namespace detail

// The rating tuple: ratings(row, col) followed by values[tuple[0]], ...,
// values[tuple[r - 2]]. Throws std::out_of_range ("Mat::operator(): index out of
// bounds") when row or col lies outside ratings. The tuple entries are read without
// a check and must be below values.n_elem; r >= 1 and tuple.size() >= r - 1.
arma::vec y(const IndexTuple& tuple, std::uint32_t row, std::uint32_t col, const arma::mat& ratings,
            const arma::vec& values, std::uint32_t r);

// vector[indices[0]] * vector[indices[1]] * ..., left to right from 1.0 (1.0 for no
// indices). Unchecked reads: every index must be below vector.n_elem.
double product(const arma::vec& vector, const IndexTuple& indices);

// mus_cohen and mus_fleiss are the plain paths, each term built by y and scored by f:
// the routines reach them only through the plain-path routines kept so that the R
// tests can compare both paths on one call; the C++ tests and the fuzzer compare
// them directly. The _cpp front ends run the fast paths of fast_chance.h.

// Cohen-type chance disagreement of every row of ratings, averaged over the
// n_G x r_G (group, held position) pairs of rater_groups, whose entries are column
// indices into ratings and probs, truncated toward zero. Calls f
// K^(r-1) x n_G x r_G x n_X times and reports its work to a StopPoll of stop (inside
// each tuple too, per item). Index faults throw std::out_of_range
// ("Mat::operator(): index out of bounds"), and so does an entry of -1 or less; an entry that is NaN, +Inf or 2^32 or more throws
// std::invalid_argument naming it. No groups give NaN entries.
arma::vec mus_cohen(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                    DisagreementFn f, arma::mat rater_groups, StopCheck stop);

// mus_cohen with the disagreement function that kind selects.
arma::vec mus_cohen_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                        DisagreementKind kind, arma::mat rater_groups, StopCheck stop);

// mus_cohen with the disagreement function that kind selects, by the plain terms: the
// twin of mus_cohen_cpp that R reaches (internally) to compare the two paths.
arma::vec mus_cohen_plain_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                              DisagreementKind kind, arma::mat rater_groups,
                              StopCheck stop);

// Fleiss-type chance disagreement of every row of ratings, averaged over its C_X
// columns, each held rater's values drawn from its own column of probs. Calls f
// K^(r-1) x n_X x C_X times and reports its work to a StopPoll of stop, per item.
// Fewer columns of probs than of ratings throw std::out_of_range ("Mat::col(): index
// out of bounds"); fewer rows of probs than values, when they would be read,
// std::invalid_argument. No columns give NaN entries.
arma::vec mus_fleiss(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                     DisagreementFn f, StopCheck stop);

// mus_fleiss with the disagreement function that kind selects.
arma::vec mus_fleiss_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                         DisagreementKind kind, StopCheck stop);

// mus_fleiss with the disagreement function that kind selects, by the plain terms.
arma::vec mus_fleiss_plain_cpp(arma::mat ratings, arma::vec values, arma::mat probs,
                               std::uint32_t r, DisagreementKind kind, StopCheck stop);

}  // namespace kovrin

#endif
