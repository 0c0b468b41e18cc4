// Conversions for the routines that code ratings (coding/): a character table (or a
// factor's integer codes) into words and cells, optional values and categories, and
// the coded ratings out as named lists.
// Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_CODING_H
#define KOVRIN_INTERFACE_CODING_H

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "coding/key_index.h"
#include "coding/numbers.h"
#include "coding/strings.h"
#include "interface/routine.h"

namespace kovrin {

using Categories = std::vector<std::string_view>;

// The strings that are read as missing ratings (coding/strings.h).
struct MissingCodeList {
  std::vector<std::string_view> codes;
};

// Strings, each absent (NA) or a view; a matrix's dimensions are not kept.
struct TextColumn {
  std::vector<std::optional<std::string_view>> strings;
};

// Ratings as strings (each distinct CHARSXP one word; R keeps one CHARSXP per string
// and encoding, so a repeated string is hashed by its address), or as a factor's codes
// 1..K into the categories, whose words the routine fills in.
struct StringRatings {
  WordTable table;
  bool codes = false;
};

namespace interface {

// Views into R's strings, which the call's arguments keep alive.
inline std::string_view view_of(SEXP s) { return {CHAR(s), std::size_t(LENGTH(s))}; }

template <>
inline std::optional<arma::vec> from_r<std::optional<arma::vec>>(SEXP x) {
  if (Rf_isNull(x)) return std::nullopt;
  return from_r<arma::vec>(x);
}

template <>
inline std::optional<Categories> from_r<std::optional<Categories>>(SEXP x) {
  if (Rf_isNull(x)) return std::nullopt;
  if (TYPEOF(x) != STRSXP) throw std::invalid_argument("code_strings(): categories must be strings or NULL");
  Categories out(static_cast<std::size_t>(XLENGTH(x)));
  for (R_xlen_t e = 0; e < XLENGTH(x); ++e) {
    SEXP s = STRING_ELT(x, e);
    if (s == NA_STRING) throw std::invalid_argument("code_strings(): categories must not be missing");
    out[std::size_t(e)] = view_of(s);
  }
  return out;
}

template <>
inline MissingCodeList from_r<MissingCodeList>(SEXP x) {
  if (TYPEOF(x) != STRSXP) throw std::invalid_argument("missing codes must be strings");
  MissingCodeList out;
  for (R_xlen_t e = 0; e < XLENGTH(x); ++e) {
    SEXP s = STRING_ELT(x, e);
    if (s == NA_STRING) throw std::invalid_argument("missing codes must not be NA");
    out.codes.push_back(view_of(s));
  }
  return out;
}

template <>
inline TextColumn from_r<TextColumn>(SEXP x) {
  if (TYPEOF(x) != STRSXP) throw std::invalid_argument("read_numbers(): text must be strings");
  TextColumn out;
  out.strings.resize(static_cast<std::size_t>(XLENGTH(x)));
  for (R_xlen_t e = 0; e < XLENGTH(x); ++e) {
    SEXP s = STRING_ELT(x, e);
    if (s != NA_STRING) out.strings[std::size_t(e)] = view_of(s);
  }
  return out;
}

// A character vector or matrix (a vector is one column), or an integer matrix of codes.
template <>
inline StringRatings from_r<StringRatings>(SEXP x) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  const bool matrix = Rf_length(dim) == 2;
  if (!(TYPEOF(x) == STRSXP || (TYPEOF(x) == INTSXP && matrix))) {
    throw std::invalid_argument("code_strings(): ratings must be strings or a matrix of integer codes");
  }
  StringRatings out;
  WordTable& table = out.table;
  table.n_rows = matrix ? arma::uword(INTEGER(dim)[0]) : arma::uword(XLENGTH(x));
  table.n_cols = matrix ? arma::uword(INTEGER(dim)[1]) : 1;
  const auto n = static_cast<std::size_t>(XLENGTH(x));
  table.cells.resize(n);
  if (TYPEOF(x) == INTSXP) {
    out.codes = true;
    const int* codes = INTEGER(x);
    for (std::size_t e = 0; e < n; ++e) table.cells[e] = codes[e] == NA_INTEGER ? missing_code : codes[e] - 1;
    return out;
  }
  // Many distinct strings make this loop and the table's growth long: both poll.
  StopPoll poll(interrupt_check());
  KeyIndex words;
  for (std::size_t e = 0; e < n; ++e) {
    poll(1);
    SEXP s = STRING_ELT(x, R_xlen_t(e));
    if (s == NA_STRING) {
      table.cells[e] = missing_code;
      continue;
    }
    const std::int32_t word = words.insert(reinterpret_cast<std::uintptr_t>(s), &poll);
    if (std::size_t(word) == table.words.size()) table.words.push_back(view_of(s));
    table.cells[e] = word;
  }
  return out;
}

}  // namespace interface

