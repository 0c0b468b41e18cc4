#include "coding/scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kovrin {

namespace {

// Larger spans are indexed by hashing: the window would outgrow the cache and the
// memory of a small table.
constexpr double largest_span = 16777216.0;  // 2^24

// Counts of whole numbers, keyed by their offset from an anchor, in a window that
// grows to twice its size (or to what the values need) whenever a value falls outside
// it, so that a table costs O(span) in growing; it closes for good once the values
// met span more than max_span.
class Window {
 public:
  explicit Window(std::int64_t max_span) : max_span_(max_span), open_(max_span >= 1) {}

  bool open() const { return open_; }

  // Returns whether the window is still open.
  bool add(std::int64_t key) {
    const std::uint64_t at = std::uint64_t(key) - std::uint64_t(base_);
    if (at < counts_.size()) {
      ++counts_[at];
      return true;
    }
    return grow(key);
  }

  void close() {
    open_ = false;
    counts_.clear();
  }

  // The keys of the first and last values met; needs an open window that counted one.
  std::int64_t first() const { return base_ + std::int64_t(first_used()); }
  std::int64_t last() const { return base_ + std::int64_t(last_used()); }

  arma::vec used_counts() const {
    const std::size_t from = first_used();
    const std::size_t to = last_used();
    arma::vec out(to - from + 1);
    for (std::size_t s = from; s <= to; ++s) out[s - from] = double(counts_[s]);
    return out;
  }

  bool counted() const { return open_ && !counts_.empty(); }

 private:
  static constexpr std::int64_t initial_size = 16;

  std::size_t first_used() const {
    std::size_t s = 0;
    while (counts_[s] == 0) ++s;
    return s;
  }
  std::size_t last_used() const {
    std::size_t s = counts_.size() - 1;
    while (counts_[s] == 0) --s;
    return s;
  }

  bool grow(std::int64_t key) {
    std::int64_t low = key;
    std::int64_t high = key;
    if (!counts_.empty()) {
      low = std::min(low, first());
      high = std::max(high, last());
    }
    const std::int64_t needed = high - low + 1;
    if (needed > max_span_) {
      close();
      return false;
    }
    const std::int64_t size = std::min(max_span_, std::max({needed, 2 * std::int64_t(counts_.size()), initial_size}));
    // The room to spare goes where the values moved.
    const std::int64_t base = counts_.empty() || key >= low + 1 ? low : low - (size - needed);
    std::vector<std::uint64_t> grown(std::size_t(size), 0);
    for (std::size_t s = 0; s < counts_.size(); ++s) {
      if (counts_[s] != 0) grown[std::size_t(base_ + std::int64_t(s) - base)] = counts_[s];
    }
    counts_ = std::move(grown);
    base_ = base;
    ++counts_[std::size_t(key - base_)];
    return true;
  }

  std::int64_t max_span_;
  bool open_;
  std::int64_t base_ = 0;
  std::vector<std::uint64_t> counts_;
};

bool is_missing(std::int32_t x) { return x == TableView::missing_integer; }
bool is_missing(double x) { return std::isnan(x); }

// The first present rating, the anchor of the keys; NaN if there is none.
double first_present(const TableView& table) {
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    const TableView::Column column = table.column(j);
    for (arma::uword i = 0; i < table.n_rows; ++i) {
      if (!std::isnan(column[i])) return column[i];
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// One column's ratings: counts its missing ones into scan, and its present ones into
// window while it is open. Returns false at an infinite rating.
template <typename T>
bool scan_column(const T* x, arma::uword n, double anchor, double max_span, Window& window, RatingScan& scan,
                 std::int32_t& rated, StopPoll& poll) {
  bool finite = true;
  poll.blocks(n, 1, [&](arma::uword begin, arma::uword end) {
    for (arma::uword i = begin; i < end && finite; ++i) {
      const T v = x[i];
      if (is_missing(v)) {
        --scan.per_item[i];
        --rated;
        continue;
      }
      if constexpr (std::is_same_v<T, double>) {
        if (std::isinf(v)) {
          finite = false;
          break;
        }
        if (!window.open()) continue;
        // Exact: both are whole and less than max_span apart.
        const double key = v - anchor;
        if (v != std::trunc(v) || !(std::fabs(key) < max_span)) {
          window.close();
          continue;
        }
        window.add(std::int64_t(key));
      } else {
        if (window.open()) window.add(std::int64_t(v));
      }
    }
  });
  return finite;
}

}  // namespace

RatingScan scan_ratings(TableView table, double max_span, StopCheck stop) {
  if (!(max_span <= largest_span)) {
    throw std::invalid_argument("scan_ratings(): max_span must be a number of at most 2^24");
  }
  const std::int64_t span = max_span >= 1 ? std::int64_t(max_span) : 0;
  RatingScan scan;
  scan.per_item = arma::ivec(table.n_rows);
  scan.per_item.fill(std::int32_t(table.n_cols));
  scan.per_rater = arma::ivec(table.n_cols);
  Window window(span);
  const double anchor = first_present(table);
  StopPoll poll(std::move(stop));
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    const TableView::Column column = table.column(j);
    std::int32_t rated = std::int32_t(table.n_rows);
    const bool finite =
        column.reals != nullptr
            ? scan_column(column.reals, table.n_rows, anchor, double(span), window, scan, rated, poll)
            : scan_column(column.integers, table.n_rows, 0.0, double(span), window, scan, rated, poll);
    scan.per_rater[j] = rated;
    scan.missing += double(table.n_rows) - rated;
    if (!finite) {
      scan.infinite = true;
      return scan;
    }
  }
  if (window.counted()) {
    // Integer keys are the values themselves; double keys are exact offsets from the
    // anchor, so adding them back gives the values met.
    const double origin = table.n_cols > 0 && table.column(0).reals != nullptr ? anchor : 0.0;
    scan.dense = true;
    scan.lowest = origin + double(window.first());
    scan.highest = origin + double(window.last());
    scan.counts = window.used_counts();
  }
  return scan;
}

arma::imat code_ratings(TableView table, double lowest, arma::ivec codes, StopCheck stop) {
  arma::imat out(table.n_rows, table.n_cols, arma::fill::none);
  const double n_codes = double(codes.n_elem);
  StopPoll poll(std::move(stop));
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    const TableView::Column column = table.column(j);
    std::int32_t* coded = out.colptr(j);
    poll.blocks(table.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const double x = column[i];
        if (std::isnan(x)) {
          coded[i] = TableView::missing_integer;
          continue;
        }
        const double at = x - lowest;
        if (!(at >= 0 && at < n_codes && at == std::trunc(at))) {
          throw std::out_of_range("code_ratings(): a rating is not a whole number of the coded span");
        }
        coded[i] = codes[arma::uword(at)];
      }
    });
  }
  return out;
}

}  // namespace kovrin
