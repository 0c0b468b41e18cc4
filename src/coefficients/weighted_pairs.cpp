/*
 * Decides whether a choice about pairs of ratings can be fitted as a weighted kappa, and fits it.
 * weighted_pair_fit() relies on a choice that fits_weighted_pairs() accepts, then branches on the
 * chance type: Fleiss goes through count profiles and pooled_coefficient(), the other through a
 * weight matrix and cohen_kernel_fit(). The pooled route computes its terms per profile, so they
 * are spread back to rows before the fit is returned.
 */
#include "coefficients/weighted_pairs.h"

#include <string>
#include <utility>

#include "coefficients/cohen.h"
#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "weights/weightings.h"

namespace kovrin {

namespace {

// The Cohen type's fit holds its weights as a q x q matrix; the bindings build none
// beyond this many categories.
constexpr double max_matrix_values = 2048;

// Whatever is not absolute maps to quadratic, so the nominal kind must be handled before this call
// and Hubert's refused by fits_weighted_pairs().
Weighting weighting_of(Disagreement kind) {
  return kind == Disagreement::absolute ? Weighting::linear : Weighting::quadratic;
}

// The rows' terms from their profiles'.
ItemTerms terms_by_row(const Profiles& profiles, const ItemTerms& by_profile, std::uint32_t threads) {
  // The row count comes from item_profile, so the profiles must carry their rows' indices;
  // pooled_pair_fit() passes true to table_profiles() for this.
  const std::size_t n = profiles.item_profile.size();
  ItemTerms rows{std::vector<std::int32_t>(n), std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
                 std::vector<double>(n)};
  spread_item_terms(profiles, by_profile,
                    ItemColumns{rows.ratings.data(), rows.observed.data(), rows.chance.data(), rows.agreement.data(),
                                rows.chance_agreement.data()},
                    threads);
  return rows;
}

// Fleiss' kappa: the identity as 0 x q, the separable weightings as their q values.
Fit pooled_pair_fit(const AgreementTable& table, Disagreement kind, const CoefficientOptions& options,
                    std::uint32_t threads, Trace& trace, const StopCheck& stop) {
  const arma::uword q = table.values.n_elem;
  PooledOptions pooled;
  // Assigning through the base reference copies the shared options only; the pooled fit's own
  // chance field is set next.
  static_cast<CoefficientOptions&>(pooled) = options;
  pooled.chance = kind == Disagreement::nominal    ? PooledChance::fleiss
                  : kind == Disagreement::absolute ? PooledChance::fleiss_linear
                                                   : PooledChance::fleiss_quadratic;
  const arma::mat weights = kind == Disagreement::nominal ? arma::mat(0, q) : arma::mat(table.values);
  const Profiles profiles = trace.time(
      [&] { return table_profiles(table.codes, std::uint32_t(q), true, threads, stop); },
      [&](const Profiles& p) {
        return std::string("count profiles of the codes: ") + p.path + "; " + std::to_string(p.size()) +
               " distinct of " + std::to_string(table.codes.n_rows) + " items";
      });
  PooledResult result = trace.time([&] { return pooled_coefficient(profiles, weights, pooled, stop); },
                                   [](const PooledResult&) {
                                     return std::string("Fleiss' kappa under the kind's weights, in double-double");
                                   });
  Fit fit = std::move(static_cast<Fit&>(result));
  // Replaces one entry per profile with one per row; the old terms are read in full before the
  // assignment overwrites them.
  fit.terms = terms_by_row(profiles, fit.terms, threads);
  return fit;
}

}  // namespace

bool fits_weighted_pairs(const AgreementChoice& choice, double n_values) {
  const Disagreement kind = disagreement_of(choice.kind);
  if (choice.k != 2 || choice.all_raters || kind == Disagreement::hubert) return false;
  // Only distance weights under the Cohen type need the full matrix, so only they meet the bound:
  // 2048 values pass, at 32 MiB of doubles, and 2049 do not.
  return choice.chance == ChanceType::fleiss || kind == Disagreement::nominal || n_values <= max_matrix_values;
}

Fit weighted_pair_fit(const AgreementTable& table, const AgreementChoice& choice, const CoefficientOptions& options,
                      std::uint32_t threads, Trace& trace, StopCheck stop) {
  const Disagreement kind = disagreement_of(choice.kind);
  if (choice.chance == ChanceType::fleiss) return pooled_pair_fit(table, kind, options, threads, trace, stop);
  const arma::mat weights = kind == Disagreement::nominal
                                ? arma::mat(0, table.values.n_elem)
                                : weighting_matrix(std::uint32_t(weighting_of(kind)), table.values);
  return trace.time([&] { return cohen_kernel_fit(table.codes, weights, options, threads, stop); },
                    [](const Fit&) { return std::string("Conger's kappa under the kind's weights, in double-double"); });
}

}  // namespace kovrin
