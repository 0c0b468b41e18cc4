// Coding a table of ratings into category numbers. scan_ratings reads the table once,
// where R keeps it (doubles, NaN = missing, or 32-bit integers), and finds everything
// the choice of a scale needs: whether ratings are missing or infinite, and whether
// all are whole numbers within a narrow span, then with the count of each value, from
// which the caller reads the extremes and the values used; on the way it counts the
// present ratings of each item and each rater. code_ratings then maps a
// table of such whole numbers to their category numbers in one more pass, where the
// ratings are not already their own category numbers.
#ifndef KOVRIN_CODING_SCAN_H
#define KOVRIN_CODING_SCAN_H

#include <armadillo>

#include <cstdint>
#include <limits>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin {

struct RatingScan {
  double missing = 0;     // number of missing ratings
  bool infinite = false;  // a present rating is infinite (the scan stops at the first)
  // Whether counts holds, for each whole number lowest..highest in turn, how many
  // ratings have that value: all ratings are whole and highest - lowest < max_span.
  bool dense = false;
  double lowest = std::numeric_limits<double>::quiet_NaN();
  double highest = std::numeric_limits<double>::quiet_NaN();
  arma::vec counts;
  arma::ivec per_item;   // present ratings of each item (row)
  arma::ivec per_rater;  // present ratings of each rater (column)
};

// One pass over table. Values are counted in a window of consecutive whole numbers
// that grows geometrically around the values met, up to max_span values (max_span
// below 1 counts nothing); a value that is not whole or lies farther off ends the
// counting, not the scan. Time linear in the ratings, memory in n_rows + max_span.
// Reports its work to a StopPoll of stop. Blocks of rows are read on `threads`
// threads; the result does not depend on their number.
RatingScan scan_ratings(TableView table, double max_span, StopCheck stop, std::uint32_t threads = 1);

// Entry (i, j): codes[x - lowest] for the rating x in row i and column j, NA (the
// smallest int) where it is missing. Every present rating must be a whole number
// with 0 <= x - lowest < codes.n_elem, else std::out_of_range. One pass, reported to
// a StopPoll of stop, on `threads` threads.
arma::imat code_ratings(TableView table, double lowest, arma::ivec codes, StopCheck stop,
                        std::uint32_t threads = 1);

}  // namespace kovrin

#endif
