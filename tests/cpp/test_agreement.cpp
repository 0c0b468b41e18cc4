// agreement()'s router: the path each shape takes, what it refuses, the work it
// counts (in doubles, on shapes whose products leave 32 bits), and R's mean().
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "chance/held.h"
#include "coefficients/agreement.h"

namespace {

using kovrin::AgreementChoice;
using kovrin::AgreementPath;
using kovrin::AgreementShape;
using kovrin::ChanceType;

// Plain numbers for the distances, given as the first value of each AgreementChoice below.
constexpr std::uint32_t nominal = 0, absolute = 1, quadratic = 2, hubert = 3;

// One row of the router's table: the input, the path expected for it and the three refusal flags
// expected with it. The text in what is printed when a check fails, so it should tell the row from
// its neighbours.
struct PlanCase {
  std::string what;
  AgreementShape shape;
  AgreementChoice choice;
  AgreementPath path;
  bool subsets, tuples, groups;
};

// Some rows test a limit from both sides: Cohen pairs on 2048 values still take the weighted path,
// and 2049 are enumerated. Missing Hubert pairs take the pair pass with 500 ratings on 4 values,
// but the per-value path with 10 ratings on 40. A refusal does not change the path: those rows
// still expect enumeration, with one flag set.
TEST(AgreementPlan, EachShapeTakesItsPathAndRefusesWhatItCannotEnumerate) {
  // A shape reads items, raters, values, and false where ratings are missing. A choice reads
  // distances, chance type, group size, and a last flag that is true just in the row for the kappa
  // of all raters. The initializers go by position, so reordering a struct's members would
  // silently change the rows.
  const std::vector<PlanCase> cases = {
      {"pairs of 1e5 raters under distances: the weighted kappa, nothing enumerated", {1, 1e5, 3, true},
       {absolute, ChanceType::fleiss, 2, false}, AgreementPath::weighted_pairs, false, false, false},
      {"missing Cohen pairs", {100, 5, 4, false}, {nominal, ChanceType::cohen, 2, false},
       AgreementPath::weighted_pairs, false, false, false},
      {"missing pairs on a scale wider than the ratings", {5, 2, 40, false}, {quadratic, ChanceType::fleiss, 2, false},
       AgreementPath::weighted_pairs, false, false, false},
      {"Cohen pairs under distances on 2048 values", {50, 3, 2048, true}, {quadratic, ChanceType::cohen, 2, false},
       AgreementPath::weighted_pairs, false, false, false},
      {"Cohen pairs under distances beyond a weight matrix", {50, 3, 2049, true},
       {quadratic, ChanceType::cohen, 2, false}, AgreementPath::enumeration, false, false, false},
      {"one item, 1e5 raters: Hubert's pairs are counted", {1, 1e5, 3, true}, {hubert, ChanceType::fleiss, 2, false},
       AgreementPath::pair_walk, false, false, false},
      {"absolute triples of 1e5 raters are enumerated", {1, 1e5, 3, true}, {absolute, ChanceType::fleiss, 3, false},
       AgreementPath::enumeration, true, false, false},
      {"Cohen pairs beyond 1e8 chance terms", {2e5, 10, 30, true}, {hubert, ChanceType::cohen, 2, false},
       AgreementPath::closed_form, false, false, false},
      {"many values, k = 3", {10, 4, 40, true}, {quadratic, ChanceType::fleiss, 3, false},
       AgreementPath::enumeration, false, false, false},
      {"40^6 tuples", {10, 8, 40, true}, {quadratic, ChanceType::fleiss, 7, false}, AgreementPath::enumeration,
       false, true, false},
      {"C(60, 6) Cohen groups", {10, 60, 3, true}, {quadratic, ChanceType::cohen, 6, false},
       AgreementPath::enumeration, false, false, true},
      {"missing Hubert pairs", {100, 5, 4, false}, {hubert, ChanceType::cohen, 2, false}, AgreementPath::pair_pass,
       false, false, false},
      {"missing Hubert pairs on a scale wider than the ratings", {5, 2, 40, false},
       {hubert, ChanceType::fleiss, 2, false}, AgreementPath::per_value, false, false, false},
      {"Hubert's kappa of all raters with missing ratings", {100, 6, 4, false}, {hubert, ChanceType::cohen, 6, true},
       AgreementPath::per_value, false, false, false},
  };
  for (const PlanCase& c : cases) {
    const kovrin::AgreementPlan plan = kovrin::agreement_plan(c.shape, c.choice);
    EXPECT_EQ(plan.path, c.path) << c.what;
    EXPECT_EQ(plan.too_many_subsets, c.subsets) << c.what;
    EXPECT_EQ(plan.too_many_tuples, c.tuples) << c.what;
    EXPECT_EQ(plan.too_many_groups, c.groups) << c.what;
    // Checked on the rows without a flag too, so a plan that refuses for no stated reason fails.
    EXPECT_EQ(plan.refused(), c.subsets || c.tuples || c.groups) << c.what;
  }
}

// The counts are whole numbers far below 2^53, so doubles hold them exactly and EXPECT_EQ is fair.
// The first is 2.5e9, already past a signed 32-bit integer; Hubert's comes to 200000 + 3 x 300006
// = 1100018.
TEST(AgreementPlan, WorkIsCountedInDoubles) {
  // 50000 x 50000 ratings on 2 values: the weighted kappa reads each code once, and
  // the Cohen type adds 2^2 weights held per rater.
  EXPECT_EQ(kovrin::agreement_plan({5e4, 5e4, 2, true}, {nominal, ChanceType::fleiss, 2, false}).steps, 5e4 * 5e4);
  // The added term is 4 x 50000 = 200000, so the expected count is 2500200000.
  EXPECT_EQ(kovrin::agreement_plan({5e4, 5e4, 2, true}, {nominal, ChanceType::cohen, 2, false}).steps,
            5e4 * 5e4 + 4 * 5e4);
  // Hubert's pairs, one item of 1e5 raters: 2e5 for the pairs, 3 (1e5 + 2 (3 + 1e5))
  // for the chance.
  EXPECT_EQ(kovrin::agreement_plan({1, 1e5, 3, true}, {hubert, ChanceType::fleiss, 2, false}).steps,
            2e5 + 3 * (1e5 + 2 * (3 + 1e5)));
}

TEST(AgreementFit, MeansAreRsMeans) {
  // R's mean() gives 0x1.f3526859b8cecp-3, one ulp above R's sum(x) / 5: the
  // correction by the mean deviation counts.
  const arma::vec x = {0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 7.0};
  EXPECT_EQ(kovrin::r_mean(x), 0x1.f3526859b8cecp-3);
  // The exact sum is 4, so the mean is 1. Doubles near 1e16 are 2 apart, so a plain double sum
  // loses the 1 and gives 3 / 4 = 0.75; correcting that in doubles gives 1.3125. The sum therefore
  // has to carry more precision than a double.
  EXPECT_EQ(kovrin::r_mean(arma::vec{1e16, 1, -1e16, 3}), 1.0);
}

}  // namespace

