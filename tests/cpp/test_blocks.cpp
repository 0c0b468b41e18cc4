// for_each_block splits [0, n) into contiguous blocks that cover it exactly once,
// whatever n and the thread count, tables of billions of items included.
#include <gtest/gtest.h>

#include <armadillo>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "common/vocabulary.h"
#include "threads/blocks.h"

namespace {

std::vector<std::pair<arma::uword, arma::uword>> blocks_of(arma::uword n, std::uint32_t threads) {
  std::vector<std::pair<arma::uword, arma::uword>> seen;
  std::mutex mutex;
  kovrin::for_each_block(n, threads, kovrin::never_stop, [&](arma::uword begin, arma::uword end, const kovrin::StopCheck&) {
    const std::lock_guard<std::mutex> lock(mutex);
    seen.emplace_back(begin, end);
  });
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST(ForEachBlock, CoversEveryItemOnceInContiguousBlocks) {
  const arma::uword large = 4000000000u;  // n * (threads - 1) passes 2^32
  for (const auto& [n, threads] : std::vector<std::pair<arma::uword, std::uint32_t>>{
           {0, 4}, {1, 4}, {5, 1}, {5, 8}, {1000, 7}, {large, 8}, {large, 31}}) {
    const auto seen = blocks_of(n, threads);
    ASSERT_FALSE(seen.empty()) << n;
    EXPECT_EQ(seen.front().first, 0u) << n;
    EXPECT_EQ(seen.back().second, n) << n;
    for (std::size_t b = 1; b < seen.size(); ++b) EXPECT_EQ(seen[b].first, seen[b - 1].second) << n;
    EXPECT_LE(seen.size(), std::max<arma::uword>(1, std::min<arma::uword>(threads, n))) << n;
  }
}

}  // namespace
