// The routines of set-valued ratings (coding/sets.h): a character vector of ratings
// to split at a separator, or a list of character vectors, in; the category codes of
// the distinct sets, the sets and their labels out. Included by init.cpp.
#ifndef KOVRIN_INTERFACE_SETS_H
#define KOVRIN_INTERFACE_SETS_H

#include "coding/sets.h"
#include "interface/coding.h"

#include <unordered_map>

namespace kovrin {

// The ratings as R holds them, read while the call keeps them alive.
struct SetCells {
  SEXP x;
};

// The distinct sets as a list of label numbers 1.. .
struct LabelSets {
  std::vector<LabelSet> sets;
};

namespace interface {

template <>
inline SetCells from_r<SetCells>(SEXP x) {
  if (TYPEOF(x) != STRSXP && TYPEOF(x) != VECSXP) {
    throw std::invalid_argument("set ratings must be strings or a list of character vectors");
  }
  return {x};
}

template <>
inline LabelSets from_r<LabelSets>(SEXP x) {
  if (TYPEOF(x) != VECSXP) throw std::invalid_argument("sets must be a list of label numbers");
  LabelSets out;
  for (R_xlen_t s = 0; s < XLENGTH(x); ++s) {
    const Rcpp::IntegerVector labels(VECTOR_ELT(x, s));
    LabelSet set;
    for (int label : labels) {
      if (label == NA_INTEGER || label < 1) throw std::invalid_argument("a label number must be 1 or more");
      set.push_back(std::uint32_t(label - 1));
    }
    std::sort(set.begin(), set.end());
    out.sets.push_back(std::move(set));
  }
  return out;
}

}  // namespace interface

namespace detail {

inline SetRating list_rating(SEXP cell) {
  if (Rf_isNull(cell)) return std::nullopt;
  // A lone logical NA, as list(..., NA) makes it, is a missing rating too.
  if (XLENGTH(cell) == 1 && TYPEOF(cell) == LGLSXP && LOGICAL(cell)[0] == NA_LOGICAL) return std::nullopt;
  if (TYPEOF(cell) != STRSXP) throw std::invalid_argument("each set rating must be a character vector or NULL");
  if (XLENGTH(cell) == 1 && STRING_ELT(cell, 0) == NA_STRING) return std::nullopt;
  std::vector<std::string_view> labels;
  for (R_xlen_t e = 0; e < XLENGTH(cell); ++e) {
    SEXP s = STRING_ELT(cell, e);
    if (s == NA_STRING) throw std::invalid_argument("a set rating holds NA beside labels");
    labels.push_back(interface::view_of(s));
  }
  return labels;
}

}  // namespace detail

// Strings are split at sep, or without one are one label each (a missing string, or
// one that is a missing code once trimmed, is an absent rating); list elements are NULL or NA for an absent rating,
// else the labels.
inline CodedSets code_set_ratings(SetCells cells, TextColumn sep, MissingCodeList missing, std::uint32_t n_rows,
                                  StopCheck stop) {
  const R_xlen_t n = XLENGTH(cells.x);
  std::vector<SetRating> words;
  std::vector<std::int32_t> positions(static_cast<std::size_t>(n), -1);
  if (TYPEOF(cells.x) == VECSXP) {
    for (R_xlen_t c = 0; c < n; ++c) {
      SetRating rating = detail::list_rating(VECTOR_ELT(cells.x, c));
      if (!rating) continue;
      positions[std::size_t(c)] = std::int32_t(words.size());
      words.push_back(std::move(rating));
    }
  } else {
    if (sep.strings.size() > 1 || (sep.strings.size() == 1 && !sep.strings[0])) {
      throw std::invalid_argument("the separator must be one string, or none");
    }
    const MissingCodes codes(missing.codes);
    // R keeps one CHARSXP per string, so a repeated rating is split once.
    std::unordered_map<SEXP, std::int32_t> seen;
    for (R_xlen_t c = 0; c < n; ++c) {
      SEXP s = STRING_ELT(cells.x, c);
      if (s == NA_STRING) continue;
      const auto found = seen.try_emplace(s, std::int32_t(words.size()));
      if (found.second) {
        const std::string_view text = interface::view_of(s);
        if (codes.find(trim_rating(text)) >= 0) {
          words.emplace_back(std::nullopt);
        } else {
          words.emplace_back(sep.strings.empty() ? std::vector<std::string_view>{text}
                                                 : split_labels(text, *sep.strings[0]));
        }
      }
      positions[std::size_t(c)] = words[std::size_t(found.first->second)] ? found.first->second : -1;
    }
  }
  return code_sets(words, positions, n_rows, std::move(stop));
}

inline SEXP to_r(const CodedSets& coded) {
  Rcpp::List sets(coded.sets.size());
  for (std::size_t s = 0; s < coded.sets.size(); ++s) {
    Rcpp::IntegerVector labels(coded.sets[s].size());
    for (std::size_t l = 0; l < coded.sets[s].size(); ++l) labels[R_xlen_t(l)] = int(coded.sets[s][l] + 1);
    sets[R_xlen_t(s)] = labels;
  }
  return Rcpp::List::create(Rcpp::Named("index") = interface::to_r(coded.codes), Rcpp::Named("sets") = sets,
                            Rcpp::Named("labels") = strings_to_r(coded.labels));
}

inline arma::mat label_set_distances(LabelSets sets, std::uint32_t kind) { return set_distances(sets.sets, kind); }

}  // namespace kovrin

#endif
