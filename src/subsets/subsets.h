// Observed disagreement over rater subsets: for every item, the disagreement among the
// ratings of k raters, averaged over all C(n_raters, k) subsets of k raters.
//
// muds visits the subsets with for_each_combination (combinations.h) over an array of
// rater indices and the function object mu, which scores every item on the subset
// standing in front and keeps the running sums; no subset is ever stored.
// muds_simple_cpp is the front end that takes a kind code instead of a function; with
// the kind known it runs the fast paths of fast_means.h, which give the same bits.
// muds and mu are the plain path: the routines call it only through the plain-path
// routine that lets the R tests compare both paths on one call; the C++ tests and the
// fuzzer compare them directly.
#ifndef KOVRIN_SUBSETS_SUBSETS_H
#define KOVRIN_SUBSETS_SUBSETS_H

#include <armadillo>

#include <cstdint>
#include <utility>

#include "common/vocabulary.h"
#include "disagreement/disagreement.h"

namespace kovrin {

// Running sums of each item's disagreement over the subsets visited so far, named
// after the mean disagreement mu it accumulates. Moved into and out of the
// enumeration, so its matrix, function and sums are never copied there; its fields
// are public because the caller reads count and sums from the object it gets back.
class mu {
 public:
  mu(arma::mat item_ratings, DisagreementFn f, std::uint32_t subset_size,
     StopCheck stop_check)
      : ratings(std::move(item_ratings)),
        disagreement(std::move(f)),
        k(subset_size),
        count(0),
        sums(ratings.n_rows, arma::fill::zeros),
        poll(std::move(stop_check)) {}

  // [first, last) holds the k rater indices of the current subset, ascending.
  // Always returns false: every subset is visited.
  template <typename Iter>
  bool operator()(Iter first, Iter last) {
    for (arma::uword i = 0; i < ratings.n_rows; ++i) {
      poll(k + 1);
      const auto row = ratings.row(i);
      arma::vec v(k, arma::fill::zeros);
      arma::uword j = 0;
      for (Iter q = first; q != last; ++q, ++j) v(j) = row(static_cast<arma::uword>(*q));
      sums(i) += disagreement(std::move(v));
    }
    ++count;
    return false;
  }

  arma::mat ratings;
  DisagreementFn disagreement;
  std::uint32_t k;
  std::int32_t count;  // muds refuses any run of more than 2^31 - 1 subsets
  arma::vec sums;
  StopPoll poll;  // told of the work of every item of every subset
};

// Mean disagreement f of every item (row of ratings) over all subsets of k raters
// (columns), each subset's ratings in ascending rater order; sums are accumulated in
// lexicographic subset order and divided by the subset count once at the end.
// Costs C(n_raters, k) * n_items calls of f. Throws std::invalid_argument when k
// exceeds the number of raters and std::length_error when there are more than
// 2^31 - 1 subsets, both before any work; errors of f pass through unchanged.
arma::vec muds(arma::mat ratings, std::uint32_t k, DisagreementFn f, StopCheck stop);

// muds with the disagreement function that kind selects: the same results and
// refusals, computed by the fast paths (fast_means.h).
arma::vec muds_simple_cpp(arma::mat ratings, std::uint32_t k, DisagreementKind kind,
                          StopCheck stop);

// muds with the disagreement function that kind selects, by the plain enumeration:
// the twin of muds_simple_cpp that R reaches (internally) to compare the two paths.
arma::vec muds_plain_cpp(arma::mat ratings, std::uint32_t k, DisagreementKind kind,
                         StopCheck stop);

}  // namespace kovrin

#endif
