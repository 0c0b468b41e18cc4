// The per-category pass against definitions written pair by pair, and the property
// the threaded callers rely on: any split of the rows gives the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bootstrap/light_replicates.h"
#include "chance/held.h"
#include "weights/category_pass.h"
#include "weights/light.h"

namespace {

using kovrin::missing_code;

// 9 items x 4 raters, 3 categories, with missing ratings (one item unrated, one rated once).
arma::imat table() {
  const arma::sword m = missing_code;
  return arma::imat{{1, 1, 2, 3}, {2, 2, 2, 2}, {3, m, 1, 1}, {m, m, m, 2}, {m, m, m, m},
                    {1, 2, 3, m}, {3, 3, m, 3}, {2, 1, 1, 2}, {1, 1, 1, m}};
}

// The table read in place, as the interface reads R's integer matrices.
kovrin::TableView view(const arma::imat& codes) { return {codes.memptr(), codes.n_rows, codes.n_cols}; }

// Asymmetric on purpose: the pass must not assume w(k, l) == w(l, k).
arma::mat weights() { return arma::mat{{1.0, 0.7, 0.1}, {0.6, 1.0, 0.45}, {0.2, 0.5, 1.0}}; }

double direct_agreement(const arma::imat& codes, const arma::mat& w, arma::uword i) {
  double sum = 0.0;
  double pairs = 0.0;
  for (arma::uword g = 0; g < codes.n_cols; ++g) {
    for (arma::uword h = 0; h < codes.n_cols; ++h) {
      if (g == h || codes(i, g) == missing_code || codes(i, h) == missing_code) continue;
      sum += w(codes(i, g) - 1, codes(i, h) - 1);
      pairs += 1.0;
    }
  }
  return pairs > 0 ? sum / pairs : arma::datum::nan;
}

TEST(CategoryPass, MatchesPairByPairDefinition) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  const kovrin::CategoryPass pass =
      kovrin::category_pass(view(codes), w, arma::mat(), 1, kovrin::never_stop);
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    const arma::uword r = arma::accu(codes.row(i) != missing_code);
    EXPECT_EQ(pass.ratings[i], r);
    const double expected = direct_agreement(codes, w, i);
    if (r < 2) {
      EXPECT_TRUE(std::isnan(pass.agreement[i]));
    } else {
      EXPECT_NEAR(pass.agreement[i], expected, 1e-15) << "item " << i;
    }
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      if (codes(i, j) == missing_code) continue;
      EXPECT_GE(pass.counts_by_size(codes(i, j) - 1, r), 1u);
    }
  }
  EXPECT_EQ(arma::accu(pass.counts_by_size), arma::accu(codes != missing_code));
  EXPECT_EQ(arma::accu(pass.rater_counts.col(1)), 6u);
  EXPECT_EQ(pass.rater_counts(0, 1), 3u);

  // Shares: (1/n) sum_i r_ik / r_i over the 8 rated items.
  arma::vec shares(3, arma::fill::zeros);
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      if (codes(i, j) != missing_code) shares[codes(i, j) - 1] += 1.0 / double(pass.ratings[i]);
    }
  }
  EXPECT_TRUE(arma::approx_equal(kovrin::pooled_shares(pass), shares / 8.0, "absdiff", 1e-15));

  // Each item's mean over its ratings of (v pi)(k), on any number of threads.
  const arma::mat v = w.t() * 0.5;
  const arma::vec f = v * (shares / 8.0);
  for (const std::uint32_t threads : {1u, 3u}) {
    const arma::vec chance =
        kovrin::category_pass(view(codes), w, v, threads, kovrin::never_stop).pooled_chance;
    ASSERT_EQ(chance.n_elem, codes.n_rows);
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      double sum = 0.0;
      for (arma::uword j = 0; j < codes.n_cols; ++j) {
        if (codes(i, j) != missing_code) sum += f[codes(i, j) - 1];
      }
      if (pass.ratings[i] == 0) {
        EXPECT_TRUE(std::isnan(chance[i]));
      } else {
        EXPECT_NEAR(chance[i], sum / double(pass.ratings[i]), 1e-15) << i;
      }
    }
  }
  EXPECT_TRUE(pass.pooled_chance.is_empty());
  EXPECT_THROW(kovrin::category_pass(view(codes), w, arma::mat(2, 2, arma::fill::ones), 1,
                                     kovrin::never_stop),
               std::invalid_argument);
}

