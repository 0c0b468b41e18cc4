#include "coding/scan.h"

#include "threads/blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kovrin {

namespace {

// Larger spans are indexed by hashing: the window would outgrow the cache and the
// memory of a small table.
constexpr double largest_span = 16777216.0;  // 2^24

// Rows read together across the columns: their counts per item stay in the
// second-level cache, and each column is read in runs long enough to stream.
constexpr arma::uword tile_rows = 32768;

// What one column's scan adds up: its present ratings, and per item the missing ones.
struct ColumnScan {
  std::int32_t* per_item;
  std::int32_t rated;
  bool infinite = false;
};

// Counts of whole numbers, keyed by their offset from an anchor, in a window that
// grows to twice its size (or to what the values need) whenever a value falls outside
// it, so that a table costs O(span) in growing; it closes for good once the values
// met span more than max_span. One more slot after the window takes the missing
// ratings, so that the scan's loops count without a branch on them.
class Window {
 public:
  explicit Window(std::int64_t max_span) : max_span_(max_span), open_(max_span >= 1), counts_(1, 0) {}

  bool open() const { return open_; }

  // Counts the ratings of rows [begin, end) of x that are present into the window and
  // the missing ones into out, until the window closes; returns the row it stopped
  // at. Keys are the integers themselves, or for doubles their exact offsets from
  // anchor (which must be whole) while both are whole and less than max_span apart.
  arma::uword count(const std::int32_t* x, arma::uword begin, arma::uword end, ColumnScan& out) {
    const auto missing = [x](arma::uword i) { return x[i] == TableView::missing_integer; };
    return count_rows<false>(begin, end, out, missing, [&](arma::uword i, std::int64_t& key) {
      key = x[i];
      return missing(i);
    });
  }
  arma::uword count(const double* x, arma::uword begin, arma::uword end, double anchor, double max_span,
                    ColumnScan& out) {
    return count_rows<true>(begin, end, out, [x](arma::uword i) { return std::isnan(x[i]); },
                      [&](arma::uword i, std::int64_t& key) {
      const bool missing = std::isnan(x[i]);
      const double v = missing ? anchor : x[i];
      const double offset = v - anchor;
      // The offset may round; v is a whole number within the span exactly where the
      // anchor plus the offset's whole part gives it back.
      key = std::fabs(offset) < max_span ? std::int64_t(offset) : 0;
      if (anchor + double(key) != v) {
        out.infinite = std::isinf(v);
        close();
        return false;
      }
      return missing;
    });
  }

  void close() {
    open_ = false;
    counts_.assign(1, 0);
  }

  bool counted() const { return open_ && counts_.size() > 1; }

  // Adds the counts of another window of the same anchor and span (another block's
  // rows), closing where either is closed or together they span more than max_span.
  void add(const Window& other) {
    if (!open_) return;
    if (!other.open_) {
      close();
      return;
    }
    if (!other.counted()) return;
    const bool mine = counted();
    const std::int64_t low = mine ? std::min(first(), other.first()) : other.first();
    const std::int64_t high = mine ? std::max(last(), other.last()) : other.last();
    if (high - low + 1 > max_span_) {
      close();
      return;
    }
    std::vector<std::uint64_t> merged(std::size_t(high - low + 1) + 1, 0);
    for (const Window* w : {static_cast<const Window*>(this), &other}) {
      if (!w->counted()) continue;
      for (std::size_t s = w->first_used(); s <= w->last_used(); ++s) {
        merged[std::size_t(w->base_ + std::int64_t(s) - low)] += w->counts_[s];
      }
    }
    counts_ = std::move(merged);
    base_ = low;
  }

  // The keys of the first and last values met; need counted().
  std::int64_t first() const { return base_ + std::int64_t(first_used()); }
  std::int64_t last() const { return base_ + std::int64_t(last_used()); }

  arma::vec used_counts() const {
    const std::size_t from = first_used();
    const std::size_t to = last_used();
    arma::vec out(to - from + 1);
    for (std::size_t s = from; s <= to; ++s) out[s - from] = double(counts_[s]);
    return out;
  }

 private:
  static constexpr std::int64_t initial_size = 16;

  std::size_t first_used() const {
    std::size_t s = 0;
    while (counts_[s] == 0) ++s;
    return s;
  }
  std::size_t last_used() const {
    std::size_t s = counts_.size() - 2;
    while (counts_[s] == 0) --s;
    return s;
  }

