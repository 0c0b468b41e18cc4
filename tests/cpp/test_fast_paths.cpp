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

#include "chance/chance.h"
#include "disagreement/disagreement.h"
#include "common/distinct_ratings.h"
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
  for (auto& v : x)
    v = special && chance(rng) < 0.1 ? specials[pick_special(rng)] : pool[pick(rng)];
  return x;
}

// Codes tell ratings apart by bits (-0 from +0, NaN payloads), across table growth.
TEST(DistinctRatings, CodeEveryElementByItsBits) {
  std::mt19937 rng(3);
  arma::mat x(50, 40);
  for (auto& v : x) v = double(rng() % 700) / 4;
  x(0, 0) = -0.0;
  x(1, 0) = 0.0;
  x(2, 0) = NAN;
  x(3, 0) = -NAN;
  const kovrin::DistinctRatings distinct(x);
  const auto& values = distinct.values();
  const auto& codes = distinct.codes();
  ASSERT_EQ(codes.size(), x.n_elem);
  for (arma::uword e = 0; e < x.n_elem; ++e) {
    ASSERT_LT(codes[e], values.size());
    EXPECT_EQ(std::memcmp(&values[codes[e]], &x[e], sizeof(double)), 0) << e;
  }
  for (std::size_t a = 0; a < values.size(); ++a) {
    for (std::size_t b = a + 1; b < values.size(); ++b) {
      EXPECT_NE(std::memcmp(&values[a], &values[b], sizeof(double)), 0);
    }
  }
  EXPECT_NE(codes[0], codes[1]);
  EXPECT_NE(codes[2], codes[3]);
  EXPECT_GT(values.size(), 600u);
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
        const auto fast =
            outcome_of([&] { return kovrin::fast_muds(x, k, kind, kovrin::never_stop); });
        const auto plain = outcome_of([&] {
          return kovrin::muds(x, k, kovrin::select_disagreement(kind), kovrin::never_stop);
        });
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
                    outcome_of([&] {
                      return kovrin::muds(x, k, kovrin::select_disagreement(kind),
                                          kovrin::never_stop);
                    }),
                    "cols " + std::to_string(cols) + " kind " + std::to_string(kind) + " k " +
                        std::to_string(k));
      }
    }
  }
}

// Chance disagreement: shapes from empty upwards, probs and groups sometimes too
// small, group entries that are fractional, negative, NaN or beyond 2^32, values that
// hold NaN, and every r from 0 (refused) to 4.
TEST(FastChanceTerms, MatchThePlainLoopsIncludingTheirErrors) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> unit(0.05, 1.0);
  static const double odd_entries[] = {1.9, -0.5, -1.0, NAN, 4294967296.0, 7.0, INFINITY};
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const arma::uword rows = rng() % 4;
    const arma::uword cols = rng() % 4;
    const arma::mat x = generated_ratings(rng, rows, cols, round % 3 == 0);
    const arma::uword n_values = rng() % 4;
    arma::vec values = arma::regspace<arma::vec>(1, double(n_values));
    if (round % 11 == 0 && n_values > 0) values[0] = NAN;
    // Mostly probs large enough; sometimes a row or a column short.
    const arma::uword p_rows =
        n_values + (round % 5 == 0 ? 0 : 1) - (round % 13 == 0 && n_values ? 1 : 0);
    const arma::uword p_cols = cols + (round % 7 == 0 ? 0 : 1) - (round % 17 == 0 && cols ? 1 : 0);
    arma::mat probs(p_rows, p_cols);
    for (auto& p : probs) p = unit(rng);
    const arma::uword group_rows = rng() % 3;
    const arma::uword group_cols = rng() % 4;
    arma::mat groups(group_rows, group_cols);
    for (auto& g : groups) {
      g = (round % 9 == 0 && rng() % 4 == 0) ? odd_entries[rng() % 7]
                                             : double(rng() % std::max<arma::uword>(cols, 1));
    }
    for (std::uint32_t r = 0; r <= 4; ++r) {
      for (kovrin::DisagreementKind kind : {0u, 1u, 2u, 3u}) {
        const std::string label = "round " + std::to_string(round) + " r " + std::to_string(r) +
                                  " kind " + std::to_string(kind);
        expect_same(
            outcome_of([&] {
              return kovrin::mus_cohen_cpp(x, values, probs, r, kind, groups, kovrin::never_stop);
            }),
            outcome_of([&] {
              return kovrin::mus_cohen(x, values, probs, r, kovrin::select_disagreement(kind),
                                       groups, kovrin::never_stop);
            }),
            "cohen " + label);
        expect_same(outcome_of([&] {
                      return kovrin::mus_fleiss_cpp(x, values, probs, r, kind, kovrin::never_stop);
                    }),
                    outcome_of([&] {
                      return kovrin::mus_fleiss(x, values, probs, r,
                                                kovrin::select_disagreement(kind),
                                                kovrin::never_stop);
                    }),
                    "fleiss " + label);
        compared += 2;
      }
    }
  }
  EXPECT_EQ(compared, 400 * 5 * 4 * 2);
}

