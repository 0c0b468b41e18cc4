#include "chance/fast_chance.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "chance/loops.h"
#include "common/distinct_ratings.h"
#include "disagreement/kernels.h"

namespace kovrin {

namespace {

using detail::column_of;
using detail::column_out_of_bounds;
using detail::element_out_of_bounds;

// The columns of ratings that a Cohen-type call can hold: those named by an entry of
// rater_groups that detail::group_column accepts, ascending. Entries it refuses are
// left out; they fail in the loops, where the plain terms fail.
std::vector<arma::uword> held_columns(const arma::mat& ratings, const arma::mat& rater_groups) {
  std::vector<bool> held(ratings.n_cols, false);
  for (const double x : rater_groups) {
    if (x > -1.0 && x < detail::two_to_32 && truncate_to_u32(x) < ratings.n_cols) {
      held[truncate_to_u32(x)] = true;
    }
  }
  std::vector<arma::uword> columns;
  for (arma::uword j = 0; j < ratings.n_cols; ++j) {
    if (held[j]) columns.push_back(j);
  }
  return columns;
}

std::vector<arma::uword> all_columns(const arma::mat& ratings) {
  std::vector<arma::uword> columns(ratings.n_cols);
  for (arma::uword j = 0; j < ratings.n_cols; ++j) columns[j] = j;
  return columns;
}

// sums[i] += table[codes[i]] * weight for i in [0, n). The hottest loop of the Cohen
// type, kept out of line so that it holds its pointers and weight in registers
// whatever the size of the function around it, and aligned so that its few
// instructions never straddle a 64-byte fetch window.
[[gnu::noinline, gnu::aligned(64)]] void add_weighted(double* sums, const std::uint32_t* codes,
                                                      arma::uword n, const double* table,
                                                      double weight) {
  for (arma::uword i = 0; i < n; ++i) sums[i] = sums[i] + table[codes[i]] * weight;
}

// The fast terms of fast_chance.h, for both types. Only the columns a call can hold
// are coded, and a tuple is prepared when its first term is added, its table for the
// distinct ratings of those columns only: so no table is built where nothing is held,
// and a table never costs more kernel calls than the plain terms make in that tuple.
// A kernel fails on a tuple of r >= 1 ratings only on a NaN (Kernel::fails_on_nan);
// tuples holding a NaN are then not tabulated but fail where the plain terms would,
// with the same error.
template <typename Kernel>
class FastTerms {
 public:
  FastTerms(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
            std::uint32_t r, const std::vector<arma::uword>& held)
      : ratings_(ratings),
        values_(values),
        probs_(probs),
        r_(r),
        slot_(ratings.n_cols, no_slot),
        distinct_ratings_(code_held(ratings, held)),
        distinct_(distinct_ratings_.values()),
        codes_(distinct_ratings_.codes()) {
    for (std::size_t s = 0; s < held.size(); ++s) slot_[held[s]] = std::uint32_t(s);
    if constexpr (fails_on_nan) {
      column_has_nan_.assign(ratings.n_cols, false);
      for (const arma::uword j : held) column_has_nan_[j] = ratings.col(j).has_nan();
    }
  }

  // Nothing is prepared until a term of the tuple is added: a tuple whose loops hold
  // no rating costs what it costs the plain terms.
  void start_tuple(const IndexTuple&, StopPoll&) { prepared_ = false; }

  void add(const IndexTuple& d, std::uint32_t held, double m, arma::vec& w, StopPoll& poll) {
    if (held >= ratings_.n_cols) throw std::out_of_range(element_out_of_bounds);
    prepare(d, poll);
    if (fails_on_nan && (tuple_has_nan_ || column_has_nan_[held])) {
      throw std::logic_error(kernel::median_nan);
    }
    const std::uint32_t* const codes = codes_of(held);
    poll.blocks(ratings_.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      add_weighted(w.memptr() + begin, codes + begin, end - begin, table_.data(), m);
    });
  }

