#include "weights/complete_pairs.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/limits.h"
#include "disagreement/kernels.h"
#include "threads/blocks.h"
#include "weights/category_pass.h"

namespace kovrin {

namespace {

// Calls drawn(t, d) for each value t in order, with d[c] = d(v_c, v_t): the kernel
// evaluated on the tuple (held rating, drawn value) as the chance terms evaluate it.
template <typename Drawn>
void each_drawn_value(const arma::vec& values, DisagreementKind kind, Drawn drawn) {
  const arma::uword q = values.n_elem;
  std::vector<double> d(q);
  kernel::with_kernel(disagreement_of(kind), [&](auto tag) {
    typename decltype(tag)::type disagreement(2);
    double tuple[2];
    for (arma::uword t = 0; t < q; ++t) {
      tuple[1] = values[t];
      for (arma::uword c = 0; c < q; ++c) {
        tuple[0] = values[c];
        d[c] = disagreement(tuple, 2);
      }
      drawn(t, d.data());
    }
  });
}

// Entry c + (t + o T) q, T = shares.n_cols: d(v_c, v_t) shares(t, o), times the
// weight of drawing v_t from column o of the shares.
std::vector<double> pair_chance_terms(const arma::vec& values, const arma::mat& shares, DisagreementKind kind) {
  const arma::uword q = values.n_elem;
  const arma::uword columns = shares.n_cols;
  std::vector<double> terms(std::size_t(q) * q * columns);
  each_drawn_value(values, kind, [&](arma::uword t, const double* d) {
    for (arma::uword o = 0; o < columns; ++o) {
      double* term = terms.data() + (t * columns + o) * q;
      for (arma::uword c = 0; c < q; ++c) term[c] = d[c] * shares(t, o);
    }
  });
  return terms;
}

// Throws for the first missing code, or code outside 1..q, in rows [begin, end).
void refuse_first_gap(const TableView& codes, arma::uword begin, arma::uword end, arma::uword q) {
  for (arma::uword i = begin; i < end; ++i) {
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      if (category_at(codes.column(j), i, j, q) == q) {
        refuse_entry(i, j, "missing, but the table must have none missing");
      }
    }
  }
}

// Categories 0..q-1 of n codes into out[t * stride]; returns whether one was missing
// or outside 1..q (stored as q - 1, so that a later look-up stays in its table).
template <typename Code>
bool code_column(const Code* codes, arma::uword n, arma::uword q, std::uint32_t* out, arma::uword stride) {
  bool bad = false;
  for (arma::uword t = 0; t < n; ++t) {
    const arma::uword k = category_of(codes[t], q, bad);
    bad |= k == q;
    out[t * stride] = std::uint32_t(std::min(k, q - 1));
  }
  return bad;
}

// The chance sums of four items at once, each in a register of its own, so that
// their chains of dependent additions overlap (written out: as an array they are
// vectorised into shuffles that cost twice as much); c0..c3 their categories.
struct FourItems {
  const std::uint32_t *c0, *c1, *c2, *c3;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  // Adds term[category of rater j] to each item's sum.
  void add(const double* term, arma::uword j) {
    s0 = s0 + term[c0[j]];
    s1 = s1 + term[c1[j]];
    s2 = s2 + term[c2[j]];
    s3 = s3 + term[c3[j]];
  }
  void store(double* out) const {
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
  }
};

struct OneItem {
  const std::uint32_t* c0;
  double s0 = 0.0;
  void add(const double* term, arma::uword j) { s0 = s0 + term[c0[j]]; }
  void store(double* out) const { out[0] = s0; }
};

// sums[i] for the items of a tile (code holds their categories one item after the
// other), four at a time: add(lanes) adds each item's terms in their order.
template <typename Add>
void item_sums(const std::uint32_t* code, arma::uword items, arma::uword raters, double* sums, Add add) {
  arma::uword i = 0;
  for (; i + 4 <= items; i += 4) {
    const std::uint32_t* c = code + i * raters;
    FourItems four{c, c + raters, c + 2 * raters, c + 3 * raters};
    add(four);
    four.store(sums + i);
  }
  for (; i < items; ++i) {
    OneItem one{code + i * raters};
    add(one);
    one.store(sums + i);
  }
}

// The pairs of an item's ratings (categories held[0..raters)) within one category:
// each rating pairs with those of its category before it. With at most 8 categories
// and 255 raters the counts are bytes of one register, with no store to wait on;
// else count (q zeros, left so) holds them.
std::uint64_t pairs_within(const std::uint32_t* held, arma::uword raters, arma::uword q, std::uint32_t* count) {
  std::uint64_t within = 0;
  if (q <= max_packed_categories && raters <= max_packed_count) {
    static constexpr std::uint64_t one_in[8] = {1, 1ull << 8, 1ull << 16, 1ull << 24,
                                                1ull << 32, 1ull << 40, 1ull << 48, 1ull << 56};
    std::uint64_t b0 = 0, b1 = 0;
    arma::uword j = 0;
    for (; j + 2 <= raters; j += 2) {
      b0 += one_in[held[j]];
      b1 += one_in[held[j + 1]];
    }
    if (j < raters) b0 += one_in[held[j]];
    std::uint64_t bytes = b0 + b1;
    for (arma::uword k = 0; k < q; ++k, bytes >>= 8) {
      const std::uint64_t c = bytes & 0xff;
      within += c * (c - 1) / 2;
    }
    return within;
  }
  for (arma::uword j = 0; j < raters; ++j) within += count[held[j]]++;
  for (arma::uword j = 0; j < raters; ++j) count[held[j]] = 0;
  return within;
}

}  // namespace

