// The names of the codes by which the bindings select the core's choices, one table
// per enum, so that no binding keeps numbers of its own: each binding reads them once
// and converts names to codes through them. Names are the bindings' own words for
// the choices (R's "two.sided", alpha's metric names for the pooled chance models).
#ifndef KOVRIN_COEFFICIENTS_CODE_NAMES_H
#define KOVRIN_COEFFICIENTS_CODE_NAMES_H

#include <cstdint>
#include <vector>

namespace kovrin {

struct NamedCode {
  const char* name;
  std::uint32_t code;
};

struct CodeTable {
  const char* name;
  std::vector<NamedCode> codes;
};

struct CodeTables {
  std::vector<CodeTable> tables;
};

// Every table, each in code order.
CodeTables code_tables();

}  // namespace kovrin

#endif
