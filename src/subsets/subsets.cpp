#include "subsets/subsets.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/limits.h"
#include "subsets/combinations.h"
#include "subsets/fast_means.h"

namespace kovrin {

namespace {

using rater_index = std::int32_t;

// The limits that keep the enumeration defined and its count exact, checked before
// anything is allocated or enumerated.
void check_subsets(arma::uword n_raters, std::uint32_t k) {
  if (k > n_raters) {
    throw std::invalid_argument("muds(): k = " + std::to_string(k) + " exceeds the number of raters (" +
                                std::to_string(n_raters) + " columns of ratings)");
  }
  if (n_raters > std::uint64_t(std::numeric_limits<rater_index>::max())) {
    throw std::length_error("muds(): " + std::to_string(n_raters) +
                            " raters (columns of ratings) exceed the limit of " +
                            std::to_string(std::numeric_limits<rater_index>::max()));
  }
  if (detail::binomial_up_to(n_raters, k, max_count) > max_count) {
    throw std::length_error("muds(): k = " + std::to_string(k) + " of " + std::to_string(n_raters) +
                            " raters gives more than " + std::to_string(max_count) +
                            " subsets, the most one run can count");
  }
}

}  // namespace

arma::vec muds(arma::mat ratings, std::uint32_t k, DisagreementFn f, StopCheck stop) {
  const arma::uword n_items = ratings.n_rows;
  const arma::uword n_raters = ratings.n_cols;
  check_subsets(n_raters, k);

  std::vector<rater_index> raters(n_raters);
  std::iota(raters.begin(), raters.end(), rater_index(0));

  const mu visited = for_each_combination(raters.begin(), raters.begin() + k, raters.end(),
                                          mu(std::move(ratings), std::move(f), k, std::move(stop)));

  arma::vec result(n_items);
  const double count = double(visited.count);
  for (arma::uword i = 0; i < n_items; ++i) result(i) = visited.sums(i) / count;
  return result;
}

// Despite its name, the fast path: the routine _kovrin_muds_simple_cpp is named after
// this function, and both names are fixed. With the kind known, the fast paths of
// fast_means.h apply; they give muds' results bit for bit.
arma::vec muds_simple_cpp(arma::mat ratings, std::uint32_t k, DisagreementKind kind, StopCheck stop) {
  check_subsets(ratings.n_cols, k);
  return fast_muds(ratings, k, kind, stop);
}

arma::vec muds_plain_cpp(arma::mat ratings, std::uint32_t k, DisagreementKind kind, StopCheck stop) {
  return muds(std::move(ratings), k, select_disagreement(kind), std::move(stop));
}

}  // namespace kovrin
