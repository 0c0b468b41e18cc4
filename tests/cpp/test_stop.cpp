// The stop check fires by elapsed work: StopPoll's counting and blocks, and every
// computation, plain and fast, asking within one heavy unit of work (one item with
// millions of subsets, one tuple with millions of terms), abandoning the call when
// the check throws.
#include <gtest/gtest.h>

#include <armadillo>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bootstrap/pooled_replicates.h"
#include "bootstrap/streams.h"
#include "chance/chance.h"
#include "coding/numbers.h"
#include "coding/scan.h"
#include "coding/strings.h"
#include "common/vocabulary.h"
#include "disagreement/disagreement.h"
#include "chance/held.h"
#include "coefficients/agreement.h"
#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "items/items.h"
#include "subsets/subsets.h"
#include "weights/category_pass.h"
#include "weights/light.h"

namespace {

TEST(StopPoll, ChecksOncePerIntervalOfReportedWork) {
  int checks = 0;
  kovrin::StopPoll poll([&] { ++checks; });
  for (std::uint64_t i = 0; i < kovrin::poll_interval - 1; ++i) poll(1);
  EXPECT_EQ(checks, 0);
  poll(1);
  EXPECT_EQ(checks, 1);
  poll(3 * kovrin::poll_interval);  // one large report is one check
  EXPECT_EQ(checks, 2);
}

TEST(StopPoll, BlocksCoverTheRangeInOrderAndReportBeforeRunning) {
  for (const std::uint64_t per : {0u, 1u, 7u, 1u << 20}) {
    int checks = 0;
    kovrin::StopPoll poll([&] { ++checks; });
    std::vector<std::uint32_t> seen;
    const std::uint32_t n = 200001;
    poll.blocks(n, per, [&](std::uint32_t begin, std::uint32_t end) {
      EXPECT_LT(begin, end);
      for (std::uint32_t i = begin; i < end; ++i) seen.push_back(i);
    });
    ASSERT_EQ(seen.size(), n) << per;
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(seen[i], i);
    const std::uint64_t block = (kovrin::poll_interval + (per > 0 ? per : 1) - 1) / (per > 0 ? per : 1);
    EXPECT_EQ(checks, int(n / block)) << per;  // every full block; the short last one adds its work
  }
  int checks = 0;
  kovrin::StopPoll poll([&] { ++checks; });
  poll.blocks(0u, 1, [](std::uint32_t, std::uint32_t) { ADD_FAILURE(); });
  EXPECT_EQ(checks, 0);
}

struct Stopped {};

struct HeavyCall {
  std::string name;
  std::function<void(kovrin::StopCheck)> run;
};

// Each call is one heavy unit and little else: a single item with C(24, 12) subsets,
// or a single tuple (r = 1) over many items and groups.
std::vector<HeavyCall> heavy_calls() {
  arma::mat one_item(1, 24);
  for (arma::uword j = 0; j < 24; ++j) one_item(0, j) = 0.5 + j;  // all distinct
  arma::mat many_items(200000, 2);
  for (arma::uword i = 0; i < many_items.n_elem; ++i) many_items(i) = double(i % 1000) + 0.25;
  const arma::vec values = {1, 2};
  const arma::mat probs(2, 2, arma::fill::value(0.5));
  const arma::mat groups = arma::repmat(arma::mat{{0, 1}}, 50, 1);
  std::vector<HeavyCall> calls;
  // Whole-number kinds count an item's subsets in polynomial work: no heavy item.
  for (const kovrin::DisagreementKind kind : {1u, 2u}) {
    calls.push_back({"muds fast kind " + std::to_string(kind), [=](kovrin::StopCheck s) {
                       kovrin::muds_simple_cpp(one_item, 12, kind, s);
                     }});
  }
  for (const kovrin::DisagreementKind kind : {0u, 1u, 2u, 3u}) {
    const std::string k = " kind " + std::to_string(kind);
    calls.push_back({"mus_cohen fast" + k, [=](kovrin::StopCheck s) {
                       kovrin::mus_cohen_cpp(many_items, values, probs, 1, kind, groups, s);
                     }});
    calls.push_back({"mus_fleiss fast" + k, [=](kovrin::StopCheck s) {
                       kovrin::mus_fleiss_cpp(many_items, values, probs, 1, kind, s);
                     }});
  }
  calls.push_back({"muds plain", [=](kovrin::StopCheck s) {
                     kovrin::muds_plain_cpp(one_item.cols(0, 19), 10, 2, s);
                   }});
  calls.push_back({"mus_cohen plain", [=](kovrin::StopCheck s) {
                     kovrin::mus_cohen_plain_cpp(many_items.rows(0, 19999), values, probs, 1, 2,
                                                 groups.rows(0, 9), s);
                   }});
  calls.push_back({"mus_fleiss plain", [=](kovrin::StopCheck s) {
                     kovrin::mus_fleiss_plain_cpp(many_items, values, probs, 1, 2, s);
                   }});
  // Linear passes, where one pair of raters or one rater's column is the whole table,
  // and the chunked per-item path, whose chunks are each lighter than a poll interval.
  arma::imat codes(200000, 2);
  for (arma::uword i = 0; i < codes.n_elem; ++i) codes(i) = arma::sword(i % 3 + 1);
  const arma::mat w = arma::eye(3, 3);
  const kovrin::TableView coded = kovrin::TableView::of(codes);
  calls.push_back({"light_kappa", [=](kovrin::StopCheck s) { kovrin::light_kappa(coded, w, 1, s); }});
  calls.push_back({"category_pass", [=](kovrin::StopCheck s) { kovrin::category_pass(coded, w, arma::mat(), 1, s); }});
  const kovrin::TableView table = kovrin::TableView::of(arma::conv_to<arma::mat>::from(codes));
  calls.push_back({"scan_ratings", [=](kovrin::StopCheck s) { kovrin::scan_ratings(table, 16, s); }});
  calls.push_back({"code_ratings", [=](kovrin::StopCheck s) {
                     kovrin::code_ratings(table, 1, arma::ivec{1, 2, 3}, s);
                   }});
  calls.push_back({"code_numbers", [=](kovrin::StopCheck s) { kovrin::code_numbers(table, arma::vec{1, 2, 3}, s); }});
  kovrin::WordTable words;
  words.words = {"a", "b", "c"};
  words.cells.assign(codes.begin(), codes.end());
  for (std::int32_t& cell : words.cells) --cell;
  words.n_rows = codes.n_rows;
  words.n_cols = codes.n_cols;
  calls.push_back({"code_strings", [=](kovrin::StopCheck s) {
                     kovrin::code_strings(words, kovrin::ScaleSource::sorted, {}, kovrin::blank_only(), s);
                   }});
  calls.push_back({"category_counts", [=](kovrin::StopCheck s) { kovrin::category_counts(table, 3, 1, s); }});
  calls.push_back({"chance_from_table", [=](kovrin::StopCheck s) {
                     kovrin::chance_from_table(table, arma::mat(3, 2, arma::fill::value(0.5)), 0, 1, 1, s);
                   }});
  calls.push_back({"cohen_chance_from_counts", [=](kovrin::StopCheck s) {
                     kovrin::cohen_chance_from_counts(table, arma::mat(3, 2, arma::fill::value(0.5)),
                                                      arma::vec(table.n_rows, arma::fill::value(2.0)),
                                                      arma::mat(3, 2, arma::fill::value(1.0)), 1, s);
                   }});
  calls.push_back({"present_means in chunks", [=](kovrin::StopCheck s) {
                     kovrin::present_means(table, 1, 2, 1, s);
                   }});
  // The tables of chance by held value: every value held against every value drawn.
  const arma::uword many = 3000;
  const arma::vec scale = arma::regspace(1, double(many));
  const arma::mat shares(many, 2, arma::fill::value(1.0 / double(many)));
  for (const kovrin::DisagreementKind kind : {2u, 3u}) {
    calls.push_back({"fleiss_held_chance kind " + std::to_string(kind), [=](kovrin::StopCheck s) {
                       kovrin::fleiss_held_chance(scale, shares.col(0), 2, kind, s);
                     }});
  }
  calls.push_back({"cohen_held_chance hubert", [=](kovrin::StopCheck s) {
                     kovrin::cohen_held_chance(scale, shares, 2, 3u, s);
                   }});
  // agreement() whole, where its Cohen-type chance tables on more values than weights
  // are built for, with missing ratings, are the heavy part: every third item has one
  // rating of two.
  arma::Mat<std::int32_t> held_codes(many, 2);
  arma::mat held_numbers(many, 2);
  arma::vec held_totals(many, arma::fill::zeros);
  for (arma::uword i = 0; i < many; ++i) {
    for (arma::uword j = 0; j < 2; ++j) {
      const bool missing = j == 1 && i % 3 == 0;
      const auto code = std::int32_t((i * (j + 1) * 7) % many + 1);
      held_codes(i, j) = missing ? kovrin::TableView::missing_integer : code;
      held_numbers(i, j) = missing ? arma::datum::nan : double(code);
      if (!missing) held_totals(code - 1) += 1;
    }
  }
  const kovrin::AgreementTable held_table{kovrin::TableView::of(held_numbers), kovrin::TableView::of(held_codes),
                                          scale, held_totals, false};
  calls.push_back({"agreement_fit, Cohen-type chance with missing ratings", [=](kovrin::StopCheck s) {
                     kovrin::Trace trace;
                     kovrin::agreement_fit(held_table, {2u, kovrin::ChanceType::cohen, 2, false},
                                           kovrin::coefficient_options(INFINITY, 0.95, 0), 1e300, 1, trace, s);
                   }});
  // The pooled coefficients finished from many distinct profiles, on 1000 values.
  const arma::uword values_used = 1000;
  arma::mat spread_codes(200000, 2);
  for (arma::uword i = 0; i < spread_codes.n_rows; ++i) {
    spread_codes(i, 0) = double(i % values_used + 1);
    spread_codes(i, 1) = double((i / values_used) % 200 + 1);
  }
  const kovrin::Profiles wide = kovrin::table_profiles(kovrin::TableView::of(spread_codes),
                                                       values_used, false, 1, kovrin::never_stop);
  const auto pooled = [wide](arma::mat w, kovrin::PooledChance chance) {
    return [wide, w, chance](kovrin::StopCheck s) {
      kovrin::PooledOptions options;
      options.chance = chance;
      kovrin::pooled_coefficient(wide, w, options, s);
    };
  };
  const arma::mat positions = arma::regspace(1, double(values_used));
  calls.push_back({"pooled alpha ratio", pooled(positions, kovrin::PooledChance::coincidence_ratio)});
  calls.push_back({"pooled alpha interval", pooled(positions, kovrin::PooledChance::coincidence_interval)});
  calls.push_back({"pooled fleiss", pooled(arma::mat(0, values_used), kovrin::PooledChance::fleiss)});
  // The pooled bootstrap and the BCa jackknife, replicate by replicate and finish by
  // finish: items of distinct profiles over 400 categories.
  arma::imat spread(4000, 3);
  for (arma::uword i = 0; i < spread.n_rows; ++i) {
    for (arma::uword j = 0; j < 3; ++j) spread(i, j) = arma::sword((i * (j + 1) + j * 7) % 400 + 1);
  }
  const kovrin::TableView profiles = kovrin::TableView::of(spread);
  const arma::mat nominal(0, 400);
  calls.push_back({"pooled bootstrap", [=](kovrin::StopCheck s) {
                     kovrin::pooled_resamples(profiles, nominal, 3, kovrin::seeded_streams(1, 200), false, 1, 1e300,
                                              1e300, s);
                   }});
  calls.push_back({"pooled jackknife", [=](kovrin::StopCheck s) {
                     kovrin::pooled_resamples(profiles, nominal, 3, arma::mat(6, 0), true, 1, 1e300, 1e300, s);
                   }});
  return calls;
}

TEST(StopCheck, EveryPathAsksWithinOneHeavyUnitAndStopsWhenItThrows) {
  for (const HeavyCall& call : heavy_calls()) {
    int checks = 0;
    call.run([&] { ++checks; });
    EXPECT_GE(checks, 4) << call.name;
    int stopped_at = 0;
    EXPECT_THROW(call.run([&] {
                   if (++stopped_at == 2) throw Stopped{};
                 }),
                 Stopped)
        << call.name;
    EXPECT_EQ(stopped_at, 2) << call.name;
  }
}

}  // namespace
