// The paths that sort instead of hashing or summing q^2 terms, against plain
// definitions: count profiles of wide rows against a std::map of count vectors in
// canonical order; Fleiss' kappa under the separable weightings against the same fit
// on the weight matrix, and their products against sums written from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "weights/weightings.h"

namespace {

using kovrin::missing_code;
using kovrin::PooledChance;
using Counts = std::map<std::uint32_t, std::uint32_t>;

// Canonical order, as defined: counts compared from the highest category down.
struct CanonicallyBefore {
  // An absent category counts as 0, so sparse maps compare like full vectors of counts. The lookup
  // uses find because operator[] would insert and cannot be used on a const map.
  static std::uint32_t count_of(const Counts& c, std::uint32_t k) {
    const auto found = c.find(k);
    return found == c.end() ? 0 : found->second;
  }
  bool operator()(const Counts& a, const Counts& b) const {
    // Only categories in either profile are visited, since all others are 0 in both. Two ratings
    // of category 0 come before one of category 1: at the highest category, 1, the counts are 0
    // and 1. Equal profiles return false, as std::map requires of its ordering.
    std::set<std::uint32_t> categories;
    for (const auto& entry : a) categories.insert(entry.first);
    for (const auto& entry : b) categories.insert(entry.first);
    for (auto k = categories.rbegin(); k != categories.rend(); ++k) {
      if (count_of(a, *k) != count_of(b, *k)) return count_of(a, *k) < count_of(b, *k);
    }
    return false;
  }
};

arma::imat random_codes(arma::uword n, arma::uword raters, std::uint32_t q, double missing, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  arma::imat codes(n, raters);
  // Half the rows drawn from a few categories, so that profiles repeat.
  for (arma::uword i = 0; i < n; ++i) {
    // Even rows draw from all q categories, odd ones from the top three at most. With q = 40 an
    // odd row has base 37 and codes 38 to 40.
    const std::uint32_t span = i % 2 == 0 ? q : std::min<std::uint32_t>(q, 3);
    const std::uint32_t base = i % 2 == 0 ? 0 : q - span;
    for (arma::uword j = 0; j < raters; ++j) {
      codes(i, j) = u(g) < missing ? missing_code : std::int32_t(1 + base + g() % span);
    }
  }
  // One row without ratings makes sure that the empty profile occurs whatever the missing share
  // is.
  if (n > 1) codes.row(1).fill(missing_code);
  return codes;
}

TEST(SortedProfiles, WideRowsGiveTheProfilesOfTheCanonicalDefinition) {
  struct Case {
    std::uint32_t q;
    arma::uword n, raters;
    double missing;
  };
  // Codes of 6 and 22 bits (three to a word and two), a word's boundary at 2^21 - 1,
  // several words a row; sorted by comparison (few rows) and by radix.
  const Case cases[] = {{40, 200, 3, 0.1},          {40, 9000, 3, 0.2},         {3000000, 9000, 3, 0.05},
                        {(1u << 21) - 1, 9000, 3, 0.0}, {(1u << 21), 9000, 3, 0.1}, {40, 6000, 30, 0.3}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.q) + " categories, " + std::to_string(c.n) + " x " +
                             std::to_string(c.raters);
    const arma::imat codes = random_codes(c.n, c.raters, c.q, c.missing, c.q + unsigned(c.n));
    // The reference result is built without the library: each row becomes a map from category,
    // counted from 0, to count. The histogram then iterates in canonical order, so its place in
    // that walk is the expected profile number.
    std::vector<Counts> rows(c.n);
    std::map<Counts, std::uint64_t, CanonicallyBefore> histogram;
    for (arma::uword i = 0; i < c.n; ++i) {
      for (arma::uword j = 0; j < c.raters; ++j) {
        if (codes(i, j) != missing_code) ++rows[i][std::uint32_t(codes(i, j) - 1)];
      }
      ++histogram[rows[i]];
    }
    const kovrin::Profiles p = kovrin::table_profiles({codes.memptr(), c.n, c.raters}, c.q, true, 1, kovrin::never_stop);
    // The path is checked as well as the result; otherwise a case handled by another route could
    // pass without testing the sorting.
    EXPECT_STREQ(p.path, "sorted codes, radix-sorted") << what;
    // The walk below reads one profile for each histogram entry, so unequal sizes must stop the
    // test before it indexes past the profiles.
    ASSERT_EQ(p.size(), histogram.size()) << what;
    std::size_t at = 0;
    for (const auto& [counts, multiplicity] : histogram) {
      const kovrin::Profile found = kovrin::profile_at(p, at);
      Counts held;
      for (std::size_t a = 0; a < found.size; ++a) held[found.categories[a]] = found.counts[a];
      EXPECT_EQ(held, counts) << what << ", profile " << at;
      // The map built above sorts its keys and so hides the order of the array; this check is the
      // one that sees whether the categories ascend.
      EXPECT_TRUE(found.size == 0 || std::is_sorted(found.categories, found.categories + found.size)) << what;
      EXPECT_EQ(found.multiplicity, multiplicity) << what << ", profile " << at;
      ++at;
    }
    // The distance from begin() walks the map node by node, so only every 97th row is checked to
    // keep the large cases quick.
    for (arma::uword i = 0; i < c.n; i += 97) {
      EXPECT_EQ(std::distance(histogram.begin(), histogram.find(rows[i])), std::ptrdiff_t(p.item_profile[i])) << what;
    }
  }
}