arma::mat pair_disagreements(const arma::vec& values, DisagreementKind kind) {
  const arma::uword q = values.n_elem;
  arma::mat out(q, q);
  each_drawn_value(values, kind, [&](arma::uword t, const double* d) { std::copy(d, d + q, out.colptr(t)); });
  return out;
}

arma::mat held_pair_chance(const arma::vec& values, const arma::mat& shares, DisagreementKind kind,
                           const StopCheck& stop) {
  const arma::uword q = values.n_elem;
  arma::mat held(q, shares.n_cols, arma::fill::zeros);
  StopPoll poll(stop);
  each_drawn_value(values, kind, [&](arma::uword t, const double* d) {
    poll(std::uint64_t(q) * (shares.n_cols + 1));
    for (arma::uword o = 0; o < shares.n_cols; ++o) {
      const double weight = shares(t, o);
      double* column = held.colptr(o);
      for (arma::uword c = 0; c < q; ++c) column[c] += d[c] * weight;
    }
  });
  return held;
}

PairTerms complete_pair_terms(const TableView& codes, const arma::vec& values, const arma::mat& shares,
                              DisagreementKind kind, std::uint32_t cohen, std::uint32_t threads, StopCheck stop) {
  const arma::uword q = values.n_elem;
  const arma::uword n = codes.n_rows;
  const arma::uword raters = codes.n_cols;
  const arma::uword columns = cohen ? raters : 1;
  if (shares.n_rows != q || shares.n_cols != columns) {
    throw std::invalid_argument("shares needs " + std::to_string(q) + " rows (one per value) and " +
                                std::to_string(columns) + (cohen ? " columns (one per rater)" : " column") + ", not " +
                                std::to_string(shares.n_rows) + " x " + std::to_string(shares.n_cols));
  }
  const bool counted = traits_of(kind).whole_numbers;
  PairTerms terms{arma::vec(n), std::nullopt};
  if (counted) terms.observed.emplace(n);
  if (q == 0) {
    if (n > 0 && raters > 0) throw std::invalid_argument("values is empty, but the table has codes");
    terms.chance.fill(arma::datum::nan);
    if (counted) terms.observed->fill(arma::datum::nan);
    return terms;
  }
  const std::vector<double> chance_terms = pair_chance_terms(values, shares, kind);
  const std::uint64_t pairs = raters < 2 ? 0 : std::uint64_t(raters) * (raters - 1) / 2;
  // The chance terms' count: a term per rater, or two per pair of raters.
  const double held = cohen ? double(2 * pairs) : double(raters);
  // Items per tile: a tile's categories stay within about 64 KB.
  const arma::uword tile = std::max<arma::uword>(1, std::min<arma::uword>(256, 16384 / std::max<arma::uword>(raters, 1)));
  for_each_block(n, threads, stop, [&](arma::uword first, arma::uword last, const StopCheck& check) {
    StopPoll poll(check);
    std::vector<std::uint32_t> code(tile * raters);
    std::vector<double> sum(tile);
    std::vector<std::uint32_t> count(counted ? q : 0, 0);
    for (arma::uword begin = first; begin < last; begin += tile) {
      const arma::uword end = std::min(begin + tile, last);
      const arma::uword items = end - begin;
      poll(std::uint64_t(items) * q * (cohen ? 2 * pairs + 1 : raters + 1));
      // The tile's categories item by item, as each item's sums read them.
      bool bad = false;
      for (arma::uword j = 0; j < raters; ++j) {
        const TableView::Column column = codes.column(j);
        std::uint32_t* out = code.data() + j;
        bad |= column.integers != nullptr ? code_column(column.integers + begin, items, q, out, raters)
                                          : code_column(column.reals + begin, items, q, out, raters);
      }
      if (bad) refuse_first_gap(codes, begin, end, q);
      // The chance terms' order of additions: tuple by tuple, then rater by rater
      // (Fleiss type), or pair of raters by pair, each holding its first rater and
      // then its second against the other's shares (Cohen type).
      item_sums(code.data(), items, raters, sum.data(), [&](auto& lanes) {
        for (arma::uword t = 0; t < q; ++t) {
          const double* term = chance_terms.data() + t * columns * q;
          if (!cohen) {
            for (arma::uword j = 0; j < raters; ++j) lanes.add(term, j);
            continue;
          }
          for (arma::uword g = 0; g < raters; ++g) {
            for (arma::uword h = g + 1; h < raters; ++h) {
              lanes.add(term + h * q, g);
              lanes.add(term + g * q, h);
            }
          }
        }
      });
      for (arma::uword item = 0; item < items; ++item) terms.chance[begin + item] = sum[item] / held;
      if (!counted) continue;
      for (arma::uword item = 0; item < items; ++item) {
        const std::uint64_t within = pairs_within(code.data() + item * raters, raters, q, count.data());
        (*terms.observed)[begin + item] = pairs == 0 ? arma::datum::nan : double(pairs - within) / double(pairs);
      }
    }
  });
  return terms;
}

}  // namespace kovrin
