// Exact sums and Conger's kappa from a second pass: sums of any split of the addends,
// added limb by limb in any order, read the same; the second pass over chunks of a
// table's rows, with the first pass of all of them, finishes to the table's fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "coefficients/cohen.h"
#include "coefficients/cohen_parts.h"
#include "common/exact_sum.h"
#include "items/table.h"

namespace {

using kovrin::DoubleDouble;
using kovrin::ExactSum;

// Plain double additions, one per position, with no carrying between limbs. The length comes from
// a, so b must hold at least as many elements.
std::vector<double> added_limbs(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) out[k] = a[k] + b[k];
  return out;
}

// Each trial shuffles the addends, cuts them into two sums, adds the sums' limbs and rebuilds one
// sum from them.
TEST(ExactSum, AnySplitInAnyOrderReadsTheExactSum) {
  struct Case {
    std::vector<double> addends;
    double hi;  // the exact sum, a double in these cases
  };
  const std::vector<Case> cases{
      {{1e16, 1.0, -1e16}, 1.0},  // lost by a left-to-right double sum
      {{0x1p-1074, 0x1p-1074, -0x1p-1073, 0x1p1000, -0x1p1000}, 0.0},
      {{-0.5, -0.25, 0x1p-60, -0x1p-60, 3.0, -3.0}, -0.75},
      {{1e300, -1e-300, -1e300, 1e-300, 2.5}, 2.5},
  };
  std::mt19937 generator(11);
  for (const Case& c : cases) {
    std::vector<double> x = c.addends;
    std::vector<double> first_limbs;
    for (int trial = 0; trial < 6; ++trial) {
      std::shuffle(x.begin(), x.end(), generator);
      // The cut runs from 0 to x.size() inclusive, so either side may be an empty sum, which has
      // to merge as zero.
      const std::size_t cut = generator() % (x.size() + 1);
      ExactSum left, right;
      for (std::size_t i = 0; i < x.size(); ++i) (i < cut ? left : right).add(x[i]);
      ExactSum merged = ExactSum::of_limbs(added_limbs(right.normalised_limbs(), left.normalised_limbs()));
      const std::vector<double> limbs = merged.normalised_limbs();
      // Trial 0 sets the reference for its case. The later trials must match it limb for limb,
      // which is stricter than equal values: the normalised form may not depend on the split or
      // the order.
      if (trial == 0) first_limbs = limbs;
      EXPECT_EQ(limbs, first_limbs);
      const DoubleDouble v = merged.value();
      EXPECT_EQ(v.hi, c.hi);
      // The exact sum is itself a double, so nothing may be left over in the low part.
      EXPECT_EQ(v.lo, 0.0);
    }
  }
  ExactSum tenth;
  tenth.add(DoubleDouble(-0.1));
  EXPECT_EQ(tenth.value().hi, -0.1);
  // An infinity has no exact finite sum and is refused, as is a limb vector of the wrong length.
  EXPECT_THROW(ExactSum().add(std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(ExactSum::of_limbs(std::vector<double>(3, 0.0)), std::invalid_argument);
}

TEST(CohenParts, SecondPassOverChunksOfRowsGivesTheTablesFit) {
  std::mt19937 generator(5);
  const arma::uword n = 120, raters = 5, q = 4;
  arma::imat table(n, raters);
  for (arma::uword e = 0; e < table.n_elem; ++e) {
    table[e] = generator() % 8 == 0 ? kovrin::missing_code : std::int32_t(1 + generator() % q);
  }
  for (arma::uword j = 0; j < raters; ++j) table(0, j) = std::int32_t(1 + j % q);  // every rater rates
  // The long ratings of rows [first, last), items numbered from 0 within the chunk.
  struct Chunk {
    // Parallel vectors with one entry per rating present. A row without ratings adds no entry but
    // still counts in n_items.
    std::vector<std::int32_t> items, raters, codes;
    std::uint32_t n_items;
  };
  const auto chunk_of = [&](arma::uword first, arma::uword last) {
    Chunk c{{}, {}, {}, std::uint32_t(last - first)};
    for (arma::uword i = first; i < last; ++i) {
      for (arma::uword j = 0; j < raters; ++j) {
        if (table(i, j) == kovrin::missing_code) continue;
        // Row 38 in the chunk [38, 120) becomes item 0. Raters keep their table-wide numbers,
        // because rater_counts is indexed by them.
        c.items.push_back(std::int32_t(i - first));
        c.raters.push_back(std::int32_t(j));
        c.codes.push_back(table(i, j));
      }
    }
    return c;
  };
  const Chunk all = chunk_of(0, n);
  const kovrin::Profiles profiles = kovrin::long_profiles({all.items.data(), all.codes.data(), all.items.size(), all.n_items, 0}, q, false, kovrin::never_stop);
  arma::umat rater_counts(q, raters, arma::fill::zeros);
  // Codes start at 1 and rows at 0, so code 1 is counted in row 0 of its rater's column.
  for (std::size_t r = 0; r < all.codes.size(); ++r) ++rater_counts(arma::uword(all.codes[r] - 1), arma::uword(all.raters[r]));
  arma::mat quadratic(q, q);
  for (arma::uword k = 0; k < q; ++k) {
    // The indices are unsigned, so k - l wraps when k < l, but its square wraps back to the right
    // value: k = 0, l = 1 gives 1 and a weight of 1 - 1/9.
    for (arma::uword l = 0; l < q; ++l) quadratic(k, l) = 1.0 - double((k - l) * (k - l)) / double((q - 1) * (q - 1));
  }
  // Cut points, not sizes: {0, 37, 38, 120} means rows 0 to 36, row 37 alone, and rows 38 to 119.
  // {0, 120} is the undivided table.
  const std::vector<std::vector<arma::uword>> splits{{0, 37, 38, 120}, {0, 120}, {0, 1, 60, 119, 120}};
  for (const arma::mat& weights : {arma::mat(0, q), quadratic}) {
    const kovrin::Fit wide = kovrin::cohen_kernel_fit({table.memptr(), table.n_rows, table.n_cols}, weights, {}, 1, kovrin::never_stop);
    for (const std::vector<arma::uword>& cuts : splits) {
      // Zero limbs at full length, since added_limbs sizes its result by its first argument.
      std::vector<double> deviation(ExactSum::limbs, 0.0), square(ExactSum::limbs, 0.0);
      std::uint64_t covered = 0;
      for (std::size_t c = cuts.size() - 1; c > 0; --c) {  // chunks merged last first
        const Chunk chunk = chunk_of(cuts[c - 1], cuts[c]);
        // x points into chunk's vectors, so chunk has to outlive it. The rater count is the
        // table's, even if some rater has no rating in this chunk.
        const kovrin::LongRaters x{{chunk.items.data(), chunk.codes.data(), chunk.items.size(), chunk.n_items, 0},
                                   chunk.raters.data(), std::uint32_t(raters)};
        kovrin::CohenSums sums = kovrin::cohen_chunk_sums(x, profiles, rater_counts, weights, kovrin::never_stop);
        deviation = added_limbs(deviation, sums.deviation.normalised_limbs());
        square = added_limbs(square, sums.square.normalised_limbs());
        covered += sums.n;
      }
      kovrin::CohenSums merged;
      merged.deviation = ExactSum::of_limbs(deviation);
      merged.square = ExactSum::of_limbs(square);
      merged.n = covered;
      const kovrin::Fit parts = kovrin::cohen_parts_fit(profiles, rater_counts, weights, merged, {});
      // Equality is exact, with no tolerance: merging exact sums must leave no trace of rounding
      // in the estimate or its variance.
      EXPECT_EQ(parts.inference.estimate, wide.inference.estimate);
      EXPECT_EQ(parts.inference.variance, wide.inference.variance);
      EXPECT_EQ(parts.inference.se, wide.inference.se);
      EXPECT_EQ(parts.observed, wide.observed);
      EXPECT_EQ(parts.chance, wide.chance);
      EXPECT_EQ(parts.n_items, wide.n_items);
      // A count one short of the covered total must be refused, so that an incomplete merge does
      // not pass for a fit.
      merged.n = covered - 1;
      EXPECT_THROW(kovrin::cohen_parts_fit(profiles, rater_counts, weights, merged, {}), std::invalid_argument);
    }
  }
}

}  // namespace