TEST(SortedProfiles, RefusesABadCodeAsTheHashedPathDoes) {
  arma::imat codes = random_codes(50, 3, 40, 0.0, 5);
  // Two bad codes, at rows 7 and 9 counted from 0. The message must name row 8, the first bad row
  // counted from 1, although row 9's bad code lies in an earlier column and a scan down the
  // columns would meet it first.
  codes(7, 2) = 41;
  codes(9, 0) = 0;
  try {
    kovrin::table_profiles({codes.memptr(), codes.n_rows, codes.n_cols}, 40, true, 1, kovrin::never_stop);
    FAIL() << "a code above q was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("row 8"), std::string::npos) << e.what();
  }
}

struct Scale {
  std::string what;
  arma::vec values;
};

// Uneven spacing, far offsets, tiny and huge magnitudes, negative values, one value.
std::vector<Scale> scales() {
  // Each scale strains the arithmetic differently. Near 2^52 doubles below it are 0.5 apart, so
  // 0.75 is rounded to 1 and the spacing changes. Differences near 2^600 overflow if squared
  // before they are divided by the range, and those near 2^-1000 underflow.
  arma::vec uneven = {-3.0, -1.0, 0.5, 0.75, 7.0, 20.0};
  return {{"1..5", arma::regspace(1, 5)},
          {"uneven with negatives", uneven},
          {"offset 1e15", uneven + 1e15},
          {"offset -2^52", uneven - std::ldexp(1.0, 52)},
          {"times 2^600", uneven * std::ldexp(1.0, 600)},
          {"times 2^-1000", uneven * std::ldexp(1.0, -1000)},
          {"one value", arma::vec{4.0}}};
}

TEST(SeparableWeighting, EntriesAreTheMatrixsAndProductsTheFormulas) {
  for (const auto& [what, values] : scales()) {
    const arma::uword q = values.n_elem;
    // The shares are held twice, as the type that times() takes and as long double for the plain
    // sum. They need not add up to one, since the product is linear in them.
    std::vector<kovrin::DoubleDouble> shares(q);
    std::vector<long double> plain_shares(q);
    for (arma::uword k = 0; k < q; ++k) {
      // 1/(k + 2), and a zero share.
      const double s = k == 1 ? 0.0 : 1.0 / double(k + 2);
      shares[k] = s;
      plain_shares[k] = s;
    }
    for (auto weighting : {kovrin::Weighting::linear, kovrin::Weighting::quadratic}) {
      const arma::mat w = kovrin::weighting_matrix(std::uint32_t(weighting), values);
      const kovrin::SeparableWeighting separable(weighting, values);
      const std::vector<kovrin::DoubleDouble> product = separable.times(shares);
      // The positions on [0, 1], in long double: exact differences over the range.
      const long double low = values[0];
      const long double range = (long double)values[q - 1] - low;
      for (arma::uword k = 0; k < q; ++k) {
        long double plain = 0;
        for (arma::uword l = 0; l < q; ++l) {
          // Single entries must equal the matrix's exactly; only the products get a tolerance, as
          // they are summed in another way.
          EXPECT_EQ(separable(k, l), w(k, l)) << what;
          // A single value has range 0, so its distance is set to 0 and the weight to 1 instead of
          // 0/0. On the scale 1..5, categories 0 and 1 are 1/4 apart: linear weight 3/4, quadratic
          // 15/16.
          const long double d = q == 1 ? 0.0L : std::fabs((long double)values[k] - values[l]) / range;
          plain += plain_shares[l] * (1 - (weighting == kovrin::Weighting::linear ? d : d * d));
        }
        EXPECT_NEAR(product[k].value(), double(plain), 4e-16) << what << ", category " << k;
      }
    }
  }
}

