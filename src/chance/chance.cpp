#include "chance/chance.h"

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "disagreement/distinct_ratings.h"
#include "disagreement/kernels.h"

namespace kovrin {

namespace {

using kernel::column_out_of_bounds;
constexpr const char* const element_out_of_bounds = kernel::index_out_of_bounds;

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

namespace {

// The Cohen-type loops, with every check in its place: tuple, group, held position,
// then the weight and its checks; terms.add then adds one term per item. Plain and
// fast terms share these loops, so both raise the same errors for the same inputs.
template <typename Terms>
arma::vec cohen_loops(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                      std::uint32_t r, const arma::mat& rater_groups, const StopCheck& stop,
                      Terms& terms) {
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
    terms.start_tuple(d);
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
        terms.add(d, group_column(rater_groups, a, h), m, w);
      }
    }
  }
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

  arma::vec w(items, arma::fill::zeros);
  IndexTuple d(tuples > 0 ? r - 1 : 0);
  for (std::uint32_t t = 0; t < tuples; ++t) {
    stop();
    detail::set_index_tuple(t, n_values, d);
    terms.add_tuple(d, w);
  }
  return divided(std::move(w), static_cast<double>(raters));
}

// An alias of column j of probs, not a copy.
arma::vec column_of(const arma::mat& probs, arma::uword j) {
  return arma::vec(const_cast<double*>(probs.colptr(j)), probs.n_rows, false, true);
}

// The terms exactly as written: a rating tuple built by y and scored by f for every
// item, with the weight formed anew for every (tuple, item, rater) in the Fleiss type.
struct PlainTerms {
  const arma::mat& ratings;
  const arma::vec& values;
  const arma::mat& probs;
  std::uint32_t r;
  const DisagreementFn& f;

  void start_tuple(const IndexTuple&) {}

  void add(const IndexTuple& d, std::uint32_t held, double m, arma::vec& w) {
    for (arma::uword i = 0; i < ratings.n_rows; ++i) {
      w[i] = w[i] + f(y(d, i, held, ratings, values, r)) * m;
    }
  }

  void add_tuple(const IndexTuple& d, arma::vec& w) {
    for (arma::uword i = 0; i < ratings.n_rows; ++i) {
      for (arma::uword j = 0; j < ratings.n_cols; ++j) {
        if (j >= probs.n_cols) throw std::out_of_range(column_out_of_bounds);
        const double m = product(column_of(probs, j), d);
        w[i] = w[i] + f(y(d, i, j, ratings, values, r)) * m;
      }
    }
  }
};

// The same terms, added in the same order, with what does not depend on the item
// computed once per tuple: a term's disagreement depends only on the held rating and
// the tuple, so it is evaluated once per distinct rating (by bit pattern), and the
// Fleiss weight of a rater once per tuple. The kernel is selected at compile time.
//
// Only absolute can fail on a tuple of r >= 1 ratings, on a NaN; its tuples holding
// a NaN are not tabulated but fail where the plain terms would, with the same error.
template <typename Kernel>
class FastTerms {
 public:
  FastTerms(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
            std::uint32_t r)
      : ratings_(ratings),
        values_(values),
        probs_(probs),
        r_(r),
        distinct_ratings_(ratings),
        distinct_(distinct_ratings_.values()),
        codes_(distinct_ratings_.codes()) {
    if constexpr (fails_on_nan) {
      column_has_nan_.assign(ratings.n_cols, false);
      for (arma::uword j = 0; j < ratings.n_cols; ++j)
        column_has_nan_[j] = ratings.col(j).has_nan();
    }
  }

  void start_tuple(const IndexTuple& d) {
    if (!kernel_) {  // first tuple: there is one, so r is within the accepted length
      kernel_.emplace(r_);
      tuple_.resize(r_);
      table_.resize(distinct_.size());
    }
    tuple_has_nan_ = false;
    for (std::uint32_t k = 0; k + 1 < r_; ++k) {
      tuple_[k + 1] = values_[d[k]];
      tuple_has_nan_ = tuple_has_nan_ || std::isnan(tuple_[k + 1]);
    }
    for (std::size_t c = 0; c < distinct_.size(); ++c) {
      tuple_[0] = distinct_[c];
      if (fails_on_nan && (tuple_has_nan_ || std::isnan(distinct_[c]))) continue;
      table_[c] = (*kernel_)(tuple_.data(), r_);
    }
  }

