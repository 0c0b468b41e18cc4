// The disagreement functions in plain C++, where Armadillo's own size-dependent
// paths (BLAS for norms of 32 or more elements) could otherwise slip in.
#include <gtest/gtest.h>

#include "bits.h"

#include <limits>

#include "disagreement/disagreement.h"
#include "disagreement/kernels.h"

namespace {

// Square of a 2-norm summed in one left-to-right pass: differs in the last bits from
// the alternating form for the vector used below, so equality would expose a switch.
TEST(Quadratic, LongVectorsUseTheAlternatingSum) {
  for (arma::uword n : {31u, 32u, 33u, 64u, 1000u}) {
    arma::vec x(n);
    for (arma::uword i = 0; i < n; ++i) x[i] = 0.1 * double(i * i % 17) + 1e-3 * double(i);
    double even = 0, odd = 0;
    for (arma::uword i = 0; i < n; ++i) (i % 2 == 0 ? even : odd) += x[i];
    const double mean = (odd + even) / double(n);
    double se = 0, so = 0;
    for (arma::uword i = 0; i < n; ++i) {
      const double d = x[i] - mean;
      (i % 2 == 0 ? se : so) += d * d;
    }
    const double norm = std::sqrt(so + se);
    EXPECT_EQ(bits(kovrin::quadratic(x)), bits(norm * norm)) << "n = " << n;
  }
}

TEST(Truncation, FollowsTheSigned64BitRule) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::uint32_t out;
  } cases[] = {{2.9, 2},
               {-0.5, 0},
               {-1.0, 4294967295u},
               {4294967296.0, 0},
               {4294967297.9, 1},
               {-4294967297.0, 4294967295u},
               {9223372036854774784.0, 4294966272u},
               {9223372036854775808.0, 0},
               {-9223372036854775808.0, 0},
               {inf, 0},
               {-inf, 0},
               {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(kovrin::truncate_to_u32(c.in), c.out) << c.in;
}

// Codes are 32-bit, so the boundary codes cover every code: each below 3 names itself,
// each from 3 up to 2^32 - 1 selects hubert.
TEST(KindCodes, SelectTheirKind) {
  using kovrin::Disagreement;
  const struct {
    kovrin::DisagreementKind code;
    Disagreement kind;
  } cases[] = {{0, Disagreement::nominal},         {1, Disagreement::absolute},
               {2, Disagreement::quadratic},       {3, Disagreement::hubert},
               {4, Disagreement::hubert},          {5, Disagreement::hubert},
               {0x7fffffffu, Disagreement::hubert}, {0x80000000u, Disagreement::hubert},
               {0xfffffffeu, Disagreement::hubert}, {0xffffffffu, Disagreement::hubert}};
  for (const auto& c : cases) {
    EXPECT_EQ(kovrin::disagreement_of(c.code), c.kind) << "code " << c.code;
    EXPECT_NO_THROW(kovrin::select_disagreement(c.code)) << "code " << c.code;
  }
}

}  // namespace
