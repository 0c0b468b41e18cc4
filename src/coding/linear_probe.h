// The hashing of the tables that code 64-bit keys in their hot loops (KeyIndex, the
// long labels' FirstRows): a key's home slot is its mixed bits under a power-of-two
// mask, and a lookup walks on one slot at a time to the key or to an empty slot. Each
// table keeps its own slots; it says only which slot holds another key.
#ifndef KOVRIN_CODING_LINEAR_PROBE_H
#define KOVRIN_CODING_LINEAR_PROBE_H

#include <cstddef>
#include <cstdint>

namespace kovrin {

// The finaliser of splitmix64: nearby keys (consecutive addresses, doubles that
// differ in low bits) land far apart.
inline std::uint64_t mix_key(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The slot of n_slots (a power of two) that holds key, or the empty one where it would
// go; holds_other(s): slot s is in use by a key other than key. Always inlined: it
// runs once per rating in the loops that code them.
template <typename HoldsOther>
[[gnu::always_inline]] inline std::size_t probe_slot(std::uint64_t key, std::size_t n_slots, HoldsOther holds_other) {
  const std::size_t mask = n_slots - 1;
  std::size_t s = std::size_t(mix_key(key)) & mask;
  while (holds_other(s)) s = (s + 1) & mask;
  return s;
}

}  // namespace kovrin

#endif
