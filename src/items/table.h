// A read-only view of a table of ratings stored column by column, as doubles (NaN
// for a missing rating) or as 32-bit integers (the smallest int for a missing
// rating), which the per-item computations read without copying it. The interface
// points it at R's own memory for the duration of a call, or at a converted copy
// that the view then owns.
#ifndef KOVRIN_ITEMS_TABLE_H
#define KOVRIN_ITEMS_TABLE_H

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/limits.h"

namespace kovrin {

static_assert(std::numeric_limits<arma::uword>::max() == max_elements, "32-bit Armadillo indices");

class TableView {
 public:
  static constexpr std::int32_t missing_integer = std::numeric_limits<std::int32_t>::min();

  // One column, read as doubles.
  struct Column {
    const double* reals;
    const std::int32_t* integers;
    double operator[](arma::uword i) const {
      if (reals != nullptr) return reals[i];
      const std::int32_t x = integers[i];
      return x == missing_integer ? std::numeric_limits<double>::quiet_NaN() : double(x);
    }
  };

  TableView() = default;
  TableView(const double* reals, arma::uword n_rows, arma::uword n_cols)
      : n_rows(n_rows), n_cols(n_cols), reals_(reals) {}
  TableView(const std::int32_t* integers, arma::uword n_rows, arma::uword n_cols)
      : n_rows(n_rows), n_cols(n_cols), integers_(integers) {}

  // A view that owns its matrix, of doubles or of 32-bit integers.
  template <typename T>
  static TableView of(arma::Mat<T> m) {
    auto held = std::make_shared<const arma::Mat<T>>(std::move(m));
    TableView view(held->memptr(), held->n_rows, held->n_cols);
    view.owned_ = std::move(held);
    return view;
  }

  Column column(arma::uword j) const {
    return {reals_ == nullptr ? nullptr : reals_ + j * n_rows,
            integers_ == nullptr ? nullptr : integers_ + j * n_rows};
  }
  double operator()(arma::uword i, arma::uword j) const { return column(j)[i]; }

  // Rows first..last (inclusive) as a matrix of doubles of their own.
  arma::mat rows(arma::uword first, arma::uword last) const {
    arma::mat block(last - first + 1, n_cols);
    for (arma::uword j = 0; j < n_cols; ++j) {
      const Column c = column(j);
      double* out = block.colptr(j);
      for (arma::uword i = first; i <= last; ++i) out[i - first] = c[i];
    }
    return block;
  }

  arma::mat copy() const { return n_rows == 0 ? arma::mat(0, n_cols) : rows(0, n_rows - 1); }

  bool has_nan() const {
    for (arma::uword j = 0; j < n_cols; ++j) {
      const Column c = column(j);
      for (arma::uword i = 0; i < n_rows; ++i) {
        if (std::isnan(c[i])) return true;
      }
    }
    return false;
  }

  arma::uword n_rows = 0;
  arma::uword n_cols = 0;

 private:
  const double* reals_ = nullptr;
  const std::int32_t* integers_ = nullptr;
  std::shared_ptr<const void> owned_;
};

// The code of a missing rating in a table of 32-bit codes; R's NA_integer_ has this value.
constexpr std::int32_t missing_code = TableView::missing_integer;

}  // namespace kovrin

#endif
