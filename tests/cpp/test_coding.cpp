// The scan of a table against a plain count of the same table, on values that arrive in
// the orders that make its counting window grow (down, up, far, by steps) and on spans
// at and beyond its limit, in both storages; and the coding that follows it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "coding/scan.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The expected scan, from a std::map of the values met.
kovrin::RatingScan plain_scan(const arma::mat& x, double max_span) {
  kovrin::RatingScan scan;
  scan.per_item = arma::ivec(x.n_rows, arma::fill::zeros);
  scan.per_rater = arma::ivec(x.n_cols, arma::fill::zeros);
  std::map<double, double> counts;
  bool whole = true;
  for (arma::uword j = 0; j < x.n_cols; ++j) {
    for (arma::uword i = 0; i < x.n_rows; ++i) {
      if (std::isnan(x(i, j))) {
        scan.missing += 1;
        continue;
      }
      ++scan.per_item[i];
      ++scan.per_rater[j];
      whole = whole && x(i, j) == std::trunc(x(i, j));
      counts[x(i, j)] += 1;
    }
  }
  if (whole && !counts.empty() && counts.rbegin()->first - counts.begin()->first < max_span) {
    scan.dense = true;
    scan.lowest = counts.begin()->first;
    scan.highest = counts.rbegin()->first;
    scan.counts = arma::vec(arma::uword(scan.highest - scan.lowest) + 1, arma::fill::zeros);
    for (const auto& [value, count] : counts) scan.counts[arma::uword(value - scan.lowest)] = count;
  }
  return scan;
}

void expect_same_scan(const kovrin::RatingScan& got, const kovrin::RatingScan& want, const std::string& what) {
  EXPECT_EQ(got.missing, want.missing) << what;
  EXPECT_FALSE(got.infinite) << what;
  ASSERT_EQ(got.dense, want.dense) << what;
  EXPECT_TRUE(arma::all(got.per_item == want.per_item)) << what;
  EXPECT_TRUE(arma::all(got.per_rater == want.per_rater)) << what;
  if (!want.dense) return;
  EXPECT_EQ(got.lowest, want.lowest) << what;
  EXPECT_EQ(got.highest, want.highest) << what;
  ASSERT_EQ(got.counts.n_elem, want.counts.n_elem) << what;
  EXPECT_TRUE(arma::all(got.counts == want.counts)) << what;
}

// Both storages of x, where its values are 32-bit integers.
void check_scan(const arma::mat& x, double max_span, const std::string& what) {
  const kovrin::RatingScan want = plain_scan(x, max_span);
  expect_same_scan(kovrin::scan_ratings(kovrin::TableView(x.memptr(), x.n_rows, x.n_cols), max_span), want,
                   what + ", doubles");
  const arma::vec present = x.elem(arma::find_finite(x));
  if (arma::any(arma::abs(present) > 2147483647.0 || present != arma::trunc(present))) return;
  std::vector<std::int32_t> integers(x.n_elem);
  for (arma::uword e = 0; e < x.n_elem; ++e) {
    integers[e] = std::isnan(x[e]) ? kovrin::TableView::missing_integer : std::int32_t(x[e]);
  }
  expect_same_scan(kovrin::scan_ratings(kovrin::TableView(integers.data(), x.n_rows, x.n_cols), max_span), want,
                   what + ", integers");
}

TEST(ScanRatings, CountsWhatAPlainCountFindsWhateverTheOrderOfValues) {
  std::mt19937 random(7);
  const auto column = [](std::vector<double> values) { return arma::mat(arma::vec(values)); };
  check_scan(column({5, 4, 3, 2, 1, 0, -1, -40, nan, -41}), 100, "descending");
  check_scan(column({0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023}), 2000, "doubling steps");
  check_scan(column({0, 1023, nan, 512}), 1024, "a span of exactly the limit");
  check_scan(column({0, 1024, 512}), 1024, "one more than the limit");
  check_scan(column({1024, 0, 512}), 1024, "one more, the far value first");
  check_scan(column({3, 3, 3}), 1, "one value, a span of 1");
  check_scan(column({3, 4}), 0, "nothing counted");
  check_scan(column({nan, nan}), 10, "nothing present");
  check_scan(column({2, 2.5, 3}), 10, "a fraction");
  check_scan(column({1048576, 0x1p-60, 1048577}), 1 << 24, "a tiny fraction that rounds away against a large anchor");
  check_scan(column({0x1p60, 0x1p60 + 256, nan, 0x1p60 - 1024}), 2048, "beyond 2^53");
  check_scan(column({-2147483647, 2147483646}), 1 << 24, "the integers' extremes");
  for (int round = 0; round < 20; ++round) {
    const double spread = std::ldexp(1.0, round);
    arma::mat x(50, 4);
    std::uniform_real_distribution<double> uniform(-spread, spread);
    for (double& v : x) v = std::floor(uniform(random));
    x(arma::uword(round) % x.n_rows, 2) = nan;
    x.col(1).fill(nan);
    check_scan(x, 4096, "random spread 2^" + std::to_string(round));
  }
}

TEST(ScanRatings, StopsAtAnInfiniteRatingAndRefusesAHugeSpan) {
  for (const double infinite : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    for (const double first : {1.0, 0.5, nan}) {
      const arma::mat x = arma::mat{{first, 2.0}, {infinite, 3.0}};
      EXPECT_TRUE(kovrin::scan_ratings(kovrin::TableView(x.memptr(), 2, 2), 16).infinite);
    }
  }
  const arma::mat x(1, 1, arma::fill::ones);
  EXPECT_THROW(kovrin::scan_ratings(kovrin::TableView(x.memptr(), 1, 1), 0x1p25), std::invalid_argument);
}

TEST(CodeRatings, MapsEachOffsetToItsCodeAndRefusesRatingsOutsideTheSpan) {
  const arma::mat x = {{-2, nan}, {0, -2}, {1, 0}};
  const arma::ivec codes = {1, 0, 2, 3};
  const arma::imat coded = kovrin::code_ratings(kovrin::TableView(x.memptr(), 3, 2), -2, codes);
  const arma::imat want = {{1, kovrin::TableView::missing_integer}, {2, 1}, {3, 2}};
  EXPECT_TRUE(arma::all(arma::vectorise(coded == want)));
  const std::vector<std::int32_t> integers = {-2, 0, 1, kovrin::TableView::missing_integer, -2, 0};
  EXPECT_TRUE(arma::all(arma::vectorise(
      kovrin::code_ratings(kovrin::TableView(integers.data(), 3, 2), -2, codes) == want)));
  for (const double outside : {-3.0, 2.0, 0.5}) {
    const arma::mat y(1, 1, arma::fill::value(outside));
    EXPECT_THROW(kovrin::code_ratings(kovrin::TableView(y.memptr(), 1, 1), -2, codes), std::out_of_range);
  }
  const std::vector<std::int32_t> one = {0};
  EXPECT_THROW(kovrin::code_ratings(kovrin::TableView(one.data(), 1, 1), -2.5, codes), std::out_of_range);
}

}  // namespace
