// In-place enumeration of the k-combinations of a sequence.
//
// for_each_combination(first, mid, last, f), with k = mid - first and n = last - first
// (the caller guarantees first <= mid <= last), permutes [first, last) so that each
// combination in turn stands in [first, mid), and calls f(first, mid) for it:
// - Without an early stop f is called exactly C(n, k) times (once for k = 0 and once
//   for k = n), in lexicographic order of the elements' initial positions, both the
//   front part and the rest [mid, last) always in initial order; afterwards the
//   sequence is back in its initial order.
// - A call of f that returns true stops the enumeration at once: no further call, and
//   the sequence is left exactly as it stood during that call, not restored. An
//   exception from f passes through and leaves the sequence the same way.
// - f is taken by value and returned by value (moved), so the caller reads the state
//   f accumulated over all calls.
// Elements move only by swaps and rotations; nothing is allocated or compared, and
// the recursion is at most k - 1 levels deep. Bidirectional iterators suffice.
//
// binomial_up_to(n, k, limit) counts those calls, C(n, k), without enumerating them,
// so that callers can refuse or size a run before it starts.
#ifndef KOVRIN_SUBSETS_COMBINATIONS_H
#define KOVRIN_SUBSETS_COMBINATIONS_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace kovrin {

namespace detail {

// C(n, k) when it is at most limit, else some value above limit; needs k <= n and
// n, limit < 2^32, so that no step overflows.
inline std::uint64_t binomial_up_to(std::uint64_t n, std::uint64_t k, std::uint64_t limit) {
  k = std::min(k, n - k);
  // Each step gives C(n - k + i, i) exactly, and these grow with i, so the first one
  // above limit proves the result is too.
  std::uint64_t c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;
    if (c > limit) return c;
  }
  return c;
}

template <typename BidirIter>
using difference_t = typename std::iterator_traits<BidirIter>::difference_type;

// Rotates the d1 elements of [first1, last1) followed by the d2 elements of
// [first2, last2), taken as one sequence, left by d1; whatever lies between the two
// ranges is left alone.
template <typename BidirIter>
void rotate_discontinuous(BidirIter first1, BidirIter last1, difference_t<BidirIter> d1,
                          BidirIter first2, BidirIter last2, difference_t<BidirIter> d2) {
  using std::swap;
  if (d1 <= d2) {
    const BidirIter i2 = std::swap_ranges(first1, last1, first2);
    std::rotate(first2, i2, last2);
  } else {
    BidirIter i1 = last1;
    while (first2 != last2) swap(*--i1, *--last2);
    std::rotate(first1, i1, last1);
  }
}

// Calls f() for every choice of d1 elements out of the d1 + d2 positions of
// [first1, last1) and [first2, last2), the chosen ones standing in the first range.
// d is the recursion depth, 0 at the top call. Returns true as soon as f() does,
// leaving everything as it stood; otherwise false, and the top call leaves both
// ranges as it found them.
template <typename BidirIter, typename Function>
bool combine_discontinuous(BidirIter first1, BidirIter last1, difference_t<BidirIter> d1,
                           BidirIter first2, BidirIter last2, difference_t<BidirIter> d2,
                           Function& f, difference_t<BidirIter> d = 0) {
  using std::swap;
  if (d1 == 0 || d2 == 0) return f();
  if (d1 == 1) {
    for (BidirIter i2 = first2; i2 != last2; ++i2) {
      if (f()) return true;
      swap(*first1, *i2);
    }
  } else {
    const BidirIter f1p = std::next(first1);
    difference_t<BidirIter> d22 = d2;
    for (BidirIter i2 = first2; i2 != last2; ++i2, --d22) {
      if (combine_discontinuous(f1p, last1, d1 - 1, i2, last2, d22, f, d + 1)) return true;
      swap(*first1, *i2);
    }
  }
  if (f()) return true;
  if (d == 0) {
    rotate_discontinuous(first1, last1, d1, first2, last2, d2);
  } else {
    rotate_discontinuous(first1, last1, d1, std::next(first2), last2, d2 - 1);
  }
  return false;
}

// Binds the caller's function object (by reference, never copied) to the fixed
// bounds of the front part, which the enumeration never moves.
template <typename Function, typename BidirIter>
class bound_range {
 public:
  bound_range(Function& f, BidirIter first, BidirIter mid) : f_(f), first_(first), mid_(mid) {}

  bool operator()() { return static_cast<bool>(f_(first_, mid_)); }

 private:
  Function& f_;
  BidirIter first_;
  BidirIter mid_;
};

}  // namespace detail

// See the contract at the top of this file.
template <typename BidirIter, typename Function>
Function for_each_combination(BidirIter first, BidirIter mid, BidirIter last, Function f) {
  detail::bound_range<Function, BidirIter> bound(f, first, mid);
  detail::combine_discontinuous(first, mid, std::distance(first, mid), mid, last,
                                std::distance(mid, last), bound);
  return f;  // a by-value parameter is returned by move
}

}  // namespace kovrin

#endif
