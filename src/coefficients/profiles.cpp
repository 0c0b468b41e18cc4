// Count profiles (profiles.h). Where the counts of an item pack into one 64-bit word
// as digits of base (largest count + 1), the word is the profile's key: a sum over
// the ratings of base^category, so a key costs an add per rating, and keys order as
// the canonical order does. A histogram over a small key space is an array; a larger
// one is hashed. Table rows too wide for a word (many categories) are radix-sorted by
// their packed codes (sorted_profiles.h) while they pack into a few words; wider rows,
// and counts or long items too wide for a word, are hashed by their sorted codes.
#include "coefficients/profiles.h"

#include "coefficients/sorted_profiles.h"
#include "items/codes.h"
#include "threads/blocks.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace kovrin {

std::uint64_t Profiles::ratings(std::size_t p) const {
  std::uint64_t r = 0;
  for (std::uint64_t e = offsets[p]; e < offsets[p + 1]; ++e) r += counts[e];
  return r;
}

namespace {

// Rows read together, column by column, so that their keys stay in the second-level
// cache; fewer rows switch between the columns' streams too often to read at the
// speed of memory.
constexpr arma::uword tile_rows = 32768;

// The largest key space held as an array: a few MiB, and never much more than the items.
std::uint64_t dense_key_limit(std::uint64_t n_items) {
  return std::max<std::uint64_t>(4096, std::min<std::uint64_t>(std::uint64_t(1) << 21, 4 * n_items));
}

// base^q when it stays below 2^63, else 0.
std::uint64_t key_space(std::uint64_t base, std::uint32_t q) {
  constexpr std::uint64_t limit = std::uint64_t(1) << 63;
  std::uint64_t space = 1;
  for (std::uint32_t k = 0; k < q; ++k) {
    if (space > limit / base) return 0;
    space *= base;
  }
  return space;
}

// The order of profiles: by counts from the highest category down; a and b index
// into p's sparse lists.
bool canonically_before(const Profiles& p, std::size_t a, std::size_t b) {
  std::uint64_t i = p.offsets[a + 1];
  std::uint64_t j = p.offsets[b + 1];
  while (i > p.offsets[a] && j > p.offsets[b]) {
    --i;
    --j;
    if (p.categories[i] != p.categories[j]) return p.categories[i] < p.categories[j];
    if (p.counts[i] != p.counts[j]) return p.counts[i] < p.counts[j];
  }
  return j > p.offsets[b];
}

// p's profiles put in canonical order, its rows' indices renumbered to match.
Profiles in_canonical_order(Profiles p) {
  std::vector<std::uint32_t> order(p.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return canonically_before(p, a, b); });
  Profiles sorted;
  sorted.q = p.q;
  std::vector<std::uint32_t> rank(p.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::uint32_t from = order[r];
    rank[from] = std::uint32_t(r);
    for (std::uint64_t e = p.offsets[from]; e < p.offsets[from + 1]; ++e) {
      sorted.categories.push_back(p.categories[e]);
      sorted.counts.push_back(p.counts[e]);
    }
    sorted.offsets.push_back(sorted.categories.size());
    sorted.multiplicity.push_back(p.multiplicity[from]);
  }
  sorted.item_profile = std::move(p.item_profile);
  sorted.path = p.path;
  for (std::uint32_t& item : sorted.item_profile) item = rank[item];
  return sorted;
}

// Appends the profile of key (digits of base) to p.
void append_key(Profiles& p, std::uint64_t key, std::uint64_t base, std::uint64_t multiplicity) {
  for (std::uint32_t k = 0; key > 0; ++k, key /= base) {
    if (key % base == 0) continue;
    p.categories.push_back(k);
    p.counts.push_back(std::uint32_t(key % base));
  }
  p.offsets.push_back(p.categories.size());
  p.multiplicity.push_back(multiplicity);
}

// The profiles of a histogram over the key space (digits of base), in canonical
// order (increasing keys); with rank, each used key's profile index.
Profiles from_histogram(const std::vector<std::uint64_t>& histogram, std::uint64_t base, std::uint32_t q,
                        std::vector<std::uint32_t>* rank) {
  Profiles p;
  p.q = q;
  p.path = "one word each, counted in an array";
  if (rank != nullptr) rank->assign(histogram.size(), 0);
  for (std::uint64_t key = 0; key < histogram.size(); ++key) {
    if (histogram[key] == 0) continue;
    if (rank != nullptr) (*rank)[key] = std::uint32_t(p.size());
    append_key(p, key, base, histogram[key]);
  }
  return p;
}