  bool grow(std::int64_t key) {
    std::int64_t low = key;
    std::int64_t high = key;
    const std::int64_t old_size = std::int64_t(counts_.size()) - 1;
    if (old_size > 0) {
      low = std::min(low, first());
      high = std::max(high, last());
    }
    const std::int64_t needed = high - low + 1;
    if (needed > max_span_) {
      close();
      return false;
    }
    const std::int64_t size = std::min(max_span_, std::max({needed, 2 * old_size, initial_size}));
    // The room to spare goes where the values moved.
    const std::int64_t base = old_size == 0 || key > low ? low : low - (size - needed);
    std::vector<std::uint64_t> grown(std::size_t(size) + 1, 0);
    for (std::int64_t s = 0; s < old_size; ++s) {
      if (counts_[std::size_t(s)] != 0) grown[std::size_t(base_ + s - base)] = counts_[std::size_t(s)];
    }
    counts_ = std::move(grown);
    base_ = base;
    ++counts_[std::size_t(key - base_)];
    return true;
  }

  // The hot loop: the window's state in locals, reloaded only after it grows. A key
  // that ends the counting closes the window and is not counted. The rows' counts
  // per item are corrected afterwards, and only where a rating was missing: most
  // tables have none, and the loop then writes nothing per item. may_close: whether
  // key_of can close the window (doubles' keys can, integers' cannot).
  template <bool may_close, typename Missing, typename Key>
  arma::uword count_rows(arma::uword begin, arma::uword end, ColumnScan& out, Missing missing_at, Key key_of) {
    std::uint64_t* counts = counts_.data();
    std::uint64_t size = counts_.size() - 1;
    std::int64_t base = base_;
    std::uint64_t missing_met = 0;
    arma::uword i = begin;
    for (; i < end; ++i) {
      std::int64_t key;
      const std::uint64_t missing = key_of(i, key);
      if (may_close && !open_) break;
      missing_met += missing;
      const std::uint64_t at = missing != 0 ? size : std::uint64_t(key) - std::uint64_t(base);
      if (at < size + missing) {
        ++counts[at];
        continue;
      }
      if (!grow(key)) {
        ++i;
        break;
      }
      counts = counts_.data();
      size = counts_.size() - 1;
      base = base_;
    }
    if (missing_met != 0) {
      for (arma::uword r = begin; r < i; ++r) out.per_item[r] -= std::int32_t(missing_at(r));
    }
    out.rated -= std::int32_t(missing_met);
    return i;
  }

  std::int64_t max_span_;
  bool open_;
  std::int64_t base_ = 0;
  std::vector<std::uint64_t> counts_;
};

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

// Rows [begin, end) of a column: the window takes each rating while it is open; the
// loop after it closes counts missing ratings (and notes infinite ones) only.
void scan_rows(const std::int32_t* x, arma::uword begin, arma::uword end, Window& window, ColumnScan& out) {
  arma::uword i = window.open() ? window.count(x, begin, end, out) : begin;
  std::int32_t rated = out.rated;
  for (; i < end; ++i) {
    const std::int32_t missing = x[i] == TableView::missing_integer;
    out.per_item[i] -= missing;
    rated -= missing;
  }
  out.rated = rated;
}

void scan_rows(const double* x, arma::uword begin, arma::uword end, double anchor, double max_span,
               Window& window, ColumnScan& out) {
  arma::uword i = window.open() ? window.count(x, begin, end, anchor, max_span, out) : begin;
  bool infinite = false;
  std::int32_t rated = out.rated;
  for (; i < end; ++i) {
    const bool missing = std::isnan(x[i]);
    infinite |= std::isinf(x[i]);
    out.per_item[i] -= missing;
    rated -= missing;
  }
  out.rated = rated;
  out.infinite = out.infinite || infinite;
}

}  // namespace

