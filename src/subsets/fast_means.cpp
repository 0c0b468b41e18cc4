#include "subsets/fast_means.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "common/limits.h"
#include "common/distinct_ratings.h"
#include "disagreement/kernels.h"
#include "subsets/combinations.h"

namespace kovrin {

namespace {

using u64 = std::uint64_t;

// Tables of disagreement values by tuple of distinct ratings stay this small.
constexpr u64 memo_entries_limit = u64(1) << 16;

// Whole-number kinds are counted rather than enumerated above this many subsets.
constexpr u64 counting_threshold = 256;

// C(m, k) for m <= n of a call: at most C(n, k), which the front end keeps below 2^31,
// so the limit is never reached and the count is exact.
u64 binomial(u64 m, u64 k) {
  return k > m ? 0 : detail::binomial_up_to(m, k, std::numeric_limits<std::uint32_t>::max());
}

// Run lengths of the sorted values: the multiplicities of the distinct values.
template <typename T>
void multiplicities(std::vector<T>& values, std::vector<u64>& out) {
  std::sort(values.begin(), values.end());
  out.clear();
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i + 1;
    while (j < values.size() && values[j] == values[i]) ++j;
    out.push_back(j - i);
    i = j;
  }
}

// Sum over k-subsets (k >= 1) of the row's nominal disagreement, k - (largest
// category count in the subset): k C(n, k) less the sum over t of the subsets whose
// largest count reaches t. Those are all subsets but the ones in which every category
// occurs fewer than t times, counted as the coefficient of x^k in the product over
// categories of sum_{j < t} C(m, j) x^j.
class NominalSums {
 public:
  NominalSums(u64 n, u64 k) : k_(k), subsets_(binomial(n, k)), poly_(k + 1), next_(k + 1) {}

  u64 operator()(const double* row, u64 n) {
    categories_.resize(n);
    for (u64 j = 0; j < n; ++j) categories_[j] = truncate_to_u32(row[j]);
    multiplicities(categories_, counts_);
    const u64 width = k_ + 1;
    binoms_.assign(counts_.size() * width, 0);
    u64 largest = 0;
    for (u64 c = 0; c < counts_.size(); ++c) {
      const u64 m = counts_[c];
      u64* const b = binoms_.data() + c * width;
      b[0] = 1;
      for (u64 j = 1; j <= std::min(m, k_); ++j) b[j] = b[j - 1] * (m - j + 1) / j;
      largest = std::max(largest, m);
    }
    u64 reaching = 0;  // sum over subsets of their largest category count
    for (u64 t = 1; t <= std::min(k_, largest); ++t) reaching += subsets_ - all_below(t);
    return k_ * subsets_ - reaching;
  }

 private:
  u64 all_below(u64 t) {
    const u64 width = k_ + 1;
    std::fill(poly_.begin(), poly_.end(), 0);
    poly_[0] = 1;
    for (u64 c = 0; c < counts_.size(); ++c) {
      const u64* const b = binoms_.data() + c * width;
      const u64 top = std::min(counts_[c], t - 1);
      std::fill(next_.begin(), next_.end(), 0);
      for (u64 a = 0; a <= k_; ++a) {
        if (poly_[a] == 0) continue;
        for (u64 j = 0; j <= top && a + j <= k_; ++j) next_[a + j] += poly_[a] * b[j];
      }
      poly_.swap(next_);
    }
    return poly_[k_];
  }

  u64 k_;
  u64 subsets_;
  std::vector<std::uint32_t> categories_;
  std::vector<u64> counts_;
  std::vector<u64> binoms_;  // C(m, j) of category c at c * (k + 1) + j
  std::vector<u64> poly_, next_;
};

// Sum over k-subsets (k >= 1) of the row's hubert disagreement: the subsets whose
// ratings are not all equal. NaN equals nothing, so it belongs to no class of equal
// ratings; -0 and +0 fall into one class.
class HubertSums {
 public:
  HubertSums(u64 n, u64 k) : k_(k), subsets_(binomial(n, k)) {}

  u64 operator()(const double* row, u64 n) {
    values_.clear();
    for (u64 j = 0; j < n; ++j) {
      if (!std::isnan(row[j])) values_.push_back(row[j]);
    }
    multiplicities(values_, counts_);
    u64 all_equal = 0;
    for (u64 m : counts_) all_equal += binomial(m, k_);
    return subsets_ - all_equal;
  }

