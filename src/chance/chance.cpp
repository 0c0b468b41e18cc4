#include "chance/chance.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace kovrin {

namespace {

// Armadillo's messages for the same faults, so callers see one text whichever layer
// detects them.
constexpr const char* element_out_of_bounds = "Mat::operator(): index out of bounds";
constexpr const char* column_out_of_bounds = "Mat::col(): index out of bounds";

// What a group entry of -1 or less selects: no column count can exceed it, so every
// bounds check against it fails, as it must.
constexpr std::uint32_t no_column = std::numeric_limits<std::uint32_t>::max();

constexpr double two_to_32 = 4294967296.0;

std::string count_of(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string format_entry(double x) {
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
std::uint32_t group_column(const arma::mat& groups, arma::uword a, arma::uword h) {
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
std::uint32_t checked_tuple_count(std::uint32_t values, std::uint32_t r) {
  if (r == 0) {
    throw std::invalid_argument(
        "r is 0, but a rating tuple holds at least the held rating: r must be at least 1");
  }
  const std::uint64_t count = detail::tuple_count(values, r);
  if (count > max_tuple_count) {
    std::ostringstream message;
    message << "too many index tuples: values has " << values << " entries and r is " << r
            << ", so there are " << values << "^" << (r - 1);
    if (count != std::numeric_limits<std::uint64_t>::max()) message << " = " << count;
    message << ", more than " << max_tuple_count << "; use fewer values or a smaller r";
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
arma::vec divided(arma::vec w, double divisor) {
  for (arma::uword i = 0; i < w.n_elem; ++i) w[i] = w[i] / divisor;
  return w;
}

}  // namespace

namespace detail {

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
  if (row >= ratings.n_rows || col >= ratings.n_cols) {
    throw std::out_of_range(element_out_of_bounds);
  }
  u[0] = ratings.at(row, col);
  for (std::uint32_t k = 0; k + 1 < r; ++k) u[k + 1] = values[tuple[k]];
  return u;
}

double product(const arma::vec& vector, const IndexTuple& indices) {
  double result = 1.0;
  for (const std::uint32_t index : indices) result *= vector[index];
  return result;
}

arma::vec mus_cohen(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                    DisagreementFn f, arma::mat rater_groups, StopCheck stop) {
  const std::uint32_t n_values = values.n_elem;
  const std::uint32_t tuples = checked_tuple_count(n_values, r);
  const arma::uword items = ratings.n_rows;
  const arma::uword groups = rater_groups.n_rows;
  const arma::uword positions = rater_groups.n_cols;

  arma::vec w(items, arma::fill::zeros);
  IndexTuple d(tuples > 0 ? r - 1 : 0);
  for (std::uint32_t t = 0; t < tuples; ++t) {
    stop();
    detail::set_index_tuple(t, n_values, d);
    for (arma::uword a = 0; a < groups; ++a) {
      for (arma::uword h = 0; h < positions; ++h) {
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
        const std::uint32_t held = group_column(rater_groups, a, h);
        for (arma::uword i = 0; i < items; ++i) {
          w[i] = w[i] + f(y(d, i, held, ratings, values, r)) * m;
        }
      }
    }
  }
  const std::uint32_t held_count = static_cast<std::uint32_t>(groups * positions);
  return divided(std::move(w), static_cast<double>(held_count));
}

arma::vec mus_cohen_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                        DisagreementKind kind, arma::mat rater_groups, StopCheck stop) {
  return mus_cohen(std::move(ratings), std::move(values), std::move(probs), r,
                   select_disagreement(kind), std::move(rater_groups), std::move(stop));
}

arma::vec mus_fleiss(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                     DisagreementFn f, StopCheck stop) {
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

  arma::vec w(items, arma::fill::zeros);
  IndexTuple d(tuples > 0 ? r - 1 : 0);
  for (std::uint32_t t = 0; t < tuples; ++t) {
    stop();
    detail::set_index_tuple(t, n_values, d);
    for (arma::uword i = 0; i < items; ++i) {
      for (arma::uword j = 0; j < raters; ++j) {
        if (j >= probs.n_cols) throw std::out_of_range(column_out_of_bounds);
        // An alias of column j, not a copy: the weight is formed for every (t, i, j).
        const arma::vec column(const_cast<double*>(probs.colptr(j)), probs.n_rows, false, true);
        const double m = product(column, d);
        w[i] = w[i] + f(y(d, i, j, ratings, values, r)) * m;
      }
    }
  }
  return divided(std::move(w), static_cast<double>(raters));
}

arma::vec mus_fleiss_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                         DisagreementKind kind, StopCheck stop) {
  return mus_fleiss(std::move(ratings), std::move(values), std::move(probs), r,
                    select_disagreement(kind), std::move(stop));
}

}  // namespace kovrin
