// Two raters fitted from their table of pairs: an exact sum takes a term times its
// count as that many adds, and the fit of a two-column table has the bits of the fit
// of the same ratings held long (each item on its own), for both storages, any number
// of threads, missing ratings and weights.
#include <gtest/gtest.h>

#include "bits.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "coefficients/cohen.h"
#include "common/exact_sum.h"
#include "items/table.h"

namespace {

using kovrin::ExactSum;

TEST(ExactSum, TimesIsAsManyAdds) {
  const std::vector<double> values{1.0, -0.1, 0x1p-1074, -0x1.8p-1060, 0x1.fffffffffffffp1000, -1e-310, 1.0 / 3.0};
  for (const double x : values) {
    for (const std::uint64_t times : {1ull, 2ull, 3ull, 31ull, 4097ull}) {
      ExactSum looped, multiplied;
      looped.add(0.75);  // something below to carry into
      multiplied.add(0.75);
      for (std::uint64_t t = 0; t < times; ++t) looped.add(x);
      multiplied.add(x, times);
      EXPECT_EQ(multiplied.normalised_limbs(), looped.normalised_limbs()) << x << " x " << times;
    }
    // Counts past 2^32: x 2^33 is exact here, so 3 of them are 3 2^33 of x.
    if (std::fabs(x) < 0x1p900 && std::fabs(x) > 0x1p-1000) {
      ExactSum many, scaled;
      many.add(x, 3ull << 33);
      scaled.add(std::ldexp(x, 33), 3);
      EXPECT_EQ(many.normalised_limbs(), scaled.normalised_limbs()) << x;
    }
  }
  ExactSum none;
  none.add(2.5, 0);
  EXPECT_EQ(none.value().hi, 0.0);
}

// Every number of a fit, and every item's terms, as bits.
std::vector<std::uint64_t> fit_bits(const kovrin::Fit& fit) {
  const kovrin::Inference& r = fit.inference;
  std::vector<std::uint64_t> out{bits(r.estimate), bits(r.variance),       bits(r.se),
                                 bits(r.interval.lower), bits(r.interval.upper), bits(r.p_value),
                                 bits(fit.observed),  bits(fit.chance),         fit.n_items,
                                 fit.n_paired,        fit.n_ratings,            std::uint64_t(fit.chance_is_total)};
  for (const auto* column : {&fit.terms.observed, &fit.terms.chance, &fit.terms.agreement, &fit.terms.chance_agreement}) {
    for (const double x : *column) out.push_back(std::isnan(x) ? 1 : bits(x));  // NaN: not available
  }
  for (const std::int32_t r : fit.terms.ratings) out.push_back(std::uint64_t(r));
  return out;
}

TEST(CohenPairs, TwoColumnFitIsTheLongRatingsFit) {
  struct Case {
    arma::uword n;
    std::uint32_t q;
    double missing;  // share of missing ratings
  };
  // One item, a scale of one category, skewed and even shares, missing ratings, and
  // scales on both sides of the largest that takes the table of pairs; enough items
  // for threads.
  const std::vector<Case> cases{{1, 3, 0.0},    {2, 1, 0.0},   {7, 2, 0.0},    {500, 4, 0.0},   {5000, 5, 0.0},
                                {3000, 6, 0.2}, {800, 3, 0.5}, {2000, 256, 0.0}, {2000, 257, 0.1}, {70000, 4, 0.05}, {600000, 3, 0.1}};
  std::mt19937 g(7);
  for (const Case& c : cases) {
    arma::imat codes(c.n, 2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto& x : codes) {
      // Skewed shares, so that the raters' terms differ.
      x = 1 + std::int32_t(std::min(g() % c.q, g() % c.q));
      if (u(g) < c.missing) x = kovrin::missing_code;
    }
    codes(0, 0) = codes(0, 1) = 1;  // both raters rate
    const arma::mat reals = arma::conv_to<arma::mat>::from(codes);
    arma::mat real_codes = reals;
    real_codes.replace(double(kovrin::missing_code), arma::datum::nan);
    std::vector<std::int32_t> items, raters, values;
    for (arma::uword i = 0; i < c.n; ++i) {
      for (arma::uword j = 0; j < 2; ++j) {
        if (codes(i, j) == kovrin::missing_code) continue;
        items.push_back(std::int32_t(i));
        raters.push_back(std::int32_t(j));
        values.push_back(codes(i, j));
      }
    }
    const kovrin::LongRaters long_ratings{{items.data(), values.data(), items.size(), std::uint32_t(c.n), 0},
                                          raters.data(), 2};
    arma::mat random(c.q, c.q, arma::fill::randu);
    random = (random + random.t()) / 2.0;
    arma::mat linear(c.q, c.q);
    for (arma::uword k = 0; k < c.q; ++k) {
      for (arma::uword l = 0; l < c.q; ++l) linear(k, l) = 1.0 - std::fabs(double(k) - double(l)) / std::max(1.0, c.q - 1.0);
    }
    for (const arma::mat& weights : {arma::mat(0, c.q), linear, random}) {
      const auto expected = fit_bits(kovrin::cohen_long_fit(long_ratings, weights, {}, kovrin::never_stop));
      for (std::uint32_t threads : {1u, 4u}) {
        const kovrin::TableView integer_view{codes.memptr(), codes.n_rows, codes.n_cols};
        const kovrin::TableView real_view{real_codes.memptr(), real_codes.n_rows, real_codes.n_cols};
        for (const auto& view : {integer_view, real_view}) {
          const auto actual = fit_bits(kovrin::cohen_kernel_fit(view, weights, {}, threads, kovrin::never_stop));
          ASSERT_EQ(actual, expected) << c.n << " items, q = " << c.q << ", " << threads << " threads";
        }
      }
    }
  }
}

}  // namespace
