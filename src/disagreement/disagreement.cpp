#include "disagreement/disagreement.h"

#include "disagreement/kernels.h"

namespace kovrin {

double nominal(arma::vec x) { return kernel::Nominal(x.n_elem)(x.memptr(), x.n_elem); }

double absolute(arma::vec x) { return kernel::Absolute(x.n_elem)(x.memptr(), x.n_elem); }

double quadratic(arma::vec x) { return kernel::Quadratic(x.n_elem)(x.memptr(), x.n_elem); }

double hubert(arma::vec x) { return kernel::Hubert(x.n_elem)(x.memptr(), x.n_elem); }

DisagreementFn select_disagreement(DisagreementKind kind) {
  switch (kind) {
    case 0:
      return nominal;
    case 1:
      return absolute;
    case 2:
      return quadratic;
    default:
      return hubert;
  }
}

}  // namespace kovrin