 private:
  u64 k_;
  u64 subsets_;
  std::vector<double> values_;
  std::vector<u64> counts_;
};

// The counting form of each whole-number kernel's sum over subsets.
template <typename Kernel>
struct CountedSums;
template <>
struct CountedSums<kernel::Nominal> {
  using type = NominalSums;
};
template <>
struct CountedSums<kernel::Hubert> {
  using type = HubertSums;
};

template <typename Sums>
arma::vec means_by_counting(const arma::mat& ratings, u64 k, StopPoll& poll) {
  const u64 n_items = ratings.n_rows;
  const u64 n = ratings.n_cols;
  const double subsets = double(binomial(n, k));
  Sums sums(n, k);
  std::vector<double> row(n);
  arma::vec result(n_items);
  for (u64 i = 0; i < n_items; ++i) {
    // About the work of sorting the row and of the k products over its categories.
    poll(n * (k + 1));
    for (u64 j = 0; j < n; ++j) row[j] = ratings.at(i, j);
    result[i] = double(sums(row.data(), n)) / subsets;
  }
  return result;
}

// The k-subsets of {0, ..., n - 1} in lexicographic order. After advance() returns
// position p, entries p .. k - 1 of the current subset changed.
class LexicographicSubsets {
 public:
  LexicographicSubsets(u64 n, u64 k) : n_(n), k_(k), index_(k) { reset(); }

  void reset() {
    for (u64 j = 0; j < k_; ++j) index_[j] = j;
  }

  const u64* index() const { return index_.data(); }

  // The first changed position, or k when the last subset has been passed.
  u64 advance() {
    u64 j = k_;
    while (j > 0 && index_[j - 1] == n_ - k_ + (j - 1)) --j;
    if (j == 0) return k_;
    const u64 p = j - 1;
    ++index_[p];
    for (u64 l = p + 1; l < k_; ++l) index_[l] = index_[l - 1] + 1;
    return p;
  }

 private:
  u64 n_, k_;
  std::vector<u64> index_;
};

// Entries of a table of the disagreement of every k-tuple of the distinct ratings, or
// 0 when tabulating does not pay: more than memo_entries_limit entries, or more than a
// quarter of the evaluations the table would replace.
u64 table_entries(u64 distinct, u64 k, u64 evaluations) {
  const u64 limit = std::min(memo_entries_limit, evaluations / 4);
  u64 entries = 1;
  for (u64 j = 0; j < k; ++j) {
    if (entries > limit / distinct) return 0;
    entries *= distinct;
  }
  return entries;
}

// Each item's terms in lexicographic order of the subsets, as muds adds them: the
// subsets sharing their first k - 1 raters are consecutive, so the last rater runs
// in an inner loop. Every tuple is tabulated, also those no item has; a kernel fails
// on a tuple of k >= 1 ratings only on a NaN (Kernel::fails_on_nan), and then muds
// fails on the same NaN with the same error.
template <typename Kernel>
arma::vec means_by_enumeration(const arma::mat& ratings, const DistinctRatings& distinct_ratings,
                               u64 k, Kernel kernel, StopPoll& poll) {
  const u64 n_items = ratings.n_rows;
  const u64 n = ratings.n_cols;
  const u64 subset_count = binomial(n, k);
  const double subsets = double(subset_count);
  const std::vector<double>& distinct = distinct_ratings.values();
  const std::vector<std::uint32_t>& codes = distinct_ratings.codes();

  const u64 base = distinct.size();
  const u64 entries = table_entries(base, k, subset_count * n_items);
  const bool tabulate = entries > 0;
  std::vector<double> tuple(k);
  std::vector<double> table;
  if (tabulate) {
    table.resize(entries);
    for (u64 code = 0; code < entries; ++code) {
      u64 rest = code;
      poll(k);
      for (u64 p = k; p-- > 0; rest /= base) tuple[p] = distinct[rest % base];
      table[code] = kernel(tuple.data(), k);
    }
  }

  LexicographicSubsets prefixes(n - 1, k - 1);
  std::vector<u64> prefix_code(k);  // prefix_code[p + 1]: code of the first p + 1 ratings
  std::vector<double> row(n);
  std::vector<std::uint32_t> row_codes(n);
  arma::vec result(n_items);

  // An item lighter than a poll interval reports its work at once; a heavier one per
  // prefix, so that a single item cannot outlast the stop check. Both choices are made
  // at compile time, so the light and tabulated loops hold no call at all and keep
  // their sums in registers.
  const u64 per_term = tabulate ? 1 : k;
  const bool heavy_items = subset_count * per_term > poll_interval;
  const auto enumerate = [&](auto tabulated, auto heavy) {
    for (u64 i = 0; i < n_items; ++i) {
      poll(heavy ? n : n + subset_count * per_term);
      for (u64 j = 0; j < n; ++j) {
        row[j] = ratings.at(i, j);
        row_codes[j] = codes[i + j * n_items];
      }
      prefixes.reset();
      const u64* index = prefixes.index();
      double sum = 0.0;
      u64 changed = 0;
      for (bool more = true; more; more = changed < k - 1) {
        for (u64 p = changed; p + 1 < k; ++p) {
          tuple[p] = row[index[p]];
          prefix_code[p + 1] = prefix_code[p] * base + row_codes[index[p]];
        }
        const u64 first_last = k == 1 ? 0 : index[k - 2] + 1;
        if constexpr (decltype(heavy)::value) poll((n - first_last) * per_term);
        if constexpr (decltype(tabulated)::value) {
          const double* const entry = table.data() + prefix_code[k - 1] * base;
          for (u64 j = first_last; j < n; ++j) sum += entry[row_codes[j]];
        } else {
          for (u64 j = first_last; j < n; ++j) {
            tuple[k - 1] = row[j];
            sum += kernel(tuple.data(), k);
          }
        }
        changed = prefixes.advance();  // k - 1 once the last prefix is passed
      }
      result[i] = sum / subsets;
    }
  };
  if (tabulate) {
    heavy_items ? enumerate(std::true_type{}, std::true_type{})
                : enumerate(std::true_type{}, std::false_type{});
  } else {
    heavy_items ? enumerate(std::false_type{}, std::true_type{})
                : enumerate(std::false_type{}, std::false_type{});
  }
  return result;
}

}  // namespace

