// Long ratings and histograms of profiles: the (item, code) pairs of a table, in any
// order and on either path (one key word, or sorted codes for many categories), give
// the table's profiles, and with their raters Conger's kappa of the table; histograms of any split of the items, concatenated in any
// order, give the whole's profiles and so the same fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "coefficients/cohen.h"
#include "coefficients/pooled.h"

namespace {

using kovrin::missing_code;

// Entry r of items and entry r of codes are one rating, so both vectors must keep equal length and
// a common order. Items count from 0, codes from 1, with missing_code where a cell has no rating.
struct Long {
  std::vector<std::int32_t> items, codes;
};

// Every cell of the table as a rating (missing ones too), shuffled.
Long long_of(const arma::imat& table, unsigned seed) {
  Long x;
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    for (arma::uword i = 0; i < table.n_rows; ++i) {
      x.items.push_back(std::int32_t(i));
      x.codes.push_back(table(i, j));
    }
  }
  // One permutation of positions is shuffled and applied to both vectors. Shuffling items and
  // codes separately would part each code from its item and give another table.
  std::vector<std::size_t> order(x.items.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  Long shuffled;
  for (std::size_t r : order) {
    shuffled.items.push_back(x.items[r]);
    shuffled.codes.push_back(x.codes[r]);
  }
  return shuffled;
}

// The view passed on borrows pointers into x, so x must outlive the call. The number of items is
// given by the caller, not taken from the largest item in x.
kovrin::Profiles profiles_of(const Long& x, std::uint32_t n_items, std::uint32_t q, bool per_item) {
  return kovrin::long_profiles({x.items.data(), x.codes.data(), x.items.size(), n_items, 0}, q,
                               per_item, kovrin::never_stop);
}

// Whole arrays are compared, so the profiles must also come in the same order, not merely form the
// same set. The map from items to profiles is left to the caller, as some tests build profiles
// with per_item false.
void expect_same_profiles(const kovrin::Profiles& a, const kovrin::Profiles& b) {
  EXPECT_EQ(a.offsets, b.offsets);
  EXPECT_EQ(a.categories, b.categories);
  EXPECT_EQ(a.counts, b.counts);
  EXPECT_EQ(a.multiplicity, b.multiplicity);
}

// About one cell in four is missing, and the others fall in 1..q. A missing cell takes one draw
// and a rated one two, so changing the rule for one cell shifts the cells after it.
arma::imat random_table(arma::uword n, arma::uword raters, std::uint32_t q, unsigned seed) {
  std::mt19937 g(seed);
  arma::imat codes(n, raters);
  for (auto& c : codes) c = g() % 4 == 0 ? missing_code : 1 + std::int32_t(g() % q);
  return codes;
}

TEST(Long, PairsInAnyOrderGiveTheTablesProfilesOnBothPaths) {
  // 5 categories fit a key word; 40 categories of up to 30 ratings do not.
  for (std::uint32_t q : {5u, 40u}) {
    // A count up to 30 takes five bits: 5 categories need 25 bits, 40 need 200. Here q also serves
    // as the seed.
    const arma::imat table = random_table(400, 30, q, q);
    const kovrin::Profiles wide = kovrin::table_profiles(
        {table.memptr(), table.n_rows, table.n_cols}, q, true, 1, kovrin::never_stop);
    const kovrin::Profiles pairs = profiles_of(long_of(table, 7), 400, q, true);
    expect_same_profiles(pairs, wide);
    EXPECT_EQ(pairs.item_profile, wide.item_profile);
  }
}

TEST(Long, HistogramsOfAnySplitMergeToTheWholesFit) {
  const arma::imat table = random_table(300, 6, 4, 3);
  const kovrin::Profiles whole = profiles_of(long_of(table, 1), 300, 4, false);
  std::mt19937 g(11);
  std::vector<std::uint64_t> offsets{0}, multiplicity;
  std::vector<std::uint32_t> categories, counts;
  // Three chunks of rows, appended last chunk first.
  for (arma::uword first : {200u, 100u, 0u}) {
    const kovrin::Profiles chunk = profiles_of(long_of(table.rows(first, first + 99), g()), 100, 4, false);
    for (std::size_t p = 0; p < chunk.size(); ++p) {
      for (std::uint64_t e = chunk.offsets[p]; e < chunk.offsets[p + 1]; ++e) {
        categories.push_back(chunk.categories[e]);
        counts.push_back(chunk.counts[e]);
      }
      // Offsets local to a chunk are replaced by the running length of the joined arrays. Starting
      // from 0, profiles of 2 and then 3 entries give 0, 2, 5, one offset more than there are
      // profiles.
      offsets.push_back(categories.size());
      multiplicity.push_back(chunk.multiplicity[p]);
    }
  }
  const kovrin::Profiles merged = kovrin::histogram_profiles(offsets, categories, counts, multiplicity, 4);
  // A profile found in several chunks enters the input once for each. Equality with the whole
  // therefore needs such repeats joined into one, their multiplicities summed, and the canonical
  // order restored.
  expect_same_profiles(merged, whole);
  kovrin::PooledOptions options;
  options.chance = kovrin::PooledChance::fleiss;
  const arma::mat w = arma::eye(4, 4);
  EXPECT_EQ(kovrin::pooled_coefficient(merged, w, options, kovrin::never_stop).inference.estimate,
            kovrin::pooled_coefficient(whole, w, options, kovrin::never_stop).inference.estimate);
  EXPECT_EQ(kovrin::pooled_coefficient(merged, w, options, kovrin::never_stop).inference.variance,
            kovrin::pooled_coefficient(whole, w, options, kovrin::never_stop).inference.variance);
}

TEST(Long, CongersKappaOfPairsWithRatersHasTheTablesBits) {
  const arma::imat table = random_table(300, 7, 4, 5);
  // Every cell a rating with its rater (column), shuffled.
  std::vector<std::int32_t> items, raters, codes;
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    for (arma::uword i = 0; i < table.n_rows; ++i) {
      items.push_back(std::int32_t(i));
      raters.push_back(std::int32_t(j));
      codes.push_back(table(i, j));
    }
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  std::vector<std::int32_t> i2, r2, c2;
  for (std::size_t r : order) {
    i2.push_back(items[r]);
    r2.push_back(raters[r]);
    c2.push_back(codes[r]);
  }
  const kovrin::LongRaters x{{i2.data(), c2.data(), i2.size(), 300, 0}, r2.data(), 7};
  // The weights are the identity with its entries, the identity held as 0 x 4, and partial credit
  // of 0.5 off a diagonal that is set to one below. The 0 x 4 form has no diagonal to set.
  for (const arma::mat& w : {arma::mat(arma::eye(4, 4)), arma::mat(0, 4), arma::mat(4, 4, arma::fill::value(0.5))}) {
    arma::mat weights = w;
    if (weights.n_rows == 4) weights.diag().ones();
    const kovrin::Fit wide = kovrin::cohen_kernel_fit({table.memptr(), table.n_rows, table.n_cols},
                                                      weights, {}, 1, kovrin::never_stop);
    const kovrin::Fit pairs = kovrin::cohen_long_fit(x, weights, {}, kovrin::never_stop);
    EXPECT_EQ(pairs.inference.estimate, wide.inference.estimate);
    EXPECT_EQ(pairs.inference.variance, wide.inference.variance);
    EXPECT_EQ(pairs.terms.chance_agreement, wide.terms.chance_agreement);
  }
}

TEST(Long, RefusesItemsAndCodesOutOfRangeAndHistogramsThatAreNone) {
  const std::vector<std::int32_t> items{0, 1, 2}, codes{1, 2, 3};
  // Three refusals by range: item 2 is outside 0..1 when there are 2 items, and in the next call
  // code 3 is above 2 categories. The other arguments are in range, so each call has one cause to
  // throw.
  EXPECT_THROW(
      kovrin::long_profiles({items.data(), codes.data(), 3, 2, 0}, 3, false, kovrin::never_stop),
      std::invalid_argument);
  EXPECT_THROW(
      kovrin::long_profiles({items.data(), codes.data(), 3, 3, 0}, 2, false, kovrin::never_stop),
      std::invalid_argument);
  // One profile whose categories 1, 0 are in range but descend; the next call has a category with
  // a count of zero. Both forms would let one profile be written in several ways.
  EXPECT_THROW(kovrin::histogram_profiles({0, 2}, {1, 0}, {1, 1}, {1}, 2), std::invalid_argument);
  EXPECT_THROW(kovrin::histogram_profiles({0, 1}, {0}, {0}, {1}, 2), std::invalid_argument);
}

}  // namespace
