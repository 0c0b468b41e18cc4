// What of the subset means R cannot observe: the overflow-safe subset count behind the
// refusal of runs too long to count, before any work.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "subsets/combinations.h"
#include "subsets/subsets.h"

namespace {

constexpr std::uint64_t limit = 2147483647;

TEST(BinomialUpTo, ExactUpToTheLimitAndAboveItBeyond) {
  const struct {
    std::uint64_t n, k, c;
  } exact[] = {{0, 0, 1},           {5, 0, 1},           {5, 5, 1},           {5, 2, 10},
               {34, 15, 1855967520}, {34, 19, 1855967520}, {33, 16, 1166803110},
               {4294967295u, 1, 4294967295u}, {65536, 2, 2147450880},
               {2147483647, 2147483646, 2147483647}};
  for (const auto& c : exact) {
    EXPECT_EQ(kovrin::detail::binomial_up_to(c.n, c.k, limit), c.c) << c.n << " " << c.k;
  }
  // C(34, 16) = 2203961430, C(65537, 2) = 2147516416, C(4294967295, 2) is far larger.
  const struct {
    std::uint64_t n, k;
  } above[] = {{34, 16}, {34, 17}, {34, 18}, {65537, 2}, {4294967295u, 2}, {4294967295u, 2147483647}};
  for (const auto& c : above) {
    EXPECT_GT(kovrin::detail::binomial_up_to(c.n, c.k, limit), limit) << c.n << " " << c.k;
  }
}

TEST(Muds, RefusesBeforeAnyWork) {
  int checks = 0;
  const auto count_checks = [&] { ++checks; };
  EXPECT_THROW(kovrin::muds(arma::mat(2, 3, arma::fill::ones), 4, kovrin::hubert, count_checks),
               std::invalid_argument);
  EXPECT_THROW(kovrin::muds(arma::mat(0, 34), 17, kovrin::hubert, count_checks), std::length_error);
  EXPECT_EQ(checks, 0);
}

}  // namespace
