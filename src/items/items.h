// Per-item parts of the coefficients on any table, complete or with missing
// ratings (NaN), on one or several threads.
//
// Observed terms: each item's present ratings, in rater order, form one row of a
// compact matrix with as many columns as the item has ratings, and the subset means
// of fast_muds run on those rows. An item's result depends on its own ratings only,
// so chunks of items give the bits of one call over the whole table, whichever
// thread computes them.
#ifndef KOVRIN_ITEMS_ITEMS_H
#define KOVRIN_ITEMS_ITEMS_H

#include <armadillo>

#include <cstdint>

#include "disagreement/disagreement.h"
#include "items/table.h"

namespace kovrin {

// For every item (row of ratings, NaN = missing), the mean disagreement over the
// k-subsets of its present ratings; k = 0 takes all its present ratings at once.
// Items with fewer than k ratings (fewer than 2 for k = 0) get NaN. Without NaN and
// with k >= 1 this is muds_simple_cpp, bit for bit, for every thread count; calls
// stop about once per item. Needs C(n_cols, k) <= 2^31 - 1 (else std::length_error).
arma::vec present_means(TableView ratings, std::uint32_t k, DisagreementKind kind,
                        std::uint32_t threads, StopCheck stop);

// mus_fleiss_cpp and mus_cohen_cpp computed on chunks of items by `threads` threads:
// the same bits and the same refusals as one call over the whole table.
arma::vec mus_fleiss_threads(TableView ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                             DisagreementKind kind, std::uint32_t threads, StopCheck stop);
arma::vec mus_cohen_threads(TableView ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                            DisagreementKind kind, arma::mat rater_groups, std::uint32_t threads,
                            StopCheck stop);

}  // namespace kovrin

#endif
