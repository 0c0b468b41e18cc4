// The in-place combination enumeration: order, the whole sequence at every call,
// restoration, early stop, and the function object handed back with its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>

#include "subsets/combinations.h"

namespace {

using sequence = std::vector<int>;

// Records the whole sequence at every call; returns true on call stop_at (1-based).
struct recorder {
  // Points at the caller's sequence, so each call sees the elements behind mid as well as the
  // chosen ones. That sequence must outlive the recorder.
  const sequence* whole;
  std::vector<sequence> calls;
  // With 0 the enumeration runs to its end, because calls already holds at least one entry when it
  // is compared.
  std::size_t stop_at = 0;

  template <typename Iter>
  bool operator()(Iter first, Iter mid) {
    EXPECT_EQ(first, whole->begin());
    EXPECT_EQ(mid - first, std::ptrdiff_t(front_size));
    calls.push_back(*whole);
    return calls.size() == stop_at;
  }
  // Declared last, so the braces in run give the sequence, the calls, stop_at and then k.
  std::size_t front_size;
};

std::vector<sequence> run(sequence& s, std::size_t k, std::size_t stop_at = 0) {
  recorder r{&s, {}, stop_at, k};
  // The recorder is moved in and the returned one replaces it, so the calls read below are those
  // the enumeration handed back. k may not exceed s.size().
  r = kovrin::for_each_combination(s.begin(), s.begin() + k, s.end(), std::move(r));
  return r.calls;
}

sequence iota(int n, int from = 0) {
  sequence s(n);
  for (int i = 0; i < n; ++i) s[i] = from + i;
  return s;
}

// Every k-subset of {0, ..., n-1} by bit masks, sorted lexicographically.
std::vector<sequence> reference_combinations(int n, int k) {
  std::vector<sequence> all;
  // One mask per subset, so n must stay below 32. For n = 0 the single mask 0 gives the empty
  // subset.
  for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
    sequence c;
    // Bits are read from low to high, so each subset comes out ascending: mask 5 gives {0, 2}.
    for (int p = 0; p < n; ++p)
      if (mask & (1u << p)) c.push_back(p);
    if (int(c.size()) == k) all.push_back(c);
  }
  // Mask order is not lexicographic: {1, 2} is mask 6 and {0, 3} is mask 9, yet {0, 3} sorts
  // first.
  std::sort(all.begin(), all.end());
  return all;
}

TEST(ForEachCombination, FourChooseTwoShowsTheWholeSequenceAtEachCall) {
  sequence s{10, 20, 30, 40};
  const std::vector<sequence> expected{{10, 20, 30, 40}, {10, 30, 20, 40}, {10, 40, 20, 30},
                                       {20, 30, 10, 40}, {20, 40, 10, 30}, {30, 40, 10, 20}};
  EXPECT_EQ(run(s, 2), expected);
  EXPECT_EQ(s, (sequence{10, 20, 30, 40}));
}

TEST(ForEachCombination, SmallCasesGiveTheirSequences) {
  // Choosing none or all of the elements still makes one call, on the unchanged sequence, and so
  // does an empty sequence.
  const struct {
    sequence start;
    std::size_t k;
    std::vector<sequence> calls;
  } cases[] = {
      {{10, 20, 30}, 0, {{10, 20, 30}}},
      {{10, 20, 30}, 3, {{10, 20, 30}}},
      {{}, 0, {{}}},
      {{10, 20, 30}, 1, {{10, 20, 30}, {20, 10, 30}, {30, 10, 20}}},
      {{7}, 1, {{7}}},
      {{10, 20}, 1, {{10, 20}, {20, 10}}},
  };
  for (const auto& c : cases) {
    sequence s = c.start;
    EXPECT_EQ(run(s, c.k), c.calls) << "n = " << c.start.size() << ", k = " << c.k;
    EXPECT_EQ(s, c.start);
  }
}

