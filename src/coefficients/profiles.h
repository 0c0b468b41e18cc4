// Count profiles: the exact statistic behind every coefficient whose chance comes from
// pooled shares. An item's profile is its vector of counts per category; percent
// agreement, Gwet's AC1/AC2, Brennan-Prediger, Fleiss' kappa and Krippendorff's alpha,
// with their standard errors, depend on a table only through how many items have each
// profile. The histogram of profiles is a table of integers, so tables split into row
// ranges, threads and chunks give the same histogram however they are added up, and
// every result finished from it in the canonical order below has the same bits.
//
// Canonical order: profiles compare by their counts from the highest category down
// (co-lexicographic order of the count vectors), whatever storage held the ratings.
//
// Codes are read as items/codes.h reads them: categories 1..q, missing ratings
// skipped; any other code is refused naming its row and column.
#ifndef KOVRIN_COEFFICIENTS_PROFILES_H
#define KOVRIN_COEFFICIENTS_PROFILES_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "common/double_double.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// How the rows of a table hold an item: its raters' codes, or its counts per category.
enum class TableLayout : std::uint32_t { codes = 0, counts = 1 };

struct Profiles {
  std::uint32_t q = 0;  // categories
  // Profile p holds the categories categories[offsets[p] .. offsets[p + 1]) (0-based,
  // increasing) with their counts, each at least 1; multiplicity[p] items have it.
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint32_t> categories;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint64_t> multiplicity;
  // Each row's profile, an index into the above; empty when the caller did not ask.
  std::vector<std::uint32_t> item_profile;
  // How the profiles were told apart: "one word each, counted in an array", "one word
  // each, hashed", "sorted codes, radix-sorted" or "sorted codes, hashed" (profiles
  // too wide for a word; sorting for rows of a few packed words).
  const char* path = "";

  std::size_t size() const { return multiplicity.size(); }
  std::uint64_t ratings(std::size_t p) const;  // the profile's number of ratings
};

// Pair weights on q categories: a q x q matrix, or the identity (nominal categories)
// given as a 0 x q matrix, which holds none of its q^2 entries, so that any number
// of categories fits. Throws std::invalid_argument for any other shape.
class PairWeights {
 public:
  explicit PairWeights(const arma::mat& w);
  arma::uword q() const { return q_; }
  bool identity() const { return identity_; }
  double operator()(arma::uword k, arma::uword l) const { return identity_ ? double(k == l) : w_.at(k, l); }
  DoubleDouble total() const;  // sum of all entries

 private:
  const arma::mat& w_;
  arma::uword q_;
  bool identity_;
};

// One profile's view: its categories and counts.
struct Profile {
  const std::uint32_t* categories;
  const std::uint32_t* counts;
  std::size_t size;
  std::uint64_t ratings;
  std::uint64_t multiplicity;
};

Profile profile_at(const Profiles& p, std::size_t i);

// sum_kl w_kl c_k (c_l - [k = l]): the weight over the ordered pairs of
// the profile's ratings, as a sum of terms that are never negative, to double-double
// precision (exact for whole weights below 2^53 in all).
DoubleDouble pair_sum(const Profile& p, const PairWeights& w);

// The same sum for weights w(k, l) computed on demand, in the same order of terms.
template <typename Weight>
DoubleDouble pair_sum_of(const Profile& p, const Weight& w) {
  DoubleDouble sum;
  for (std::size_t a = 0; a < p.size; ++a) {
    const std::uint32_t k = p.categories[a];
    const std::uint64_t c = p.counts[a];
    sum += times(w(k, k), c * (c - 1));
    for (std::size_t b = a + 1; b < p.size; ++b) {
      const std::uint32_t l = p.categories[b];
      const std::uint64_t pairs = c * p.counts[b];
      sum += times(w(k, l), pairs);
      sum += times(w(l, k), pairs);
    }
  }
  return sum;
}

// The profiles of a table of codes (items in rows, raters in columns) on q categories,
// with each row's profile when per_item is set. The rows are read on `threads`
// threads; the result does not depend on their number. Throws std::invalid_argument
// for q = 0 or a code that is neither a category nor missing (the first in row order).
Profiles table_profiles(const TableView& codes, std::uint32_t q, bool per_item, std::uint32_t threads,
                        StopCheck stop);

// The profiles of a table of counts: row i holds item i's number of ratings in each of
// the q = counts.n_cols categories. Throws std::invalid_argument for a count that is
// negative, not whole, or not below 2^32, naming its row and column.
Profiles count_profiles(const TableView& counts, bool per_item, StopCheck stop);

// Ratings held as (item, code) pairs, one per rating, in any order: items numbered
// origin .. origin + n_items - 1, codes as in a table of int codes (1..q, or the
// missing integer). Storage in the ratings, never in items x raters.
struct LongCodes {
  const std::int32_t *items, *codes;
  std::size_t n;
  std::uint32_t n_items;
  std::int32_t origin;
};

// The profiles of long ratings, the same profiles in the same order as those of the
// table that holds the same ratings. Throws std::invalid_argument for an item number
// or a code out of range, naming its rating (1-based).
Profiles long_profiles(const LongCodes& ratings, std::uint32_t q, bool per_item, StopCheck stop);

// A histogram of profiles given as lists (offsets, 0-based increasing categories,
// counts and multiplicities, as Profiles holds them, in any order and with repeats):
// the same profiles summed and put in canonical order, without per-item rows. The
// histograms of any split of the items, concatenated in any order, give the one of
// all the items. Throws std::invalid_argument for lists that are not such a histogram.
Profiles histogram_profiles(const std::vector<std::uint64_t>& offsets, const std::vector<std::uint32_t>& categories,
                            const std::vector<std::uint32_t>& counts, const std::vector<std::uint64_t>& multiplicity,
                            std::uint32_t q);

}  // namespace kovrin

#endif