// The routine behind code_strings(): source is a ScaleSource's number.
inline CodedStrings code_string_ratings(StringRatings ratings, std::optional<Categories> categories, int source,
                                        MissingCodeList missing, StopCheck stop) {
  const Categories given = categories ? std::move(*categories) : Categories();
  if (ratings.codes) ratings.table.words = given;
  return code_strings(ratings.table, static_cast<ScaleSource>(source), given, missing.codes, std::move(stop));
}

// The routine behind read_numbers().
inline TextNumbers read_text_numbers(TextColumn text, MissingCodeList missing) {
  return read_numbers(text.strings, missing.codes);
}

inline SEXP strings_to_r(const std::vector<std::string>& strings) {
  Rcpp::CharacterVector out(strings.size());
  for (std::size_t e = 0; e < strings.size(); ++e) {
    SET_STRING_ELT(out, R_xlen_t(e), Rf_mkCharLenCE(strings[e].data(), int(strings[e].size()), CE_UTF8));
  }
  return out;
}

inline SEXP known_counts_to_r(const arma::vec& counts) {
  if (counts.is_empty()) return R_NilValue;
  return Rcpp::NumericVector(counts.begin(), counts.end());
}

// Beside the result types, where the routine wrapper's unqualified call to_r(result)
// finds them by argument-dependent lookup.
// code_numbers on `threads` threads, the interrupt check last as routines take it.
inline CodedNumbers code_numbers_on(TableView table, std::optional<arma::vec> values, std::uint32_t threads,
                                    StopCheck stop) {
  return code_numbers(table, values, std::move(stop), threads);
}

inline SEXP to_r(const CodedNumbers& coded) {
  return Rcpp::List::create(
      Rcpp::Named("index") = coded.own_index ? R_NilValue : interface::to_r(coded.codes),
      Rcpp::Named("own_index") = coded.own_index,
      Rcpp::Named("scale") = Rcpp::NumericVector(coded.scale.begin(), coded.scale.end()),
      Rcpp::Named("counts") = known_counts_to_r(coded.counts),
      Rcpp::Named("per_item") = Rcpp::IntegerVector(coded.per_item.begin(), coded.per_item.end()),
      Rcpp::Named("per_rater") = Rcpp::IntegerVector(coded.per_rater.begin(), coded.per_rater.end()),
      Rcpp::Named("missing") = coded.missing, Rcpp::Named("infinite") = coded.infinite,
      Rcpp::Named("outside") = Rcpp::NumericVector(coded.outside.begin(), coded.outside.end()));
}

inline SEXP to_r(const CodedStrings& coded) {
  Rcpp::IntegerVector unused(coded.unused.begin(), coded.unused.end());
  unused = unused + 1;
  return Rcpp::List::create(
      Rcpp::Named("index") = interface::to_r(coded.codes), Rcpp::Named("scale") = strings_to_r(coded.scale),
      Rcpp::Named("counts") = known_counts_to_r(coded.counts),
      Rcpp::Named("per_item") = Rcpp::IntegerVector(coded.per_item.begin(), coded.per_item.end()),
      Rcpp::Named("per_rater") = Rcpp::IntegerVector(coded.per_rater.begin(), coded.per_rater.end()),
      Rcpp::Named("missing") = coded.missing,
      Rcpp::Named("missing_by_code") = Rcpp::NumericVector(coded.missing_by_code.begin(), coded.missing_by_code.end()),
      Rcpp::Named("outside") = strings_to_r(coded.outside), Rcpp::Named("unused") = unused);
}

inline SEXP to_r(const TextNumbers& read) {
  Rcpp::RObject first = Rcpp::CharacterVector::create(NA_STRING);
  Rcpp::RObject numbers = R_NilValue;
  if (read.first_text) {
    first = strings_to_r({*read.first_text});
  } else {
    numbers = Rcpp::NumericVector(read.numbers.begin(), read.numbers.end());
  }
  return Rcpp::List::create(
      Rcpp::Named("numbers") = numbers,
      Rcpp::Named("first_text") = first,
      Rcpp::Named("missing_by_code") = Rcpp::NumericVector(read.missing_by_code.begin(), read.missing_by_code.end()));
}

}  // namespace kovrin

#endif
