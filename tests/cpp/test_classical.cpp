// The classical measures in the core alone: Shrout & Fleiss' published intraclass
// correlations, Cantor's published numbers of items, and the marginal tests' and the
// analysis of variance's independence of the order of the items.
#include <gtest/gtest.h>

#include <cmath>

#include "classical/classical.h"

namespace {

using kovrin::TableView;
using namespace kovrin::classical;

// Rows are the six items and columns the four raters; both tests below hand their tables to
// TableView::of in this layout.
const arma::mat shrout_fleiss = {{9, 2, 5, 8}, {6, 1, 3, 2}, {8, 4, 6, 8}, {7, 1, 2, 6}, {10, 5, 6, 9}, {6, 2, 4, 7}};

TEST(Classical, ShroutFleissTable) {
  const IccAnova anova = icc_anova(TableView::of(shrout_fleiss));
  struct Case {
    IccForm form;
    double published;
  };
  // The published values have two decimals, so the tolerance of 0.005 is half a unit of their last
  // digit.
  const Case cases[] = {{IccForm::oneway_single, 0.17},      {IccForm::agreement_single, 0.29},
                        {IccForm::consistency_single, 0.71}, {IccForm::oneway_average, 0.44},
                        {IccForm::agreement_average, 0.62},  {IccForm::consistency_average, 0.91}};
  for (const Case& c : cases) {
    const IccResult r = icc_form(anova, c.form, 0, 0.95);
    EXPECT_NEAR(r.estimate, c.published, 0.005) << int(c.form);
    EXPECT_LT(r.lower, r.estimate);
    EXPECT_GT(r.upper, r.estimate);
  }
  // A last argument of 1 must be refused with an exception, where 0.95 above gives finite bounds
  // on either side of the estimate.
  EXPECT_THROW(icc_form(anova, IccForm::oneway_single, 0, 1), std::invalid_argument);
}

// The flag at the end is the only input that differs between the two halves, and setting it raises
// the results from 96 to 119 and from 100 to 129.
TEST(Classical, CantorItems) {
  EXPECT_EQ(cantor_items(0.85, 0.7, 0.5, 0.5, 0.05, 0.8, false), 96);
  EXPECT_EQ(cantor_items(0.6, 0.8, 0.3, 0.3, 0.05, 0.8, false), 100);
  EXPECT_EQ(cantor_items(0.85, 0.7, 0.5, 0.5, 0.05, 0.8, true), 119);
  EXPECT_EQ(cantor_items(0.6, 0.8, 0.3, 0.3, 0.05, 0.8, true), 129);
}

// Flipping the rows keeps each item's ratings together and only changes the order of summation, so
// results may differ by rounding; EXPECT_DOUBLE_EQ allows 4 units in the last place.
TEST(Classical, SameResultsForReversedItems) {
  arma::mat codes = {{1, 2, 3}, {2, 2, 3}, {3, 1, 1}, {1, 1, 2}, {2, 3, 3}, {1, 2, 1}, {3, 3, 2}};
  const arma::mat reversed = arma::flipud(codes);
  const MarginalTests a = marginal_tests(TableView::of(codes), 3), b = marginal_tests(TableView::of(reversed), 3);
  EXPECT_DOUBLE_EQ(a.stuart_maxwell, b.stuart_maxwell);
  EXPECT_DOUBLE_EQ(a.bhapkar, b.bhapkar);
  // Two equal infinities would pass the comparisons above, so finiteness is checked on its own.
  EXPECT_TRUE(std::isfinite(a.stuart_maxwell));
  const IccAnova x = icc_anova(TableView::of(codes)), y = icc_anova(TableView::of(reversed));
  EXPECT_DOUBLE_EQ(x.ms_between, y.ms_between);
  EXPECT_DOUBLE_EQ(x.ms_error, y.ms_error);
}

}  // namespace
