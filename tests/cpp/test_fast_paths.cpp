// Every fast path against the plain computation it replaces, bit for bit, on
// generated inputs that reach their special cases: ties, NaN, -0, infinities, huge
// magnitudes, k = 0 and k = n, no items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <typeinfo>

#include "disagreement/disagreement.h"
#include "subsets/fast_means.h"
#include "subsets/subsets.h"

namespace {

// The value or the failure of a computation, comparable bit for bit.
struct Outcome {
  std::string failure;  // exception type and message; empty on success
  arma::vec value;
};

template <typename Computation>
Outcome outcome_of(Computation computation) {
  try {
    return {"", computation()};
  } catch (const std::exception& e) {
    return {std::string(typeid(e).name()) + ": " + e.what(), {}};
  }
}

// Equal bits, except that any NaN equals any NaN: which operand's sign and payload an
// addition of two NaNs keeps is the compiler's choice of operand order, not part of
// the computation's order of terms.
bool same_bits(const arma::vec& a, const arma::vec& b) {
  if (a.n_elem != b.n_elem) return false;
  for (arma::uword i = 0; i < a.n_elem; ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return true;
}

std::string hex(const arma::vec& v) {
  std::string out;
  char buffer[32];
  for (double x : v) {
    std::snprintf(buffer, sizeof buffer, "%a ", x);
    out += buffer;
  }
  return out;
}

void expect_same(const Outcome& fast, const Outcome& plain, const std::string& label) {
  EXPECT_EQ(fast.failure, plain.failure) << label;
  EXPECT_TRUE(same_bits(fast.value, plain.value))
      << label << "\n fast:  " << hex(fast.value) << "\n plain: " << hex(plain.value);
}

// Ratings drawn from a small pool, so that ties are common, with the special values.
arma::mat generated_ratings(std::mt19937& rng, arma::uword rows, arma::uword cols, bool special) {
  static const double pool[] = {1, 2, 3, 4, 5, 2.5, -0.0, 0.0, 1.9, -1, 4294967295.0};
  static const double specials[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 2.0000000000000004};
  std::uniform_int_distribution<int> pick(0, 10);
  std::uniform_int_distribution<int> pick_special(0, 5);
  std::uniform_real_distribution<double> chance(0, 1);
  arma::mat x(rows, cols);
  for (auto& v : x) v = special && chance(rng) < 0.1 ? specials[pick_special(rng)] : pool[pick(rng)];
  return x;
}

TEST(FastSubsetMeans, MatchTheEnumerationForEveryKindAndSubsetSize) {
  std::mt19937 rng(20261221);
  int compared = 0;
  for (int round = 0; round < 60; ++round) {
    const arma::uword rows = round % 7 == 0 ? 0 : 1 + rng() % 6;
    const arma::uword cols = rng() % 8;
    const bool special = round % 2 == 1;
    arma::mat x = generated_ratings(rng, rows, cols, special);
    if (round % 5 == 0) x.randu();  // continuous ratings: too many tuples to tabulate
    for (kovrin::DisagreementKind kind : {0u, 1u, 2u, 3u, 7u}) {
      for (std::uint32_t k = 0; k <= cols; ++k) {
        const auto fast = outcome_of([&] { return kovrin::fast_muds(x, k, kind, kovrin::never_stop); });
        const auto plain = outcome_of([&] { return kovrin::muds(x, k, kovrin::select_disagreement(kind)); });
        expect_same(fast, plain,
                    "round " + std::to_string(round) + " kind " + std::to_string(kind) + " k " +
                        std::to_string(k));
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 500);
}

// Whole-number kinds are counted, not enumerated: a wide table checks the counting
// against the enumeration where C(n, k) is large, on both sides of k = n/2.
TEST(FastSubsetMeans, CountingMatchesTheEnumerationOnWideTables) {
  std::mt19937 rng(7);
  for (arma::uword cols : {12u, 15u}) {
    const arma::mat x = generated_ratings(rng, 4, cols, true);
    for (kovrin::DisagreementKind kind : {0u, 3u}) {
      for (std::uint32_t k = 1; k <= cols; ++k) {
        expect_same(outcome_of([&] { return kovrin::fast_muds(x, k, kind, kovrin::never_stop); }),
                    outcome_of([&] { return kovrin::muds(x, k, kovrin::select_disagreement(kind)); }),
                    "cols " + std::to_string(cols) + " kind " + std::to_string(kind) + " k " +
                        std::to_string(k));
      }
    }
  }
}

}  // namespace
