// Numeric ratings into category codes. A table of doubles (NaN missing) or 32-bit
// integers (missing_code missing) is coded on its scale: the sorted distinct present
// values, or the sorted values the caller gives. code_numbers chooses the path in one
// place: whole numbers over a span of at most max_dense_span values are coded by
// arithmetic from one counting scan (coding/scan.h), and ratings that are already
// 1..K with every code used are their own codes and are not copied; other tables are
// coded by hashing the values. The result reports what the caller refuses or tells
// the user, rather than throwing: an infinite rating, ratings outside given values.
#ifndef KOVRIN_CODING_NUMBERS_H
#define KOVRIN_CODING_NUMBERS_H

#include <armadillo>

#include <optional>
#include <string_view>
#include <vector>

#include "coding/scan.h"
#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

// Whole-number ratings spanning at most this many values are coded by arithmetic
// instead of hashing: on large tables several times faster.
constexpr double max_dense_span = 1e6;

// Ratings outside given values that a result keeps: the first distinct ones in the
// table's column-major order, enough to show five and tell whether there are more.
constexpr std::size_t outside_kept = 6;

struct CodedNumbers {
  // Entry (i, j): the position 1..K of the rating in scale, missing_code where it is
  // missing (or outside given values). Empty where own_index holds or a rating is
  // infinite.
  arma::imat codes;
  bool own_index = false;  // the ratings are their own codes: the table itself
  arma::vec scale;         // sorted; empty if no rating is present and no values are given
  arma::vec counts;        // ratings of each category, where the dense path knew them; else empty
  arma::ivec per_item;     // present ratings of each item (row)
  arma::ivec per_rater;    // present ratings of each rater (column)
  double missing = 0;      // number of missing ratings
  bool infinite = false;   // a rating is infinite: every other member is left empty
  arma::vec outside;       // present ratings that are not among the given values (see outside_kept)
};

// values, if given, must be distinct and not NaN (the caller checks them); its order
// does not matter and its unused values stay on the scale. Time linear in the
// ratings, plus sorting the distinct values; reports its work to a StopPoll of stop.
// The dense path reads blocks of rows on `threads` threads, with the same result.
CodedNumbers code_numbers(TableView table, const std::optional<arma::vec>& values, StopCheck stop,
                          std::uint32_t threads = 1);

// The number a cleaned string writes, if it is a decimal number: an optional sign,
// digits with at most one decimal point among or around them (at least one digit),
// an optional exponent (e or E, optional sign, digits). Read in the C locale and
// rounded correctly. No hex, no "inf" or "nan", no thousands separators; a number
// beyond the range of a double (overflowing, or underflowing to zero from a nonzero
// mantissa) is not read as one.
std::optional<double> read_decimal(std::string_view cleaned);

// Strings that may hold numbers: each cleaned, those equal to a missing code (see
// coding/strings.h) or absent (nullopt) missing, the others read by read_decimal.
struct TextNumbers {
  std::vector<double> numbers;          // NaN where missing; empty unless every present string is a number
  std::optional<std::string> first_text;  // the first present cleaned string that is not a number
  std::vector<double> missing_by_code;  // strings read as each missing code
};

TextNumbers read_numbers(const std::vector<std::optional<std::string_view>>& strings,
                         const std::vector<std::string_view>& missing_codes);

}  // namespace kovrin

#endif
