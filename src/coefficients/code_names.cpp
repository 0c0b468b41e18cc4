/*
 * Builds the lookup from the bindings' words to the numeric codes of the core's enums. Each entry
 * pairs a string with an enumerator, and the number is taken from the enumerator itself, so
 * renumbering an enum needs no change here. Adding an enumerator does: nothing at compile time
 * notices that its name is absent from the table.
 */
#include "coefficients/code_names.h"

#include "classical/classical.h"
#include "coding/sets.h"
#include "coding/strings.h"
#include "bootstrap/resample.h"
#include "coefficients/agreement.h"
#include "coefficients/null_tests.h"
#include "coefficients/pooled.h"
#include "coefficients/profiles.h"
#include "coefficients/work.h"
#include "distributions/distributions.h"
#include "inference/tests.h"
#include "weights/weightings.h"

namespace kovrin {

namespace {

// Takes any of the enums, so entries of different types can share one NamedCode form. The name is
// kept as a bare pointer, which stays valid because the callers here pass string literals.
template <typename Enum>
NamedCode named(const char* name, Enum code) {
  return {name, static_cast<std::uint32_t>(code)};
}

}  // namespace

// A name has meaning only within its table, so a lookup must choose the table first: "fleiss"
// appears under pooled_chance, chance_type and null_model, each time for a different enum. The
// tables are built anew on each call, and the caller owns the result.
CodeTables code_tables() {
  // The strings are what bindings look up, and they need not match the enumerators: "rater" stands
  // for Counting::per_rater and "ordinal" for PooledChance::coincidence_ordinal. Changing a string
  // breaks callers that use it, while renaming an enumerator does not.
  return {{
      {"alternative",
       {named("greater", Alternative::greater), named("two.sided", Alternative::two_sided),
        named("less", Alternative::less)}},
      {"family",
       {named("normal", distributions::Family::normal), named("t", distributions::Family::t), named("f", distributions::Family::f),
        named("chi_squared", distributions::Family::chi_squared)}},
      {"pooled_chance",
       {named("none", PooledChance::none), named("uniform", PooledChance::uniform), named("gwet", PooledChance::gwet),
        named("fleiss", PooledChance::fleiss), named("coincidence", PooledChance::coincidence),
        named("ordinal", PooledChance::coincidence_ordinal), named("interval", PooledChance::coincidence_interval),
        named("ratio", PooledChance::coincidence_ratio), named("nominal", PooledChance::coincidence_nominal),
        named("fleiss_linear", PooledChance::fleiss_linear), named("fleiss_quadratic", PooledChance::fleiss_quadratic)}},
      {"chance_type", {named("fleiss", ChanceType::fleiss), named("cohen", ChanceType::cohen)}},
      {"metric", {named("nominal", Metric::nominal), named("interval", Metric::interval), named("ratio", Metric::ratio)}},
      {"weighting",
       {named("none", Weighting::none), named("linear", Weighting::linear), named("quadratic", Weighting::quadratic),
        named("ordinal", Weighting::ordinal), named("radical", Weighting::radical), named("ratio", Weighting::ratio),
        named("circular", Weighting::circular), named("bipolar", Weighting::bipolar)}},
      {"scale_source",
       {named("sorted", ScaleSource::sorted), named("given", ScaleSource::given),
        named("declared", ScaleSource::declared), named("ordered", ScaleSource::ordered)}},
      {"set_distance", {named("masi", SetDistance::masi), named("jaccard", SetDistance::jaccard)}},
      {"icc_form",
       {named("oneway_single", classical::IccForm::oneway_single), named("oneway_average", classical::IccForm::oneway_average),
        named("consistency_single", classical::IccForm::consistency_single),
        named("consistency_average", classical::IccForm::consistency_average),
        named("agreement_single", classical::IccForm::agreement_single), named("agreement_average", classical::IccForm::agreement_average)}},
      {"work_estimate",
       {named("subsets", WorkEstimate::subsets), named("fleiss_chance", WorkEstimate::fleiss_chance),
        named("cohen_chance", WorkEstimate::cohen_chance), named("ratio_distances", WorkEstimate::ratio_distances),
        named("ratio_distances_by_largest", WorkEstimate::ratio_distances_by_largest)}},
      {"null_model", {named("cohen", NullModel::cohen), named("fleiss", NullModel::fleiss)}},
      {"counting",
       {named("pooled", Counting::pooled), named("rater", Counting::per_rater), named("pairs", Counting::pairs)}},
      {"table_layout", {named("codes", TableLayout::codes), named("counts", TableLayout::counts)}},
  }};
}

}  // namespace kovrin
