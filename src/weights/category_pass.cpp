// The per-category pass (category_pass.h): counts per item, rater and size, and each
// item's weighted pair agreement, on tiles of items read rater by rater.
#include "weights/category_pass.h"

#include "common/limits.h"
#include "threads/blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace detail {

void check_weights(const arma::mat& w) {
  if (w.n_rows == 0 || w.n_rows != w.n_cols) {
    throw std::invalid_argument("w must be a square matrix with a row for each category, not " +
                                std::to_string(w.n_rows) + " x " + std::to_string(w.n_cols));
  }
}

double pair_agreement(const arma::uword* present, arma::uword m, const arma::uword* count, const arma::mat& w,
                      arma::uword r) {
  double within = 0.0;
  double across = 0.0;
  for (arma::uword a = 0; a < m; ++a) {
    const arma::uword k = present[a];
    const double c = double(count[k]);
    within += w.at(k, k) * (c * (c - 1.0));
    for (arma::uword b = a + 1; b < m; ++b) {
      const arma::uword l = present[b];
      across += (c * double(count[l])) * (w.at(k, l) + w.at(l, k));
    }
  }
  const double pairs = double(r) * double(r - 1);
  return (within + across) / pairs;
}

}  // namespace detail

CategoryPass empty_pass(arma::uword n_items, arma::uword n_raters, arma::uword q, bool with_agreement) {
  CategoryPass pass;
  pass.ratings.zeros(n_items);
  if (with_agreement) {
    pass.agreement.set_size(n_items);
    pass.agreement.fill(arma::datum::nan);
  }
  pass.counts_by_size.zeros(q, n_raters + 1);
  pass.rater_counts.zeros(q, n_raters);
  return pass;
}

