// Vocabulary every subsystem shares and none owns: how a long computation learns that
// it should stop, and the library's one rule for turning a double into an unsigned
// 32-bit number. Standard headers only, so that any part of the core (and the R
// interface) can include it without pulling in a subsystem.
//
// Stopping. A computation that can run long takes a StopCheck and calls it between
// units of work; the R interface passes one that asks R whether the user interrupted.
#ifndef KOVRIN_COMMON_VOCABULARY_H
#define KOVRIN_COMMON_VOCABULARY_H

#include <cmath>
#include <cstdint>
#include <functional>

namespace kovrin {

// Returns normally to go on and throws to abandon the call. The default never stops.
using StopCheck = std::function<void()>;
inline void never_stop() {}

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
