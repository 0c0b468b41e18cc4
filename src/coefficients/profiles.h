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

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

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

  std::size_t size() const { return multiplicity.size(); }
  std::uint64_t ratings(std::size_t p) const;  // the profile's number of ratings
};

// The profiles of a table of codes (items in rows, raters in columns) on q categories,
// with each row's profile when per_item is set. The rows are read on `threads`
// threads; the result does not depend on their number. Throws std::invalid_argument
// for q = 0 or a code that is neither a category nor missing (the first in row order).
Profiles table_profiles(const TableView& codes, std::uint32_t q, bool per_item, std::uint32_t threads = 1,
                        StopCheck stop = never_stop);

// The profiles of a table of counts: row i holds item i's number of ratings in each of
// the q = counts.n_cols categories. Throws std::invalid_argument for a count that is
// negative, not whole, or not below 2^32, naming its row and column.
Profiles count_profiles(const TableView& counts, bool per_item, StopCheck stop = never_stop);

}  // namespace kovrin

#endif
