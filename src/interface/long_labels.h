// The routines that code the item and rater columns of long data (items/long_labels.h):
// integers, doubles or strings coded in order of first appearance, and the check for
// repeated (item, rater) pairs. Strings are keyed by their CHARSXP, one per string and
// encoding; where two encodings could spell one label the routine declines (NULL) and
// R codes the column itself. Included by init.cpp before the routine table.
#ifndef KOVRIN_INTERFACE_LONG_LABELS_H
#define KOVRIN_INTERFACE_LONG_LABELS_H

#include <cstring>
#include <stdexcept>
#include <vector>

#include "interface/long.h"
#include "interface/routine.h"
#include "items/long_labels.h"

namespace kovrin {

// An integer, double or character vector of labels, without missing values.
struct LabelColumn {
  SEXP x;
};

struct CodedLabels {
  Rcpp::RObject codes;              // 1-based; the labels themselves where they are their own codes
  std::vector<std::uint32_t> first;  // each code's first row, 0-based
  bool decided = true;
};

namespace interface {

template <>
inline LabelColumn from_r<LabelColumn>(SEXP x) {
  const int type = TYPEOF(x);
  if (!(type == INTSXP || type == REALSXP || type == STRSXP) || Rf_isObject(x)) {
    throw std::invalid_argument("labels must be a plain integer, double or character vector");
  }
  return {x};
}

}  // namespace interface

namespace detail {

inline bool non_ascii(SEXP s) {
  const char* c = CHAR(s);
  for (int i = 0; i < LENGTH(s); ++i) {
    if (static_cast<unsigned char>(c[i]) >= 0x80) return true;
  }
  return false;
}

// Whether the distinct CHARSXPs could hold one label twice: a declared encoding other
// than UTF-8, or UTF-8 beside native strings beyond ASCII.
inline bool encodings_mix(SEXP x, const std::vector<std::uint32_t>& first) {
  bool utf8 = false, native_beyond_ascii = false;
  for (const std::uint32_t row : first) {
    SEXP s = STRING_ELT(x, R_xlen_t(row));
    const cetype_t encoding = Rf_getCharCE(s);
    if (encoding == CE_LATIN1 || encoding == CE_BYTES) return true;
    if (encoding == CE_UTF8) utf8 = true;
    if (encoding == CE_NATIVE && non_ascii(s)) native_beyond_ascii = true;
  }
  return utf8 && native_beyond_ascii;
}

template <typename KeyOfRow>
CodedLabels coded_by_key(R_xlen_t n, KeyOfRow key_of_row, StopPoll& poll) {
  Rcpp::IntegerVector codes(n);
  CodedLabels out;
  out.first = code_in_order(std::size_t(n), key_of_row, codes.begin(), 1, poll);
  out.codes = codes;
  return out;
}

}  // namespace detail

inline CodedLabels labels_in_order_of(LabelColumn labels, StopCheck stop) {
  SEXP x = labels.x;
  const R_xlen_t n = XLENGTH(x);
  StopPoll poll(std::move(stop));
  if (TYPEOF(x) == INTSXP) {
    const int* values = INTEGER(x);
    if (labels_are_codes(values, std::size_t(n), 1, poll)) {
      CodedLabels out;
      out.first = first_rows_of_codes(values, std::size_t(n), 1, poll);
      out.codes = x;
      return out;
    }
    return detail::coded_by_key(n, [values](std::size_t row) { return std::uint64_t(std::uint32_t(values[row])); },
                                poll);
  }
  if (TYPEOF(x) == REALSXP) {
    const double* values = REAL(x);
    // 0 and -0 are one label.
    return detail::coded_by_key(n, [values](std::size_t row) {
      const double v = values[row] == 0.0 ? 0.0 : values[row];
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      return bits;
    }, poll);
  }
  const SEXP* strings = STRING_PTR_RO(x);
  CodedLabels out = detail::coded_by_key(
      n, [strings](std::size_t row) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(strings[row])); }, poll);
  if (detail::encodings_mix(x, out.first)) return {R_NilValue, {}, false};
  return out;
}

inline SEXP to_r(CodedLabels&& coded) {
  if (!coded.decided) return R_NilValue;
  Rcpp::IntegerVector first(coded.first.size());
  for (std::size_t c = 0; c < coded.first.size(); ++c) first[R_xlen_t(c)] = int(coded.first[c]) + 1;
  return Rcpp::List::create(Rcpp::Named("codes") = coded.codes, Rcpp::Named("first") = first);
}

struct RepeatedPairs {
  bool any;
};

inline SEXP to_r(RepeatedPairs&& repeated) { return Rf_ScalarLogical(repeated.any); }

// Whether a rater rates an item twice; items and raters are codes 1..n_items, 1..n_raters.
inline RepeatedPairs repeated_pairs_of(Rcpp::IntegerVector items, Rcpp::IntegerVector raters, std::uint32_t n_items,
                              std::uint32_t n_raters, StopCheck stop) {
  if (items.size() != raters.size()) throw std::invalid_argument("items and raters need one entry per rating");
  StopPoll poll(std::move(stop));
  return {has_repeated_pair(items.begin(), raters.begin(), std::size_t(items.size()), n_items, n_raters, 1, poll)};
}

}  // namespace kovrin

#endif
