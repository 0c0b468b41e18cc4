// A double's bits, for tests that hold results to the last bit.
#ifndef KOVRIN_TESTS_BITS_H
#define KOVRIN_TESTS_BITS_H

#include <cstdint>
#include <cstring>

inline std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

#endif
