// The enumeration and call order of the chance computations, observed from inside:
// a recording disagreement function sees every rating tuple in the order it comes.
#include <gtest/gtest.h>

#include "bits.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include "chance/chance.h"
#include "chance/held.h"
#include "weights/complete_pairs.h"

namespace {

using kovrin::IndexTuple;

// A disagreement function that logs each tuple and returns 1, so results are sums
// of weights.
struct Recorder {
  std::vector<std::vector<double>> calls;
  kovrin::DisagreementFn fn() {
    return [this](arma::vec u) {
      calls.emplace_back(u.begin(), u.end());
      return 1.0;
    };
  }
};

TEST(TupleCount, IsExactIntegerArithmetic) {
  constexpr auto saturated = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint32_t values, r;
    std::uint64_t count;
  } cases[] = {{0, 1, 1},
               {5, 1, 1},
               {0, 2, 0},
               {0, 4294967295u, 0},
               {1, 4294967295u, 1},
               {2, 32, 2147483648u},
               {3, 40, 4052555153018976267u},
               {2, 64, 9223372036854775808u},
               {2, 65, saturated},
               {4294967295u, 3, 18446744065119617025u},
               {4294967295u, 4, saturated},
               {3, 4294967295u, saturated}};
  for (const auto& c : cases) {
    EXPECT_EQ(kovrin::detail::tuple_count(c.values, c.r), c.count)
        << c.values << "^" << c.r << "-1";
  }
}

TEST(IndexTuple, CountsInBaseKWithTheFirstEntryMostSignificant) {
  IndexTuple d(2);
  std::vector<IndexTuple> seen;
  for (std::uint32_t t = 0; t < 9; ++t) {
    kovrin::detail::set_index_tuple(t, 3, d);
    seen.push_back(d);
  }
  const std::vector<IndexTuple> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                            {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(seen, expected);

  IndexTuple long_tuple(5);
  kovrin::detail::set_index_tuple(4 * 343 + 0 * 49 + 6 * 7 + 5, 7, long_tuple);
  EXPECT_EQ(long_tuple, (IndexTuple{0, 4, 0, 6, 5}));

  IndexTuple none;
  kovrin::detail::set_index_tuple(0, 4, none);
  EXPECT_TRUE(none.empty());
}

TEST(RatingTuple, HoldsTheRatingThenTheIndexedValues) {
  const arma::mat ratings = {{1.5, 2.5}, {3.5, 4.5}};
  const arma::vec values = {10, 20, 30};
  const arma::vec u = kovrin::y({2, 0, 1}, 1, 0, ratings, values, 3);
  EXPECT_EQ(std::vector<double>(u.begin(), u.end()), (std::vector<double>{3.5, 30, 10}));
  EXPECT_EQ(kovrin::y({}, 0, 1, ratings, values, 1).n_elem, 1u);
  for (const auto& [row, col] : {std::pair{2u, 0u}, std::pair{0u, 2u}}) {
    try {
      kovrin::y({0}, row, col, ratings, values, 2);
      ADD_FAILURE() << "no error for " << row << ", " << col;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Mat::operator(): index out of bounds");
    }
  }
}

TEST(Product, MultipliesLeftToRightFromOne) {
  const arma::vec v = {0.1, 0.2, 0.3, 0.7};
  EXPECT_EQ(kovrin::product(v, {}), 1.0);
  const double forward = ((1.0 * 0.1) * 0.7) * 0.3;
  const double backward = ((1.0 * 0.3) * 0.7) * 0.1;
  ASSERT_NE(bits(forward), bits(backward));  // the fixture tells the orders apart
  EXPECT_EQ(bits(kovrin::product(v, {0, 3, 2})), bits(forward));
  EXPECT_EQ(kovrin::product(v, {3, 3}), 0.7 * 0.7);
}

TEST(MusCohen, CallsTheFunctionPerTupleGroupPositionItem) {
  // Ratings 10 i + j name their item and column; values name their index.
  const arma::mat ratings = {{0, 1, 2}, {10, 11, 12}};
  const arma::vec values = {100, 200};
  const arma::mat probs(2, 3, arma::fill::ones);
  const arma::mat groups = {{0, 1}, {2.9, 0}};
  const std::vector<std::uint32_t> column = {0, 1, 2, 0};  // g(a, h) in (a, h) order
  Recorder recorder;
  const arma::vec result =
      kovrin::mus_cohen(ratings, values, probs, 2, recorder.fn(), groups, kovrin::never_stop);
  std::vector<std::vector<double>> expected;
  for (int t = 0; t < 2; ++t)
    for (int ah = 0; ah < 4; ++ah)
      for (int i = 0; i < 2; ++i) expected.push_back({10.0 * i + column[ah], values[t]});
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_EQ(std::vector<double>(result.begin(), result.end()), (std::vector<double>{2, 2}));
}

TEST(MusFleiss, CallsTheFunctionPerTupleItemRater) {
  const arma::mat ratings = {{0, 1}, {10, 11}};
  const arma::vec values = {100, 200, 300};
  const arma::mat probs = {{0.5, 0.25}, {0.25, 0.5}, {0.25, 0.25}, {9, 9}};
  Recorder recorder;
  const arma::vec result =
      kovrin::mus_fleiss(ratings, values, probs, 3, recorder.fn(), kovrin::never_stop);
  std::vector<std::vector<double>> expected;
  for (int t = 0; t < 9; ++t)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) expected.push_back({10.0 * i + j, values[t / 3], values[t % 3]});
  EXPECT_EQ(recorder.calls, expected);
  // The first K entries of each column of probs sum to 1 in powers of two, so the
  // weights of all tuples sum to exactly 1 per rater; row K is never read.
  EXPECT_EQ(std::vector<double>(result.begin(), result.end()), (std::vector<double>{1, 1}));
}

}  // namespace

// Cohen-type chance for pairs holds each value against the other raters' mean
// shares: formed in one pass over the pairs of values, it must keep the bits of the
// routine that holds each value against one drawn value, on fractional and huge
// scales, for every kind the pass serves.
TEST(HeldPairChance, HasTheBitsOfTheChanceRoutine) {
  arma::arma_rng::set_seed(11);
  for (const arma::uword q : {1u, 2u, 7u, 40u}) {
    for (const double scale : {1.0, 0.37, 1e15}) {
      const arma::vec values = arma::sort(arma::randu<arma::vec>(q) * scale * double(q));
      arma::mat shares = arma::randu<arma::mat>(q, 3);
      shares.each_row() /= arma::sum(shares, 0);
      for (const kovrin::DisagreementKind kind : {0u, 1u, 2u}) {
        const arma::mat held = kovrin::held_pair_chance(values, shares, kind, kovrin::never_stop);
        const arma::mat expected =
            kovrin::fleiss_held_chance(values, shares, 2, kind, kovrin::never_stop);
        ASSERT_EQ(held.n_rows, q);
        ASSERT_EQ(held.n_cols, 3u);
        EXPECT_EQ(std::memcmp(held.memptr(), expected.memptr(), sizeof(double) * held.n_elem), 0)
            << "q " << q << " scale " << scale << " kind " << kind;
      }
    }
  }
}