namespace {

// Items per tile: the tile's counts stay within about 64 KB, so they stay in cache.
arma::uword tile_items(arma::uword q) { return std::max<arma::uword>(1, std::min<arma::uword>(256, 16384 / q)); }

// On few categories the rater's counts are kept in 4 interleaved copies, so that
// neighbouring items in one category do not wait on each other's increment; on many,
// neighbours rarely share one, and a single copy keeps the table at (q + 1) x C.
arma::uword rater_lanes(arma::uword q) { return q < 1024 ? 4 : 1; }

// Where item t's count lies in the (q + 1) rows of its lane, offsets[t % 4]: so
// neighbouring items need no multiplication to find their lane.
std::array<arma::uword, 4> lane_offsets(arma::uword q) {
  const arma::uword step = rater_lanes(q) > 1 ? q + 1 : 0;
  return {0, step, 2 * step, 3 * step};
}

// Counts the ratings of the items [begin, end) of one column (codes from begin):
// count[t (q + 1) + k] for item begin + t and category k (k = q: missing), each
// item's categories in present[t C ...] in the order they first appear, and the
// rater's counts in by_rater[offset[t % 4] + k] (see lane_offsets). Returns whether a
// code was outside the scale.
template <typename Code>
bool count_column(const Code* codes, arma::uword n, arma::uword q, arma::uword n_raters, arma::uword* count,
                  arma::uword* present, arma::uword* distinct, arma::uword* by_rater) {
  const std::array<arma::uword, 4> offset = lane_offsets(q);
  bool bad = false;
  for (arma::uword t = 0; t < n; ++t) {
    const arma::uword k = category_of(codes[t], q, bad);
    const bool first = count[t * (q + 1) + k]++ == 0;
    present[t * n_raters + distinct[t]] = k;
    distinct[t] += arma::uword(first && k != q);
    ++by_rater[offset[t & 3] + k];
  }
  return bad;
}

// Counts the ratings of the n items of a column into the rater's counts,
// rater[offset[t % 4] + k] for item t and category k (k = q: missing), and the
// missing ones into `missing`. Unless foreseen complete, keeps each item's category
// in k[t]. Returns whether a code was outside the scale.
template <bool foreseen_complete, typename Code>
bool count_rater(const Code* __restrict codes, arma::uword n, arma::uword q, arma::uword* __restrict rater,
                 arma::uword* __restrict k, arma::uword& missing) {
  const std::array<arma::uword, 4> offset = lane_offsets(q);
  bool bad = false;
  arma::uword absent = 0;
  for (arma::uword t = 0; t < n; ++t) {
    const arma::uword category =
        foreseen_complete ? likely_category_of(codes[t], q, bad) : category_of(codes[t], q, bad);
    if (!foreseen_complete) k[t] = category;
    absent += arma::uword(category == q);
    ++rater[offset[t & 3] + category];
  }
  missing += absent;
  return bad;
}

template <bool foreseen_complete>
bool count_rater(const TableView::Column& column, arma::uword begin, arma::uword n, arma::uword q,
                 arma::uword* rater, arma::uword* k, arma::uword& missing) {
  return column.integers != nullptr
             ? count_rater<foreseen_complete>(column.integers + begin, n, q, rater, k, missing)
             : count_rater<foreseen_complete>(column.reals + begin, n, q, rater, k, missing);
}

// Counts alone need no count per item and category: each rating goes straight to
// its rater's counts as its category is found, and only a tile with a missing
// rating is walked again, for its items' numbers of ratings and its counts by size.
// A tile without one has all its ratings in items of C ratings: they are added there
// at the end, as all the raters' counts less those of the other tiles. A tile
// after one without a missing rating is foreseen to have none either.
void count_items(const TableView& codes, arma::uword first, arma::uword last, CategoryPass& out,
                 const StopCheck& stop) {
  const arma::uword q = out.counts_by_size.n_rows;
  const arma::uword n_raters = codes.n_cols;
  const arma::uword lanes = rater_lanes(q);
  const std::array<arma::uword, 4> offset = lane_offsets(q);
  const arma::uword span = lanes * (q + 1);  // one column of a table of counts; row q of a lane: missing
  // A tile's categories stay within about 64 KB; on many categories, where each
  // rater's counts fill a cache of their own, a tile of q items reads each column in
  // long runs, its categories costing no more than the raters' counts.
  const arma::uword small_tile = std::clamp<arma::uword>(16384 / std::max<arma::uword>(n_raters, 1), 16, 2048);
  // No larger than the block, whose scratch it sizes.
  const arma::uword tile = std::min(lanes > 1 ? small_tile : std::max(small_tile, q),
                                    std::max<arma::uword>(last - first, 1));
  std::vector<arma::uword> category(tile * n_raters);
  arma::umat by_rater(span, n_raters, arma::fill::zeros);
  arma::umat by_size(span, n_raters + 1, arma::fill::zeros);  // tiles with a missing rating
  StopPoll poll(stop);
  bool complete = true;  // the last tile
  for (arma::uword begin = first; begin < last; begin += tile) {
    const arma::uword end = std::min(begin + tile, last);
    const arma::uword n = end - begin;
    poll(std::uint64_t(n) * n_raters * 2);
    bool bad = false;
    arma::uword missing = 0;
    for (arma::uword j = 0; j < n_raters; ++j) {
      arma::uword* k = &category[j * tile];
      bad |= complete ? count_rater<true>(codes.column(j), begin, n, q, by_rater.colptr(j), k, missing)
                      : count_rater<false>(codes.column(j), begin, n, q, by_rater.colptr(j), k, missing);
    }
    if (bad) refuse_first_code(codes, begin, end, q);
    arma::uword* r = out.ratings.memptr() + begin;
    if (missing == 0) {
      complete = true;
      std::fill(r, r + n, n_raters);
      continue;
    }
    if (complete) {
      // Foreseen wrongly: the categories were not kept.
      for (arma::uword j = 0; j < n_raters; ++j) {
        const TableView::Column column = codes.column(j);
        for (arma::uword t = 0; t < n; ++t) category[j * tile + t] = category_of(column[begin + t], q, bad);
      }
      complete = false;
    }
    std::fill(r, r + n, 0);
    for (arma::uword j = 0; j < n_raters; ++j) {
      const arma::uword* k = &category[j * tile];
      for (arma::uword t = 0; t < n; ++t) r[t] += arma::uword(k[t] != q);
    }
    arma::uword* sizes = by_size.memptr();
    for (arma::uword j = 0; j < n_raters; ++j) {
      const arma::uword* k = &category[j * tile];
      for (arma::uword t = 0; t < n; ++t) ++sizes[offset[t & 3] + k[t] + span * r[t]];
    }
  }
  // All ratings, less those of the tiles with a missing rating: the others'.
  arma::uvec unsized(q, arma::fill::zeros);
  for (arma::uword lane = 0; lane < lanes; ++lane) {
    for (arma::uword j = 0; j < n_raters; ++j) {
      const arma::uword* counted = by_rater.colptr(j) + lane * (q + 1);
      for (arma::uword k = 0; k < q; ++k) {
        out.rater_counts.at(k, j) += counted[k];
        unsized[k] += counted[k];
      }
    }
    for (arma::uword r = 0; r <= n_raters; ++r) {
      const arma::uword* counted = by_size.colptr(r) + lane * (q + 1);
      for (arma::uword k = 0; k < q; ++k) {
        out.counts_by_size.at(k, r) += counted[k];
        unsized[k] -= counted[k];
      }
    }
  }
  out.counts_by_size.col(n_raters) += unsized;
}

// On at most 8 categories and 255 raters an item's counts are the bytes of one
// register; with whole weights its pair sum is then an exact integer, whatever the
// order of its categories, so the packed walk gives the bits of the general one.
bool packs_counts(const arma::mat& w, arma::uword n_raters) {
  if (w.n_rows > max_packed_categories || n_raters > max_packed_count) return false;
  return std::all_of(w.begin(), w.end(), [](double x) {
    return std::fabs(x) <= largest_whole_weight && x == std::floor(x);
  });
}

// Adds one_in[k] to packed[t] for the category k of each code of the n items of a
// column (one_in[q] = 0: a missing rating counts nowhere), and the column's counts
// to rater[k]: in the bytes of a register too, emptied every 255 items. Returns
// whether a code was outside the scale.
template <typename Code>
bool pack_column(const Code* codes, arma::uword n, arma::uword q, const std::uint64_t* one_in,
                 std::uint64_t* __restrict packed, arma::uword* __restrict rater) {
  bool bad = false;
  for (arma::uword from = 0; from < n; from += max_packed_count) {
    const arma::uword to = std::min<arma::uword>(from + max_packed_count, n);
    std::uint64_t column = 0;
    for (arma::uword t = from; t < to; ++t) {
      const std::uint64_t one = one_in[category_of(codes[t], q, bad)];
      packed[t] += one;
      column += one;
    }
    for (arma::uword k = 0; k < q; ++k) rater[k] += arma::uword((column >> (8 * k)) & 0xff);
  }
  return bad;
}

// An item's pair sum from its counts on Q categories: sum over k, l of
// w(k, l) c_k c_l less sum over k of w(k, k) c_k, each pair of ratings by two
// raters once in each order; exact in integers (see packs_counts()).
template <arma::uword Q>
std::int64_t pair_sum(const std::int64_t* weight, const std::int64_t* count) {
  std::int64_t sum = 0;
#pragma GCC unroll 8
  for (arma::uword k = 0; k < Q; ++k) {
    std::int64_t row = -weight[k * Q + k];
#pragma GCC unroll 8
    for (arma::uword l = 0; l < Q; ++l) row += weight[k * Q + l] * count[l];
    sum += row * count[k];
  }
  return sum;
}

// pass_items() where packs_counts(), on Q categories: each item's counts in the
// bytes of one word, its pair sum in integers.
template <arma::uword Q>
void pass_packed_items(const TableView& codes, const arma::mat& w, arma::uword first, arma::uword last,
                       CategoryPass& out, const StopCheck& stop) {
  const arma::uword n_raters = codes.n_cols;
  std::array<std::uint64_t, Q + 1> one_in{};
  for (arma::uword k = 0; k < Q; ++k) one_in[k] = std::uint64_t(1) << (8 * k);
  std::array<std::int64_t, Q * Q> weight;
  for (arma::uword k = 0; k < Q; ++k) {
    for (arma::uword l = 0; l < Q; ++l) weight[k * Q + l] = std::int64_t(w.at(k, l));
  }
  const arma::uword tile = 2048;
  std::vector<std::uint64_t> packed(tile);
  StopPoll poll(stop);
  for (arma::uword begin = first; begin < last; begin += tile) {
    const arma::uword end = std::min(begin + tile, last);
    const arma::uword n = end - begin;
    poll(std::uint64_t(n) * (n_raters + Q * Q));
    std::fill(packed.begin(), packed.begin() + n, 0);
    bool bad = false;
    for (arma::uword j = 0; j < n_raters; ++j) {
      const TableView::Column column = codes.column(j);
      arma::uword* rater = out.rater_counts.colptr(j);
      bad |= column.integers != nullptr
                 ? pack_column(column.integers + begin, n, Q, one_in.data(), packed.data(), rater)
                 : pack_column(column.reals + begin, n, Q, one_in.data(), packed.data(), rater);
    }
    if (bad) refuse_first_code(codes, begin, end, Q);
    for (arma::uword t = 0; t < n; ++t) {
      std::int64_t count[Q];
      arma::uword r = 0;
      for (arma::uword k = 0; k < Q; ++k) {
        count[k] = std::int64_t((packed[t] >> (8 * k)) & 0xff);
        r += arma::uword(count[k]);
      }
      const arma::uword item = begin + t;
      out.ratings[item] = r;
      if (r >= 2) out.agreement[item] = double(pair_sum<Q>(weight.data(), count)) / (double(r) * double(r - 1));
      arma::uword* by_size = out.counts_by_size.colptr(r);
      for (arma::uword k = 0; k < Q; ++k) by_size[k] += arma::uword(count[k]);
      if (!out.item_counts.is_empty()) {
        arma::uword* kept = out.item_counts.colptr(item);
        for (arma::uword k = 0; k < Q; ++k) kept[k] = arma::uword(count[k]);
      }
    }
  }
}

void pass_packed_items(const TableView& codes, const arma::mat& w, arma::uword first, arma::uword last,
                       CategoryPass& out, const StopCheck& stop) {
  switch (w.n_rows) {
    case 1: return pass_packed_items<1>(codes, w, first, last, out, stop);
    case 2: return pass_packed_items<2>(codes, w, first, last, out, stop);
    case 3: return pass_packed_items<3>(codes, w, first, last, out, stop);
    case 4: return pass_packed_items<4>(codes, w, first, last, out, stop);
    case 5: return pass_packed_items<5>(codes, w, first, last, out, stop);
    case 6: return pass_packed_items<6>(codes, w, first, last, out, stop);
    case 7: return pass_packed_items<7>(codes, w, first, last, out, stop);
    default: return pass_packed_items<8>(codes, w, first, last, out, stop);
  }
}

}  // namespace

