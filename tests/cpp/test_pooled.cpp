// Count profiles and the pooled-chance coefficients: every way of holding the same
// items (rows in any order, counts per category, threads, declared categories that no
// one used, profiles too wide for a key word) gives the same bits, and estimates
// from whole counts are the rationals rounded once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "coefficients/cohen.h"
#include "coefficients/pooled.h"

namespace {

using kovrin::missing_code;
using kovrin::PooledChance;

// The uniform draw is at least 0, so missing = 0.0 gives a complete table. Otherwise each cell is
// missing with that probability, and the seed fixes the whole table.
arma::imat random_table(arma::uword n, arma::uword raters, std::int32_t q, double missing, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  arma::imat codes(n, raters);
  for (auto& c : codes) c = u(g) < missing ? missing_code : 1 + std::int32_t(g() % std::uint32_t(q));
  return codes;
}

// The view holds a pointer into the matrix and copies nothing, so the matrix must outlive it. A
// temporary matrix will do only within the same full expression.
kovrin::TableView view(const arma::imat& codes) { return {codes.memptr(), codes.n_rows, codes.n_cols}; }

kovrin::PooledResult fit(const kovrin::Profiles& p, const arma::mat& w, PooledChance chance) {
  kovrin::PooledOptions options;
  options.chance = chance;
  return kovrin::pooled_coefficient(p, w, options, kovrin::never_stop);
}

// Equality here is exact, with no tolerance. NaN is unequal to itself, so two undefined fits would
// fail; the test of tables without pairs checks isnan instead.
void expect_same_fit(const kovrin::Fit& a, const kovrin::Fit& b) {
  EXPECT_EQ(a.inference.estimate, b.inference.estimate);
  EXPECT_EQ(a.inference.variance, b.inference.variance);
  EXPECT_EQ(a.observed, b.observed);
  EXPECT_EQ(a.chance, b.chance);
  EXPECT_EQ(a.n_items, b.n_items);
}

const PooledChance chances[] = {PooledChance::none, PooledChance::uniform, PooledChance::gwet, PooledChance::fleiss,
                                PooledChance::coincidence};

// Quadratic agreement weights, turned into distances (one minus the weight) for the coincidence
// chance, which takes disagreement. With q = 4, neighbours weigh 1 - 1/9 and the two ends 1 - 9/9
// = 0. It needs q of at least 2, or the division is 0/0.
arma::mat weights_for(PooledChance chance, arma::uword q) {
  arma::mat w(q, q);
  for (arma::uword k = 0; k < q; ++k) {
    // k - l is unsigned and wraps when l > k, but the square wraps back to the right value: for k
    // = 0 and l = 1 the product is 1.
    for (arma::uword l = 0; l < q; ++l) w(k, l) = 1.0 - double((k - l) * (k - l)) / double((q - 1) * (q - 1));
  }
  return chance == PooledChance::coincidence ? arma::mat(1.0 - w) : w;
}

TEST(Pooled, RowOrderThreadsAndCountsGiveTheSameBits) {
  const arma::imat codes = random_table(500, 6, 4, 0.3, 1);
  const arma::imat reversed = arma::flipud(codes);
  // The same table as counts: code c adds one to column c - 1 and a missing cell adds nothing, so
  // a row without ratings stays a row of zeros.
  arma::mat counts(codes.n_rows, 4, arma::fill::zeros);
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      if (codes(i, j) != missing_code) counts(i, codes(i, j) - 1) += 1.0;
    }
  }
  const auto one = kovrin::table_profiles(view(codes), 4, true, 1, kovrin::never_stop);
  const auto threads = kovrin::table_profiles(view(codes), 4, true, 4, kovrin::never_stop);
  // Reversing the rows changes which item has which profile, so only the fits are compared for
  // this one and no item map is asked for.
  const auto flipped = kovrin::table_profiles(view(reversed), 4, false, 1, kovrin::never_stop);
  const auto by_counts = kovrin::count_profiles(
      kovrin::TableView(counts.memptr(), counts.n_rows, 4), false, kovrin::never_stop);
  // Equal multiplicities and equal item maps mean that the numbering of the profiles, not just
  // their set, is the same on one thread and on four.
  EXPECT_EQ(one.multiplicity, threads.multiplicity);
  EXPECT_EQ(one.item_profile, threads.item_profile);
  for (PooledChance chance : chances) {
    const arma::mat w = weights_for(chance, 4);
    const auto expected = fit(one, w, chance);
    expect_same_fit(fit(flipped, w, chance), expected);
    expect_same_fit(fit(by_counts, w, chance), expected);
  }
}

