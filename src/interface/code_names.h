// Conversion for the routines that hand R the core's codes and work estimates: the
// code tables as a named list of named integer vectors, read once when the package
// loads. Included by init.cpp before the routine table.
#ifndef KOVRIN_INTERFACE_CODE_NAMES_H
#define KOVRIN_INTERFACE_CODE_NAMES_H

#include "coefficients/code_names.h"
#include "interface/routine.h"

namespace kovrin {

// Beside CodeTables, where the routine wrapper's unqualified to_r(result) finds it.
inline SEXP to_r(const CodeTables& tables) {
  Rcpp::List out;
  for (const CodeTable& table : tables.tables) {
    Rcpp::IntegerVector codes;
    Rcpp::CharacterVector names;
    for (const NamedCode& code : table.codes) {
      codes.push_back(int(code.code));
      names.push_back(code.name);
    }
    codes.names() = names;
    out.push_back(codes, table.name);
  }
  return out;
}

}  // namespace kovrin

#endif
