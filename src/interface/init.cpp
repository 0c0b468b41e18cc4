// The .Call routine table and the entry point R calls when it loads the library.
#include <R_ext/Rdynload.h>

#include "bootstrap/resample.h"
#include "interface/bootstrap.h"
#include "chance/chance.h"
#include "chance/held.h"
#include "interface/classical.h"
#include "interface/coding.h"
#include "interface/coefficients.h"
#include "interface/kinds.h"
#include "disagreement/disagreement.h"
#include "distributions/distributions.h"
#include "inference/inference.h"
#include "interface/routine.h"
#include "items/items.h"
#include "interface/weights.h"
#include "interface/long.h"
#include "interface/light.h"
#include "weights/weightings.h"
#include "subsets/subsets.h"
#include "interface/null_tests.h"
#include "interface/sets.h"
#include "interface/code_names.h"
#include "coefficients/work.h"
#include "interface/threads.h"
#include "interface/long_labels.h"
#include "interface/cohen_parts.h"
#include "interface/cohen_bootstrap.h"
#include "interface/agreement_bootstrap.h"
#include "interface/light_parts.h"

namespace {

using kovrin::interface::call_entry;

const R_CallMethodDef call_routines[] = {
    call_entry<&kovrin::quadratic>("_kovrin_quadratic"),
    call_entry<&kovrin::absolute>("_kovrin_absolute"),
    call_entry<&kovrin::nominal>("_kovrin_nominal"),
    call_entry<&kovrin::hubert>("_kovrin_hubert"),
    call_entry<&kovrin::mus_fleiss_cpp>("_kovrin_mus_fleiss_cpp"),
    call_entry<&kovrin::mus_cohen_cpp>("_kovrin_mus_cohen_cpp"),
    call_entry<&kovrin::muds_simple_cpp>("_kovrin_muds_simple_cpp"),
    call_entry<&kovrin::est_and_sd>("_kovrin_est_and_sd"),
    // The plain paths of the three front ends above, for comparing both paths from R.
    call_entry<&kovrin::mus_fleiss_plain_cpp>("_kovrin_mus_fleiss_plain_cpp"),
    call_entry<&kovrin::mus_cohen_plain_cpp>("_kovrin_mus_cohen_plain_cpp"),
    call_entry<&kovrin::muds_plain_cpp>("_kovrin_muds_plain_cpp"),
    call_entry<&kovrin::present_means>("_kovrin_present_means"),
    call_entry<&kovrin::mus_fleiss_threads>("_kovrin_mus_fleiss_threads"),
    call_entry<&kovrin::mus_cohen_threads>("_kovrin_mus_cohen_threads"),
    call_entry<&kovrin::fleiss_held_chance>("_kovrin_fleiss_held_chance"),
    call_entry<&kovrin::cohen_held_chance>("_kovrin_cohen_held_chance"),
    call_entry<&kovrin::chance_from_table>("_kovrin_chance_from_table"),
    call_entry<&kovrin::cohen_chance_from_counts>("_kovrin_cohen_chance_from_counts"),
    // The weight-matrix kernel and its counts alone, beside the eight.
    call_entry<&kovrin::category_pass>("_kovrin_category_pass"),
    call_entry<&kovrin::category_counts>("_kovrin_category_counts"),
    call_entry<&kovrin::complete_pair_terms>("_kovrin_complete_pair_terms"),
    call_entry<&kovrin::pair_disagreements>("_kovrin_pair_disagreements"),
    // The item bootstrap's weighted sums, Light's kappa's resamples, and the
    // generator's uniforms for the tests.
    call_entry<&kovrin::bootstrap_sums>("_kovrin_bootstrap_sums"),
    call_entry<&kovrin::jackknife_sums>("_kovrin_jackknife_sums"),
    call_entry<&kovrin::light_bootstrap>("_kovrin_light_bootstrap"),
    call_entry<&kovrin::light_deleted_groups>("_kovrin_light_jackknife"),
    call_entry<&kovrin::stream_uniforms>("_kovrin_stream_uniforms"),
    // Coding the ratings into category numbers.
    call_entry<&kovrin::code_numbers_on>("_kovrin_code_numbers"),
    call_entry<&kovrin::code_string_ratings>("_kovrin_code_strings"),
    call_entry<&kovrin::read_text_numbers>("_kovrin_read_numbers"),
    // Distribution and quantile functions, for p-values and intervals.
    call_entry<&kovrin::distributions::cdf_values>("_kovrin_cdf"),
    call_entry<&kovrin::distributions::quantile_values>("_kovrin_quantile"),
    // The disagreement kinds and their traits, which R reads when it loads the library.
    call_entry<&kovrin::disagreement_kinds>("_kovrin_disagreement_kinds"),
    // The coefficients fitted in one call each, and the interval every fit reports.
    call_entry<&kovrin::pooled_fit>("_kovrin_pooled_fit"),
    call_entry<&kovrin::cohen_fit>("_kovrin_cohen_fit"),
    call_entry<&kovrin::t_interval_of>("_kovrin_t_interval"),
    call_entry<&kovrin::ordinal_distances>("_kovrin_ordinal_distances"),
    call_entry<&kovrin::weighting_matrix>("_kovrin_weighting_matrix"),
    call_entry<&kovrin::metric_distances>("_kovrin_metric_distances"),
    // Long ratings, and the histograms of count profiles that partial results hold.
    call_entry<&kovrin::long_pooled_fit>("_kovrin_long_pooled_fit"),
    call_entry<&kovrin::long_histogram>("_kovrin_long_histogram"),
    call_entry<&kovrin::merged_histogram>("_kovrin_merged_histogram"),
    call_entry<&kovrin::histogram_pooled_fit>("_kovrin_histogram_pooled_fit"),
    call_entry<&kovrin::long_cohen_fit>("_kovrin_long_cohen_fit"),
    // The classical measures: intraclass correlations, concordance, tolerance,
    // marginal homogeneity and the number of items for Cohen's kappa.
    call_entry<&kovrin::icc_anova_of>("_kovrin_icc_anova"),
    call_entry<&kovrin::icc_form_of>("_kovrin_icc_form"),
    call_entry<&kovrin::kendall_w_of>("_kovrin_kendall_w"),
    call_entry<&kovrin::items_within_of>("_kovrin_items_within"),
    call_entry<&kovrin::marginal_tests_of>("_kovrin_marginal_tests"),
    call_entry<&kovrin::cantor_items_of>("_kovrin_cantor_items"),
    // The tests under the null, and Cohen's kappa under weights in the raters' order.
    call_entry<&kovrin::null_se>("_kovrin_null_se"),
    call_entry<&kovrin::z_tests>("_kovrin_z_tests"),
    call_entry<&kovrin::ordered_cohen>("_kovrin_ordered_cohen"),
    // Ratings that are sets of labels: their distinct sets and the distances between them.
    call_entry<&kovrin::code_set_ratings>("_kovrin_code_sets"),
    call_entry<&kovrin::label_set_distances>("_kovrin_set_distances"),
    // The bootstrap from a seed, from count profiles, and its interval.
    call_entry<&kovrin::streams_of_seed>("_kovrin_seeded_streams"),
    call_entry<&kovrin::pooled_bootstrap>("_kovrin_pooled_bootstrap"),
    call_entry<&kovrin::pooled_jackknife_of>("_kovrin_pooled_jackknife"),
    call_entry<&kovrin::bootstrap_interval_of>("_kovrin_bootstrap_interval"),
    // agreement() and hubert_kappa() fitted in one call each.
    call_entry<&kovrin::agreement_fit_of>("_kovrin_agreement_fit"),
    call_entry<&kovrin::hubert_fit_of>("_kovrin_hubert_fit"),
    // The planner's simulated ratings, from a stream.
    call_entry<&kovrin::simulated_ratings_of>("_kovrin_simulated_ratings"),
    // Each category's kappa against the rest, for summary().
    call_entry<&kovrin::category_kappas_of>("_kovrin_category_kappas"),
    // The core's codes and the work estimates of the budget, which R reads instead of
    // keeping copies.
    call_entry<&kovrin::code_tables>("_kovrin_code_tables"),
    call_entry<&kovrin::work_steps>("_kovrin_work_steps"),
    // The threads that pay on a table's work.
    call_entry<&kovrin::threads_for_work_of>("_kovrin_threads_for_work"),
    // Light's kappa of a table and of long ratings.
    call_entry<&kovrin::light_coefficient>("_kovrin_light_fit"),
    call_entry<&kovrin::long_light_coefficient>("_kovrin_long_light_fit"),
    // The item and rater columns of long data coded, and their repeated pairs found.
    call_entry<&kovrin::labels_in_order_of>("_kovrin_labels_in_order"),
    call_entry<&kovrin::repeated_pairs_of>("_kovrin_repeated_pairs"),
    // Conger's kappa from partial results: a chunk's second pass, and the merged fit.
    call_entry<&kovrin::cohen_chunk_sums_of>("_kovrin_cohen_chunk_sums"),
    call_entry<&kovrin::cohen_parts_fit_of>("_kovrin_cohen_parts_fit"),
    // Conger's and Cohen's kappa: the bootstrap's replicates and jackknife.
    call_entry<&kovrin::cohen_bootstrap_of>("_kovrin_cohen_bootstrap"),
    call_entry<&kovrin::cohen_jackknife_of>("_kovrin_cohen_jackknife"),
    // The agreement coefficient and Hubert's kappa: the bootstrap's replicates and jackknife.
    call_entry<&kovrin::agreement_bootstrap_of>("_kovrin_agreement_bootstrap"),
    call_entry<&kovrin::agreement_jackknife_of>("_kovrin_agreement_jackknife"),
    // Light's kappa from partial results: a chunk's pair cells, its second pass, and the merged fit.
    call_entry<&kovrin::light_pair_cells_of>("_kovrin_light_pair_cells"),
    call_entry<&kovrin::light_chunk_sums_of>("_kovrin_light_chunk_sums"),
    call_entry<&kovrin::light_parts_fit_of>("_kovrin_light_parts_fit"),
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" void R_init_kovrin(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_routines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  kovrin::register_item_columns(dll);
}