// A tile of items is read rater by rater, so that each column is read in sequence
// while each item still meets its raters in table order: its categories appear in
// the same order, and its sums have the same bits, as in a walk along its row.
void pass_items(const TableView& codes, const arma::mat& w, arma::uword first, arma::uword last,
                CategoryPass& out, const StopCheck& stop) {
  if (w.is_empty()) return count_items(codes, first, last, out, stop);
  if (packs_counts(w, codes.n_cols)) return pass_packed_items(codes, w, first, last, out, stop);
  const arma::uword q = out.counts_by_size.n_rows;
  const arma::uword n_raters = codes.n_cols;
  const arma::uword tile = tile_items(q + 1);
  const arma::uword lanes = rater_lanes(q);
  std::vector<arma::uword> count(tile * (q + 1), 0);
  std::vector<arma::uword> present(tile * n_raters);
  std::vector<arma::uword> distinct(tile);
  arma::umat by_rater(lanes * (q + 1), n_raters, arma::fill::zeros);  // row q of a lane: missing
  StopPoll poll(stop);
  // Reading a row, then at most min(q, C)^2 / 2 pairs of its distinct categories.
  const arma::uword most = std::min(q, n_raters);
  for (arma::uword begin = first; begin < last; begin += tile) {
    const arma::uword end = std::min(begin + tile, last);
    const arma::uword n = end - begin;
    poll(std::uint64_t(n) * (n_raters + most * most));
    std::fill(distinct.begin(), distinct.end(), 0);
    bool bad = false;
    for (arma::uword j = 0; j < n_raters; ++j) {
      const TableView::Column column = codes.column(j);
      bad |= column.integers != nullptr
                 ? count_column(column.integers + begin, n, q, n_raters, count.data(), present.data(),
                                distinct.data(), by_rater.colptr(j))
                 : count_column(column.reals + begin, n, q, n_raters, count.data(), present.data(),
                                distinct.data(), by_rater.colptr(j));
    }
    if (bad) refuse_first_code(codes, begin, end, q);
    for (arma::uword t = 0; t < n; ++t) {
      const arma::uword* categories = &present[t * n_raters];
      arma::uword* counts = &count[t * (q + 1)];
      arma::uword r = 0;
      for (arma::uword a = 0; a < distinct[t]; ++a) r += counts[categories[a]];
      out.ratings[begin + t] = r;
      if (r >= 2) out.agreement[begin + t] = detail::pair_agreement(categories, distinct[t], counts, w, r);
      arma::uword* kept = out.item_counts.is_empty() ? nullptr : out.item_counts.colptr(begin + t);
      for (arma::uword a = 0; a < distinct[t]; ++a) {
        out.counts_by_size.at(categories[a], r) += counts[categories[a]];
        if (kept != nullptr) kept[categories[a]] = counts[categories[a]];
        counts[categories[a]] = 0;
      }
      counts[q] = 0;
    }
  }
  for (arma::uword lane = 0; lane < lanes; ++lane) out.rater_counts += by_rater.rows(lane * (q + 1), lane * (q + 1) + q - 1);
}