TEST(CategoryPass, AnySplitOfTheRowsGivesTheSameBits) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  const kovrin::CategoryPass whole =
      kovrin::category_pass(view(codes), w, arma::mat(), 1, kovrin::never_stop);
  for (arma::uword split = 0; split <= codes.n_rows; ++split) {
    kovrin::CategoryPass first = kovrin::empty_pass(codes.n_rows, codes.n_cols, 3);
    kovrin::CategoryPass second = kovrin::empty_pass(codes.n_rows, codes.n_cols, 3);
    kovrin::pass_items(view(codes), w, split, codes.n_rows, second, kovrin::never_stop);
    kovrin::pass_items(view(codes), w, 0, split, first, kovrin::never_stop);
    first.ratings += second.ratings;
    first.agreement.tail(codes.n_rows - split) = second.agreement.tail(codes.n_rows - split);
    EXPECT_TRUE(arma::all(first.ratings == whole.ratings));
    EXPECT_TRUE(arma::all(arma::vectorise(first.counts_by_size + second.counts_by_size) ==
                          arma::vectorise(whole.counts_by_size)));
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      EXPECT_TRUE(std::isnan(whole.agreement[i]) ? std::isnan(first.agreement[i])
                                                 : first.agreement[i] == whole.agreement[i]);
    }
  }
}

// Threads split the rows as above; doubles (NaN missing) are the same codes as integers.
TEST(CategoryPass, ThreadsAndStorageGiveTheSameBits) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  const kovrin::CategoryPass whole =
      kovrin::category_pass(view(codes), w, arma::mat(), 1, kovrin::never_stop);
  arma::mat reals = arma::conv_to<arma::mat>::from(codes);
  reals.replace(double(missing_code), arma::datum::nan);
  const kovrin::TableView real_view(reals.memptr(), reals.n_rows, reals.n_cols);
  for (const std::uint32_t threads : {1u, 2u, 7u, 20u}) {
    for (const kovrin::TableView& table_view : {view(codes), real_view}) {
      const kovrin::CategoryPass pass =
          kovrin::category_pass(table_view, w, arma::mat(), threads, kovrin::never_stop);
      EXPECT_TRUE(arma::all(pass.ratings == whole.ratings)) << threads;
      EXPECT_TRUE(arma::all(arma::vectorise(pass.counts_by_size == whole.counts_by_size))) << threads;
      EXPECT_TRUE(arma::all(arma::vectorise(pass.rater_counts == whole.rater_counts))) << threads;
      for (arma::uword i = 0; i < codes.n_rows; ++i) {
        EXPECT_TRUE(std::isnan(whole.agreement[i]) ? std::isnan(pass.agreement[i])
                                                   : pass.agreement[i] == whole.agreement[i]);
      }
    }
  }
  reals(5, 2) = 2.5;
  try {
    kovrin::category_pass(real_view, w, arma::mat(), 3, kovrin::never_stop);
    FAIL() << "code 2.5 passed";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the code in row 6, column 3 is 2.5, neither a category 1..3 nor missing");
  }
}

