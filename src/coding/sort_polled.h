// Distinct values sorted as std::sort sorts them (being distinct, in the one order),
// in runs and merges between which a StopPoll is told of the work: a stop waits at most
// for one merge of the largest runs, not for the whole sort. Nothing here knows R.
#ifndef KOVRIN_CODING_SORT_POLLED_H
#define KOVRIN_CODING_SORT_POLLED_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/vocabulary.h"

namespace kovrin {

template <typename T>
void sort_polled(std::vector<T>& values, StopPoll& poll) {
  constexpr std::size_t run = std::size_t(1) << 14;
  const std::size_t n = values.size();
  for (std::size_t begin = 0; begin < n; begin += run) {
    const std::size_t end = std::min(n, begin + run);
    poll(std::uint64_t(end - begin) * 16);  // about log2(run) comparisons per value
    std::sort(values.begin() + begin, values.begin() + end);
  }
  if (n <= run) return;
  std::vector<T> merged(n);
  for (std::size_t width = run; width < n; width *= 2) {
    for (std::size_t begin = 0; begin < n; begin += 2 * width) {
      const std::size_t middle = std::min(n, begin + width);
      const std::size_t end = std::min(n, begin + 2 * width);
      poll(end - begin);
      std::merge(values.begin() + begin, values.begin() + middle, values.begin() + middle, values.begin() + end,
                 merged.begin() + begin);
    }
    values.swap(merged);
  }
}

}  // namespace kovrin

#endif
