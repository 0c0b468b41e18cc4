// Vocabulary every subsystem shares and none owns: how a long computation learns that
// it should stop, and the library's one rule for turning a double into an unsigned
// 32-bit number. Standard headers only, so that any part of the core (and the R
// interface) can include it without pulling in a subsystem.
//
// Stopping. A computation that can run long takes a StopCheck and never calls it
// directly from its loops; it makes one StopPoll and reports its work to it, in units
// of about one rating read or one term added. Every loop whose trip count the caller
// chooses reports, so the check runs after a bounded amount of work whatever the
// shape of the input (one heavy item, one heavy tuple, or millions of light ones).
// StopPoll calls the check once every poll_interval units; the check decides what a
// stop is (the R interface reads a clock and asks R at most every 100 ms). A thread
// that must not call R gives its own StopPoll a check that reads a flag the calling
// thread sets, and the calling thread's check sets it.
#ifndef KOVRIN_COMMON_VOCABULARY_H
#define KOVRIN_COMMON_VOCABULARY_H

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace kovrin {

// Returns normally to go on and throws to abandon the call. The default never stops.
using StopCheck = std::function<void()>;
inline void never_stop() {}

// Units of work between two calls of the stop check: a few hundred microseconds at
// the slowest work per unit in the library, a negligible share at the fastest.
constexpr std::uint64_t poll_interval = std::uint64_t(1) << 16;

// Owns a stop check, counts the work a computation reports and calls the check once
// the work since its last call reaches poll_interval. Exceptions of the check pass
// through. Cheap enough for inner loops: an add and a compare per report.
// The work every StopPoll of the process has passed to its check so far.
inline std::atomic<std::uint64_t>& work_polled() {
  static std::atomic<std::uint64_t> polled{0};
  return polled;
}

class StopPoll {
 public:
  explicit StopPoll(StopCheck stop) : stop_(std::move(stop)) {}

  void operator()(std::uint64_t work) {
    pending_ += work;
    if (pending_ >= poll_interval) check();
  }

  // Runs body(begin, end) over [0, n) in consecutive blocks of the fewest indices
  // that make poll_interval units of work (work_per_index units each, at least 1),
  // reporting each block before it runs, so the check runs before every full block; for
  // tight loops that should not report index by index.
  template <typename Index, typename Body>
  void blocks(Index n, std::uint64_t work_per_index, Body&& body) {
    const std::uint64_t per = work_per_index > 0 ? work_per_index : 1;
    const Index block = static_cast<Index>((poll_interval + per - 1) / per);
    for (Index begin = 0; begin < n;) {
      const Index end = n - begin > block ? begin + block : n;
      (*this)(std::uint64_t(end - begin) * per);
      body(begin, end);
      begin = end;
    }
  }

 private:
  // Out of line and cold, so that loops reporting work keep their sums in registers
  // around the rare call.
  [[gnu::cold, gnu::noinline]] void check() {
    work_polled().fetch_add(pending_, std::memory_order_relaxed);
    pending_ = 0;
    stop_();
  }

  StopCheck stop_;
  std::uint64_t pending_ = 0;
};

// x truncated toward zero to a signed 64-bit integer, of which the low 32 bits are
// kept; NaN, infinities and magnitudes of 2^63 or more give 0. The explicit range
// test keeps the conversion defined where a plain cast would not be.
inline std::uint32_t truncate_to_u32(double x) {
  constexpr double two_to_63 = 9223372036854775808.0;
  if (!(std::fabs(x) < two_to_63)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
}

}  // namespace kovrin

#endif
