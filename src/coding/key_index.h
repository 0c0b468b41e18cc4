// Ids for 64-bit keys, in the order the keys are first met: an open-addressing hash
// table with linear probing, for the hot loops that code ratings (bit patterns of
// doubles, addresses of strings). Ids run 0, 1, ...; find() gives not_found for a
// key never inserted. Grows to keep at most half its slots in use; given a StopPoll,
// insert reports each key that growing moves, so that a stop is seen during a rehash.
#ifndef KOVRIN_CODING_KEY_INDEX_H
#define KOVRIN_CODING_KEY_INDEX_H

#include <cstdint>
#include <vector>

#include "coding/linear_probe.h"
#include "common/vocabulary.h"

namespace kovrin {

class KeyIndex {
 public:
  static constexpr std::int32_t not_found = -1;

  KeyIndex() : slots_(initial_slots) {}

  // Room for `expected` keys without growing, so that no insert of them stops to rehash.
  explicit KeyIndex(std::size_t expected) : slots_(slots_for(expected)) {}

  // The id of key, given the next id if it is new.
  std::int32_t insert(std::uint64_t key, StopPoll* poll = nullptr) {
    Slot& slot = slots_[probe(key)];
    if (slot.id != not_found) return slot.id;
    slot = {key, size_};
    ++size_;
    if (2 * std::size_t(size_) > slots_.size()) grow(poll);
    return size_ - 1;
  }

  std::int32_t find(std::uint64_t key) const { return slots_[probe(key)].id; }

  std::int32_t size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::int32_t id = not_found;
  };
  static constexpr std::size_t initial_slots = 64;

  static std::size_t slots_for(std::size_t expected) {
    std::size_t slots = initial_slots;
    while (slots < 2 * expected + 2) slots *= 2;
    return slots;
  }

  std::size_t probe(std::uint64_t key) const {
    return probe_slot(key, slots_.size(),
                      [&](std::size_t s) { return slots_[s].id != not_found && slots_[s].key != key; });
  }

  void grow(StopPoll* poll) {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.id == not_found) continue;
      slots_[probe(slot.key)] = slot;
      if (poll) (*poll)(1);
    }
  }

  std::vector<Slot> slots_;
  std::int32_t size_ = 0;
};

}  // namespace kovrin

#endif