namespace {

// Computes the chance terms twice, from a full table with a column for each length and rater and
// from one holding the listed lengths, and asks for equal doubles rather than close ones.
TEST(ChanceByCount, LayersOnlyForThePresentLengthsGiveTheFullTablesBits) {
  // 30 items of 6 raters on 3 categories, each item missing a few ratings.
  std::mt19937 g(7);
  arma::mat codes(30, 6);
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    // About a quarter of the ratings become NaN. The standard fixes the generator's sequence for a
    // given seed, so the table is the same on each platform.
    for (arma::uword j = 0; j < codes.n_cols; ++j) codes(i, j) = (g() % 4 == 0) ? arma::datum::nan : 1 + g() % 3;
  }
  codes(0, 0) = 1;
  const kovrin::TableView view(codes.memptr(), codes.n_rows, codes.n_cols);
  arma::mat full(3, 6 * 5);  // lengths 2..6, a column per rater
  // Most quotients by 997 are inexact in binary, so a change in the order of additions can show in
  // the last bit.
  for (arma::uword e = 0; e < full.n_elem; ++e) full[e] = double(g() % 1000) / 997.0;
  // Names the length of each layer of held, in the layers' order.
  const std::vector<std::uint32_t> all = {2, 3, 4, 5, 6};
  for (const std::uint32_t cohen : {0u, 1u}) {
    arma::mat held = full;
    if (!cohen) {
      // The Fleiss type: each layer's columns alike, one of them given.
      held.set_size(3, 5);
      for (arma::uword l = 0; l < 5; ++l) {
        // Column l * 6 + j of full belongs to length l + 2 and rater j, so length 4 starts at
        // column 12.
        held.col(l) = full.col(l * 6);
        for (arma::uword j = 0; j < 6; ++j) full.col(l * 6 + j) = full.col(l * 6);
      }
    }
    const arma::vec expected =
        kovrin::chance_from_table(view, full, 1, cohen, 1, kovrin::never_stop);
    const arma::vec got = kovrin::chance_by_count(view, held, all, cohen, 3, kovrin::never_stop);
    for (arma::uword i = 0; i < expected.n_elem; ++i) {
      // NaN never equals NaN, so missing terms are matched first and the values compared where
      // there is one.
      EXPECT_EQ(std::isnan(expected[i]), std::isnan(got[i])) << i;
      if (!std::isnan(expected[i])) EXPECT_EQ(expected[i], got[i]) << "cohen " << cohen << ", item " << i;
    }
  }
  // The one layer given is for length 6, while the table has items with fewer ratings; a length
  // without a layer must throw.
  EXPECT_THROW(kovrin::chance_by_count(view, arma::mat(3, 1, arma::fill::ones), {6}, 0, 1,
                                       kovrin::never_stop),
               std::out_of_range);
}

}  // namespace