namespace {

// Per item, sum_k item_counts(k, i) f(k) / r_i, on threads.
arma::vec chance_from_counts(const CategoryPass& pass, const arma::vec& f, std::uint32_t threads,
                             const StopCheck& stop) {
  arma::vec chance(pass.ratings.n_elem);
  const arma::uword q = f.n_elem;
  for_each_block(chance.n_elem, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    poll.blocks(end - begin, q, [&](arma::uword from, arma::uword to) {
      for (arma::uword i = begin + from; i < begin + to; ++i) {
        const arma::uword* counts = pass.item_counts.colptr(i);
        double sum = 0.0;
        for (arma::uword k = 0; k < q; ++k) sum += double(counts[k]) * f[k];
        chance[i] = pass.ratings[i] > 0 ? sum / double(pass.ratings[i]) : arma::datum::nan;
      }
    });
  });
  return chance;
}

// A block's own tables and scratch take at most about (2 lanes + 4) (C + 1) (q + 1)
// words, which grow with the categories; beyond max_block_words in all, fewer blocks
// run. The counts do not depend on the blocks.

std::uint32_t pass_threads(std::uint32_t threads, arma::uword q, arma::uword n_raters) {
  const double per_block = double(2 * rater_lanes(q) + 4) * double(n_raters + 1) * double(q + 1);
  const double fitting = std::max(1.0, std::floor(double(max_block_words) / per_block));
  return std::uint32_t(std::min(double(std::max<std::uint32_t>(threads, 1)), fitting));
}