// What w holds depends on chance: the q x q weights for fleiss, but the category values in one
// column for fleiss_linear and fleiss_quadratic.
kovrin::PooledResult fleiss(const kovrin::Profiles& p, const arma::mat& w, PooledChance chance) {
  kovrin::PooledOptions options;
  options.chance = chance;
  return kovrin::pooled_coefficient(p, w, options, kovrin::never_stop);
}

// |a - b| in units of 2^-52 max(1, |a|).
double ulps(double a, double b) { return std::fabs(a - b) / (std::ldexp(1.0, -52) * std::max(1.0, std::fabs(a))); }

TEST(SeparableWeighting, FleissKappaWithinUlpsOfTheMatrixFit) {
  for (const auto& [what, values] : scales()) {
    const arma::uword q = values.n_elem;
    // Repeated profiles and missing ratings; an item of one rating.
    arma::imat codes = random_codes(300, 4, std::uint32_t(q), 0.2, unsigned(q));
    // Row 0 is cleared before one rating is put back, so exactly one remains. Row 1 is empty from
    // random_codes, so items with no pair are present whatever the draws.
    codes.row(0).fill(missing_code);
    codes(0, 0) = 1;
    const kovrin::Profiles p = kovrin::table_profiles({codes.memptr(), codes.n_rows, codes.n_cols}, std::uint32_t(q), true, 1, kovrin::never_stop);
    const std::pair<kovrin::Weighting, PooledChance> named[] = {
        {kovrin::Weighting::linear, PooledChance::fleiss_linear},
        {kovrin::Weighting::quadratic, PooledChance::fleiss_quadratic}};
    for (const auto& [weighting, chance] : named) {
      const kovrin::PooledResult by_matrix =
          fleiss(p, kovrin::weighting_matrix(std::uint32_t(weighting), values), PooledChance::fleiss);
      const kovrin::PooledResult separable = fleiss(p, arma::mat(values), chance);
      EXPECT_EQ(separable.n_items, by_matrix.n_items) << what;
      EXPECT_EQ(separable.observed, by_matrix.observed) << what;  // the same pair weights
      // With one category every pair agrees and so does chance, which leaves kappa as 0/0. Both
      // fits must report this, and the numeric comparisons are skipped.
      if (q == 1) {
        EXPECT_TRUE(separable.chance_is_total && by_matrix.chance_is_total) << what;
        continue;
      }
      EXPECT_LE(ulps(separable.inference.estimate, by_matrix.inference.estimate), 16) << what;
      EXPECT_LE(ulps(separable.inference.se, by_matrix.inference.se), 16) << what;
      EXPECT_LE(ulps(separable.chance, by_matrix.chance), 16) << what;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const double a = separable.terms.chance_agreement[i];
        const double b = by_matrix.terms.chance_agreement[i];
        // Terms may be undefined for a profile, but then in both fits. NaN is tested first because
        // ulps() of two NaNs would not pass the bound.
        EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || ulps(a, b) <= 16) << what << ", profile " << i;
      }
    }
  }
  // The scale, not a matrix.
  const arma::imat codes = {{1, 2}, {3, 3}};
  const kovrin::Profiles p = kovrin::table_profiles({codes.memptr(), 2, 2}, 3, false, 1, kovrin::never_stop);
  // The 3 x 3 identity would be valid weights for fleiss on these three categories; here it is
  // refused because fleiss_linear expects the column of values.
  EXPECT_THROW(fleiss(p, arma::mat(3, 3, arma::fill::eye), PooledChance::fleiss_linear), std::invalid_argument);
}

}  // namespace