// Each row's profile index from its key (keys may be the index's own storage, which
// is then overwritten in place), on threads.
template <typename Key>
void rank_items(std::vector<std::uint32_t>& item_profile, const Key* keys, std::size_t n,
                const std::vector<std::uint32_t>& rank, std::uint32_t threads) {
  item_profile.resize(n);
  std::uint32_t* out = item_profile.data();
  for_each_block(arma::uword(n), threads, never_stop, [&](arma::uword begin, arma::uword end, const StopCheck&) {
    for (arma::uword i = begin; i < end; ++i) out[i] = rank[keys[i]];
  });
}

// The profiles of rows with the given keys, in canonical order (increasing keys).
Profiles from_keys(const std::vector<std::uint64_t>& keys, std::uint64_t base, std::uint32_t q,
                   std::uint64_t space, bool per_item, StopPoll& poll) {
  const std::size_t n = keys.size();
  if (space <= dense_key_limit(n)) {
    std::vector<std::uint64_t> histogram(space, 0);
    for (std::uint64_t key : keys) ++histogram[key];
    poll(n);
    std::vector<std::uint32_t> rank;
    Profiles p = from_histogram(histogram, base, q, per_item ? &rank : nullptr);
    if (per_item) rank_items(p.item_profile, keys.data(), n, rank, 1);
    return p;
  }
  Profiles p;
  p.q = q;
  std::unordered_map<std::uint64_t, std::uint32_t> id;
  std::vector<std::uint64_t> distinct;
  std::vector<std::uint64_t> multiplicity;
  if (per_item) p.item_profile.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = id.try_emplace(keys[i], std::uint32_t(distinct.size()));
    if (found.second) {
      distinct.push_back(keys[i]);
      multiplicity.push_back(0);
    }
    ++multiplicity[found.first->second];
    if (per_item) p.item_profile[i] = found.first->second;
    poll(1);
  }
  for (std::size_t d = 0; d < distinct.size(); ++d) append_key(p, distinct[d], base, multiplicity[d]);
  p.path = "one word each, hashed";
  return in_canonical_order(std::move(p));
}

// Collects profiles given row by row as sparse (category, count) lists.
class SparseCollector {
 public:
  SparseCollector(std::uint32_t q, std::size_t n, bool per_item) {
    p_.q = q;
    if (per_item) p_.item_profile.resize(n);
  }

  // The profile of row i: categories (increasing) and counts of the row's entries.
  void add(std::size_t i, const std::vector<std::uint32_t>& categories, const std::vector<std::uint32_t>& counts,
           std::uint64_t multiplicity = 1) {
    key_.assign(reinterpret_cast<const char*>(categories.data()), categories.size() * sizeof(std::uint32_t));
    key_.append(reinterpret_cast<const char*>(counts.data()), counts.size() * sizeof(std::uint32_t));
    const auto found = id_.try_emplace(key_, std::uint32_t(p_.size()));
    if (found.second) {
      p_.categories.insert(p_.categories.end(), categories.begin(), categories.end());
      p_.counts.insert(p_.counts.end(), counts.begin(), counts.end());
      p_.offsets.push_back(p_.categories.size());
      p_.multiplicity.push_back(0);
    }
    p_.multiplicity[found.first->second] += multiplicity;
    if (!p_.item_profile.empty()) p_.item_profile[i] = found.first->second;
  }

  Profiles finish() {
    p_.path = "sorted codes, hashed";
    return in_canonical_order(std::move(p_));
  }

 private:
  Profiles p_;
  std::unordered_map<std::string, std::uint32_t> id_;
  std::string key_;
};

// Rows of many categories: each row's codes sorted and counted.
Profiles sparse_table_profiles(const TableView& codes, std::uint32_t q, bool per_item, StopPoll& poll) {
  SparseCollector collector(q, codes.n_rows, per_item);
  std::vector<std::uint32_t> row;
  std::vector<std::uint32_t> categories;
  std::vector<std::uint32_t> counts;
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    row.clear();
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      const arma::uword k = category_at(codes.column(j), i, j, q);
      if (k < q) row.push_back(std::uint32_t(k));
    }
    std::sort(row.begin(), row.end());
    categories.clear();
    counts.clear();
    for (std::uint32_t k : row) {
      if (!categories.empty() && categories.back() == k) {
        ++counts.back();
      } else {
        categories.push_back(k);
        counts.push_back(1);
      }
    }
    collector.add(i, categories, counts);
    poll(codes.n_cols);
  }
  return collector.finish();
}

