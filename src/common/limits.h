// The size limits of the library, each with the reason it exists: what a call may
// ask for before it is refused, or before a faster path gives way to a general one.
// Constants that only tune speed (tile, chunk and table sizes) stay beside the code
// they tune. Standard headers only, like the rest of common/.
#ifndef KOVRIN_COMMON_LIMITS_H
#define KOVRIN_COMMON_LIMITS_H

#include <cstdint>

namespace kovrin {

// Armadillo runs with 32-bit indices (ARMA_32BIT_WORD, src/Makevars.common): no
// matrix or vector holds more elements.
constexpr std::uint64_t max_elements = 4294967295u;

// Subsets and tuples are counted, and the bootstrap's items numbered, in signed
// 32-bit integers, R's own integer type.
constexpr std::uint32_t max_count = 2147483647u;

// Category codes are R integers from 1, and a missing one (R's NA, the smallest
// int) must fall outside every category when codes wrap to unsigned numbers.
constexpr std::uint32_t max_categories = 2147483647u;

// Longest rating tuple accepted when there is at least one tuple: every tuple and
// every copy handed to the disagreement function holds r doubles, so an r near 2^32
// (what -1 becomes) would exhaust memory. 2^20 values keep one tuple at 8 MiB.
constexpr std::uint32_t max_tuple_length = 1u << 20;

// Whole numbers up to 2^53 are exact doubles, so sums of whole numbers that stay
// below it have the same bits in every order of addition.
constexpr std::uint64_t exact_integer_limit = std::uint64_t(1) << 53;

// An item's counts are packed into the bytes of one 64-bit word: at most 8
// categories, and at most 255 ratings per byte.
constexpr std::uint32_t max_packed_categories = 8;
constexpr std::uint32_t max_packed_count = 255;

// Pair weights of the packed pass: whole numbers of at most 2^20 in magnitude, so that
// an item of 255 ratings sums to less than 2^37, exact at every step and in any order.
constexpr double largest_whole_weight = 1048576.0;

// The per-category pass's blocks together hold at most this many words of tables
// and scratch; beyond it fewer blocks run, so many categories on many threads stay
// within bounds of memory.
constexpr std::uint64_t max_block_words = std::uint64_t(1) << 22;

// The bootstrap holds every replicate's sums at once: at most 2^27 doubles, 1 GiB.
constexpr double max_sums = double(std::uint64_t(1) << 27);

}  // namespace kovrin

#endif
