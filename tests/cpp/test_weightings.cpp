// The named weightings and metrics against hand-computed matrices on small scales,
// their edges (a scale of one value, a scale with zero) and their refusals.
#include <gtest/gtest.h>

#include <stdexcept>

#include "weights/weightings.h"

namespace {

using kovrin::Metric;
using kovrin::Weighting;

// The library takes a plain integer code, so the enum is cast here; the refusal tests call it
// directly to pass codes outside the enum.
arma::mat weights(Weighting w, const arma::vec& values) { return kovrin::weighting_matrix(std::uint32_t(w), values); }

TEST(Weightings, HandComputedOnThreeValues) {
  // Uneven gaps separate value distances from rank distances: linear gives 1 - 1/3 for (1, 2) but
  // 1 - 2/3 for (2, 4), while ordinal gives 2/3 for both.
  const arma::vec values{1, 2, 4};
  struct Case {
    Weighting weighting;
    arma::mat want;
  };
  // Each distance is divided by the largest on the scale, so the pair (1, 4) gets weight 0. For
  // ratio, (1/9) / (9/25) = 25/81.
  const Case cases[] = {
      {Weighting::none, arma::eye(3, 3)},
      {Weighting::linear, {{1, 2.0 / 3, 0}, {2.0 / 3, 1, 1.0 / 3}, {0, 1.0 / 3, 1}}},
      {Weighting::quadratic, {{1, 8.0 / 9, 0}, {8.0 / 9, 1, 5.0 / 9}, {0, 5.0 / 9, 1}}},
      // Ranks 1..3: t = 0, 1, 3 for rank distances 0, 1, 2.
      {Weighting::ordinal, {{1, 2.0 / 3, 0}, {2.0 / 3, 1, 2.0 / 3}, {0, 2.0 / 3, 1}}},
      // t = (d / s)^2: 1/9 for (1, 2), 9/25 for (1, 4), 1/9 for (2, 4).
      {Weighting::ratio, {{1, 1 - 25.0 / 81, 0}, {1 - 25.0 / 81, 1, 1 - 25.0 / 81}, {0, 1 - 25.0 / 81, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(arma::approx_equal(weights(c.weighting, values), c.want, "absdiff", 1e-15))
        << "weighting " << std::uint32_t(c.weighting);
  }
  const arma::mat radical = weights(Weighting::radical, values);
  // The distance 1 is scaled by the range 3 before the root.
  EXPECT_DOUBLE_EQ(radical(0, 1), 1 - 1 / std::sqrt(3.0));
  const arma::mat bipolar = weights(Weighting::bipolar, values);
  // t(1, 2) = 1 / (3 - 2) / (8 - 3) = 0.2, the largest t(1, 4) = 9 / 3 / 3 = 1.
  EXPECT_DOUBLE_EQ(bipolar(0, 1), 0.8);
  EXPECT_DOUBLE_EQ(bipolar(0, 2), 0.0);
  const arma::mat circular = weights(Weighting::circular, values);
  // Circular is checked by its properties only: symmetry, and a lowest weight of exactly 0.
  EXPECT_TRUE(circular.is_symmetric());
  EXPECT_DOUBLE_EQ(circular.min(), 0.0);
}

TEST(Weightings, EveryWeightingIsOneOnTheDiagonalAndOnAScaleOfOneValue) {
  // Bipolar must stay the last code, or later weightings go untested here.
  for (std::uint32_t w = 0; w <= std::uint32_t(Weighting::bipolar); ++w) {
    // Starting at 0 makes ratio meet 0 / 0 on the diagonal, where the weight must still be 1.
    const arma::mat m = kovrin::weighting_matrix(w, arma::vec{0, 3, 5, 6});
    EXPECT_TRUE(arma::all(m.diag() == 1)) << w;
    EXPECT_TRUE(m.is_symmetric()) << w;
    // With one value the largest distance is 0, so scaling by it would give 0 / 0; the result must
    // be exactly 1.
    EXPECT_TRUE(arma::approx_equal(kovrin::weighting_matrix(w, arma::vec{7}), arma::mat(1, 1, arma::fill::ones),
                                   "absdiff", 0))
        << w;
  }
}

TEST(Weightings, Metrics) {
  const arma::vec values{0, 1, 3};
  EXPECT_TRUE(arma::approx_equal(kovrin::metric_distances(std::uint32_t(Metric::nominal), values),
                                 1 - arma::eye(3, 3), "absdiff", 0));
  // Interval distances are squared differences left unscaled: (3 - 1)^2 = 4.
  EXPECT_TRUE(arma::approx_equal(kovrin::metric_distances(std::uint32_t(Metric::interval), values),
                                 arma::mat{{0, 1, 9}, {1, 0, 4}, {9, 4, 0}}, "absdiff", 0));
  // 0 and 0 on the diagonal is no 0 / 0.
  EXPECT_TRUE(arma::approx_equal(kovrin::metric_distances(std::uint32_t(Metric::ratio), values),
                                 arma::mat{{0, 1, 1}, {1, 0, 0.25}, {1, 0.25, 0}}, "absdiff", 0));
}

TEST(Weightings, Refusals) {
  // The sum -1 + 2 is not zero, so the negative value itself must cause the refusal.
  EXPECT_THROW(kovrin::weighting_matrix(std::uint32_t(Weighting::ratio), arma::vec{-1, 2}), std::invalid_argument);
  EXPECT_THROW(kovrin::metric_distances(std::uint32_t(Metric::ratio), arma::vec{-0.5, 2}), std::invalid_argument);
  EXPECT_THROW(kovrin::weighting_matrix(8, arma::vec{1, 2}), std::invalid_argument);
  EXPECT_THROW(kovrin::metric_distances(3, arma::vec{1, 2}), std::invalid_argument);
  EXPECT_THROW(kovrin::weighting_matrix(0, arma::vec()), std::invalid_argument);
}

}  // namespace
