// Every reader of category codes applies the one rule: the same category for a
// category or a missing code, and the one refusal for any other code.
#include <gtest/gtest.h>

#include <armadillo>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "items/codes.h"

namespace {

constexpr arma::uword q = 3;

// The category the rule gives (q for missing), or -1 for a code it refuses,
// written from the rule's wording.
template <typename Code>
long long expected_category(Code code) {
  if (kovrin::is_missing(code)) return q;
  const double x = double(code);
  return x >= 1 && x <= double(q) && x == std::floor(x) ? static_cast<long long>(x) - 1 : -1;
}

template <typename Code>
void expect_one_rule(const std::vector<Code>& codes) {
  for (const Code code : codes) {
    const long long expected = expected_category(code);
    bool bad = false;
    const arma::uword branchless = kovrin::category_of(code, q, bad);
    bool likely_bad = false;
    const arma::uword branchy = kovrin::likely_category_of(code, q, likely_bad);
    EXPECT_EQ(bad, expected < 0) << code;
    EXPECT_EQ(likely_bad, expected < 0) << code;
    if (expected >= 0) {
      EXPECT_EQ(branchless, arma::uword(expected)) << code;
      EXPECT_EQ(branchy, arma::uword(expected)) << code;
      EXPECT_EQ(kovrin::checked_category(code, 0, 0, q), arma::uword(expected)) << code;
    } else {
      EXPECT_EQ(branchless, q) << code;
      try {
        kovrin::checked_category(code, 4, 1, q);
        ADD_FAILURE() << "no refusal of " << code;
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("the code in row 5, column 2 is ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(", neither a category 1..3 nor missing"), std::string::npos);
      }
    }
  }
}

TEST(CategoryCodes, EveryReaderAppliesTheOneRule) {
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  expect_one_rule<std::int32_t>({1, 2, 3, 0, 4, -1, lowest, lowest + 1, std::numeric_limits<std::int32_t>::max()});
  const double inf = std::numeric_limits<double>::infinity();
  expect_one_rule<double>({1, 2, 3, 0, -0.0, 4, -1, 1.5, 2.9999999999999996, 3.0000000000000004, std::nan(""), inf,
                           -inf, 4503599627370497.0, 9007199254740992.0, -4503599627370495.0});
}

}  // namespace
