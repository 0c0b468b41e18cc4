// Category codes in a table of ratings (TableView): the one rule for what a code is
// and the one refusal of a code that is none. A code is a category 1..q, stored as a
// 32-bit integer or a double holding that whole number, or missing (missing_code, or
// NaN); every other code is refused with std::invalid_argument naming its entry. The
// readers below all apply the rule; they differ only in how a loop learns of a bad
// code (a flag set without branches, a branch foreseen, or a throw on the spot), so
// each hot loop keeps the form that is fastest for it.
#ifndef KOVRIN_ITEMS_CODES_H
#define KOVRIN_ITEMS_CODES_H

#include <armadillo>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/limits.h"
#include "items/table.h"

namespace kovrin {

inline bool is_missing(std::int32_t code) { return code == missing_code; }
inline bool is_missing(double code) { return std::isnan(code); }

// The rule. Category code - 1 when `inside` (code a whole number in 1..q), else some
// number of no meaning; q <= max_categories.
inline arma::uword category_index(std::int32_t code, arma::uword q, bool& inside) {
  // Codes below 1, the missing one included, wrap to at least max_categories >= q.
  const arma::uword k = arma::uword(std::uint32_t(code) - 1u);
  inside = k < q;
  return k;
}

// Adding 2^52 puts a whole number 0 <= code < 2^52 into the low bits of the sum;
// the sum's bits then count the categories from 2^52, and the sum less 2^52 gives
// back code only when code is that whole number (never for NaN). No undefined
// conversion.
inline arma::uword category_index(double code, arma::uword q, bool& inside) {
  constexpr double shift = 4503599627370496.0;
  const double sum = code + shift;
  std::uint64_t bits;
  std::uint64_t base;
  std::memcpy(&bits, &sum, sizeof bits);
  std::memcpy(&base, &shift, sizeof base);
  const std::uint64_t k = bits - base - 1;
  inside = (sum - shift == code) & (k < q);
  return arma::uword(k);
}

// The one refusal: "the code in row R, column C is X, neither a category 1..q nor
// missing", rows and columns counted from 1 as the caller's table shows them.
[[noreturn, gnu::cold]] void refuse_code(double code, arma::uword row, arma::uword col, arma::uword q);

// The same entry named for a code a computation cannot take: "the code in row R,
// column C is " followed by what.
[[noreturn, gnu::cold]] void refuse_entry(arma::uword row, arma::uword col, const std::string& what);

// Category 0..q-1 of a code, or q for a missing one or one outside the scale, which
// sets `bad`; without branches, for loops where ratings go missing at random.
inline arma::uword category_of(std::int32_t code, arma::uword q, bool& bad) {
  bool inside;
  const arma::uword k = category_index(code, q, inside);
  bad |= !inside & !is_missing(code);
  return std::min(k, q);
}

inline arma::uword category_of(double code, arma::uword q, bool& bad) {
  bool inside;
  const arma::uword k = category_index(code, q, inside);
  bad |= !inside & !is_missing(code);
  // A mask rather than a choice, which compilers may turn into a branch.
  const arma::uword mask = arma::uword(0) - arma::uword(inside);
  return (k & mask) | (q & ~mask);
}

// category_of with a branch, which costs less where ratings are seldom missing, so
// that the branch is foreseen.
template <typename Code>
inline arma::uword likely_category_of(Code code, arma::uword q, bool& bad) {
  bool inside;
  const arma::uword k = category_index(code, q, inside);
  if (inside) return k;
  bad |= !is_missing(code);
  return q;
}

// Category 0..q-1 of the code at (row, col), or q for a missing one; refuses any
// other code on the spot.
template <typename Code>
inline arma::uword checked_category(Code code, arma::uword row, arma::uword col, arma::uword q) {
  bool inside;
  const arma::uword k = category_index(code, q, inside);
  if (inside) return k;
  if (!is_missing(code)) refuse_code(double(code), row, col, q);
  return q;
}

// The same for row `row` of a column (column `col` of the table). Unchecked position.
inline arma::uword category_at(const TableView::Column& column, arma::uword row, arma::uword col, arma::uword q) {
  return column.integers != nullptr ? checked_category(column.integers[row], row, col, q)
                                    : checked_category(column.reals[row], row, col, q);
}

// Refuses, in row order, the first code in rows [begin, end) that is neither a
// category nor missing: where a loop's flag said there is one.
void refuse_first_code(const TableView& codes, arma::uword begin, arma::uword end, arma::uword q);

}  // namespace kovrin

#endif
