// The scan of a table against a plain count of the same table, on values that arrive in
// the orders that make its counting window grow (down, up, far, by steps) and on spans
// at and beyond its limit, in both storages; and the coding that follows it. Numbers
// and strings coded against plain definitions: ranks among the distinct values, and
// white space written out as code points encoded here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <random>
#include <stdexcept>
#include <vector>

#include "coding/numbers.h"
#include "coding/scan.h"
#include "coding/strings.h"

namespace {

// Stands for a missing rating in tables of doubles; as it is unequal to itself, the code below
// tests for it with std::isnan or x != x.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The expected scan, from a std::map of the values met.
kovrin::RatingScan plain_scan(const arma::mat& x, double max_span) {
  // The fields for a dense scan are filled only at the end, so a table that fails the conditions
  // there keeps their defaults.
  kovrin::RatingScan scan;
  scan.per_item = arma::ivec(x.n_rows, arma::fill::zeros);
  scan.per_rater = arma::ivec(x.n_cols, arma::fill::zeros);
  std::map<double, double> counts;
  bool whole = true;
  for (arma::uword j = 0; j < x.n_cols; ++j) {
    for (arma::uword i = 0; i < x.n_rows; ++i) {
      // A missing rating raises only the total: it enters neither the counts per item and rater
      // nor the test for whole numbers.
      if (std::isnan(x(i, j))) {
        scan.missing += 1;
        continue;
      }
      ++scan.per_item[i];
      ++scan.per_rater[j];
      // One fraction anywhere makes this false for good, and the table is then not dense however
      // narrow its span.
      whole = whole && x(i, j) == std::trunc(x(i, j));
      counts[x(i, j)] += 1;
    }
  }
  // The comparison is strict, so the number of counts, highest - lowest + 1, is at most max_span.
  // With a limit of 1024, the values 0 and 1023 are dense with 1024 counts, while 0 and 1024 are
  // not. A table with nothing present is not dense either.
  if (whole && !counts.empty() && counts.rbegin()->first - counts.begin()->first < max_span) {
    scan.dense = true;
    scan.lowest = counts.begin()->first;
    scan.highest = counts.rbegin()->first;
    // Each value is counted at its offset from the lowest, and values in the span that never occur
    // keep 0. For 5 down to -41 that makes 47 counts, with -41 at offset 0 and 5 at offset 46.
    scan.counts = arma::vec(arma::uword(scan.highest - scan.lowest) + 1, arma::fill::zeros);
    for (const auto& [value, count] : counts) scan.counts[arma::uword(value - scan.lowest)] = count;
  }
  return scan;
}

// A failed ASSERT leaves this function at once, which keeps the later comparisons from running on
// fields that do not correspond. The lengths of the counts are compared first because Armadillo
// throws when it compares vectors of different sizes.
void expect_same_scan(const kovrin::RatingScan& got, const kovrin::RatingScan& want, const std::string& what) {
  EXPECT_EQ(got.missing, want.missing) << what;
  EXPECT_FALSE(got.infinite) << what;
  ASSERT_EQ(got.dense, want.dense) << what;
  EXPECT_TRUE(arma::all(got.per_item == want.per_item)) << what;
  EXPECT_TRUE(arma::all(got.per_rater == want.per_rater)) << what;
  // The span and the counts are compared only for a dense scan, as plain_scan leaves them unset
  // otherwise.
  if (!want.dense) return;
  EXPECT_EQ(got.lowest, want.lowest) << what;
  EXPECT_EQ(got.highest, want.highest) << what;
  ASSERT_EQ(got.counts.n_elem, want.counts.n_elem) << what;
  EXPECT_TRUE(arma::all(got.counts == want.counts)) << what;
}

// Both storages of x, where its values are 32-bit integers, on one thread and on
// blocks of rows that each see only some of the values.
void check_scan(const arma::mat& x, double max_span, const std::string& what) {
  const kovrin::RatingScan want = plain_scan(x, max_span);
  const arma::vec present = x.elem(arma::find_finite(x));
  // The bound is the same on both sides, so a table holding -2147483648 is checked as doubles
  // only, although a 32-bit integer can hold that value. A table with nothing present passes and
  // is checked in both storages.
  const bool integral = !arma::any(arma::abs(present) > 2147483647.0 || present != arma::trunc(present));
  std::vector<std::int32_t> integers(x.n_elem);
  for (arma::uword e = 0; e < x.n_elem; ++e) {
    integers[e] = std::isnan(x[e]) ? kovrin::TableView::missing_integer : std::int32_t(x[e]);
  }
  for (const std::uint32_t threads : {1u, 3u}) {
    const std::string on = what + " on " + std::to_string(threads) + " threads";
    expect_same_scan(kovrin::scan_ratings(kovrin::TableView(x.memptr(), x.n_rows, x.n_cols), max_span,
                                          kovrin::never_stop, threads),
                     want, on + ", doubles");
    if (!integral) continue;
    expect_same_scan(kovrin::scan_ratings(kovrin::TableView(integers.data(), x.n_rows, x.n_cols), max_span,
                                          kovrin::never_stop, threads),
                     want, on + ", integers");
  }
}

// Most cases stand on one side or the other of a limit in plain_scan: the span just inside or just
// beyond max_span, or a single value that is not whole. The tables are single columns, so
// neighbouring values are neighbouring rows.
TEST(ScanRatings, CountsWhatAPlainCountFindsWhateverTheOrderOfValues) {
  std::mt19937 random(7);
  const auto column = [](std::vector<double> values) { return arma::mat(arma::vec(values)); };
  check_scan(column({5, 4, 3, 2, 1, 0, -1, -40, nan, -41}), 100, "descending");
  check_scan(column({0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023}), 2000, "doubling steps");
  // The difference 1023 is below 1024, so this is dense; the next two cases add one to it and must
  // not be, whether the far value comes last or first.
  check_scan(column({0, 1023, nan, 512}), 1024, "a span of exactly the limit");
  check_scan(column({0, 1024, 512}), 1024, "one more than the limit");
  check_scan(column({1024, 0, 512}), 1024, "one more, the far value first");
  check_scan(column({3, 3, 3}), 1, "one value, a span of 1");
  // The difference 1 is not below 0, so no counts are expected, but the missing ratings and the
  // totals per item and rater still are.
  check_scan(column({3, 4}), 0, "nothing counted");
  check_scan(column({nan, nan}), 10, "nothing present");
  check_scan(column({2, 2.5, 3}), 10, "a fraction");
  // 2^-60 - 1048576 rounds to exactly -1048576 in a double, so the difference looks whole although
  // the rating is not. Wholeness has to be judged on the rating itself.
  check_scan(column({1048576, 0x1p-60, 1048577}), 1 << 24, "a tiny fraction that rounds away against a large anchor");
  // Doubles near 2^60 are at least 128 apart, so adding 1 to such a value changes nothing. The
  // differences here are still exact: 1024 + 256 = 1280, within the limit of 2048.
  check_scan(column({0x1p60, 0x1p60 + 256, nan, 0x1p60 - 1024}), 2048, "beyond 2^53");
  // The difference, 4294967293, does not fit a signed 32-bit integer, so it must not be formed in
  // the integers' own type.
  check_scan(column({-2147483647, 2147483646}), 1 << 24, "the integers' extremes");
  // Each group of three spans only 2, but the whole column spans 1402, which is not below the
  // limit of 1402. The next case raises the limit by one, and the same column becomes dense.
  check_scan(column({0, 1, 2, 700, 701, 702, 1400, 1401, 1402}), 1402, "blocks within the span, apart beyond it");
  check_scan(column({0, 1, 2, 700, 701, 702, 1400, 1401, 1402}), 1403, "blocks that together fill the span");
  check_scan(column({0, 1, 2, 3, 4, 5, 6, 7, 2.5}), 100, "a fraction in the last block only");
  for (int round = 0; round < 20; ++round) {
    // The values lie in -2^round..2^round - 1, so their difference is at most 2^(round + 1) - 1.
    // Up to round 11 that is at most 4095 and within the limit of 4096; later rounds can go beyond
    // it.
    const double spread = std::ldexp(1.0, round);
    arma::mat x(50, 4);
    std::uniform_real_distribution<double> uniform(-spread, spread);
    for (double& v : x) v = std::floor(uniform(random));
    // The missing cell moves down a row each round, and the column emptied next must give a
    // rater's count of 0.
    x(arma::uword(round) % x.n_rows, 2) = nan;
    x.col(1).fill(nan);
    check_scan(x, 4096, "random spread 2^" + std::to_string(round));
  }
}

// The infinite rating follows a whole number, a fraction or a missing rating, so it is met in
// different states of the scan. Only the flag is compared, not the counts.
TEST(ScanRatings, StopsAtAnInfiniteRatingAndRefusesAHugeSpan) {
  for (const double infinite : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    for (const double first : {1.0, 0.5, nan}) {
      const arma::mat x = arma::mat{{first, 2.0}, {infinite, 3.0}};
      for (const std::uint32_t threads : {1u, 2u}) {
        const kovrin::TableView table(x.memptr(), 2, 2);
        EXPECT_TRUE(kovrin::scan_ratings(table, 16, kovrin::never_stop, threads).infinite);
      }
    }
  }
  // The table is a single 1 and would need one count, so it is the limit of 2^25 itself that is
  // refused; the cases above use limits up to 2^24.
  const arma::mat x(1, 1, arma::fill::ones);
  EXPECT_THROW(
      kovrin::scan_ratings(kovrin::TableView(x.memptr(), 1, 1), 0x1p25, kovrin::never_stop),
      std::invalid_argument);
}

// A rating's code is found at its offset from the lowest value, -2: the rating -2 takes codes[0] =
// 1, 0 takes codes[2] = 2 and 1 takes codes[3] = 3. The 0 at offset 1 belongs to -1, which does
// not occur in the table.
TEST(CodeRatings, MapsEachOffsetToItsCodeAndRefusesRatingsOutsideTheSpan) {
  const arma::mat x = {{-2, nan}, {0, -2}, {1, 0}};
  const arma::ivec codes = {1, 0, 2, 3};
  const arma::imat coded =
      kovrin::code_ratings(kovrin::TableView(x.memptr(), 3, 2), -2, codes, kovrin::never_stop);
  const arma::imat want = {{1, kovrin::TableView::missing_integer}, {2, 1}, {3, 2}};
  EXPECT_TRUE(arma::all(arma::vectorise(coded == want)));
  // The same table as x, column by column, with the integer marker in place of nan.
  const std::vector<std::int32_t> integers = {-2, 0, 1, kovrin::TableView::missing_integer, -2, 0};
  EXPECT_TRUE(
      arma::all(arma::vectorise(kovrin::code_ratings(kovrin::TableView(integers.data(), 3, 2), -2,
                                                     codes, kovrin::never_stop) == want)));
  // With four codes from -2 on, the span is -2..1: -3 lies one below it, 2 one above it, and 0.5
  // falls between two offsets.
  for (const double outside : {-3.0, 2.0, 0.5}) {
    const arma::mat y(1, 1, arma::fill::value(outside));
    EXPECT_THROW(
        kovrin::code_ratings(kovrin::TableView(y.memptr(), 1, 1), -2, codes, kovrin::never_stop),
        std::out_of_range);
  }
  // Here the rating is whole but the lowest value is not: 0 - (-2.5) = 2.5 is no offset, so
  // integer tables need the check too.
  const std::vector<std::int32_t> one = {0};
  EXPECT_THROW(
      kovrin::code_ratings(kovrin::TableView(one.data(), 1, 1), -2.5, codes, kovrin::never_stop),
      std::out_of_range);
}

}  // namespace