  void add(const IndexTuple&, std::uint32_t held, double m, arma::vec& w) {
    if (held >= ratings_.n_cols) throw std::out_of_range(element_out_of_bounds);
    if (fails_on_nan && (tuple_has_nan_ || column_has_nan_[held])) {
      throw std::logic_error(kernel::median_nan);
    }
    const std::uint32_t* const codes = codes_.data() + std::size_t(held) * ratings_.n_rows;
    for (arma::uword i = 0; i < ratings_.n_rows; ++i) w[i] = w[i] + table_[codes[i]] * m;
  }

  void add_tuple(const IndexTuple& d, arma::vec& w) {
    const arma::uword items = ratings_.n_rows;
    const arma::uword raters = ratings_.n_cols;
    // Without items the plain terms read nothing, and a probs too short for the later
    // tuples is only refused when there are items.
    if (items == 0) return;
    start_tuple(d);
    weights_.resize(raters);
    for (arma::uword j = 0; j < std::min<arma::uword>(raters, probs_.n_cols); ++j) {
      weights_[j] = product(column_of(probs_, j), d);
    }
    for (arma::uword i = 0; i < items; ++i) {
      for (arma::uword j = 0; j < raters; ++j) {
        if (j >= probs_.n_cols) throw std::out_of_range(column_out_of_bounds);
        const std::uint32_t code = codes_[i + j * items];
        if (fails_on_nan && (tuple_has_nan_ || std::isnan(distinct_[code]))) {
          throw std::logic_error(kernel::median_nan);
        }
        w[i] = w[i] + table_[code] * weights_[j];
      }
    }
  }

 private:
  static constexpr bool fails_on_nan = std::is_same_v<Kernel, kernel::Absolute>;

  const arma::mat& ratings_;
  const arma::vec& values_;
  const arma::mat& probs_;
  std::uint32_t r_;
  const DistinctRatings distinct_ratings_;
  const std::vector<double>& distinct_;
  const std::vector<std::uint32_t>& codes_;  // code of each rating, column-major as ratings
  std::vector<bool> column_has_nan_;
  std::optional<Kernel> kernel_;
  std::vector<double> tuple_;  // the held rating, then the tuple's values
  bool tuple_has_nan_ = false;
  std::vector<double> table_;    // disagreement by code of the held rating
  std::vector<double> weights_;  // Fleiss weight by rater
};

}  // namespace

arma::vec mus_cohen(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                    DisagreementFn f, arma::mat rater_groups, StopCheck stop) {
  PlainTerms terms{ratings, values, probs, r, f};
  return cohen_loops(ratings, values, probs, r, rater_groups, stop, terms);
}

arma::vec mus_cohen_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                        DisagreementKind kind, arma::mat rater_groups, StopCheck stop) {
  return kernel::with_kernel(kind, 0, [&](auto selected) {
    FastTerms<decltype(selected)> terms(ratings, values, probs, r);
    return cohen_loops(ratings, values, probs, r, rater_groups, stop, terms);
  });
}

arma::vec mus_fleiss(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                     DisagreementFn f, StopCheck stop) {
  PlainTerms terms{ratings, values, probs, r, f};
  return fleiss_loops(ratings, values, probs, r, stop, terms);
}

arma::vec mus_fleiss_cpp(arma::mat ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                         DisagreementKind kind, StopCheck stop) {
  return kernel::with_kernel(kind, 0, [&](auto selected) {
    FastTerms<decltype(selected)> terms(ratings, values, probs, r);
    return fleiss_loops(ratings, values, probs, r, stop, terms);
  });
}

}  // namespace kovrin
