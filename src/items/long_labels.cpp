#include "items/long_labels.h"

#include <string>

namespace kovrin {

bool labels_are_codes(const std::int32_t* labels, std::size_t n_rows, std::int32_t origin, StopPoll& poll) {
  std::int64_t next = origin;
  for (std::size_t row = 0; row < n_rows; ++row) {
    const std::int64_t label = labels[row];
    if (label < origin || label > next) return false;
    if (label == next) ++next;
    poll(1);
  }
  return true;
}

std::vector<std::uint32_t> first_rows_of_codes(const std::int32_t* codes, std::size_t n_rows, std::int32_t origin,
                                               StopPoll& poll) {
  std::vector<std::uint32_t> first;
  for (std::size_t row = 0; row < n_rows; ++row) {
    if (std::size_t(codes[row] - origin) == first.size()) first.push_back(std::uint32_t(row));
    poll(1);
  }
  return first;
}

namespace {

std::uint32_t code_below(std::int32_t code, std::int32_t origin, std::uint32_t n, const char* what, std::size_t row) {
  const std::int64_t at = std::int64_t(code) - origin;
  if (at < 0 || at >= std::int64_t(n)) {
    throw std::invalid_argument("rating " + std::to_string(row + 1) + " names no " + what + " of the ratings");
  }
  return std::uint32_t(at);
}

}  // namespace

// The raters grouped by item in a counting sort (each item's in row order), then each
// item's raters stamped with the item: a rater stamped already repeats a pair.
bool has_repeated_pair(const std::int32_t* items, const std::int32_t* raters, std::size_t n_rows,
                       std::uint32_t n_items, std::uint32_t n_raters, std::int32_t origin, StopPoll& poll) {
  if (n_rows > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("long ratings have more than 2^32 - 1 rows");
  }
  // end[i]: first the start of item i + 1's rows, after the placement the end of item i's.
  std::vector<std::uint32_t> end(std::size_t(n_items) + 1, 0);
  for (std::size_t row = 0; row < n_rows; ++row) {
    ++end[code_below(items[row], origin, n_items, "item", row) + 1];
    code_below(raters[row], origin, n_raters, "rater", row);
    poll(1);
  }
  for (std::uint32_t i = 0; i < n_items; ++i) end[i + 1] += end[i];
  std::vector<std::uint32_t> grouped(n_rows);
  for (std::size_t row = 0; row < n_rows; ++row) {
    grouped[end[std::size_t(items[row] - origin)]++] = std::uint32_t(raters[row] - origin);
    poll(1);
  }
  std::vector<std::uint32_t> stamp(n_raters, 0);
  std::uint32_t begin = 0;
  for (std::uint32_t i = 0; i < n_items; ++i) {
    for (std::uint32_t at = begin; at < end[i]; ++at) {
      std::uint32_t& seen = stamp[grouped[at]];
      if (seen == i + 1) return true;
      seen = i + 1;
    }
    poll(end[i] - begin + 1);
    begin = end[i];
  }
  return false;
}

}  // namespace kovrin