// On 40 declared categories of 6 raters a profile does not fit a 64-bit key; the
// categories no one used change no term of Fleiss' kappa, alpha or percent agreement.
TEST(Pooled, WideProfilesMatchNarrowOnes) {
  const arma::imat codes = random_table(300, 6, 3, 0.2, 2);
  const auto narrow = kovrin::table_profiles(view(codes), 3, false, 1, kovrin::never_stop);
  const auto wide = kovrin::table_profiles(view(codes), 40, false, 1, kovrin::never_stop);
  // Uniform chance and Gwet's are left out because they depend on the number of declared
  // categories, so 40 and 3 would rightly give different values.
  for (PooledChance chance : {PooledChance::none, PooledChance::fleiss, PooledChance::coincidence}) {
    // Both branches are made into arma::mat since the conditional needs one common type, and the
    // two Armadillo expressions have different ones.
    arma::mat w = chance == PooledChance::coincidence ? arma::mat(1.0 - arma::eye(40, 40)) : arma::mat(arma::eye(40, 40));
    // The corners of submat are inclusive, so 0..2 by 0..2 is the 3 x 3 block of the categories
    // that the codes can use.
    expect_same_fit(fit(wide, w, chance), fit(narrow, w.submat(0, 0, 2, 2), chance));
  }
}

// The identity held as 0 x q, without its q^2 entries, is the identity.
TEST(Pooled, IdentityWithoutEntriesIsTheIdentity) {
  const arma::imat codes = random_table(200, 4, 5, 0.2, 4);
  const auto p = kovrin::table_profiles(view(codes), 5, false, 1, kovrin::never_stop);
  for (PooledChance chance : {PooledChance::none, PooledChance::uniform, PooledChance::gwet, PooledChance::fleiss}) {
    expect_same_fit(fit(p, arma::mat(0, 5), chance), fit(p, arma::eye(5, 5), chance));
  }
  // Cohen's kappa reads the table directly instead of its profiles, so the form without entries is
  // checked there separately.
  kovrin::CoefficientOptions options;
  const auto held =
      kovrin::cohen_kernel_fit(view(codes), arma::mat(0, 5), options, 1, kovrin::never_stop);
  expect_same_fit(
      held, kovrin::cohen_kernel_fit(view(codes), arma::eye(5, 5), options, 1, kovrin::never_stop));
}

TEST(Pooled, PercentAgreementFromWholeCountsIsTheRationalRoundedOnce) {
  const arma::imat codes = random_table(1000, 7, 3, 0.0, 3);
  std::int64_t agreeing = 0;
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    for (arma::uword g = 0; g < codes.n_cols; ++g) {
      // Ordered pairs of different raters are counted, so two raters who agree on an item add 2.
      // The total has the same convention: 7 x 6 = 42 pairs an item and 42000 in all.
      for (arma::uword h = 0; h < codes.n_cols; ++h) agreeing += g != h && codes(i, g) == codes(i, h);
    }
  }
  const auto p = kovrin::table_profiles(view(codes), 3, false, 1, kovrin::never_stop);
  // Numerator and denominator are whole numbers that a double holds exactly, so the division is
  // the only rounding and the estimate must match to the last bit.
  EXPECT_EQ(fit(p, arma::eye(3, 3), PooledChance::none).inference.estimate, double(agreeing) / (1000.0 * 7 * 6));
}

TEST(Pooled, RefusesCodesAndCountsThatAreNone) {
  // Code 3 is above the 2 declared categories. Below, a count of 0.5 is not whole, and 3 x 3
  // weights do not fit profiles of 2 categories.
  const arma::imat bad{{1, 2}, {3, 1}};
  EXPECT_THROW(kovrin::table_profiles(view(bad), 2, false, 1, kovrin::never_stop),
               std::invalid_argument);
  const arma::mat counts{{1.0, 0.5}};
  EXPECT_THROW(
      kovrin::count_profiles(kovrin::TableView(counts.memptr(), 1, 2), false, kovrin::never_stop),
      std::invalid_argument);
  const auto p = kovrin::table_profiles(view(arma::imat{{1, 2}}), 2, false, 1, kovrin::never_stop);
  EXPECT_THROW(fit(p, arma::eye(3, 3), PooledChance::fleiss), std::invalid_argument);
}

