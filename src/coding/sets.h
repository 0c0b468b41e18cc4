// Ratings that are sets of labels: each distinct set becomes one category, so that
// every coefficient of a distance matrix over categories applies, with the set
// distances computed once per pair of distinct sets rather than per pair of ratings.
//
// A rating's labels are trimmed (coding/strings.h), empty ones dropped and repeats
// merged; a rating with no label left is the empty set, which is a set like any other.
// The labels are numbered in byte order, each set is the increasing list of its
// labels' numbers, and the sets are numbered by size, then lexicographically in those
// numbers, so that the coding does not depend on the order of the ratings.
//
// Distances between sets A and B, J = |A n B| / |A u B| (1 for two empty sets):
//   jaccard  1 - J;
//   masi     1 - J M (Passonneau 2006), M = 1 for A = B, 2/3 where one contains the
//            other, 1/3 where they overlap otherwise, 0 where they are disjoint.
// So two empty sets are at distance 0, an empty and a non-empty set at 1.
#ifndef KOVRIN_CODING_SETS_H
#define KOVRIN_CODING_SETS_H

#include <armadillo>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/vocabulary.h"

namespace kovrin {

// One rating: absent, or its labels as given.
using SetRating = std::optional<std::vector<std::string_view>>;

using LabelSet = std::vector<std::uint32_t>;

struct CodedSets {
  arma::imat codes;               // 1..q by the sets' numbers, missing_code where absent
  std::vector<LabelSet> sets;     // each distinct set's label numbers (0-based), increasing
  std::vector<std::string> labels;
};

// The pieces of text between the separators, trimmed, empty ones dropped. Throws
// std::invalid_argument for an empty separator.
std::vector<std::string_view> split_labels(std::string_view text, std::string_view sep);

// The ratings of a table of n_rows rows: cells, column by column, each the position of
// its rating among words (a repeated rating is given once), or -1 where absent. Throws
// std::invalid_argument where the cells do not fill whole columns or point outside the
// words. Linear in the words' labels plus the cells; reports its work to a StopPoll of stop.
CodedSets code_sets(const std::vector<SetRating>& words, const std::vector<std::int32_t>& cells, arma::uword n_rows,
                    StopCheck stop);

enum class SetDistance : std::uint32_t { masi = 0, jaccard = 1 };

// The q x q distances between the sets; throws std::invalid_argument for an unknown kind.
arma::mat set_distances(const std::vector<LabelSet>& sets, std::uint32_t kind);

}  // namespace kovrin

#endif
