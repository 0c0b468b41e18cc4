// Ratings written as UTF-8 strings into category codes.
//
// Cleaning. trim_rating drops white space at both ends, and U+FEFF (the byte-order
// mark) among the leading white space, where white space is exactly the 29 code
// points Python's str.isspace() accepts: U+0009-U+000D, U+001C-U+001F, U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. A
// cleaned string cleans to itself. A string empty after cleaning is a blank.
// Missing codes. A rating whose cleaned string equals a cleaned missing code (by
// default only the blank) is a missing rating, counted under the first code it
// equals; so is a declared level that equals one. Ordered levels and their ratings
// are the declared scale and are never read as missing. Bytes are taken as they are: a
// code point is recognised only by its exact UTF-8 encoding, so invalid UTF-8 is
// kept byte for byte and never refused.
//
// Scale. The sorted distinct cleaned strings, in byte order (which is the code-point
// order of UTF-8); or categories given by the caller, in their order, untrimmed;
// or the levels of unordered factors, cleaned, missing codes dropped, the first of repeats
// kept; or the levels of an ordered factor as they are, whose ratings are not
// cleaned either. Of declared levels (unordered or ordered factors) the result names
// those no rating uses; they stay on the scale.
//
// The table is dictionary coded: each cell is a position in a list of words (which
// may repeat), so that a table of few distinct strings is cleaned and hashed once
// per word, not once per cell.
#ifndef KOVRIN_CODING_STRINGS_H
#define KOVRIN_CODING_STRINGS_H

#include <armadillo>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/vocabulary.h"

namespace kovrin {

std::string_view trim_rating(std::string_view text);

enum class ScaleSource : int { sorted = 0, given = 1, declared = 2, ordered = 3 };

struct WordTable {
  std::vector<std::string_view> words;
  std::vector<std::int32_t> cells;  // column-major: a position in words, or missing_code
  arma::uword n_rows = 0;
  arma::uword n_cols = 0;
};

struct CodedStrings {
  arma::imat codes;                // 1..K, missing_code where missing, blank or outside the scale
  std::vector<std::string> scale;  // empty if sorted and no rating is present
  arma::vec counts;                // ratings of each category; empty if no rating is present
  arma::ivec per_item;             // present ratings of each item (row)
  arma::ivec per_rater;            // present ratings of each rater (column)
  double missing = 0;              // missing ratings, those read as missing codes included
  std::vector<double> missing_by_code;  // ratings read as each missing code, in the codes' order
  // Cleaned ratings not on a given scale: the first distinct ones in column-major
  // order, at most outside_kept (coding/numbers.h).
  std::vector<std::string> outside;
  arma::uvec unused;  // positions 0.. in scale of declared levels no rating uses
};

// The missing codes a caller gives when it gives none: the blank.
const std::vector<std::string_view>& blank_only();

// Missing codes, cleaned: which one a cleaned rating equals. The first of codes that
// clean alike is the one counted.
class MissingCodes {
 public:
  explicit MissingCodes(const std::vector<std::string_view>& codes);
  // The position of cleaned among the codes given, or -1.
  std::int32_t find(std::string_view cleaned) const;
  std::size_t size() const { return n_codes_; }

 private:
  std::unordered_map<std::string_view, std::int32_t> positions_;
  std::size_t n_codes_;
};

// categories: the given values, or the levels, for every source but sorted (which
// ignores them). Throws std::invalid_argument for a cell outside the words or an
// unknown source. Linear in cells plus words plus codes; reports its work to a
// StopPoll of stop.
CodedStrings code_strings(const WordTable& table, ScaleSource source, const std::vector<std::string_view>& categories,
                          const std::vector<std::string_view>& missing_codes, StopCheck stop);

}  // namespace kovrin

#endif
