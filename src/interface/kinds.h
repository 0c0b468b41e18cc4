// Conversion for the routine that hands R the disagreement kinds: a data frame with
// one row per kind in code order (name, code, whole_numbers, distances), so that R
// keeps no table of its own. Included by init.cpp before the routine table.
#ifndef KOVRIN_INTERFACE_KINDS_H
#define KOVRIN_INTERFACE_KINDS_H

#include "disagreement/disagreement.h"
#include "interface/routine.h"

namespace kovrin {

// Beside KindTraits, where the routine wrapper's unqualified to_r(result) finds it.
inline SEXP to_r(const KindTable& kinds) {
  const int n = static_cast<int>(kinds.size());
  Rcpp::CharacterVector name(n);
  Rcpp::IntegerVector code(n);
  Rcpp::LogicalVector whole_numbers(n);
  Rcpp::LogicalVector distances(n);
  for (int i = 0; i < n; ++i) {
    name[i] = kinds[i].name;
    code[i] = i;
    whole_numbers[i] = kinds[i].whole_numbers;
    distances[i] = kinds[i].distances;
  }
  return Rcpp::DataFrame::create(Rcpp::Named("name") = name, Rcpp::Named("code") = code,
                                 Rcpp::Named("whole_numbers") = whole_numbers,
                                 Rcpp::Named("distances") = distances, Rcpp::Named("stringsAsFactors") = false);
}

}  // namespace kovrin

#endif