// Each row's key, sum over its ratings of power[category] (power[q] = 0 for a missing
// rating), on tiles of rows read column by column into `tile` (tile_rows entries);
// then, while the tile's keys are in the cache, counted into histogram and stored
// into keys, each where given.
template <typename Code, typename Key>
void add_keys(const Code* column_start, arma::uword n_rows, arma::uword n_cols, arma::uword first,
              arma::uword last, const std::vector<Key>& power, std::uint32_t q, Key* tile, Key* keys,
              const TableView& codes, std::uint64_t* histogram) {
  for (arma::uword begin = first; begin < last; begin += tile_rows) {
    const arma::uword size = std::min<arma::uword>(last - begin, tile_rows);
    std::fill(tile, tile + size, Key(0));
    bool bad = false;
    for (arma::uword j = 0; j < n_cols; ++j) {
      const Code* column = column_start + j * n_rows + begin;
      for (arma::uword i = 0; i < size; ++i) tile[i] += power[category_of(column[i], q, bad)];
    }
    if (bad) refuse_first_code(codes, begin, begin + size, q);
    if (histogram != nullptr) {
      for (arma::uword i = 0; i < size; ++i) ++histogram[tile[i]];
    }
    if (keys != nullptr) std::copy(tile, tile + size, keys + begin);
  }
}

// The keys of rows [begin, end) of codes, as add_keys() gives them, reported to poll
// tile by tile: blocks of poll_interval ratings would cut the tiles short.
template <typename Key>
void table_keys(const TableView& codes, arma::uword begin, arma::uword end, const std::vector<Key>& power,
                std::uint32_t q, Key* keys, std::uint64_t* histogram, StopPoll& poll) {
  std::vector<Key> tile(tile_rows);
  const TableView::Column first = codes.column(0);
  for (arma::uword from = begin; from < end; from += tile_rows) {
    const arma::uword to = std::min<arma::uword>(end, from + tile_rows);
    poll(std::uint64_t(to - from) * codes.n_cols);
    if (first.integers != nullptr) {
      add_keys(first.integers, codes.n_rows, codes.n_cols, from, to, power, q, tile.data(), keys, codes, histogram);
    } else {
      add_keys(first.reals, codes.n_rows, codes.n_cols, from, to, power, q, tile.data(), keys, codes, histogram);
    }
  }
}

// Powers of base, category by category, with 0 for a missing rating last.
template <typename Key>
std::vector<Key> category_powers(std::uint64_t base, std::uint32_t q) {
  std::vector<Key> power(q + 1, 0);
  std::uint64_t p = 1;
  for (std::uint32_t k = 0; k < q; ++k, p *= base) power[k] = Key(p);
  return power;
}

}  // namespace

Profile profile_at(const Profiles& p, std::size_t i) {
  const std::uint64_t from = p.offsets[i];
  return {p.categories.data() + from, p.counts.data() + from, std::size_t(p.offsets[i + 1] - from), p.ratings(i),
          p.multiplicity[i]};
}

PairWeights::PairWeights(const arma::mat& w)
    : w_(w), q_(w.n_rows == 0 ? w.n_cols : w.n_rows), identity_(w.n_rows == 0) {
  if (q_ == 0 || (!identity_ && w.n_cols != q_)) {
    throw std::invalid_argument("weights must be a square matrix, or 0 x q for the identity, not " +
                                std::to_string(w.n_rows) + " x " + std::to_string(w.n_cols));
  }
}

DoubleDouble PairWeights::total() const {
  if (identity_) return DoubleDouble(double(q_));
  DoubleDouble sum;
  for (double x : w_) sum += x;
  return sum;
}

DoubleDouble pair_sum(const Profile& p, const PairWeights& w) { return pair_sum_of(p, w); }

