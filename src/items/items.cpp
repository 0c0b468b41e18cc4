#include "items/items.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/limits.h"
#include "chance/chance.h"
#include "subsets/combinations.h"
#include "subsets/subsets.h"
#include "threads/blocks.h"

namespace kovrin {

namespace {

// Items per chunk: small enough that a chunk's compact copy stays in cache and its
// memory does not grow with the table, large enough that a call's set-up is paid
// rarely.
constexpr arma::uword chunk_items = 4096;

constexpr double not_available = std::numeric_limits<double>::quiet_NaN();

// result(i) = compute(rows [begin, end) of ratings)(i - begin) over chunks of items,
// the chunks shared among threads. An empty table goes through compute once, so that
// it keeps the refusals of the whole-table call. Each chunk's computation reports its
// work to a StopPoll of its own, which starts afresh: the check before every chunk
// bounds the work between two checks also when each chunk is lighter than a poll
// interval.
template <typename Compute>
arma::vec by_chunks(const TableView& ratings, std::uint32_t threads, const StopCheck& stop,
                    Compute compute) {
  const arma::uword n = ratings.n_rows;
  if (n == 0) return compute(ratings.copy(), stop);
  arma::vec result(n);
  for_each_block(n, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    for (arma::uword first = begin; first < end; first += chunk_items) {
      const arma::uword last = std::min(end, first + chunk_items);
      check();
      result.subvec(first, last - 1) = compute(ratings.rows(first, last - 1), check);
    }
  });
  return result;
}

// Category numbers below this are counted in a fixed array per item.
constexpr std::uint32_t counted_categories = 256;

// The pairwise means of the whole-number kinds from each item's category counts:
// over the C(m, 2) pairs of an item's m ratings, nominal and hubert both count the
// pairs of different categories, C(m, 2) - sum_s C(c_s, 2), an exact integer, which
// divided by C(m, 2) gives the bits of the subset enumeration. With k = 0 (all
// ratings at once) hubert is 0 when one category holds every rating, else 1. Applies
// when every present rating of the items is a whole number in [0, 256), so that a
// rating is its own category under either kind; returns false, having written
// nothing, when one is not.
bool counted_means(const TableView& ratings, arma::uword begin, arma::uword end, std::uint32_t k,
                   DisagreementKind kind, arma::vec& result) {
  const bool pairs = k == 2 && traits_of(kind).whole_numbers;
  const bool all_hubert = k == 0 && is_hubert(kind);
  if (!pairs && !all_hubert) return false;
  double highest = 0;
  for (arma::uword j = 0; j < ratings.n_cols; ++j) {
    const TableView::Column column = ratings.column(j);
    for (arma::uword i = begin; i < end; ++i) {
      const double x = column[i];
      if (std::isnan(x)) continue;
      if (!(x >= 0 && x < counted_categories && x == std::floor(x))) return false;
      highest = std::max(highest, x);
    }
  }
  // Counts by item and category, filled column by column as the table is stored.
  const arma::uword width = arma::uword(highest) + 1;
  std::vector<std::uint32_t> counts((end - begin) * width, 0);
  for (arma::uword j = 0; j < ratings.n_cols; ++j) {
    const TableView::Column column = ratings.column(j);
    for (arma::uword i = begin; i < end; ++i) {
      const double x = column[i];
      if (!std::isnan(x)) ++counts[(i - begin) * width + arma::uword(x)];
    }
  }
  for (arma::uword i = begin; i < end; ++i) {
    const std::uint32_t* own = counts.data() + (i - begin) * width;
    std::uint64_t m = 0;
    std::uint64_t same = 0;
    std::uint64_t largest = 0;
    for (arma::uword c = 0; c < width; ++c) {
      const std::uint64_t count = own[c];
      m += count;
      if (count > 1) same += count * (count - 1) / 2;
      largest = std::max(largest, count);
    }
    if (pairs) {
      const std::uint64_t all = m * (m - 1) / 2;
      result(i) = m < 2 ? not_available : double(all - same) / double(all);
    } else {
      result(i) = m < 2 ? not_available : (largest == m ? 0.0 : 1.0);
    }
  }
  return true;
}

// Subset means of the items [begin, end): items grouped by their number of ratings,
// each group's present ratings packed into a compact matrix.
void present_means_of(const TableView& ratings, arma::uword begin, arma::uword end, std::uint32_t k,
                      DisagreementKind kind, const StopCheck& stop, arma::vec& result) {
  stop();
  if (counted_means(ratings, begin, end, k, kind, result)) return;
  const arma::uword raters = ratings.n_cols;
  std::vector<std::uint32_t> count(end - begin, 0);
  for (arma::uword j = 0; j < raters; ++j) {
    const TableView::Column column = ratings.column(j);
    for (arma::uword i = begin; i < end; ++i) count[i - begin] += !std::isnan(column[i]);
  }
  // The items in order of their number of ratings, each count's items in table order.
  std::vector<arma::uword> first(raters + 2, 0);
  for (const std::uint32_t c : count) ++first[c + 1];
  for (arma::uword m = 1; m < first.size(); ++m) first[m] += first[m - 1];
  std::vector<arma::uword> order(end - begin);
  std::vector<arma::uword> next(first.begin(), first.end() - 1);
  for (arma::uword i = begin; i < end; ++i) order[next[count[i - begin]]++] = i;

  const std::uint32_t least = k == 0 ? 2 : k;
  for (std::uint32_t m = least; m <= raters; ++m) {
    const arma::uword n_items = first[m + 1] - first[m];
    if (n_items == 0) continue;
    const arma::uword* items = order.data() + first[m];
    arma::mat compact(n_items, m);
    for (arma::uword row = 0; row < n_items; ++row) {
      arma::uword col = 0;
      for (arma::uword j = 0; j < raters; ++j) {
        const double x = ratings(items[row], j);
        if (!std::isnan(x)) compact.at(row, col++) = x;
      }
    }
    const arma::vec means = muds_simple_cpp(std::move(compact), k == 0 ? m : k, kind, stop);
    for (arma::uword row = 0; row < n_items; ++row) result(items[row]) = means(row);
  }
}

}  // namespace

