/*
 * Adds up disagreements of rating tuples times their weights, in a Cohen and a Fleiss form. Each
 * form has a plain version, where PlainTerms supplies the terms to the shared loops of
 * chance/loops.h, and a fast one that is called with the same arguments. In the plain terms add()
 * is given its weight, while add_tuple() forms one per rater with product(); both build the scored
 * tuple with y().
 */
#include "chance/chance.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "chance/fast_chance.h"
#include "chance/loops.h"

namespace kovrin {

namespace detail {

// Gives values to the power r - 1, or the largest uint64_t once that would overflow; 3 values and
// r = 4 give 27. The overflow test divides before multiplying, and the early return for 0 values
// keeps that division defined.
std::uint64_t tuple_count(std::uint32_t values, std::uint32_t r) {
  if (r == 1 || values == 1) return 1;
  if (values == 0) return 0;
  std::uint64_t count = 1;
  for (std::uint32_t e = r - 1; e > 0; --e) {
    if (count > std::numeric_limits<std::uint64_t>::max() / values) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    count *= values;
  }
  return count;
}

// Writes t in base values with the last entry changing fastest: t = 5 with 3 values and two
// entries gives (1, 2).
void set_index_tuple(std::uint32_t t, std::uint32_t values, IndexTuple& d) {
  std::uint32_t rest = t;
  for (std::size_t k = d.size(); k-- > 0;) {
    d[k] = rest % values;
    rest /= values;
  }
}

}  // namespace detail

arma::vec y(const IndexTuple& tuple, std::uint32_t row, std::uint32_t col, const arma::mat& ratings,
            const arma::vec& values, std::uint32_t r) {
  arma::vec u(r, arma::fill::zeros);
  // Armadillo's at() does no bounds check, so the indices are tested first.
  if (row >= ratings.n_rows || col >= ratings.n_cols) {
    throw std::out_of_range(detail::element_out_of_bounds);
  }
  u[0] = ratings.at(row, col);
  for (std::uint32_t k = 0; k + 1 < r; ++k) u[k + 1] = values[tuple[k]];
  return u;
}

// An empty tuple, as with r = 1, leaves the product at 1.
double product(const arma::vec& vector, const IndexTuple& indices) {
  double result = 1.0;
  for (const std::uint32_t index : indices) result *= vector[index];
  return result;
}

namespace {

using detail::column_of;
using detail::column_out_of_bounds;

// The terms exactly as written: a rating tuple built by y and scored by f for every
// item, with the weight formed anew for every (tuple, item, rater) in the Fleiss type.
struct PlainTerms {
  const arma::mat& ratings;
  const arma::vec& values;
  const arma::mat& probs;
  std::uint32_t r;
  const DisagreementFn& f;

  void start_tuple(const IndexTuple&, StopPoll&) {}

  void add(const IndexTuple& d, std::uint32_t held, double m, arma::vec& w, StopPoll& poll) {
    for (arma::uword i = 0; i < ratings.n_rows; ++i) {
      poll(r);
      w[i] = w[i] + f(y(d, i, held, ratings, values, r)) * m;
    }
  }

  void add_tuple(const IndexTuple& d, arma::vec& w, StopPoll& poll) {
    for (arma::uword i = 0; i < ratings.n_rows; ++i) {
      for (arma::uword j = 0; j < ratings.n_cols; ++j) {
        poll(r);
        // Tested before the column is taken, so probs with fewer columns than ratings ends in an
        // exception.
        if (j >= probs.n_cols) throw std::out_of_range(column_out_of_bounds);
        const double m = product(column_of(probs, j), d);
        w[i] = w[i] + f(y(d, i, j, ratings, values, r)) * m;
      }
    }
  }
};

}  // namespace

arma::vec mus_cohen(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                    DisagreementFn f, arma::mat rater_groups, StopCheck stop) {
  // terms keeps references to this function's own parameters, so it must not outlive the call.
  PlainTerms terms{ratings, values, probs, r, f};
  return detail::cohen_loops(ratings, values, probs, r, rater_groups, stop, terms);
}

arma::vec mus_cohen_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                        DisagreementKind kind, arma::mat rater_groups, StopCheck stop) {
  return fast_mus_cohen(ratings, values, probs, r, kind, rater_groups, stop);
}

arma::vec mus_cohen_plain_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                              DisagreementKind kind, arma::mat rater_groups, StopCheck stop) {
  return mus_cohen(std::move(ratings), std::move(values), std::move(probs), r,
                   select_disagreement(kind), std::move(rater_groups), std::move(stop));
}

arma::vec mus_fleiss(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                     DisagreementFn f, StopCheck stop) {
  PlainTerms terms{ratings, values, probs, r, f};
  return detail::fleiss_loops(ratings, values, probs, r, stop, terms);
}

arma::vec mus_fleiss_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                         DisagreementKind kind, StopCheck stop) {
  // The kind is passed on as it is, unlike in the plain version below, which first resolves it
  // with select_disagreement().
  return fast_mus_fleiss(ratings, values, probs, r, kind, stop);
}

arma::vec mus_fleiss_plain_cpp(arma::mat ratings, arma::vec values, arma::mat probs,
                               std::uint32_t r, DisagreementKind kind, StopCheck stop) {
  return mus_fleiss(std::move(ratings), std::move(values), std::move(probs), r,
                    select_disagreement(kind), std::move(stop));
}

}  // namespace kovrin