Profiles table_profiles(const TableView& codes, std::uint32_t q, bool per_item, std::uint32_t threads,
                        StopCheck stop) {
  if (q == 0) throw std::invalid_argument("n_values must be at least 1");
  StopPoll poll(stop);
  const std::uint64_t base = std::uint64_t(codes.n_cols) + 1;
  const std::uint64_t space = key_space(base, q);
  if (space == 0) {
    // Rows of a few words sort faster than they hash; wider ones hash.
    constexpr std::size_t most_sorted_words = 8;
    return packed_words(q, codes.n_cols) <= most_sorted_words
               ? sorted_code_profiles(codes, q, per_item, poll)
               : sparse_table_profiles(codes, q, per_item, poll);
  }

  // A key space small beside each block is counted by each block on the way and the
  // blocks' counts added up: whole numbers, so in any order. Its keys fit 32 bits,
  // and each row's key is kept where its profile index goes.
  const bool dense = space <= dense_key_limit(codes.n_rows) &&
                     space * std::max<std::uint32_t>(threads, 1) <= 4 * std::uint64_t(codes.n_rows);
  if (!dense) {
    const std::vector<std::uint64_t> power = category_powers<std::uint64_t>(base, q);
    std::vector<std::uint64_t> keys(codes.n_rows);
    for_each_block(codes.n_rows, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& block_stop) {
      StopPoll block_poll(block_stop);
      table_keys(codes, begin, end, power, q, keys.data(), nullptr, block_poll);
    });
    return from_keys(keys, base, q, space, per_item, poll);
  }
  const std::vector<std::uint32_t> power = category_powers<std::uint32_t>(base, q);
  std::vector<std::uint32_t> item_keys(per_item ? codes.n_rows : 0);
  std::uint32_t* keys = per_item ? item_keys.data() : nullptr;
  std::vector<std::uint64_t> histogram(space, 0);
  std::mutex histogram_mutex;
  for_each_block(codes.n_rows, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& block_stop) {
    std::vector<std::uint64_t> block_histogram(space, 0);
    StopPoll block_poll(block_stop);
    table_keys(codes, begin, end, power, q, keys, block_histogram.data(), block_poll);
    const std::lock_guard<std::mutex> lock(histogram_mutex);
    for (std::uint64_t key = 0; key < histogram.size(); ++key) histogram[key] += block_histogram[key];
  });
  std::vector<std::uint32_t> rank;
  Profiles p = from_histogram(histogram, base, q, per_item ? &rank : nullptr);
  if (per_item) {
    p.item_profile = std::move(item_keys);
    rank_items(p.item_profile, p.item_profile.data(), codes.n_rows, rank, threads);
  }
  return p;
}

Profiles count_profiles(const TableView& counts, bool per_item, StopCheck stop) {
  const std::uint32_t q = std::uint32_t(counts.n_cols);
  if (q == 0) throw std::invalid_argument("counts must have a column for each category");
  StopPoll poll(stop);
  std::uint64_t largest = 0;
  for (arma::uword j = 0; j < q; ++j) {
    for (arma::uword i = 0; i < counts.n_rows; ++i) {
      const double c = counts(i, j);
      if (!(c >= 0.0 && c < 4294967296.0 && c == std::floor(c))) {
        refuse_entry(i, j, "not a count of ratings (a whole number from 0)");
      }
      largest = std::max(largest, std::uint64_t(c));
    }
    poll(counts.n_rows);
  }
  const std::uint64_t base = largest + 1;
  const std::uint64_t space = key_space(base, q);
  if (space == 0) {
    SparseCollector collector(q, counts.n_rows, per_item);
    std::vector<std::uint32_t> categories;
    std::vector<std::uint32_t> row_counts;
    for (arma::uword i = 0; i < counts.n_rows; ++i) {
      categories.clear();
      row_counts.clear();
      for (arma::uword j = 0; j < q; ++j) {
        const double c = counts(i, j);
        if (c == 0.0) continue;
        categories.push_back(std::uint32_t(j));
        row_counts.push_back(std::uint32_t(c));
      }
      collector.add(i, categories, row_counts);
      poll(q);
    }
    return collector.finish();
  }
  std::vector<std::uint64_t> keys(counts.n_rows, 0);
  std::uint64_t power = 1;
  for (arma::uword j = 0; j < q; ++j) {
    const TableView::Column column = counts.column(j);
    for (arma::uword i = 0; i < counts.n_rows; ++i) keys[i] += std::uint64_t(column[i]) * power;
    if (j + 1 < q) power *= base;
  }
  return from_keys(keys, base, q, space, per_item, poll);
}