  void add_tuple(const IndexTuple& d, arma::vec& w, StopPoll& poll) {
    const arma::uword items = ratings_.n_rows;
    const arma::uword raters = ratings_.n_cols;
    // Without items or raters the plain terms read nothing, and a probs too short for
    // the later tuples is only refused when there are items.
    if (items == 0 || raters == 0) return;
    prepared_ = false;
    prepare(d, poll);
    weights_.resize(raters);
    for (arma::uword j = 0; j < std::min<arma::uword>(raters, probs_.n_cols); ++j) {
      weights_[j] = product(column_of(probs_, j), d);
    }
    // The Fleiss type holds every column, so codes_ lies as ratings does.
    const std::uint32_t* const codes = codes_.data();
    const double* const table = table_.data();
    const double* const weights = weights_.data();
    poll.blocks(items, raters, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        // The item's sum in a register: the same additions in the same order as on w[i].
        double sum = w[i];
        for (arma::uword j = 0; j < raters; ++j) {
          if (j >= probs_.n_cols) throw std::out_of_range(column_out_of_bounds);
          const std::uint32_t code = codes[i + j * items];
          if (fails_on_nan && (tuple_has_nan_ || std::isnan(distinct_[code]))) {
            throw std::logic_error(kernel::median_nan);
          }
          sum = sum + table[code] * weights[j];
        }
        w[i] = sum;
      }
    });
  }

 private:
  static constexpr bool fails_on_nan = Kernel::fails_on_nan;
  static constexpr std::uint32_t no_slot = 0xffffffffu;

  // All columns are coded in place; a subset of them from a copy of those columns.
  static DistinctRatings code_held(const arma::mat& ratings, const std::vector<arma::uword>& held) {
    if (held.size() == ratings.n_cols) return DistinctRatings(ratings);
    arma::mat copy(ratings.n_rows, held.size());
    for (std::size_t s = 0; s < held.size(); ++s) copy.col(s) = ratings.col(held[s]);
    return DistinctRatings(copy);
  }

  // Codes of column j of ratings, which must be a held column.
  const std::uint32_t* codes_of(arma::uword j) const {
    return codes_.data() + std::size_t(slot_[j]) * ratings_.n_rows;
  }

  // Once per tuple: the tuple's values, then its table of disagreements by code.
  void prepare(const IndexTuple& d, StopPoll& poll) {
    if (prepared_) return;
    prepared_ = true;
    if (!kernel_) {  // first tuple with a term: r is within the accepted length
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
      poll(r_);
      tuple_[0] = distinct_[c];
      if (fails_on_nan && (tuple_has_nan_ || std::isnan(distinct_[c]))) continue;
      table_[c] = (*kernel_)(tuple_.data(), r_);
    }
  }

  const arma::mat& ratings_;
  const arma::vec& values_;
  const arma::mat& probs_;
  std::uint32_t r_;
  std::vector<std::uint32_t> slot_;  // position of each held column among the coded ones
  const DistinctRatings distinct_ratings_;  // of the held columns
  const std::vector<double>& distinct_;
  const std::vector<std::uint32_t>& codes_;  // code of each held rating, column-major
  std::vector<bool> column_has_nan_;
  std::optional<Kernel> kernel_;
  std::vector<double> tuple_;  // the held rating, then the tuple's values
  bool tuple_has_nan_ = false;
  bool prepared_ = false;
  std::vector<double> table_;    // disagreement by code of the held rating
  std::vector<double> weights_;  // Fleiss weight by rater
};

}  // namespace

arma::vec fast_mus_cohen(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                         std::uint32_t r, DisagreementKind kind, const arma::mat& rater_groups,
                         const StopCheck& stop) {
  return kernel::with_kernel(disagreement_of(kind), [&](auto tag) {
    FastTerms<typename decltype(tag)::type> terms(ratings, values, probs, r,
                                                  held_columns(ratings, rater_groups));
    return detail::cohen_loops(ratings, values, probs, r, rater_groups, stop, terms);
  });
}

arma::vec fast_mus_fleiss(const arma::mat& ratings, const arma::vec& values, const arma::mat& probs,
                          std::uint32_t r, DisagreementKind kind, const StopCheck& stop) {
  return kernel::with_kernel(disagreement_of(kind), [&](auto tag) {
    FastTerms<typename decltype(tag)::type> terms(ratings, values, probs, r, all_columns(ratings));
    return detail::fleiss_loops(ratings, values, probs, r, stop, terms);
  });
}

}  // namespace kovrin