// The whole table on blocks of rows; w empty only counts.
CategoryPass whole_pass(const TableView& codes, const arma::mat& w, arma::uword q, bool keep_item_counts,
                        std::uint32_t threads, const StopCheck& stop) {
  const arma::uword n = codes.n_rows;
  const bool pairs = !w.is_empty();
  CategoryPass pass = empty_pass(n, codes.n_cols, q, pairs);
  if (keep_item_counts) pass.item_counts.zeros(q, n);
  const std::uint32_t blocks = pass_threads(threads, q, codes.n_cols);
  if (blocks <= 1) {
    pass_items(codes, w, 0, n, pass, stop);
    return pass;
  }
  std::mutex adding;
  // Each block fills its own rows and counts into tables of its own, added to the
  // whole table's as integers, so the order in which blocks finish does not matter.
  for_each_block(n, blocks, stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    // Rows written in place (aliasing the whole pass's), counts apart.
    CategoryPass block{arma::uvec(pass.ratings.memptr(), n, false, true),
                       pairs ? arma::vec(pass.agreement.memptr(), n, false, true) : arma::vec(),
                       arma::umat(q, codes.n_cols + 1, arma::fill::zeros),
                       arma::umat(q, codes.n_cols, arma::fill::zeros),
                       keep_item_counts ? arma::umat(pass.item_counts.memptr(), q, n, false, true) : arma::umat(),
                       arma::vec()};
    pass_items(codes, w, begin, end, block, check);
    const std::lock_guard<std::mutex> lock(adding);
    pass.counts_by_size += block.counts_by_size;
    pass.rater_counts += block.rater_counts;
  });
  return pass;
}

}  // namespace

