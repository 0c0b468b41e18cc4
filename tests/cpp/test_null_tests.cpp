// The tests under the null and Cohen's kappa under weights in the raters' order: on
// symmetric weights the ordered fit is the kernel's on random complete tables, and
// the null SEs are invariant to the order of the items and, for Fleiss', of the raters.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "coefficients/cohen.h"
#include "coefficients/null_tests.h"
#include "coefficients/ordered_cohen.h"

namespace {

arma::imat random_codes(arma::uword n, arma::uword raters, std::int32_t q, unsigned seed) {
  std::mt19937 g(seed);
  arma::imat codes(n, raters);
  for (auto& c : codes) c = 1 + std::int32_t(g() % std::uint32_t(q));
  return codes;
}

kovrin::TableView view(const arma::imat& codes) { return {codes.memptr(), codes.n_rows, codes.n_cols}; }

TEST(OrderedCohen, SymmetricWeightsGiveTheKernelsFit) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const arma::imat codes = random_codes(50 + seed, 2, 4, seed);
    arma::mat w(4, 4, arma::fill::randu);
    w = (w + w.t()) / 2;
    w.diag().ones();
    const kovrin::CoefficientOptions options;
    const kovrin::Fit ordered = kovrin::ordered_cohen_fit(view(codes), w, options);
    const kovrin::Fit kernel =
        kovrin::cohen_kernel_fit(view(codes), w, options, 1, kovrin::never_stop);
    EXPECT_NEAR(ordered.inference.estimate, kernel.inference.estimate, 1e-14);
    EXPECT_NEAR(ordered.inference.se, kernel.inference.se, 1e-14);
  }
}

TEST(NullTests, SesDoNotDependOnTheOrderOfItemsOrPositions) {
  const arma::imat codes = random_codes(200, 5, 3, 9);
  const arma::imat shuffled = arma::shuffle(arma::shuffle(codes, 0), 1);
  const kovrin::FleissNullSe a = kovrin::fleiss_null_se(view(codes), 3, arma::datum::inf);
  const kovrin::FleissNullSe b = kovrin::fleiss_null_se(view(shuffled), 3, arma::datum::inf);
  EXPECT_EQ(a.overall, b.overall);
  EXPECT_EQ(a.per_category, std::sqrt(2.0 / (200.0 * 5 * 4)));
  const arma::imat two = codes.cols(0, 1);
  const arma::imat rows = arma::shuffle(two, 0);
  const arma::mat w = arma::eye(3, 3);
  EXPECT_EQ(kovrin::cohen_null_se(view(two), w, arma::datum::inf), kovrin::cohen_null_se(view(rows), w, arma::datum::inf));
  EXPECT_NEAR(kovrin::cohen_null_se(view(two), w, 400.0),
              std::sqrt(0.5) * kovrin::cohen_null_se(view(two), w, arma::datum::inf), 1e-16);
}

}  // namespace