// With whole weights every item's pair sum is an exact integer, so its mean is the
// correctly rounded quotient whatever the order of the pairs: equal to the pair-by-
// pair definition bit for bit. On up to 8 categories and 255 raters the counts are
// packed in a register per item; tables past the pass's tile and register limits
// (over 2048 items, 255 raters, 8 categories) and both storages on several threads.
TEST(CategoryPass, WholeWeightsGiveTheExactPairMeans) {
  const arma::sword m = missing_code;
  struct Shape {
    arma::uword items, raters, q;
  };
  for (const Shape shape : {Shape{5000, 7, 8}, Shape{2100, 12, 5}, Shape{300, 256, 3}, Shape{600, 9, 9},
                            Shape{40, 3, 1}}) {
    arma::arma_rng::set_seed(shape.raters * 100 + shape.q);
    arma::imat codes = arma::randi<arma::imat>(shape.items, shape.raters, arma::distr_param(1, int(shape.q)));
    codes.elem(arma::find(arma::randu<arma::mat>(shape.items, shape.raters) < 0.25)).fill(m);
    codes.row(1).fill(m);
    const arma::mat nominal = 1.0 - arma::eye(shape.q, shape.q);
    const arma::mat signed_whole = arma::floor(arma::randu<arma::mat>(shape.q, shape.q) * 2000.0 - 1000.0);
    arma::mat reals = arma::conv_to<arma::mat>::from(codes);
    reals.replace(double(m), arma::datum::nan);
    const kovrin::TableView real_view(reals.memptr(), reals.n_rows, reals.n_cols);
    arma::umat by_rater(shape.q, shape.raters, arma::fill::zeros);
    for (arma::uword j = 0; j < shape.raters; ++j) {
      for (arma::uword i = 0; i < shape.items; ++i) {
        if (codes(i, j) != m) ++by_rater(codes(i, j) - 1, j);
      }
    }
    for (const arma::mat& w : {nominal, signed_whole}) {
      for (const kovrin::TableView& table_view : {view(codes), real_view}) {
        for (const std::uint32_t threads : {1u, 3u}) {
          const kovrin::CategoryPass pass =
              kovrin::category_pass(table_view, w, w, threads, kovrin::never_stop);
          EXPECT_TRUE(arma::all(arma::vectorise(pass.rater_counts == by_rater))) << shape.raters;
          EXPECT_EQ(arma::accu(pass.counts_by_size), arma::accu(codes != m));
          for (arma::uword i = 0; i < shape.items; ++i) {
            const arma::uword r = arma::accu(codes.row(i) != m);
            ASSERT_EQ(pass.ratings[i], r) << i;
            const double expected = direct_agreement(codes, w, i);
            if (r < 2) {
              EXPECT_TRUE(std::isnan(pass.agreement[i])) << i;
            } else {
              ASSERT_EQ(pass.agreement[i], expected) << "item " << i << " of " << shape.items << " x " << shape.raters;
            }
            EXPECT_EQ(std::isnan(pass.pooled_chance[i]), r == 0) << i;
          }
        }
      }
    }
    codes(shape.items - 1, shape.raters - 1) = int(shape.q) + 1;
    try {
      kovrin::category_pass(view(codes), nominal, arma::mat(), 1, kovrin::never_stop);
      FAIL() << "code " << shape.q + 1 << " passed";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "the code in row " + std::to_string(shape.items) + ", column " +
                                           std::to_string(shape.raters) + " is " + std::to_string(shape.q + 1) +
                                           ", neither a category 1.." + std::to_string(shape.q) + " nor missing");
    }
  }
}

TEST(CategoryPass, RefusesCodesOutsideTheScaleAndNonSquareWeights) {
  arma::imat codes = table();
  codes(2, 1) = 4;
  try {
    kovrin::category_pass(view(codes), weights(), arma::mat(), 1, kovrin::never_stop);
    FAIL() << "code 4 on 3 categories passed";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the code in row 3, column 2 is 4, neither a category 1..3 nor missing");
  }
  EXPECT_THROW(kovrin::category_pass(view(table()), arma::mat(3, 2, arma::fill::ones), arma::mat(),
                                     1, kovrin::never_stop),
               std::invalid_argument);
  EXPECT_THROW(
      kovrin::category_pass(view(table()), arma::mat(), arma::mat(), 1, kovrin::never_stop),
      std::invalid_argument);
}

