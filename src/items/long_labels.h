// The labels of long ratings: each row's item (or rater) coded in the order the labels
// first appear, and the check that no rater rates an item twice. Both work in 32-bit
// indices, with storage of a few bytes per distinct label or per rating beside the
// codes the caller owns: no copy of the labels, no comparison sort of the rows (the
// labels are hashed, coding/linear_probe.h; the pairs grouped by a counting sort).
// code_in_order() takes the labels as keys, one per row: equal keys are equal labels.
// It writes codes origin, origin + 1, ... into codes (which may be the keys' own
// storage only when the caller does not read them again) and returns, for each code,
// the first row that has it. Throws std::length_error past 2^31 - 1 distinct labels.
#ifndef KOVRIN_ITEMS_LONG_LABELS_H
#define KOVRIN_ITEMS_LONG_LABELS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "coding/linear_probe.h"
#include "common/vocabulary.h"

namespace kovrin {

// Ids of keys that only the rows hold: a slot keeps an id, whose key is read back from
// the row where it first appeared, so that a slot takes 4 bytes, not a key's 8 and an
// id's 4 padded to 16. At most half the slots are in use; growing reports its work.
template <typename KeyOfRow>
class FirstRows {
 public:
  explicit FirstRows(KeyOfRow key_of_row) : key_of_row_(key_of_row), slots_(initial_slots, empty) {}

  // The id of row's key, a new one if no earlier row had it.
  std::int32_t insert(std::size_t row, StopPoll& poll) {
    const std::uint64_t key = key_of_row_(row);
    std::size_t s = probe(key);
    if (slots_[s] != empty) return slots_[s];
    if (first_.size() >= std::size_t(std::numeric_limits<std::int32_t>::max())) {
      throw std::length_error("long ratings have more than 2^31 - 1 distinct labels");
    }
    slots_[s] = std::int32_t(first_.size());
    first_.push_back(std::uint32_t(row));
    if (2 * first_.size() > slots_.size()) grow(poll);
    return std::int32_t(first_.size() - 1);
  }

  std::vector<std::uint32_t> take_first_rows() { return std::move(first_); }

 private:
  static constexpr std::int32_t empty = -1;
  static constexpr std::size_t initial_slots = 64;

  std::size_t probe(std::uint64_t key) const {
    return probe_slot(key, slots_.size(), [&](std::size_t s) {
      return slots_[s] != empty && key_of_row_(first_[std::size_t(slots_[s])]) != key;
    });
  }

  void grow(StopPoll& poll) {
    slots_.assign(2 * slots_.size(), empty);
    for (std::size_t id = 0; id < first_.size(); ++id) {
      slots_[probe(key_of_row_(first_[id]))] = std::int32_t(id);
      poll(1);
    }
  }

  KeyOfRow key_of_row_;
  std::vector<std::int32_t> slots_;
  std::vector<std::uint32_t> first_;
};

template <typename KeyOfRow>
std::vector<std::uint32_t> code_in_order(std::size_t n_rows, KeyOfRow key_of_row, std::int32_t* codes,
                                         std::int32_t origin, StopPoll& poll) {
  if (n_rows > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("long ratings have more than 2^32 - 1 rows");
  }
  FirstRows<KeyOfRow> ids(key_of_row);
  for (std::size_t row = 0; row < n_rows; ++row) {
    codes[row] = ids.insert(row, poll) + origin;
    poll(1);
  }
  return ids.take_first_rows();
}

// Whether integer labels are already their own codes origin, origin + 1, ... in order
// of first appearance (each row's label at most one past the largest before it).
bool labels_are_codes(const std::int32_t* labels, std::size_t n_rows, std::int32_t origin, StopPoll& poll);

// The first row of each code of labels that are their own codes.
std::vector<std::uint32_t> first_rows_of_codes(const std::int32_t* codes, std::size_t n_rows, std::int32_t origin,
                                               StopPoll& poll);

// Whether a row repeats an earlier row's (item, rater) pair. Items and raters are codes
// origin .. origin + n - 1; throws std::invalid_argument for one outside them.
bool has_repeated_pair(const std::int32_t* items, const std::int32_t* raters, std::size_t n_rows,
                                std::uint32_t n_items, std::uint32_t n_raters, std::int32_t origin, StopPoll& poll);

}  // namespace kovrin

#endif