namespace {

// Marks a missing cell in the integer tables and word tables given below, and a missing or
// unmatched rating in the codes that come back.
constexpr std::int32_t na = kovrin::missing_code;

// The rank of each present rating among the distinct present ones.
arma::imat ranked(const arma::mat& x) {
  // The set holds -0.0 and 0.0 as one value because neither is less than the other, so both zeros
  // get the same rank. NaN is kept out, as it would break the set's ordering.
  std::set<double> distinct;
  for (const double v : x) {
    if (!std::isnan(v)) distinct.insert(v);
  }
  arma::imat out(x.n_rows, x.n_cols);
  for (arma::uword e = 0; e < x.n_elem; ++e) {
    // Ranks start at 1. For the ratings 0.5, -1.25 and 2 the set runs -1.25, 0.5, 2, so 0.5 gets
    // distance 1 + 1 = 2.
    out[e] = std::isnan(x[e]) ? na : std::int32_t(std::distance(distinct.begin(), distinct.find(x[e])) + 1);
  }
  return out;
}

// The sizes are compared first, and && stops there if they differ, because Armadillo throws on an
// elementwise comparison of unequal sizes.
bool same(const arma::imat& a, const arma::imat& b) {
  return a.n_rows == b.n_rows && a.n_cols == b.n_cols && arma::all(arma::vectorise(a == b));
}

// Without values the scale is found from the ratings; with them the ratings are matched to the
// given scale.
kovrin::CodedNumbers coded_numbers(const arma::mat& x, std::optional<arma::vec> values = std::nullopt) {
  return kovrin::code_numbers(kovrin::TableView(x.memptr(), x.n_rows, x.n_cols), values,
                              kovrin::never_stop);
}

// Enough fractions for the radix sort's passes: ties, both zeros (-0 first), missing
// ratings, negative and huge values.
arma::mat many_fractions() {
  std::mt19937 g(11);
  std::normal_distribution<double> z(0.0, 1.0);
  arma::mat x(3000, 3);
  // Rounding before dividing by 8 gives multiples of 0.125, which are exact in binary, so equal
  // ratings are true ties.
  for (double& v : x) v = std::round(z(g) * 1e3) / 8;
  // The planted values all sit in rows below 10, where the loop that sets missing ratings starts,
  // so none is overwritten. Element (0, 0) comes first in column order, which makes -0.0 the first
  // zero met.
  x(0, 0) = -0.0;
  x(5, 1) = 0.0;
  x(7, 2) = 1e300;
  x(9, 0) = -1e-300;
  for (arma::uword i = 10; i < 3000; i += 7) x(i, i % 3) = nan;
  return x;
}

// The codes are compared with plain ranks whichever way the scale is found. Then the scale found
// is given back in reverse, which must return it sorted, with the same codes and no rating outside
// it.
TEST(CodeNumbers, CountedHashedAndGivenScalesGiveTheRanksOfThePresentValues) {
  const std::vector<std::pair<std::string, arma::mat>> tables = {
      {"whole numbers over a narrow span", {{3, 7, nan}, {100, 3, -2}}},
      {"fractions", {{0.5, -1.25, 0.5}, {nan, 2, -1.25}}},
      {"a span wider than the counted one", {{0, 2e6, 5}, {5, nan, 0}}},
      {"zero of both signs among fractions", {{-0.0, 0.5}, {0.0, 0.5}}},
      {"many fractions", many_fractions()},
  };
  for (const auto& [what, x] : tables) {
    const kovrin::CodedNumbers found = coded_numbers(x);
    // None of these tables has exactly the values 1..K, so the codes must be written out.
    EXPECT_FALSE(found.own_index) << what;
    EXPECT_TRUE(same(found.codes, ranked(x))) << what;
    // The same scale given (in another order) codes the same.
    const arma::vec scale = found.scale;
    const kovrin::CodedNumbers given = coded_numbers(x, arma::reverse(scale));
    EXPECT_TRUE(same(given.codes, found.codes)) << what;
    EXPECT_TRUE(arma::all(given.scale == scale)) << what;
    EXPECT_TRUE(given.outside.is_empty()) << what;
    EXPECT_EQ(found.missing, double(arma::accu(x != x))) << what;
  }
  // Counts are known on the counted path only.
  EXPECT_TRUE(arma::all(coded_numbers(tables[0].second).counts == arma::vec{1, 2, 1, 1}));
  // This table holds fractions, so its scale is not found by counting and no counts come back.
  EXPECT_TRUE(coded_numbers(tables[1].second).counts.is_empty());
  // The first zero met is the one on the scale.
  EXPECT_TRUE(std::signbit(coded_numbers(tables[3].second).scale[0]));
  const arma::vec scale = coded_numbers(tables[4].second).scale;
  const arma::uvec zero = arma::find(scale == 0.0);
  // Both zeros must share one entry of the scale. The check is an ASSERT because zero[0] is read
  // next.
  ASSERT_EQ(zero.n_elem, 1u);
  EXPECT_TRUE(std::signbit(scale[zero[0]]));
}

// When the distinct ratings are exactly 1..K, a rating equals its rank, so own_index is set and
// codes stays empty: a caller must then use the ratings themselves. The scale and the totals per
// item and rater are still filled.
TEST(CodeNumbers, RatingsCoded1ToKAreTheirOwnCodesInBothStorages) {
  const arma::mat x = {{1, 3}, {2, nan}};
  const std::vector<std::int32_t> integers = {1, 2, 3, na};
  for (const kovrin::CodedNumbers& coded :
       {coded_numbers(x), kovrin::code_numbers(kovrin::TableView(integers.data(), 2, 2),
                                               std::nullopt, kovrin::never_stop)}) {
    EXPECT_TRUE(coded.own_index);
    EXPECT_TRUE(coded.codes.is_empty());
    EXPECT_TRUE(arma::all(coded.scale == arma::vec{1, 2, 3}));
    EXPECT_TRUE(arma::all(coded.per_item == arma::ivec{2, 1}));
    EXPECT_TRUE(arma::all(coded.per_rater == arma::ivec{2, 1}));
  }
  // A gap in 1..K needs codes.
  EXPECT_FALSE(coded_numbers(arma::mat{{1, 3}}).own_index);
}

// Seven distinct ratings are off the scale, but only the six lowest are reported: 4 is named once
// though it occurs twice, and 11 is left out. The given scale comes back sorted, so the rating 1
// gets code 1 and not its given position 2.
TEST(CodeNumbers, ReportsRatingsOffTheGivenScaleAndInfiniteOnes) {
  const arma::mat x = {{1, 4, 4, 6, 7, 8, 9, 10, 11}};
  const kovrin::CodedNumbers coded = coded_numbers(x, arma::vec{2, 1, 12});
  EXPECT_TRUE(arma::all(coded.outside == arma::vec{4, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(arma::all(coded.scale == arma::vec{1, 2, 12}));
  EXPECT_EQ(coded.codes[0], 1);
  EXPECT_EQ(coded.codes[1], na);
  // An infinite rating is flagged both when the scale is found and when it is given.
  EXPECT_TRUE(coded_numbers(arma::mat{{1, -std::numeric_limits<double>::infinity()}}).infinite);
  EXPECT_TRUE(coded_numbers(arma::mat{{1.5, std::numeric_limits<double>::infinity()}}, arma::vec{1.5}).infinite);
}

// The UTF-8 encoding of a code point.
std::string utf8(char32_t c) {
  // Encodes up to U+FFFF, which covers the code points used here; larger ones would need a fourth
  // byte. U+00A0 takes the middle branch: 0xC0 | 2 and 0x80 | 0x20 give the bytes C2 A0. U+3000
  // takes the last one and gives E3 80 80.
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// The nine listed singly and the ranges of 5, 4 and 11 code points make up the 29, so the size
// check guards the list itself.
TEST(TrimRating, TrimsExactlyTheTwentyNineWhiteSpaceCodePoints) {
  std::vector<char32_t> spaces = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0x09; c <= 0x0D; ++c) spaces.push_back(c);
  for (char32_t c = 0x1C; c <= 0x1F; ++c) spaces.push_back(c);
  for (char32_t c = 0x2000; c <= 0x200A; ++c) spaces.push_back(c);
  ASSERT_EQ(spaces.size(), 29u);
  for (const char32_t c : spaces) {
    const std::string space = utf8(c);
    // White space is put on both sides and doubled at the end, so trimming must repeat; the plain
    // space between the letters must survive.
    EXPECT_EQ(kovrin::trim_rating(space + "a b" + space + space), "a b") << std::hex << unsigned(c);
    EXPECT_EQ(kovrin::trim_rating(space), "") << std::hex << unsigned(c);
  }
  // Their neighbours, and code points that look like space, are kept.
  for (const char32_t c : {0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x1FFF, 0x200B,
                           0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001}) {
    const std::string kept = utf8(char32_t(c)) + "a" + utf8(char32_t(c));
    EXPECT_EQ(kovrin::trim_rating(kept), kept) << std::hex << c;
  }
}

TEST(TrimRating, DropsLeadingByteOrderMarksAndKeepsInvalidUtf8ByteForByte) {
  const std::string bom = utf8(0xFEFF);
  // Marks and white space are dropped from the front in any mixture, as in the second case, but a
  // mark after the first kept character stays. In the sixth case C2 A0 is removed as one space and
  // the A0 left behind is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {bom + " yes ", "yes"},
      {bom + " " + bom + "a", "a"},
      {"a" + bom, "a" + bom},
      {"a " + bom + "b", "a " + bom + "b"},
      {"\xff a\xc2", "\xff a\xc2"},         // stray bytes are not white space
      {" \xc2\xa0\xa0 ", "\xa0"},           // a continuation byte alone is not a space
      {"a\xe2\x80", "a\xe2\x80"},           // nor a truncated sequence
      {"\xe0\x80\xa0" "a", "\xe0\x80\xa0" "a"},  // nor an overlong encoding of U+0020
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(kovrin::trim_rating(text), want) << text;
}

// A table of words, one cell per word in column-major order (NA for a missing one).
struct Words {
  std::vector<std::string> strings;
  kovrin::WordTable table;
  Words(const std::vector<std::optional<std::string>>& cells, arma::uword n_rows) {
    // The strings are all stored before the second loop passes them to the table, so none is moved
    // by the vector's growth afterwards.
    strings.reserve(cells.size());
    // A missing cell still stores an empty string, which keeps word e in step with cell e; the
    // marker in cells is what makes it missing.
    for (const auto& cell : cells) strings.push_back(cell.value_or(""));
    for (std::size_t e = 0; e < cells.size(); ++e) {
      table.words.emplace_back(strings[e]);
      table.cells.push_back(cells[e] ? std::int32_t(e) : na);
    }
    table.n_rows = n_rows;
    // The number of cells must be a multiple of n_rows, which must not be 0: ten cells in 2 rows
    // make 5 columns.
    table.n_cols = cells.size() / n_rows;
  }
};

kovrin::CodedStrings coded_strings(const Words& words, kovrin::ScaleSource source = kovrin::ScaleSource::sorted,
                                   const std::vector<std::string_view>& categories = {}) {
  return kovrin::code_strings(words.table, source, categories, kovrin::blank_only(),
                              kovrin::never_stop);
}

TEST(CodeStrings, SortsTheCleanedStringsByCodePointAndCountsBlanksAsMissing) {
  const std::string nbsp = utf8(0xA0);
  const Words words({"z", nbsp + "\xc3\xa9", "Z", std::nullopt, " a", "", utf8(0x3000), "\xc3\xa4", "z" + nbsp,
                     "\xff"},
                    2);
  // Equal words are stored once per cell here, so merging them is left to the coding: "z" and "z"
  // with a no-break space both become code 3 and give the count of 2.
  const kovrin::CodedStrings coded = coded_strings(words);
  const std::vector<std::string> order = {"Z", "a", "z", "\xc3\xa4", "\xc3\xa9", "\xff"};
  EXPECT_EQ(coded.scale, order);
  EXPECT_TRUE(same(coded.codes, arma::imat{{3, 1, 2, na, 3}, {5, na, na, 4, 6}}));
  // The empty string and the lone U+3000 are blank once trimmed and count under the one missing
  // code. The cell without a word adds to the total alone, which makes it 3.
  EXPECT_EQ(coded.missing_by_code, std::vector<double>{2});
  EXPECT_EQ(coded.missing, 3);
  EXPECT_TRUE(arma::all(coded.counts == arma::vec{1, 1, 2, 1, 1, 1}));
  EXPECT_TRUE(arma::all(coded.per_item == arma::ivec{4, 3}));
  EXPECT_TRUE(arma::all(coded.per_rater == arma::ivec{2, 1, 1, 1, 2}));
  EXPECT_TRUE(coded.unused.is_empty());
}

TEST(CodeStrings, GivenDeclaredAndOrderedScales) {
  using kovrin::ScaleSource;
  // Trimmed, the ratings are b, a and c. The given value " c" keeps its space, so the rating c
  // does not match it and is reported outside together with a.
  const Words words({"b ", "a", " c", std::nullopt}, 4);
  // Given values keep their order and are not cleaned; ratings off them are reported.
  const kovrin::CodedStrings given = coded_strings(words, ScaleSource::given, {"b", " c", "d"});
  EXPECT_EQ(given.scale, (std::vector<std::string>{"b", " c", "d"}));
  EXPECT_TRUE(same(given.codes, arma::imat{{1, na, na, na}}.t()));
  EXPECT_EQ(given.outside, (std::vector<std::string>{"a", "c"}));
  // The value d is given but never used, and that is not reported for a given scale as it is for
  // the other two below.
  EXPECT_TRUE(given.unused.is_empty());
  // Declared levels are cleaned, blanks and repeats dropped, unused ones named.
  const kovrin::CodedStrings declared = coded_strings(words, ScaleSource::declared, {"c", " b", "b", "", "a", "e "});
  EXPECT_EQ(declared.scale, (std::vector<std::string>{"c", "b", "a", "e"}));
  EXPECT_TRUE(same(declared.codes, arma::imat{{2, 3, 1, na}}.t()));
  // Unused levels are named by position from 0, so 3 is e, whereas the codes count from 1.
  EXPECT_TRUE(arma::all(declared.unused == arma::uvec{3}));
  // Ordered levels are taken as they are, ratings too.
  const kovrin::CodedStrings ordered = coded_strings(words, ScaleSource::ordered, {"a", "b ", " c", "d"});
  EXPECT_TRUE(same(ordered.codes, arma::imat{{2, 1, 3, na}}.t()));
  EXPECT_TRUE(arma::all(ordered.unused == arma::uvec{3}));
  // The counts follow the order of the levels, with a 0 for the unused d.
  EXPECT_TRUE(arma::all(ordered.counts == arma::vec{1, 1, 1, 0}));
}

TEST(CodeStrings, RefusesCellsOutsideTheWordsAndAnUnknownSource) {
  // The table has a single word, so 0 is the only valid index. The cells are then set to 1, just
  // past the end, and to -1, which is negative but not the missing marker; both must be refused.
  Words words({"a"}, 1);
  EXPECT_THROW(coded_strings(words, kovrin::ScaleSource(9)), std::invalid_argument);
  words.table.cells[0] = 1;
  EXPECT_THROW(coded_strings(words), std::invalid_argument);
  words.table.cells[0] = -1;
  EXPECT_THROW(coded_strings(words), std::invalid_argument);
}

}  // namespace

TEST(CodeStrings, MissingCodesAreCountedByCodeAndWithoutTheBlankABlankIsACategory) {
  // The missing codes are trimmed like the ratings, but case matters, so n/a stays a category.
  const Words words({"N/A", " . ", "", "yes", "n/a", "N/A"}, 6);
  const kovrin::CodedStrings coded = kovrin::code_strings(
      words.table, kovrin::ScaleSource::sorted, {}, {"N/A ", ".", "N/A"}, kovrin::never_stop);
  EXPECT_EQ(coded.scale, (std::vector<std::string>{"", "n/a", "yes"}));
  // There is one count per code as given: "N/A " takes both N/A cells, "." takes one, and the
  // repeated "N/A" gets 0 so that no cell is counted twice.
  EXPECT_EQ(coded.missing_by_code, (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(coded.missing, 3);
  // A declared level that is also a missing code is dropped from the scale. With blanks alone as
  // missing, N/A stays a category.
  const std::vector<std::string_view> levels = {"N/A", "no", "yes"};
  const kovrin::CodedStrings declared = kovrin::code_strings(
      words.table, kovrin::ScaleSource::declared, levels, kovrin::blank_only(), kovrin::never_stop);
  EXPECT_EQ(declared.scale, (std::vector<std::string>{"N/A", "no", "yes"}));
  const kovrin::CodedStrings dropped = kovrin::code_strings(
      words.table, kovrin::ScaleSource::declared, levels, {"N/A"}, kovrin::never_stop);
  EXPECT_EQ(dropped.scale, (std::vector<std::string>{"no", "yes"}));
}

// Out of range is not a number: the column stays text and a refusal can name it.
TEST(ReadDecimal, ReadsDecimalNumbersOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {{"1", 1},        {"-2.5", -2.5},      {"1e3", 1000},      {"1.", 1},           {".5", 0.5},
               {"+3", 3},       {"0.1", 0.1},        {"-0", -0.0},       {"2E-2", 0.02},      {"1e+2", 100},
               {"1,5", {}},     {"0x10", {}},        {"inf", {}},        {"nan", {}},         {"", {}},
               {"--1", {}},     {"+-1", {}},         {".", {}},          {"1e", {}},          {"e3", {}},
               {"1e400", {}},   {"1e-400", {}},      {"1 000", {}},      {"1.2.3", {}},       {"-inf", {}}};
  for (const auto& c : cases) {
    const std::optional<double> read = kovrin::read_decimal(c.text);
    EXPECT_EQ(read.has_value(), c.number.has_value()) << c.text;
    if (read && c.number) {
      EXPECT_EQ(*read, *c.number) << c.text;
      // -0.0 equals 0.0, so the sign of "-0" has to be compared separately.
      EXPECT_EQ(std::signbit(*read), std::signbit(*c.number)) << c.text;
    }
  }
  EXPECT_EQ(*kovrin::read_decimal("0.0"), 0.0);
  // 1e308 is still within the range of a double and must be read, while 1e400 above is refused.
  EXPECT_NE(*kovrin::read_decimal("1e308"), inf);
}

TEST(ReadNumbers, TrimsReadsCodesAsMissingAndNamesTheFirstText) {
  const std::vector<std::string_view> codes = {"", "N/A"};
  // The cell without text becomes NaN but counts under no code, so the codes "" and "N/A" get one
  // each although three numbers are missing.
  const kovrin::TextNumbers read = kovrin::read_numbers({" 7 ", std::nullopt, "N/A", "", "-1"}, codes);
  ASSERT_EQ(read.numbers.size(), 5u);
  EXPECT_EQ(read.numbers[0], 7);
  EXPECT_TRUE(std::isnan(read.numbers[1]) && std::isnan(read.numbers[2]) && std::isnan(read.numbers[3]));
  EXPECT_EQ(read.numbers[4], -1);
  EXPECT_FALSE(read.first_text);
  EXPECT_EQ(read.missing_by_code, (std::vector<double>{1, 1}));
  // One text that is no number empties the whole result, even the 1 already read. The text is
  // reported trimmed, and only the first of them is named.
  const kovrin::TextNumbers text = kovrin::read_numbers({"1", " a ", "b"}, codes);
  EXPECT_TRUE(text.numbers.empty());
  EXPECT_EQ(text.first_text, std::optional<std::string>("a"));
}