// No item of two ratings: nothing is defined, and nothing reads past the profiles.
TEST(Pooled, WithoutPairedItemsEverythingIsNaN) {
  // Each row has a single rating, so no pair of ratings exists and any agreement would be 0/0.
  const arma::imat codes{{1, missing_code}, {missing_code, 2}};
  const auto p = kovrin::table_profiles(view(codes), 2, true, 1, kovrin::never_stop);
  for (PooledChance chance : chances) {
    const auto r = fit(p, arma::eye(2, 2), chance);
    EXPECT_EQ(r.n_paired, 0u);
    EXPECT_TRUE(std::isnan(r.inference.estimate));
    // The terms still have one entry for each profile, so a caller may index them by profile even
    // when the estimate is undefined.
    ASSERT_EQ(r.terms.observed.size(), p.size());
  }
}

// Alpha's terms per profile and per category run on threads and its sums in a fixed
// order: on many distinct profiles, some of one rating, every metric and a given
// matrix give the same bits, terms included, on 1, 3 and 8 threads.
TEST(Pooled, AlphaOnThreadsHasTheBitsOfOneThread) {
  const arma::uword q = 400;
  const arma::imat codes = random_table(3000, 3, std::int32_t(q), 0.2, 5);
  const auto p = kovrin::table_profiles(view(codes), std::uint32_t(q), false, 1, kovrin::never_stop);
  std::mt19937 g(6);
  std::uniform_real_distribution<double> step(0.01, 2.0);
  arma::vec values(q);
  // The values start at 0.5 and rise by at least 0.01, so they are positive and strictly
  // increasing. The square roots below need them nonnegative, and the ratio metric divides by sums
  // of values.
  values[0] = 0.5;
  for (arma::uword k = 1; k < q; ++k) values[k] = values[k - 1] + step(g);
  arma::mat distances(q, q);
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) distances(k, l) = std::fabs(std::sqrt(values[k]) - std::sqrt(values[l]));
  }
  // Comparing bytes is stricter than == in telling 0.0 from -0.0, and unlike == it accepts a NaN
  // that has the same bits in both columns.
  const auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  // The named metrics take the values of the categories as a single column; the last case takes
  // the whole q x q matrix of distances.
  const std::pair<PooledChance, arma::mat> cases[] = {
      {PooledChance::coincidence_nominal, values}, {PooledChance::coincidence_ordinal, values},
      {PooledChance::coincidence_interval, values}, {PooledChance::coincidence_ratio, values},
      {PooledChance::coincidence, distances}};
  for (const auto& [chance, w] : cases) {
    kovrin::PooledOptions options;
    options.chance = chance;
    const auto one = kovrin::pooled_coefficient(p, w, options, kovrin::never_stop, 1);
    // The fit must be finite with a positive standard error before threads are compared, so that
    // the comparison is not made on a degenerate result.
    ASSERT_TRUE(std::isfinite(one.inference.estimate) && one.inference.se > 0) << int(chance);
    for (std::uint32_t threads : {3u, 8u}) {
      const auto many = kovrin::pooled_coefficient(p, w, options, kovrin::never_stop, threads);
      expect_same_fit(many, one);
      EXPECT_EQ(many.inference.se, one.inference.se);
      EXPECT_EQ(many.n_ratings, one.n_ratings);
      EXPECT_EQ(many.terms.ratings, one.terms.ratings);
      // Pointers to members let one loop check four columns of doubles bit by bit; the failure
      // message names the metric and the number of threads.
      for (auto column : {&kovrin::ItemTerms::observed, &kovrin::ItemTerms::chance, &kovrin::ItemTerms::agreement,
                          &kovrin::ItemTerms::chance_agreement}) {
        EXPECT_TRUE(same_bits(many.terms.*column, one.terms.*column)) << int(chance) << " on " << threads;
      }
    }
  }
}

}  // namespace