// Which failure comes first when several are due: a NaN before or after the first
// column that probs lacks, in the held rating or in the values.
TEST(FastChanceTerms, RaiseTheFirstFailureOfThePlainOrder) {
  const arma::vec values = {1, 2};
  const arma::vec nan_values = {NAN, 2};
  const arma::mat probs_one_column(2, 1, arma::fill::value(0.5));
  const arma::mat probs_no_column(2, 0);
  const arma::mat nan_first = {{NAN, 1.0, 2.0}};
  const arma::mat nan_last = {{1.0, 2.0, NAN}};
  const arma::mat groups = {{0, 1}, {2, 1}};
  const struct {
    const arma::mat& x;
    const arma::vec& v;
    const arma::mat& p;
  } cases[] = {{nan_first, values, probs_one_column},
               {nan_last, values, probs_one_column},
               {nan_last, nan_values, probs_one_column},
               {nan_last, nan_values, probs_no_column},
               {nan_first, values, probs_no_column}};
  for (const auto& c : cases) {
    for (std::uint32_t r : {1u, 2u}) {
      expect_same(
          outcome_of(
              [&] { return kovrin::mus_fleiss_cpp(c.x, c.v, c.p, r, 1, kovrin::never_stop); }),
          outcome_of([&] {
            return kovrin::mus_fleiss(c.x, c.v, c.p, r, kovrin::absolute, kovrin::never_stop);
          }),
          "fleiss r " + std::to_string(r));
      expect_same(outcome_of([&] {
                    return kovrin::mus_cohen_cpp(c.x, c.v, c.p, r, 1, groups, kovrin::never_stop);
                  }),
                  outcome_of([&] {
                    return kovrin::mus_cohen(c.x, c.v, c.p, r, kovrin::absolute, groups,
                                             kovrin::never_stop);
                  }),
                  "cohen r " + std::to_string(r));
    }
  }
}

// Shapes where the fast paths must not do more than the plain ones: nothing held, one
// group holding two of many raters (a NaN in a column never held must not fail the
// call), no raters, a NaN in the last item of a subset mean.
TEST(FastPaths, DegenerateShapesMatchThePlainPath) {
  arma::mat distinct(6, 12);
  for (arma::uword e = 0; e < distinct.n_elem; ++e) distinct(e) = 0.5 + double(e);
  arma::mat unheld_nan = distinct;
  unheld_nan(3, 7) = NAN;
  const arma::vec values = {1, 2, 3};
  const arma::mat probs(3, 12, arma::fill::value(1.0 / 3));
  const struct {
    const char* name;
    arma::mat x, groups;
  } cohen_cases[] = {{"no groups", distinct, arma::mat(0, 3)},
                     {"groups without positions", distinct, arma::mat(4, 0)},
                     {"one group of two", distinct, arma::mat{{4, 9}}},
                     {"one group of two, NaN elsewhere", unheld_nan, arma::mat{{4, 9}}},
                     {"held NaN", unheld_nan, arma::mat{{7, 1}}},
                     {"entry -1 and NaN beside a held column", distinct, arma::mat{{2, -1, NAN}}}};
  for (const auto& c : cohen_cases) {
    for (std::uint32_t r : {1u, 2u, 3u}) {
      for (kovrin::DisagreementKind kind : {0u, 1u, 2u, 3u}) {
        const std::string label =
            std::string(c.name) + " r " + std::to_string(r) + " kind " + std::to_string(kind);
        expect_same(outcome_of([&] {
                      return kovrin::mus_cohen_cpp(c.x, values, probs, r, kind, c.groups,
                                                   kovrin::never_stop);
                    }),
                    outcome_of([&] {
                      return kovrin::mus_cohen_plain_cpp(c.x, values, probs, r, kind, c.groups,
                                                         kovrin::never_stop);
                    }),
                    label);
      }
    }
  }
  const arma::mat no_raters(5, 0);
  for (kovrin::DisagreementKind kind : {0u, 1u, 2u, 3u}) {
    expect_same(outcome_of([&] {
                  return kovrin::mus_fleiss_cpp(no_raters, values, probs, 3, kind,
                                                kovrin::never_stop);
                }),
                outcome_of([&] {
                  return kovrin::mus_fleiss_plain_cpp(no_raters, values, probs, 3, kind,
                                                      kovrin::never_stop);
                }),
                "fleiss no raters kind " + std::to_string(kind));
  }
  arma::mat late_nan = distinct;
  late_nan(5, 11) = NAN;
  for (std::uint32_t k : {1u, 6u, 12u}) {
    expect_same(
        outcome_of([&] { return kovrin::muds_simple_cpp(late_nan, k, 1, kovrin::never_stop); }),
        outcome_of([&] { return kovrin::muds_plain_cpp(late_nan, k, 1, kovrin::never_stop); }),
        "muds NaN late k " + std::to_string(k));
  }
}

}  // namespace
