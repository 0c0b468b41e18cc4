/*
 * Builds the refusal of a bad code, from the scan that finds it to the one throw in refuse_entry.
 */
#include "items/codes.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace kovrin {

void refuse_entry(arma::uword row, arma::uword col, const std::string& what) {
  throw std::invalid_argument("the code in row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) +
                              " is " + what);
}

void refuse_code(double code, arma::uword row, arma::uword col, arma::uword q) {
  // A stream shows 7.0 as 7, where std::to_string would give 7.000000.
  std::ostringstream shown;
  shown << code;
  refuse_entry(row, col, shown.str() + ", neither a category 1.." + std::to_string(q) + " nor missing");
}

void refuse_first_code(const TableView& codes, arma::uword begin, arma::uword end, arma::uword q) {
  for (arma::uword i = begin; i < end; ++i) {
    // The returned category is dropped; only the throw matters, and clean rows pass silently.
    for (arma::uword j = 0; j < codes.n_cols; ++j) category_at(codes.column(j), i, j, q);
  }
}

}  // namespace kovrin