TEST(ForEachCombination, FiveChooseThreeInLexicographicOrder) {
  sequence s = iota(5);
  std::vector<sequence> fronts;
  for (const auto& call : run(s, 3)) fronts.emplace_back(call.begin(), call.begin() + 3);
  const std::vector<sequence> expected{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                                       {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
  EXPECT_EQ(fronts, expected);
  EXPECT_EQ(s, iota(5));
}

// Combinations are of positions, not values: three equal elements taken two at a time still give 3
// calls.
TEST(ForEachCombination, EqualValuesAreNotMerged) {
  sequence s{5, 5, 5};
  EXPECT_EQ(run(s, 2).size(), 3u);
  EXPECT_EQ(s, (sequence{5, 5, 5}));
}

// Move-only, so the test would not compile if the enumeration copied it.
struct counter {
  // The count lives on the heap behind a unique_ptr, which makes the type move-only and carries
  // the count along with each move.
  std::unique_ptr<long> calls = std::make_unique<long>(0);
  template <typename Iter>
  bool operator()(Iter, Iter) {
    ++*calls;
    return false;
  }
};

TEST(ForEachCombination, ReturnsTheFunctionObjectWithItsCount) {
  const struct {
    int n, k;
    long count;
  } cases[] = {{5, 2, 10}, {5, 3, 10}, {0, 0, 1}, {6, 0, 1}, {6, 6, 1}, {10, 4, 210}, {20, 10, 184756}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> s(c.n);
    for (int i = 0; i < c.n; ++i) s[i] = i;
    // The counter goes in as a temporary, so its count can be read only from the returned object.
    const counter f = kovrin::for_each_combination(s.begin(), s.begin() + c.k, s.end(), counter{});
    EXPECT_EQ(*f.calls, c.count) << "n = " << c.n << ", k = " << c.k;
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(s[i], i);
  }
}

TEST(ForEachCombination, StopsAtTheCallThatReturnsTrueAndLeavesTheSequence) {
  for (int n = 1; n <= 6; ++n) {
    for (int k = 0; k <= n; ++k) {
      sequence full = iota(n, 100);
      const std::vector<sequence> all = run(full, k);
      // j reaches the last call too, where stopping must still prevent the restoration: for n = 2,
      // k = 1, j = 2 the sequence stays {101, 100}.
      for (std::size_t j = 1; j <= all.size(); ++j) {
        sequence s = iota(n, 100);
        const std::vector<sequence> calls = run(s, k, j);
        // Asserted, not just expected: the comparison below reads calls.size() elements from all,
        // which is in bounds only when that size is j.
        ASSERT_EQ(calls.size(), j) << "n = " << n << ", k = " << k << ", j = " << j;
        EXPECT_TRUE(std::equal(calls.begin(), calls.end(), all.begin()));
        EXPECT_EQ(s, all[j - 1]) << "n = " << n << ", k = " << k << ", j = " << j;
      }
    }
  }
}

TEST(ForEachCombination, AnExceptionFromTheFunctionObjectLeavesTheSequence) {
  sequence s = iota(5);
  sequence during;
  int calls = 0;
  auto f = [&](sequence::iterator, sequence::iterator) {
    if (++calls == 4) {
      // Copied just before the throw, to show afterwards that unwinding moved nothing.
      during = s;
      throw std::runtime_error("stop");
    }
    return false;
  };
  EXPECT_THROW(kovrin::for_each_combination(s.begin(), s.begin() + 2, s.end(), f), std::runtime_error);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(s, during);
  // The fourth pair of five: after {0, 1}, {0, 2} and {0, 3} comes {0, 4}, with 1, 2, 3 behind it.
  EXPECT_EQ(s, (sequence{0, 4, 1, 2, 3}));
}

// Against the bit-mask enumeration: fronts in lexicographic order, the rest in
// initial order behind them, and the sequence restored; over a list as well, which
// offers bidirectional iterators only.
TEST(ForEachCombination, MatchesAnIndependentEnumeration) {
  for (int n = 0; n <= 9; ++n) {
    for (int k = 0; k <= n; ++k) {
      std::vector<sequence> expected;
      for (const sequence& front : reference_combinations(n, k)) {
        // The front followed by the unchosen numbers in ascending order: for n = 4, {1, 3} becomes
        // {1, 3, 0, 2}. The binary search relies on the front being sorted.
        sequence whole = front;
        for (int p = 0; p < n; ++p)
          if (!std::binary_search(front.begin(), front.end(), p)) whole.push_back(p);
        expected.push_back(whole);
      }
      sequence s = iota(n);
      EXPECT_EQ(run(s, k), expected) << "n = " << n << ", k = " << k;
      EXPECT_EQ(s, iota(n));

      // Copied from s after its run, so the list starts in order only because s was restored.
      std::list<int> l(s.begin(), s.end());
      std::vector<sequence> seen;
      auto record = [&](std::list<int>::iterator, std::list<int>::iterator) {
        // Reads the whole list through the captured reference, since the two iterators passed in
        // mark only the front.
        seen.emplace_back(l.begin(), l.end());
        return false;
      };
      kovrin::for_each_combination(l.begin(), std::next(l.begin(), k), l.end(), record);
      EXPECT_EQ(seen, expected) << "list, n = " << n << ", k = " << k;
      EXPECT_EQ(sequence(l.begin(), l.end()), iota(n));
    }
  }
}

}  // namespace