// Without a pair matrix the pass only counts, on scales far beyond a q x q table,
// with one copy of each rater's counts and fewer blocks than threads; runs of items
// without a missing rating are counted apart. The counts must still be every
// rating's, once, for any number of threads and either storage: on a table missing
// ratings only in a run of rows amid complete ones, and on one missing them anywhere,
// with a rater who rates nothing.
TEST(CategoryCounts, CountsEveryRatingOnManyCategories) {
  const arma::sword m = missing_code;
  for (const arma::uword q : {3u, 5000u, 100000u}) {
    arma::arma_rng::set_seed(q);
    arma::imat run = arma::randi<arma::imat>(7000, 6, arma::distr_param(1, int(q)));
    arma::imat gaps = run.rows(0, 4999);
    arma::imat middle = run.rows(3000, 4499);
    middle.elem(arma::find(arma::randu<arma::mat>(middle.n_rows, 6) < 0.3)).fill(m);
    run.rows(3000, 4499) = middle;
    gaps.elem(arma::find(arma::randu<arma::mat>(gaps.n_rows, 6) < 0.2)).fill(m);
    gaps.col(3).fill(m);
    for (const arma::imat& codes : {run, gaps}) {
      arma::uvec ratings(codes.n_rows, arma::fill::zeros);
      arma::umat by_rater(q, codes.n_cols, arma::fill::zeros);
      arma::umat by_size(q, codes.n_cols + 1, arma::fill::zeros);
      for (arma::uword i = 0; i < codes.n_rows; ++i) ratings[i] = arma::accu(codes.row(i) != m);
      for (arma::uword j = 0; j < codes.n_cols; ++j) {
        for (arma::uword i = 0; i < codes.n_rows; ++i) {
          if (codes(i, j) == m) continue;
          ++by_rater(codes(i, j) - 1, j);
          ++by_size(codes(i, j) - 1, ratings[i]);
        }
      }
      arma::mat reals = arma::conv_to<arma::mat>::from(codes);
      reals.replace(double(m), arma::datum::nan);
      const kovrin::TableView real_view(reals.memptr(), reals.n_rows, reals.n_cols);
      for (const kovrin::TableView& table_view : {view(codes), real_view}) {
        for (const std::uint32_t threads : {1u, 2u, 7u}) {
          const kovrin::CategoryPass pass =
              kovrin::category_counts(table_view, std::uint32_t(q), threads, kovrin::never_stop);
          EXPECT_TRUE(pass.agreement.is_empty());
          EXPECT_TRUE(arma::all(pass.ratings == ratings)) << q << " " << threads;
          EXPECT_TRUE(arma::all(arma::vectorise(pass.rater_counts == by_rater))) << q << " " << threads;
          EXPECT_TRUE(arma::all(arma::vectorise(pass.counts_by_size == by_size))) << q << " " << threads;
        }
      }
    }
  }
  // A table without raters counts nothing.
  const arma::imat no_raters(4, 0);
  const kovrin::CategoryPass none =
      kovrin::category_counts(view(no_raters), 3, 2, kovrin::never_stop);
  EXPECT_TRUE(arma::all(none.ratings == 0u));
  EXPECT_EQ(none.counts_by_size.n_rows, 3u);
  EXPECT_EQ(arma::accu(none.counts_by_size), 0u);
  EXPECT_THROW(kovrin::category_counts(view(table()), 0, 1, kovrin::never_stop),
               std::invalid_argument);
  try {
    kovrin::category_counts(view(table()), 2, 1, kovrin::never_stop);
    FAIL() << "code 3 on 2 categories passed";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the code in row 1, column 4 is 3, neither a category 1..2 nor missing");
  }
}