RatingScan scan_ratings(TableView table, double max_span, StopCheck stop, std::uint32_t threads) {
  if (!(max_span <= largest_span)) {
    throw std::invalid_argument("scan_ratings(): max_span must be a number of at most 2^24");
  }
  const double span = max_span >= 1 ? std::floor(max_span) : 0;
  RatingScan scan;
  scan.per_item = arma::ivec(table.n_rows);
  scan.per_item.fill(std::int32_t(table.n_cols));
  scan.per_rater = arma::ivec(table.n_cols, arma::fill::zeros);
  const double anchor = first_present(table);
  // A first rating that is not whole (or not finite) leaves nothing to count.
  const bool countable = std::fabs(anchor) < std::numeric_limits<double>::infinity() && anchor == std::trunc(anchor);
  Window window{std::int64_t(span)};
  if (!countable) window.close();
  std::mutex merging;
  bool infinite = false;
  // Each block of rows counts into a window and column counts of its own, added to
  // the whole's once it is done: whole numbers, so in any order.
  for_each_block(table.n_rows, threads, stop, [&](arma::uword first, arma::uword last, const StopCheck& block_stop) {
    Window block_window{std::int64_t(span)};
    if (!countable) block_window.close();
    std::vector<ColumnScan> columns(table.n_cols, ColumnScan{scan.per_item.memptr(), std::int32_t(last - first)});
    bool block_infinite = false;
    // Tiles of rows across all columns, so that the tile's counts per item stay in
    // the cache, each reported before it is read.
    StopPoll poll(block_stop);
    for (arma::uword from = first; from < last && !block_infinite; from += tile_rows) {
      const arma::uword to = std::min<arma::uword>(last, from + tile_rows);
      poll(std::uint64_t(to - from) * table.n_cols);
      for (arma::uword j = 0; j < table.n_cols && !block_infinite; ++j) {
        const TableView::Column column = table.column(j);
        if (column.reals != nullptr) {
          scan_rows(column.reals, from, to, anchor, span, block_window, columns[j]);
        } else {
          scan_rows(column.integers, from, to, block_window, columns[j]);
        }
        block_infinite = columns[j].infinite;
      }
    }
    const std::lock_guard<std::mutex> lock(merging);
    infinite = infinite || block_infinite;
    window.add(block_window);
    for (arma::uword j = 0; j < table.n_cols; ++j) scan.per_rater[j] += columns[j].rated;
  });
  if (infinite) {
    scan.infinite = true;
    return scan;
  }
  for (arma::uword j = 0; j < table.n_cols; ++j) scan.missing += double(table.n_rows) - scan.per_rater[j];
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

arma::imat code_ratings(TableView table, double lowest, arma::ivec codes, StopCheck stop, std::uint32_t threads) {
  arma::imat out(table.n_rows, table.n_cols, arma::fill::none);
  const std::uint64_t n_codes = codes.n_elem;
  const std::int32_t* code = codes.memptr();
  const auto outside = [] {
    throw std::out_of_range("code_ratings(): a rating is not a whole number of the coded span");
  };
  // Integer ratings are offsets from a whole lowest within the integers' range;
  // otherwise none is coded, and only missing ones pass.
  const bool integral_lowest = lowest == std::trunc(lowest) && std::fabs(lowest) < 4294967296.0;
  const std::int64_t low = integral_lowest ? std::int64_t(lowest) : 0;
  for_each_block(table.n_rows, threads, stop, [&](arma::uword first, arma::uword last, const StopCheck& block_stop) {
    StopPoll poll(block_stop);
    for (arma::uword j = 0; j < table.n_cols; ++j) {
      const TableView::Column column = table.column(j);
      std::int32_t* coded = out.colptr(j);
      poll.blocks(last - first, 1, [&](arma::uword from, arma::uword to) {
        const arma::uword begin = first + from;
        const arma::uword end = first + to;
        if (column.integers != nullptr) {
          const std::int32_t* x = column.integers;
          for (arma::uword i = begin; i < end; ++i) {
            const bool missing = x[i] == TableView::missing_integer;
            const std::uint64_t at = std::uint64_t(std::int64_t(x[i]) - low);
            const bool inside = integral_lowest && at < n_codes;
            if (!inside && !missing) outside();
            coded[i] = inside ? code[at] : TableView::missing_integer;
          }
          return;
        }
        const double* x = column.reals;
        for (arma::uword i = begin; i < end; ++i) {
          // NaN fails every comparison, so a missing rating is outside too.
          const double at = x[i] - lowest;
          const bool inside = at >= 0 && at < double(n_codes) && at == std::trunc(at);
          if (!inside && !std::isnan(x[i])) outside();
          coded[i] = inside ? code[std::uint64_t(inside ? at : 0)] : TableView::missing_integer;
        }
      });
    }
  });
  return out;
}

}  // namespace kovrin