namespace {

[[noreturn]] void refuse_rating(std::size_t r, const std::string& what) {
  throw std::invalid_argument("rating " + std::to_string(r + 1) + " " + what);
}

// Each item's number of ratings (missing ones left out), with the items checked.
std::vector<std::uint32_t> ratings_per_item(const LongCodes& x, std::uint32_t q, StopPoll& poll) {
  std::vector<std::uint32_t> per_item(x.n_items, 0);
  for (std::size_t r = 0; r < x.n; ++r) {
    const std::int64_t item = std::int64_t(x.items[r]) - x.origin;
    if (item < 0 || item >= std::int64_t(x.n_items)) refuse_rating(r, "names no item of the ratings");
    bool bad = false;
    const arma::uword k = category_of(x.codes[r], q, bad);
    if (bad) refuse_rating(r, "has a code that is neither a category 1.." + std::to_string(q) + " nor missing");
    per_item[item] += k < q;
    poll(1);
  }
  return per_item;
}

// Items of many categories: the codes grouped by item (a counting sort), each item's
// sorted and counted.
Profiles sparse_long_profiles(const LongCodes& x, std::uint32_t q, bool per_item,
                              const std::vector<std::uint32_t>& per_item_count, StopPoll& poll) {
  std::vector<std::uint64_t> start(std::size_t(x.n_items) + 1, 0);
  for (std::uint32_t i = 0; i < x.n_items; ++i) start[i + 1] = start[i] + per_item_count[i];
  std::vector<std::uint32_t> grouped(start.back());
  std::vector<std::uint64_t> next(start.begin(), start.end() - 1);
  bool bad = false;
  for (std::size_t r = 0; r < x.n; ++r) {
    const arma::uword k = category_of(x.codes[r], q, bad);
    if (k < q) grouped[next[x.items[r] - x.origin]++] = std::uint32_t(k);
  }
  SparseCollector collector(q, x.n_items, per_item);
  std::vector<std::uint32_t> categories;
  std::vector<std::uint32_t> counts;
  for (std::uint32_t i = 0; i < x.n_items; ++i) {
    auto* first = grouped.data() + start[i];
    auto* last = grouped.data() + start[i + 1];
    std::sort(first, last);
    categories.clear();
    counts.clear();
    for (auto* k = first; k < last; ++k) {
      if (!categories.empty() && categories.back() == *k) {
        ++counts.back();
      } else {
        categories.push_back(*k);
        counts.push_back(1);
      }
    }
    collector.add(i, categories, counts);
    poll(std::uint64_t(last - first) + 1);
  }
  return collector.finish();
}

}  // namespace

Profiles long_profiles(const LongCodes& x, std::uint32_t q, bool per_item, StopCheck stop) {
  if (q == 0) throw std::invalid_argument("n_values must be at least 1");
  StopPoll poll(stop);
  const std::vector<std::uint32_t> per_item_count = ratings_per_item(x, q, poll);
  std::uint32_t most = 0;
  for (std::uint32_t c : per_item_count) most = std::max(most, c);
  const std::uint64_t base = std::uint64_t(most) + 1;
  const std::uint64_t space = key_space(base, q);
  if (space == 0) return sparse_long_profiles(x, q, per_item, per_item_count, poll);
  std::vector<std::uint64_t> power(q + 1, 0);
  power[0] = 1;
  for (std::uint32_t k = 1; k < q; ++k) power[k] = power[k - 1] * base;
  std::vector<std::uint64_t> keys(x.n_items, 0);
  bool bad = false;
  for (std::size_t r = 0; r < x.n; ++r) keys[x.items[r] - x.origin] += power[category_of(x.codes[r], q, bad)];
  poll(x.n);
  return from_keys(keys, base, q, space, per_item, poll);
}

Profiles histogram_profiles(const std::vector<std::uint64_t>& offsets, const std::vector<std::uint32_t>& categories,
                            const std::vector<std::uint32_t>& counts, const std::vector<std::uint64_t>& multiplicity,
                            std::uint32_t q) {
  if (q == 0) throw std::invalid_argument("a histogram of profiles needs at least one category");
  if (offsets.size() != multiplicity.size() + 1 || offsets.front() != 0 || offsets.back() != categories.size() ||
      counts.size() != categories.size()) {
    throw std::invalid_argument("a histogram of profiles needs an offset per profile and one more, ending at its "
                                "number of entries, and a count per category entry");
  }
  SparseCollector collector(q, 0, false);
  std::vector<std::uint32_t> row_categories;
  std::vector<std::uint32_t> row_counts;
  for (std::size_t p = 0; p < multiplicity.size(); ++p) {
    if (offsets[p + 1] < offsets[p]) throw std::invalid_argument("the offsets of a histogram must not decrease");
    row_categories.assign(categories.begin() + std::ptrdiff_t(offsets[p]), categories.begin() + std::ptrdiff_t(offsets[p + 1]));
    row_counts.assign(counts.begin() + std::ptrdiff_t(offsets[p]), counts.begin() + std::ptrdiff_t(offsets[p + 1]));
    for (std::size_t e = 0; e < row_categories.size(); ++e) {
      if (row_categories[e] >= q || (e > 0 && row_categories[e] <= row_categories[e - 1]) || row_counts[e] == 0) {
        throw std::invalid_argument("profile " + std::to_string(p + 1) +
                                    " of the histogram needs increasing categories below q with counts from 1");
      }
    }
    if (multiplicity[p] > 0) collector.add(0, row_categories, row_counts, multiplicity[p]);
  }
  return collector.finish();
}

}  // namespace kovrin
