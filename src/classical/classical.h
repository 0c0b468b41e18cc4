// The classical measures of agreement on interval, ranked and categorical ratings:
// intraclass correlations from the analysis of variance, Kendall's coefficient of
// concordance, agreement within a tolerance, the tests of marginal homogeneity with
// Bangdiwala's B, and Cantor's number of items for testing Cohen's kappa.
//
// Contract: tables are TableViews (items in rows, raters in columns; NaN or the
// missing integer for a missing rating); codes are 1..q. Nothing throws for data:
// an undefined quantity is NaN. Arguments out of their domain throw
// std::invalid_argument with a message that names them. Results do not depend on
// the order of the items.
#ifndef KOVRIN_CLASSICAL_CLASSICAL_H
#define KOVRIN_CLASSICAL_CLASSICAL_H

#include <armadillo>

#include <array>
#include <cstdint>

#include "items/table.h"

namespace kovrin::classical {

// Mean squares of the one-way analysis of variance (items as groups, unbalanced when
// ratings are missing, with Searle's n0 for the group size) and, on items that hold
// every rater's rating, of the two-way one (items by raters). Items without any
// rating are left out and counted; the two-way terms are NaN where a used item
// lacks a rating.
struct IccAnova {
  double n_items = 0;         // items with at least one rating
  double n_raters = 0;        // columns
  double n_ratings = 0;
  double empty_items = 0;     // items without a rating, left out
  double incomplete_items = 0;  // used items that lack some rating
  double ms_between = NAN, df_between = NAN;  // items
  double ms_within = NAN, df_within = NAN;    // ratings around their item's mean
  double n0 = NAN;                            // the mean group size of the unbalanced design
  double ms_raters = NAN, df_raters = NAN;    // two-way only
  double ms_error = NAN, df_error = NAN;      // two-way only
};

IccAnova icc_anova(const TableView& ratings);

// The fields of IccAnova by name, in the one order every binding passes them in.
constexpr std::array<double IccAnova::*, 14> anova_fields = {
    &IccAnova::n_items,   &IccAnova::n_raters,   &IccAnova::n_ratings,        &IccAnova::empty_items,
    &IccAnova::incomplete_items, &IccAnova::ms_between, &IccAnova::df_between, &IccAnova::ms_within,
    &IccAnova::df_within, &IccAnova::n0,         &IccAnova::ms_raters,        &IccAnova::df_raters,
    &IccAnova::ms_error,  &IccAnova::df_error};
constexpr std::array<const char*, 14> anova_names = {
    "n_items",   "n_raters", "n_ratings", "empty_items", "incomplete_items", "ms_between", "df_between",
    "ms_within", "df_within", "n0",       "ms_raters",   "df_raters",        "ms_error",   "df_error"};

// The forms of McGraw & Wong (1996), by model, type and unit.
enum class IccForm : std::uint32_t {
  oneway_single = 0,
  oneway_average = 1,
  consistency_single = 2,
  consistency_average = 3,
  agreement_single = 4,
  agreement_average = 5,
};

// One form's estimate, its F test against r0 (statistic, both df, upper-tail
// p-value) and its F interval at level.
struct IccResult {
  double estimate = NAN;
  double statistic = NAN, df1 = NAN, df2 = NAN, p_value = NAN;
  double lower = NAN, upper = NAN;
};

IccResult icc_form(const IccAnova& anova, IccForm form, double r0, double level);

// Kendall's W of the raters' rankings of the items (ties at their mean rank), with
// or without the correction for ties; its chi-squared statistic on n - 1 df and the
// mean Spearman correlation it implies. Refuses a table with a missing rating.
struct Concordance {
  double w = NAN, statistic = NAN, df = NAN, p_value = NAN, mean_spearman = NAN;
  double n_items = 0, n_raters = 0, tie_sum = 0;  // tie_sum: the sum of t^3 - t
};

Concordance kendall_w(const TableView& ratings, bool correct);

// Items whose ratings all lie within tolerance of each other (max - min <= tolerance),
// among the items with at least two ratings.
struct WithinTolerance {
  double agreeing = 0, rated = 0;
};

WithinTolerance items_within(const TableView& ratings, double tolerance);

// Marginal homogeneity of m raters on q categories, on the items every rater rated
// (the others are counted and left out), over the categories some rating used: the
// Wald statistic of the raters' shares against the last rater's, with the items'
// covariance uncentred (Stuart-Maxwell for two raters) and centred (Bhapkar), on
// (m - 1)(q' - 1) df; NaN where that covariance is singular. Cochran's Q (McNemar's
// for two raters) where q' = 2, with and without the continuity correction (two
// raters only). Each rater's count of each category. Two raters' q x q table and
// Bangdiwala's B.
struct MarginalTests {
  double stuart_maxwell = NAN, bhapkar = NAN, df = NAN;
  double cochran_q = NAN, mcnemar_corrected = NAN;
  double n_used = 0, dropped = 0;
  arma::mat rater_counts;  // m x q
  arma::mat table;         // q x q for two raters, else empty
  double bangdiwala = NAN;
};

MarginalTests marginal_tests(const TableView& codes, std::uint32_t n_categories);

// Bangdiwala's B of a square table of counts: the sum of squared diagonal counts over
// the sum of the products of the matching row and column totals.
double bangdiwala_b(const arma::mat& table);

// Cantor's (1996) number of items, rounded up, for testing Cohen's kappa of two
// raters on two categories: kappa0 under the null, kappa1 under the alternative,
// shares p1 and p2 of the first category, one- or two-sided.
double cantor_items(double kappa0, double kappa1, double p1, double p2, double sig_level, double power,
                    bool two_sided);

// The large-sample variance of Cohen's kappa times n (Fleiss, Cohen & Everitt 1969),
// for the 2 x 2 table with margins p1, p2 and kappa; NaN where no such table exists.
double kappa_variance_2x2(double kappa, double p1, double p2);

}  // namespace kovrin::classical

#endif