arma::vec fast_muds(const arma::mat& ratings, std::uint32_t k, DisagreementKind kind,
                    const StopCheck& stop) {
  const u64 n_items = ratings.n_rows;
  const u64 n = ratings.n_cols;
  if (n_items == 0) return arma::vec();
  StopPoll poll(stop);

  return kernel::with_kernel(disagreement_of(kind), [&](auto tag) -> arma::vec {
    using Kernel = typename decltype(tag)::type;
    Kernel kernel(k);
    if (k == 0) {
      // One empty subset: every item gets the disagreement of an empty vector, or its
      // error. The sum starts at 0.0 and is divided by the count 1, as in muds, so the
      // bits are muds' whatever the kernel returns (a -0.0 becomes +0.0).
      arma::vec result(n_items);
      result.fill((0.0 + kernel(nullptr, 0)) / 1.0);
      return result;
    }
    if constexpr (Kernel::fails_on_nan) {
      // muds scores every item on every subset, and with k >= 1 every rating is in
      // one of them: a NaN anywhere fails the call, with this error and no other, so
      // it fails here before any work, as muds fails at its first subset with a NaN.
      if (ratings.has_nan()) throw std::logic_error(kernel::median_nan);
    }
    const DistinctRatings distinct(ratings);
    if constexpr (Kernel::whole_numbers) {
      const u64 subsets = binomial(n, k);
      // The counts stay within 64 bits: for k <= n/2 every coefficient is at most
      // C(n, k); for larger k, n is small enough that C(n, n/2) fits.
      const bool counts_fit = 2 * u64(k) <= n || n <= 62;
      const bool sums_exact = subsets <= exact_integer_limit / k;
      // A tabulated enumeration costs about a nanosecond per subset; counting costs a
      // few hundred per item, whatever C(n, k) is.
      const bool counting_pays = subsets > counting_threshold ||
                                 table_entries(distinct.values().size(), k, subsets * n_items) == 0;
      if (counts_fit && sums_exact && counting_pays) {
        return means_by_counting<typename CountedSums<Kernel>::type>(ratings, k, poll);
      }
    }
    return means_by_enumeration(ratings, distinct, k, std::move(kernel), poll);
  });
}

}  // namespace kovrin
