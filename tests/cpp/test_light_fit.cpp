// Light's fit of long ratings has the bits of the table's, in any order of the
// ratings; a repeated (item, rater) is refused. The fit from the pairs' cells and
// the sums of chunks of the items has the bits of the fit in memory.
#include <gtest/gtest.h>

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "coefficients/light_fit.h"

namespace {

// The smallest 32-bit integer, which R also uses for a missing integer; it cannot collide with the
// codes 1..q.
constexpr std::int32_t missing = std::numeric_limits<std::int32_t>::min();

// Stricter than ==: -0 differs from +0, while NaNs with the same bits match.
bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

TEST(LightFit, LongRatingsGiveTheTablesBits) {
  arma::arma_rng::set_seed(11);
  const arma::uword n = 60, c = 9, q = 4;
  arma::Mat<std::int32_t> codes(n, c);
  for (arma::uword e = 0; e < codes.n_elem; ++e) {
    // About 55% of the cells are missing; the rest draw 0..3 and add 1, giving codes 1..4.
    codes[e] = arma::randu() < 0.55 ? missing : std::int32_t(1 + arma::randi(arma::distr_param(0, int(q) - 1)));
  }
  for (arma::uword i = 0; i < n; ++i) codes(i, i % c) = 1 + std::int32_t(i % q);  // every item rated
  arma::mat w(q, q);
  for (arma::uword k = 0; k < q; ++k) {
    // Quadratic weights, where 3 is q - 1: neighbouring categories get 1 - 1/9 and the two
    // extremes get 0.
    for (arma::uword l = 0; l < q; ++l) w(k, l) = 1.0 - std::pow((double(k) - double(l)) / 3.0, 2);
  }
  std::vector<std::int32_t> items, raters, values;
  for (arma::uword j = 0; j < c; ++j) {
    for (arma::uword i = 0; i < n; ++i) {
      items.push_back(std::int32_t(i));
      raters.push_back(std::int32_t(j));
      // Missing cells are kept as entries, so the long form has all 540 cells and must skip the
      // missing ones itself.
      values.push_back(codes(i, j));
    }
  }
  // Reversed: each item's ratings come last rater first.
  std::reverse(items.begin(), items.end());
  // All three vectors are reversed alike, so each position still describes one rating.
  std::reverse(raters.begin(), raters.end());
  std::reverse(values.begin(), values.end());
  const kovrin::CoefficientOptions options;
  const kovrin::TableView table{codes.memptr(), n, c};
  // Holds pointers into the three vectors, which must therefore not be resized while it is in use;
  // later writes to their elements are seen through it.
  const kovrin::LongRaters long_ratings{{items.data(), values.data(), items.size(), std::uint32_t(n), 0},
                                        raters.data(), std::uint32_t(c)};
  // Two raters both rate an item with a chance of about 0.45 * 0.45, or some 12 of the 60 items,
  // so 12 lies near the typical overlap while 1 asks for hardly any.
  for (const std::uint32_t min_shared : {1u, 12u}) {
    const kovrin::LightFit wide = kovrin::light_fit(table, w, min_shared, options, kovrin::never_stop);
    const kovrin::LightFit longer = kovrin::light_long_fit(long_ratings, w, min_shared, options, kovrin::never_stop);
    // Without a pair in use, the comparisons below would prove little.
    ASSERT_GT(wide.pairs_used, 0u);
    EXPECT_EQ(wide.pairs_used, longer.pairs_used);
    EXPECT_TRUE(same_bits(wide.fit.inference.estimate, longer.fit.inference.estimate));
    EXPECT_TRUE(same_bits(wide.fit.inference.se, longer.fit.inference.se));
    for (arma::uword i = 0; i < n; ++i) {
      EXPECT_TRUE(same_bits(wide.fit.terms.agreement[i], longer.fit.terms.agreement[i])) << i;
      EXPECT_TRUE(same_bits(wide.fit.terms.chance_agreement[i], longer.fit.terms.chance_agreement[i])) << i;
    }
  }
  // Two chunks, the items by parity, their sums added limb by limb.
  kovrin::StopPoll poll(kovrin::never_stop);
  // The cells are built from all the ratings, not per chunk, and serve both thresholds as well as
  // the chunk sums and the final fit.
  const kovrin::PairCells cells = kovrin::pair_cells(kovrin::rating_lists(long_ratings, q, poll), q, poll);
  const kovrin::Profiles first = kovrin::long_profiles(long_ratings.ratings, std::uint32_t(q), false, kovrin::never_stop);
  for (const std::uint32_t min_shared : {1u, 12u}) {
    std::vector<double> sum(kovrin::ExactSum::limbs, 0.0), square(kovrin::ExactSum::limbs, 0.0);
    std::uint64_t covered = 0;
    // Odd items go first, so the sums are built in another order than in the whole fit and equal
    // bits show that the order does not matter.
    for (const std::int32_t parity : {1, 0}) {
      std::vector<std::int32_t> chunk_items, chunk_raters, chunk_values;
      for (std::size_t e = 0; e < items.size(); ++e) {
        if (items[e] % 2 != parity) continue;
        chunk_items.push_back(items[e]);
        chunk_raters.push_back(raters[e]);
        chunk_values.push_back(values[e]);
      }
      // The chunk keeps the original item numbers, so its item count stays n although only half of
      // the items occur in it.
      const kovrin::LongRaters chunk{{chunk_items.data(), chunk_values.data(), chunk_items.size(), std::uint32_t(n), 0},
                                     chunk_raters.data(), std::uint32_t(c)};
      kovrin::LightSums part = kovrin::light_chunk_sums(chunk, cells, n, w, min_shared, kovrin::never_stop);
      // Limbs are added instead of rounded totals, because rounding each chunk to a double first
      // could change the last bit of the result.
      const std::vector<double> s1 = part.sum.normalised_limbs(), s2 = part.square.normalised_limbs();
      for (int k = 0; k < kovrin::ExactSum::limbs; ++k) {
        sum[k] += s1[k];
        square[k] += s2[k];
      }
      // The two chunks share no item, so their counts can simply be added.
      covered += part.n;
    }
    const kovrin::LightFit whole = kovrin::light_long_fit(long_ratings, w, min_shared, options, kovrin::never_stop);
    const kovrin::LightFit parts = kovrin::light_parts_fit(
        cells, c, first, w, min_shared,
        {kovrin::ExactSum::of_limbs(sum), kovrin::ExactSum::of_limbs(square), covered}, options, kovrin::never_stop);
    EXPECT_EQ(whole.pairs_used, parts.pairs_used);
    EXPECT_TRUE(same_bits(whole.fit.inference.estimate, parts.fit.inference.estimate));
    EXPECT_TRUE(same_bits(whole.fit.inference.se, parts.fit.inference.se));
    EXPECT_TRUE(same_bits(whole.fit.observed, parts.fit.observed));
    EXPECT_TRUE(same_bits(whole.fit.chance, parts.fit.chance));
  }
  items[1] = items[0];  // item n - 1 rated twice by rater c - 1
  // Either value may have been missing; setting both makes the repeat a real one. They agree, so
  // the refusal must come from the repeated pair and not from conflicting ratings.
  values[0] = values[1] = 1;
  EXPECT_THROW(kovrin::light_long_fit(long_ratings, w, 1, options, kovrin::never_stop), std::invalid_argument);
}

}  // namespace