// The Cohen-type term read from the table averages to the chance agreement of all
// ordered pairs of different raters, each with its own shares over the items it
// rated; a rater without ratings changes nothing. The terms formed from the pass's
// counts are the same within rounding.
TEST(RaterChance, AveragesToTheChanceOfDifferentRaters) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  const kovrin::CategoryPass pass =
      kovrin::category_pass(view(codes), w, arma::mat(), 1, kovrin::never_stop);
  arma::mat shares = arma::conv_to<arma::mat>::from(pass.rater_counts);
  for (arma::uword j = 0; j < shares.n_cols; ++j) shares.col(j) /= arma::accu(shares.col(j));
  const double raters = double(codes.n_cols);
  arma::mat others = (arma::repmat(arma::sum(shares, 1), 1, codes.n_cols) - shares) / (raters - 1);
  arma::mat numbers = arma::conv_to<arma::mat>::from(codes);
  numbers.replace(double(missing_code), arma::datum::nan);
  const arma::mat f = w * others;
  arma::vec chance =
      kovrin::chance_from_table(kovrin::TableView::of(numbers), f, 0, 1, 2, kovrin::never_stop);
  arma::mat unrated = arma::join_rows(numbers, arma::mat(numbers.n_rows, 1, arma::fill::value(arma::datum::nan)));
  const arma::vec with_unrated = kovrin::chance_from_table(
      kovrin::TableView::of(unrated), arma::join_rows(f, f.col(0)), 0, 1, 3, kovrin::never_stop);
  for (arma::uword i = 0; i < chance.n_elem; ++i) {
    EXPECT_TRUE(std::isnan(chance[i]) ? std::isnan(with_unrated[i]) : with_unrated[i] == chance[i]) << i;
  }
  double expected = 0.0;
  for (arma::uword g = 0; g < codes.n_cols; ++g) {
    for (arma::uword h = 0; h < codes.n_cols; ++h) {
      if (g != h) expected += arma::as_scalar(shares.col(g).t() * w * shares.col(h));
    }
  }
  expected /= raters * (raters - 1);
  // From the pass's counts: the same terms within rounding.
  arma::vec from_counts = kovrin::cohen_chance_from_counts(
      kovrin::TableView::of(numbers), f, arma::conv_to<arma::vec>::from(pass.ratings),
      arma::conv_to<arma::mat>::from(pass.rater_counts), 2, kovrin::never_stop);
  EXPECT_TRUE(std::isnan(chance[4]) && std::isnan(from_counts[4]));
  chance.shed_row(4);
  from_counts.shed_row(4);
  EXPECT_NEAR(arma::mean(chance), expected, 1e-15);
  EXPECT_LT(arma::abs(from_counts - chance).max(), 1e-15);
}

TEST(LightKappa, TwoRatersGiveCohensKappa) {
  const arma::sword m = missing_code;
  const arma::imat codes{{1, 1}, {2, 2}, {3, 2}, {1, 1}, {2, 3}, {3, 3}, {m, 1}, {2, 2}};
  const arma::mat w = weights();
  const kovrin::LightKappa light = kovrin::light_kappa(view(codes), w, 1, kovrin::never_stop);
  // On the 7 items both rated: observed and chance from the raters' own shares.
  arma::vec p1(3, arma::fill::zeros), p2(3, arma::fill::zeros);
  double observed = 0.0;
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    if (codes(i, 0) == m) continue;
    observed += w(codes(i, 0) - 1, codes(i, 1) - 1);
    p1[codes(i, 0) - 1] += 1.0;
    p2[codes(i, 1) - 1] += 1.0;
  }
  observed /= 7;
  const double chance = arma::as_scalar((p1 / 7).t() * w * (p2 / 7));
  EXPECT_NEAR(light.estimate, (observed - chance) / (1 - chance), 1e-15);
  EXPECT_NEAR(arma::mean(light.influence), 0.0, 1e-15);
  EXPECT_EQ(light.influence[6], 0.0);
  // Two raters who share no item leave no pair: NaN, for the caller to refuse.
  const kovrin::LightKappa apart =
      kovrin::light_kappa(view(arma::imat{{1, m}, {m, 2}}), w, 1, kovrin::never_stop);
  EXPECT_EQ(apart.pairs_used, 0u);
  EXPECT_EQ(apart.pairs_total, 1u);
  EXPECT_TRUE(std::isnan(apart.estimate) && std::isnan(apart.item_chance[0]));
  EXPECT_THROW(kovrin::light_kappa(view(codes), w, 0, kovrin::never_stop), std::invalid_argument);
}

