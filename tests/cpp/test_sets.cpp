// Set-valued ratings: the coding does not depend on the order in which ratings or
// labels come, and the separator splits, trims and drops empty labels.
#include <gtest/gtest.h>

#include <stdexcept>

#include "coding/sets.h"
#include "items/table.h"

namespace {

using kovrin::SetRating;

TEST(SetCoding, NumbersSetsBySizeThenLabelsWhateverTheOrder) {
  // After trimming and dropping the repeat, the words are {a, b}, {c}, no rating, and the empty
  // set. An empty set is a rating, unlike nullopt.
  const std::vector<SetRating> words = {std::vector<std::string_view>{"b", " a", "b"}, std::vector<std::string_view>{"c"},
                                        std::nullopt, std::vector<std::string_view>{}};
  // Each cell is an index into words, or -1 for no rating. The sets are numbered from 1 by size,
  // so the empty set is 1, {c} is 2 and {a, b} is 3 though a sorts before c.
  const std::vector<std::int32_t> cells = {0, 1, -1, 3, 2, 0};
  const kovrin::CodedSets coded = kovrin::code_sets(words, cells, 3, kovrin::never_stop);
  ASSERT_EQ(coded.labels, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(coded.sets, (std::vector<kovrin::LabelSet>{{}, {2}, {0, 1}}));
  const std::vector<std::int32_t> expected = {3, 2, kovrin::missing_code, 1, kovrin::missing_code, 3};
  for (std::size_t c = 0; c < cells.size(); ++c) EXPECT_EQ(coded.codes[c], expected[c]);
  // The same ratings met in another order give the same numbers.
  const std::vector<SetRating> reversed(words.rbegin(), words.rend());
  // Reversing four words moves word w to 3 - w, so the cells are remapped likewise: 0, 1, -1, 3,
  // 2, 0 becomes 3, 2, -1, 0, 1, 3.
  const kovrin::CodedSets again =
      kovrin::code_sets(reversed, {3, 2, -1, 0, 1, 3}, 3, kovrin::never_stop);
  EXPECT_EQ(again.sets, coded.sets);
  for (std::size_t c = 0; c < cells.size(); ++c) EXPECT_EQ(again.codes[c], expected[c]);
  EXPECT_THROW(kovrin::code_sets(words, {0, 4}, 2, kovrin::never_stop), std::invalid_argument);
}

TEST(SetCoding, SplitsAtTheSeparator) {
  EXPECT_EQ(kovrin::split_labels(" a ;; b;", ";"), (std::vector<std::string_view>{"a", "b"}));
  // A separator of several characters is matched whole, so a single bar stays inside the label.
  EXPECT_EQ(kovrin::split_labels("a||b|c", "||"), (std::vector<std::string_view>{"a", "b|c"}));
  EXPECT_TRUE(kovrin::split_labels(" ; ", ";").empty());
  EXPECT_THROW(kovrin::split_labels("a", ""), std::invalid_argument);
}

TEST(SetDistances, EqualSetsAtZeroAndSymmetric) {
  const std::vector<kovrin::LabelSet> sets = {{}, {}, {0}, {0}, {0, 1}, {1, 2}};
  for (std::uint32_t kind : {0u, 1u}) {
    const arma::mat d = kovrin::set_distances(sets, kind);
    EXPECT_TRUE(d.is_symmetric());
    EXPECT_EQ(d(0, 1), 0.0);
    EXPECT_EQ(d(2, 3), 0.0);
    EXPECT_EQ(d(0, 2), 1.0);
  }
  // {0, 1} and {1, 2} share 1 label of 3, so their Jaccard similarity is 1/3. Kind 1 is one minus
  // that; kind 0 multiplies it by a further 1/3 because neither set contains the other.
  EXPECT_EQ(kovrin::set_distances(sets, 0)(4, 5), 1.0 - (1.0 / 3.0) * (1.0 / 3.0));
  EXPECT_EQ(kovrin::set_distances(sets, 1)(4, 5), 1.0 - 1.0 / 3.0);
}

}  // namespace
