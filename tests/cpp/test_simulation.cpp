// The planner's simulated ratings: a smaller table is the start of a larger one from
// the same stream, accurate raters give the truth, and the shares and the missing
// ratings come out in their proportions.
#include <gtest/gtest.h>

#include "bootstrap/streams.h"
#include "classical/simulation.h"
#include "items/table.h"

namespace {

using kovrin::classical::simulated_ratings;

// One seed gives the same stream on every call, so two tables built from equal seeds can differ
// only through their other arguments.
arma::vec stream_of(int seed) { return kovrin::seeded_streams(seed, 1).col(0); }

TEST(Simulation, SmallerTablesStartLargerOnes) {
  const arma::vec shares = {0.2, 0.3, 0.5};
  const arma::vec accuracy = {0.9, 0.6, 0.3};
  const arma::Mat<std::int32_t> large = simulated_ratings(500, shares, accuracy, 0.2, stream_of(4));
  const arma::Mat<std::int32_t> small = simulated_ratings(120, shares, accuracy, 0.2, stream_of(4));
  // Rows 0 to 119 are the 120 items of the small table. The check with another seed rules out that
  // the tables agree merely because the stream is ignored.
  EXPECT_TRUE(arma::all(arma::vectorise(small == large.rows(0, 119))));
  EXPECT_FALSE(arma::all(arma::vectorise(small == simulated_ratings(120, shares, accuracy, 0.2, stream_of(5)))));
}

TEST(Simulation, ProportionsFollowTheModel) {
  const arma::vec shares = {1, 3};  // normalised to 1/4 and 3/4
  const std::uint32_t n = 20000;
  // With accuracy 1 and nothing missing, both raters report the truth, so their columns must be
  // equal.
  const arma::Mat<std::int32_t> exact = simulated_ratings(n, shares, arma::vec{1, 1}, 0, stream_of(1));
  EXPECT_TRUE(arma::all(exact.col(0) == exact.col(1)));
  // The share's standard error is about sqrt(0.25 x 0.75 / 20000) = 0.003, so the tolerance is
  // some three of them.
  EXPECT_NEAR(arma::accu(exact.col(0) == 1) / double(n), 0.25, 0.01);
  const arma::Mat<std::int32_t> gappy = simulated_ratings(n, shares, arma::vec{0, 0.5}, 0.3, stream_of(2));
  EXPECT_NEAR(arma::accu(gappy == kovrin::missing_code) / double(2 * n), 0.3, 0.01);
  // A rater of accuracy 0 must still give a declared category or a missing rating.
  EXPECT_TRUE(arma::all(arma::vectorise(gappy == 1 || gappy == 2 || gappy == kovrin::missing_code)));
}

TEST(Simulation, RefusesArgumentsOutsideTheirDomain) {
  const arma::vec stream = stream_of(1);
  EXPECT_THROW(simulated_ratings(3, arma::vec{}, arma::vec{1}, 0, stream), std::invalid_argument);
  EXPECT_THROW(simulated_ratings(3, arma::vec{1}, arma::vec{1.5}, 0, stream), std::invalid_argument);
  // A missing share of 1 is refused although 0 is allowed; the last call fails on a stream of five
  // elements.
  EXPECT_THROW(simulated_ratings(3, arma::vec{1}, arma::vec{1}, 1, stream), std::invalid_argument);
  EXPECT_THROW(simulated_ratings(3, arma::vec{1}, arma::vec{1}, 0, arma::vec(5, arma::fill::ones)),
               std::invalid_argument);
}

}  // namespace