CategoryPass category_pass(const TableView& codes, const arma::mat& w, const arma::mat& v, std::uint32_t threads,
                           StopCheck stop) {
  detail::check_weights(w);
  const arma::uword q = w.n_rows;
  const bool pooled = !v.is_empty();
  if (pooled && (v.n_rows != q || v.n_cols != q)) {
    throw std::invalid_argument("v must be empty or, like w, " + std::to_string(q) + " x " + std::to_string(q) +
                                ", not " + std::to_string(v.n_rows) + " x " + std::to_string(v.n_cols));
  }
  CategoryPass pass = whole_pass(codes, w, q, pooled, threads, stop);
  if (pooled) {
    const arma::vec shares = pooled_shares(pass);
    // (v pi)(k), each sum in category order.
    arma::vec f(q, arma::fill::zeros);
    for (arma::uword k = 0; k < q; ++k) {
      for (arma::uword l = 0; l < q; ++l) f[k] += v.at(k, l) * shares[l];
    }
    pass.pooled_chance = chance_from_counts(pass, f, threads, stop);
    pass.item_counts.reset();
  }
  return pass;
}

CategoryPass category_counts(const TableView& codes, std::uint32_t q, std::uint32_t threads, StopCheck stop) {
  if (q == 0) throw std::invalid_argument("n_values must be at least 1");
  if (q > max_categories) throw std::invalid_argument("n_values must be below 2^31");
  return whole_pass(codes, arma::mat(), q, false, threads, stop);
}

arma::vec pooled_shares(const CategoryPass& pass) {
  const arma::umat& by_size = pass.counts_by_size;
  arma::vec sums(by_size.n_rows, arma::fill::zeros);
  double items = 0.0;
  for (arma::uword r = 1; r < by_size.n_cols; ++r) {
    const double size = double(r);
    double ratings = 0.0;
    for (arma::uword k = 0; k < by_size.n_rows; ++k) {
      // An empty entry would add exactly 0; on many categories most are empty.
      if (by_size.at(k, r) == 0) continue;
      sums[k] += double(by_size.at(k, r)) / size;
      ratings += double(by_size.at(k, r));
    }
    items += ratings / size;
  }
  return sums / items;
}

}  // namespace kovrin
