/*
 * Each function here runs its kernel once, on scratch sized to its own argument, so single calls
 * and kernel loops share the same arithmetic.
 */
#include "disagreement/disagreement.h"

#include <utility>

#include "disagreement/kernels.h"

namespace kovrin {

double nominal(arma::vec x) { return kernel::evaluate<kernel::Nominal>(std::move(x)); }

double absolute(arma::vec x) { return kernel::evaluate<kernel::Absolute>(std::move(x)); }

double quadratic(arma::vec x) { return kernel::evaluate<kernel::Quadratic>(std::move(x)); }

double hubert(arma::vec x) { return kernel::evaluate<kernel::Hubert>(std::move(x)); }

DisagreementFn select_disagreement(DisagreementKind kind) {
  // The tag only names a type, so no kernel is built until the returned callable runs; code 7,
  // say, yields evaluate<Hubert>.
  return kernel::with_kernel(disagreement_of(kind), [](auto tag) -> DisagreementFn {
    return kernel::evaluate<typename decltype(tag)::type>;
  });
}

KindTable disagreement_kinds() { return kind_traits; }

}  // namespace kovrin
