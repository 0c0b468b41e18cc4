// Count profiles (profiles.h) of tables whose profiles are too wide for a key of one
// word, told apart by sorting rather than hashing. Each row's codes, sorted from the
// highest category down, are packed into a few words (category k as k + 1, a missing
// rating as 0, the first code in the highest bits), and the rows are radix-sorted by
// those words. The lexicographic order of a row's codes from the highest down is the
// canonical order (at the highest category where two profiles differ, the one with
// fewer ratings there meets a lower code, or its end, first), so equal neighbours
// form one profile and the profiles come out in canonical order: the same profiles,
// order and rows' indices as any other path gives.
#ifndef KOVRIN_COEFFICIENTS_SORTED_PROFILES_H
#define KOVRIN_COEFFICIENTS_SORTED_PROFILES_H

#include <armadillo>

#include <cstdint>

#include "coefficients/profiles.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// The words a row of n_cols ratings on q categories packs into.
std::size_t packed_words(std::uint32_t q, arma::uword n_cols);

// The profiles table_profiles() gives, by packed words: time linear in the ratings
// times the words per row, memory linear in the ratings. Refuses a code that is
// neither a category nor missing as table_profiles() does (the first in row order).
Profiles sorted_code_profiles(const TableView& codes, std::uint32_t q, bool per_item, StopPoll& poll);

}  // namespace kovrin

#endif