arma::vec present_means(TableView ratings, std::uint32_t k, DisagreementKind kind, std::uint32_t threads,
                        StopCheck stop) {
  // The whole table's refusals first, as one call over it would raise them.
  if (k > ratings.n_cols) {
    throw std::invalid_argument("present_means(): k = " + std::to_string(k) +
                                " exceeds the number of raters (" + std::to_string(ratings.n_cols) + ")");
  }
  if (k > 0 && detail::binomial_up_to(ratings.n_cols, k, max_count) > max_count) {
    throw std::length_error("present_means(): more than 2^31 - 1 subsets of raters");
  }
  const bool counted = (k == 2 && traits_of(kind).whole_numbers) || (k == 0 && is_hubert(kind));
  if (!counted && !ratings.has_nan() && (k > 0 || ratings.n_cols >= 2)) {
    return by_chunks(ratings, threads, stop, [&](arma::mat chunk, const StopCheck& check) {
      return muds_simple_cpp(std::move(chunk), k == 0 ? ratings.n_cols : k, kind, check);
    });
  }
  arma::vec result(ratings.n_rows);
  result.fill(not_available);
  for_each_block(ratings.n_rows, threads, stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck& check) {
                   for (arma::uword first = begin; first < end; first += chunk_items) {
                     const arma::uword last = std::min(end, first + chunk_items);
                     present_means_of(ratings, first, last, k, kind, check, result);
                   }
                 });
  return result;
}

arma::vec mus_fleiss_threads(TableView ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                             DisagreementKind kind, std::uint32_t threads, StopCheck stop) {
  return by_chunks(ratings, threads, stop, [&](arma::mat chunk, const StopCheck& check) {
    return mus_fleiss_cpp(std::move(chunk), values, probs, r, kind, check);
  });
}

arma::vec mus_cohen_threads(TableView ratings, arma::vec values, arma::mat probs, std::uint32_t r,
                            DisagreementKind kind, arma::mat rater_groups, std::uint32_t threads,
                            StopCheck stop) {
  return by_chunks(ratings, threads, stop, [&](arma::mat chunk, const StopCheck& check) {
    return mus_cohen_cpp(std::move(chunk), values, probs, r, kind, rater_groups, check);
  });
}

}  // namespace kovrin
