// The groups a jackknife deletes where it cannot delete every item alone: at most
// max_jackknife_groups groups of consecutive items, group g (from 1) holding the items
// i (from 0) with floor(i G / n) = g - 1, so every item is its own group on tables of
// up to that many items. Every binding forms them here, so that each deletes the same
// items. Nothing here knows R.
#ifndef KOVRIN_BOOTSTRAP_JACKKNIFE_GROUPS_H
#define KOVRIN_BOOTSTRAP_JACKKNIFE_GROUPS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovrin {

constexpr std::size_t max_jackknife_groups = 1000;

struct JackknifeGroups {
  std::vector<std::uint32_t> group;  // per item, 1..n_groups
  std::uint32_t n_groups = 0;
};

inline JackknifeGroups jackknife_groups(std::size_t n_items) {
  JackknifeGroups groups;
  groups.n_groups = std::uint32_t(std::min(n_items, max_jackknife_groups));
  groups.group.resize(n_items);
  for (std::size_t i = 0; i < n_items; ++i) {
    groups.group[i] = std::uint32_t((std::uint64_t(i) * groups.n_groups) / n_items + 1);
  }
  return groups;
}

}  // namespace kovrin

#endif
