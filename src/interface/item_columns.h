// Per-item columns of a pooled fit that are filled only when read. Every item with
// the same count profile has the same five terms, so a column is held as each item's
// profile index and each profile's term; R sees an ordinary integer or double vector
// (an ALTREP one) whose entries are looked up on access. Whole-vector access (a
// pointer to the data, a write) makes the plain vector once and keeps it; reading by
// regions (sum(), anyNA(), subsetting, serialisation) does not. The values are those
// an eager spread would write, bit for bit.
#ifndef KOVRIN_INTERFACE_ITEM_COLUMNS_H
#define KOVRIN_INTERFACE_ITEM_COLUMNS_H

#include <Rcpp.h>
#include <R_ext/Altrep.h>
#include <R_ext/Rdynload.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "coefficients/fit.h"

namespace kovrin {

// Each item's profile and each profile's terms (NaN already R's NA), shared by the
// five columns of one fit.
struct ItemSpread {
  std::vector<std::uint32_t> item_profile;
  ItemTerms terms;
};

namespace item_columns {

enum class Column : int { ratings = 0, observed, chance, agreement, chance_agreement };

// What one column's data1 points to.
struct ColumnRef {
  std::shared_ptr<const ItemSpread> spread;
  Column column;

  R_xlen_t size() const { return R_xlen_t(spread->item_profile.size()); }
  const std::vector<double>& reals() const {
    const ItemTerms& t = spread->terms;
    switch (column) {
      case Column::observed: return t.observed;
      case Column::chance: return t.chance;
      case Column::agreement: return t.agreement;
      default: return t.chance_agreement;
    }
  }
  // Entries [from, from + n) into out, by profile.
  template <typename T>
  void fill(const std::vector<T>& by_profile, R_xlen_t from, R_xlen_t n, T* out) const {
    const std::uint32_t* profile = spread->item_profile.data() + from;
    for (R_xlen_t i = 0; i < n; ++i) out[i] = by_profile[profile[i]];
  }
};

inline R_altrep_class_t integer_class;
inline R_altrep_class_t real_class;

inline const ColumnRef& ref_of(SEXP x) { return *static_cast<const ColumnRef*>(R_ExternalPtrAddr(R_altrep_data1(x))); }

inline void release(SEXP pointer) {
  delete static_cast<ColumnRef*>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

inline SEXP make_column(std::shared_ptr<const ItemSpread> spread, Column column) {
  const bool integer = column == Column::ratings;
  SEXP pointer = PROTECT(R_MakeExternalPtr(new ColumnRef{std::move(spread), column}, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(pointer, release, TRUE);
  SEXP out = R_new_altrep(integer ? integer_class : real_class, pointer, R_NilValue);
  UNPROTECT(1);
  return out;
}

inline bool materialised(SEXP x) { return R_altrep_data2(x) != R_NilValue; }

inline R_xlen_t length(SEXP x) { return ref_of(x).size(); }

// The plain vector, made on first need and kept in data2.
inline void* dataptr(SEXP x, Rboolean) {
  if (!materialised(x)) {
    const ColumnRef& ref = ref_of(x);
    const R_xlen_t n = ref.size();
    SEXP plain = PROTECT(Rf_allocVector(ref.column == Column::ratings ? INTSXP : REALSXP, n));
    if (ref.column == Column::ratings) {
      ref.fill(ref.spread->terms.ratings, 0, n, INTEGER(plain));
    } else {
      ref.fill(ref.reals(), 0, n, REAL(plain));
    }
    R_set_altrep_data2(x, plain);
    UNPROTECT(1);
  }
  return DATAPTR(R_altrep_data2(x));
}

inline const void* dataptr_or_null(SEXP x) { return materialised(x) ? DATAPTR(R_altrep_data2(x)) : nullptr; }

// A copy shares the immutable terms until either is written to.
inline SEXP duplicate(SEXP x, Rboolean) {
  if (materialised(x)) return nullptr;
  const ColumnRef& ref = ref_of(x);
  return make_column(ref.spread, ref.column);
}

inline Rboolean inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  Rprintf(" kovrin per-item column (%s)\n", materialised(x) ? "materialised" : "by profile");
  return TRUE;
}

// The number of entries from i that fit in n, clipped to the column.
inline R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n) {
  const R_xlen_t size = ref_of(x).size();
  return i >= size ? 0 : std::min(n, size - i);
}

inline int integer_elt(SEXP x, R_xlen_t i) {
  if (materialised(x)) return INTEGER(R_altrep_data2(x))[i];
  const ColumnRef& ref = ref_of(x);
  return ref.spread->terms.ratings[ref.spread->item_profile[std::size_t(i)]];
}

inline R_xlen_t integer_region(SEXP x, R_xlen_t i, R_xlen_t n, int* out) {
  const R_xlen_t m = region(x, i, n);
  if (materialised(x)) {
    std::memcpy(out, INTEGER(R_altrep_data2(x)) + i, std::size_t(m) * sizeof(int));
  } else {
    ref_of(x).fill(ref_of(x).spread->terms.ratings, i, m, out);
  }
  return m;
}

inline int integer_no_na(SEXP x) {
  if (materialised(x)) return 0;
  for (std::int32_t r : ref_of(x).spread->terms.ratings) {
    if (r == NA_INTEGER) return 0;
  }
  return 1;
}

inline double real_elt(SEXP x, R_xlen_t i) {
  if (materialised(x)) return REAL(R_altrep_data2(x))[i];
  const ColumnRef& ref = ref_of(x);
  return ref.reals()[ref.spread->item_profile[std::size_t(i)]];
}

inline R_xlen_t real_region(SEXP x, R_xlen_t i, R_xlen_t n, double* out) {
  const R_xlen_t m = region(x, i, n);
  if (materialised(x)) {
    std::memcpy(out, REAL(R_altrep_data2(x)) + i, std::size_t(m) * sizeof(double));
  } else {
    ref_of(x).fill(ref_of(x).reals(), i, m, out);
  }
  return m;
}

inline int real_no_na(SEXP x) {
  if (materialised(x)) return 0;
  for (double v : ref_of(x).reals()) {
    if (std::isnan(v)) return 0;
  }
  return 1;
}

}  // namespace item_columns

// The classes, registered once when the library loads.
inline void register_item_columns(DllInfo* dll) {
  using namespace item_columns;
  integer_class = R_make_altinteger_class("kovrin_item_integers", "kovrin", dll);
  real_class = R_make_altreal_class("kovrin_item_reals", "kovrin", dll);
  for (R_altrep_class_t c : {integer_class, real_class}) {
    R_set_altrep_Length_method(c, length);
    R_set_altrep_Duplicate_method(c, duplicate);
    R_set_altrep_Inspect_method(c, inspect);
    R_set_altvec_Dataptr_method(c, dataptr);
    R_set_altvec_Dataptr_or_null_method(c, dataptr_or_null);
  }
  R_set_altinteger_Elt_method(integer_class, integer_elt);
  R_set_altinteger_Get_region_method(integer_class, integer_region);
  R_set_altinteger_No_NA_method(integer_class, integer_no_na);
  R_set_altreal_Elt_method(real_class, real_elt);
  R_set_altreal_Get_region_method(real_class, real_region);
  R_set_altreal_No_NA_method(real_class, real_no_na);
}

// The five per-item columns of a fit, appended to out under the names the eager
// columns have.
inline void append_item_columns(Rcpp::List& out, std::shared_ptr<const ItemSpread> spread) {
  using item_columns::Column;
  const std::pair<Column, const char*> columns[] = {{Column::ratings, "ratings"},
                                                    {Column::observed, "observed_terms"},
                                                    {Column::chance, "chance_terms"},
                                                    {Column::agreement, "agreement"},
                                                    {Column::chance_agreement, "chance_agreement"}};
  for (const auto& [column, name] : columns) out.push_back(Rcpp::RObject(item_columns::make_column(spread, column)), name);
}

}  // namespace kovrin

#endif
