// A stable least-significant-digit radix sort of 64-bit keys carrying 32-bit tags:
// four passes of 16-bit digits, each linear, a pass skipped where every key has the
// same digit (keys of few bits cost one or two passes). Stability lets a caller sort
// keys of several words by sorting on each word in turn, the most significant last.
// Each pass reports its work (one unit per key) to the poll. Few keys are sorted by
// comparison instead, which the passes' tables of 2^16 buckets would outweigh.
#ifndef KOVRIN_COMMON_RADIX_SORT_H
#define KOVRIN_COMMON_RADIX_SORT_H

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "common/vocabulary.h"

namespace kovrin {

// Sorts keys increasingly, tags[i] moving with keys[i]; keys of equal value keep
// their order.
inline void radix_sort(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& tags, StopPoll& poll) {
  constexpr int digit_bits = 16;
  constexpr std::size_t buckets = std::size_t(1) << digit_bits;
  constexpr int passes = 64 / digit_bits;
  const std::size_t n = keys.size();
  if (n < buckets / 16) {
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint64_t> sorted_keys(n);
    std::vector<std::uint32_t> sorted_tags(n);
    for (std::size_t i = 0; i < n; ++i) {
      sorted_keys[i] = keys[order[i]];
      sorted_tags[i] = tags[order[i]];
    }
    keys.swap(sorted_keys);
    tags.swap(sorted_tags);
    poll(n);
    return;
  }
  std::vector<std::size_t> histogram(passes * buckets, 0);
  for (std::uint64_t key : keys) {
    for (int d = 0; d < passes; ++d) ++histogram[d * buckets + ((key >> (d * digit_bits)) & (buckets - 1))];
  }
  poll(n);
  std::vector<std::uint64_t> sorted_keys(n);
  std::vector<std::uint32_t> sorted_tags(n);
  for (int d = 0; d < passes; ++d) {
    std::size_t* start = histogram.data() + d * buckets;
    const int shift = d * digit_bits;
    if (n == 0 || start[(keys[0] >> shift) & (buckets - 1)] == n) continue;  // one digit for all
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t count = start[b];
      start[b] = at;
      at += count;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = start[(keys[i] >> shift) & (buckets - 1)]++;
      sorted_keys[to] = keys[i];
      sorted_tags[to] = tags[i];
    }
    keys.swap(sorted_keys);
    tags.swap(sorted_tags);
    poll(n);
  }
}

}  // namespace kovrin

#endif
