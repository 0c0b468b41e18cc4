// The loops shared by the plain and the fast chance terms (chance.cpp and
// fast_chance.cpp), with every refusal and index check in its place, so that both
// paths raise the same errors, in the same order, for the same inputs. A Terms type
// supplies the terms: start_tuple(d, poll) and add(d, held, m, w, poll) for the Cohen
// type, add_tuple(d, w, poll) for the Fleiss type, adding to each item's accumulator
// w[i] and reporting its work to poll.
#ifndef KOVRIN_CHANCE_LOOPS_H
#define KOVRIN_CHANCE_LOOPS_H

#include <armadillo>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "chance/chance.h"
#include "disagreement/kernels.h"

namespace kovrin::detail {

using kernel::column_out_of_bounds;
constexpr const char* const element_out_of_bounds = kernel::index_out_of_bounds;

// What a group entry of -1 or less selects: no column count can exceed it, so every
// bounds check against it fails, as it must.
constexpr std::uint32_t no_column = std::numeric_limits<std::uint32_t>::max();

constexpr double two_to_32 = 4294967296.0;

inline std::string count_of(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

inline std::string format_entry(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  std::ostringstream out;
  out.precision(17);
  out << x;
  return out.str();
}

// Column index of rater_groups(a, h): truncated toward zero. An entry that is no
// index at all (NaN, +Inf, 2^32 or more) is refused here, when it is about to be
// used, so an entry the computation never reads cannot fail a call.
inline std::uint32_t group_column(const arma::mat& groups, arma::uword a, arma::uword h) {
  const double x = groups.at(a, h);
  if (x <= -1.0) return no_column;
  if (!(x < two_to_32)) {
    throw std::invalid_argument("rater_groups[" + std::to_string(a + 1) + ", " +
                                std::to_string(h + 1) + "] is " + format_entry(x) +
                                ", which is not a column index: group entries must be "
                                "finite and below 2^32");
  }
  return truncate_to_u32(x);
}

// The refusals that do not depend on the kind of computation, in this order: r = 0,
// too many tuples, tuples too long to hold. Returns the number of tuples.
inline std::uint32_t checked_tuple_count(std::uint32_t values, std::uint32_t r) {
  if (r == 0) {
    throw std::invalid_argument(
        "r is 0, but a rating tuple holds at least the held rating: r must be at least 1");
  }
  const std::uint64_t count = detail::tuple_count(values, r);
  if (count > max_count) {
    std::ostringstream message;
    message << "too many index tuples: values has " << values << " entries and r is " << r
            << ", so there are " << values << "^" << (r - 1);
    if (count != std::numeric_limits<std::uint64_t>::max()) message << " = " << count;
    message << ", more than " << max_count << "; use fewer values or a smaller r";
    throw std::length_error(message.str());
  }
  if (count > 0 && r > max_tuple_length) {
    throw std::length_error("r is " + std::to_string(r) + ", longer than the " +
                            std::to_string(max_tuple_length) +
                            " values a rating tuple may hold (a negative r arrives as 2^32 + r)"
                            "; use a smaller r");
  }
  return static_cast<std::uint32_t>(count);
}

// Entry i becomes w[i] / divisor, a true division each.
inline arma::vec divided(arma::vec w, double divisor) {
  for (arma::uword i = 0; i < w.n_elem; ++i) w[i] = w[i] / divisor;
  return w;
}

// Calls body(d) with each of the index tuples in turn, numbers 0 to tuples - 1.
template <typename Body>
void for_each_tuple(std::uint32_t tuples, std::uint32_t n_values, std::uint32_t r, StopPoll& poll,
                    Body&& body) {
  IndexTuple d(tuples > 0 ? r - 1 : 0);
  for (std::uint32_t t = 0; t < tuples; ++t) {
    poll(r);
    set_index_tuple(t, n_values, d);
    body(d);
  }
}

// The Cohen-type loops, with every check in its place: tuple, group, held position,
// then the weight and its checks; terms.add then adds one term per item. Plain and
// fast terms share these loops, so both raise the same errors for the same inputs.
// Work is reported to one StopPoll: here per weight, by the terms per item.
template <typename Terms>
arma::vec cohen_loops(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                      std::uint32_t r, const arma::mat& rater_groups, const StopCheck& stop,
                      Terms& terms) {
  const std::uint32_t n_values = values.n_elem;
  const std::uint32_t tuples = checked_tuple_count(n_values, r);
  const arma::uword items = ratings.n_rows;
  const arma::uword groups = rater_groups.n_rows;
  const arma::uword positions = rater_groups.n_cols;

  StopPoll poll(stop);
  arma::vec w(items, arma::fill::zeros);
  for_each_tuple(tuples, n_values, r, poll, [&](const IndexTuple& d) {
    terms.start_tuple(d, poll);
    for (arma::uword a = 0; a < groups; ++a) {
      for (arma::uword h = 0; h < positions; ++h) {
        poll(r);
        // Computed once per (tuple, group, position), before the items, so its
        // checks run even when ratings has no rows.
        double m = 1.0;
        for (std::uint32_t k = 0; k + 1 < r; ++k) {
          if (k + 1 >= positions) throw std::out_of_range(element_out_of_bounds);
          if (d[k] >= probs.n_rows) throw std::out_of_range(element_out_of_bounds);
          const arma::uword other = k < h ? k : k + 1;
          const std::uint32_t column = group_column(rater_groups, a, other);
          if (column >= probs.n_cols) throw std::out_of_range(element_out_of_bounds);
          m *= probs.at(d[k], column);
        }
        if (items == 0) continue;
        terms.add(d, group_column(rater_groups, a, h), m, w, poll);
      }
    }
  });
  const std::uint32_t held_count = static_cast<std::uint32_t>(groups * positions);
  return divided(std::move(w), static_cast<double>(held_count));
}

// The Fleiss-type refusal and loop over tuples; terms.add_tuple adds the terms of
// every item and rater for one tuple, in that order.
template <typename Terms>
arma::vec fleiss_loops(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                       std::uint32_t r, const StopCheck& stop, Terms& terms) {
  const std::uint32_t n_values = values.n_elem;
  const std::uint32_t tuples = checked_tuple_count(n_values, r);
  const arma::uword items = ratings.n_rows;
  const arma::uword raters = ratings.n_cols;

  // Weights read rows 0 ... K - 1 of probs without a check. Refuse a shorter probs
  // only when such a read would come: never without tuples, items or raters, and
  // not where the column check fails first. That check fails in the first tuple,
  // which reads row 0 only; with no row at all it is raised here, before that read.
  if (r >= 2 && tuples > 0 && items > 0 && raters > 0 && probs.n_rows < n_values) {
    if (probs.n_cols < raters) {
      if (probs.n_rows == 0) throw std::out_of_range(column_out_of_bounds);
    } else {
      throw std::invalid_argument("probs has " + count_of(probs.n_rows, "row", "rows") +
                                  " but values has " + count_of(n_values, "entry", "entries") +
                                  ": with r >= 2, probs needs a row for every value");
    }
  }

  StopPoll poll(stop);
  arma::vec w(items, arma::fill::zeros);
  for_each_tuple(tuples, n_values, r, poll, [&](const IndexTuple& d) { terms.add_tuple(d, w, poll); });
  return divided(std::move(w), static_cast<double>(raters));
}

// An alias of column j of probs, not a copy.
inline arma::vec column_of(const arma::mat& probs, arma::uword j) {
  return arma::vec(const_cast<double*>(probs.colptr(j)), probs.n_rows, false, true);
}

}  // namespace kovrin::detail

#endif