// table(): raters 2 and 4, and 3 and 4, share 4 items, the other pairs 5 or 6. With
// min_shared = 5 the mean runs over the four other pairs, each pair's kappa that of
// its two columns alone, added in pair order.
TEST(LightKappa, PairsSharingFewerItemsAreLeftOut) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  const kovrin::LightKappa light = kovrin::light_kappa(view(codes), w, 5, kovrin::never_stop);
  EXPECT_EQ(light.pairs_used, 4u);
  EXPECT_EQ(light.pairs_total, 6u);
  double sum = 0.0;
  for (arma::uword g = 0; g < 4; ++g) {
    for (arma::uword h = g + 1; h < 4; ++h) {
      if (h == 3 && g > 0) continue;
      const arma::imat pair = arma::join_rows(codes.col(g), codes.col(h));
      sum += kovrin::light_kappa(view(pair), w, 1, kovrin::never_stop).estimate;
    }
  }
  EXPECT_EQ(light.estimate, sum / 4);
  EXPECT_NEAR(arma::mean(light.influence), 0.0, 1e-15);
  // Item 7 (2, 1, 1, 2) is in all six pairs of raters, four of them used.
  EXPECT_EQ(kovrin::light_kappa(view(codes), w, 7, kovrin::never_stop).pairs_used, 0u);
  const kovrin::LightKappa all = kovrin::light_kappa(view(codes), w, 1, kovrin::never_stop);
  EXPECT_EQ(all.pairs_used, 6u);
  EXPECT_NE(all.item_chance[7], light.item_chance[7]);
}

// One definition for the estimate and its resamples: the jackknife's deletion of an
// empty group leaves the full tables, and gives the estimate's bits; deleting every
// item leaves the first pair unshared.
TEST(LightKappa, ResamplesFinishAsTheEstimate) {
  const arma::imat codes = table();
  const arma::mat w = weights();
  for (const std::uint32_t min_shared : {1u, 5u}) {
    const kovrin::LightKappa light =
        kovrin::light_kappa(view(codes), w, min_shared, kovrin::never_stop);
    const kovrin::LightResamples deleted =
        kovrin::light_jackknife(view(codes), w, min_shared, arma::vec(codes.n_rows, arma::fill::ones), 2,
                                kovrin::never_stop);
    EXPECT_TRUE(std::isnan(deleted.estimates[0]));
    EXPECT_EQ(deleted.unshared[0], 1.0);
    EXPECT_EQ(deleted.estimates[1], light.estimate);
    EXPECT_EQ(deleted.unshared[1], 0.0);
  }
  arma::mat streams(6, 400);
  for (arma::uword e = 0; e < streams.n_elem; ++e) streams[e] = double(12345 + 7 * e);
  const kovrin::LightResamples one = kovrin::light_bootstrap(view(codes), w, 1, streams, 1, kovrin::never_stop);
  const kovrin::LightResamples three = kovrin::light_bootstrap(view(codes), w, 1, streams, 3, kovrin::never_stop);
  ASSERT_EQ(one.estimates.n_elem, three.estimates.n_elem);
  EXPECT_EQ(std::memcmp(one.estimates.memptr(), three.estimates.memptr(), sizeof(double) * one.estimates.n_elem), 0);
  EXPECT_TRUE(arma::all(one.unshared == three.unshared));
  EXPECT_TRUE(arma::any(one.unshared == 0) && arma::any(one.unshared > 0));
  // An unshared pair and a NaN go together, replicate by replicate.
  for (arma::uword b = 0; b < streams.n_cols; ++b) {
    if (one.unshared[b] > 0) EXPECT_TRUE(std::isnan(one.estimates[b]));
  }
}

}  // namespace
