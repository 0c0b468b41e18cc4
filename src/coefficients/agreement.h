// The agreement coefficient 1 - mean(a) / mean(b) over k-subsets of raters with
// Fleiss- or Cohen-type chance (Fleiss', Conger's and Hubert's kappa under the
// disagreement kinds), in one call: the router that picks each part's path, the work
// those paths take, and the finish.
//
// Item i has its observed disagreement a_i, the mean over the k-subsets of its
// present ratings (all of them at once for Hubert's kappa on an incomplete table),
// and its chance disagreement b_i (chance/held.h, chance/chance.h). Where items have
// too few ratings, a_i becomes (n / n') a_i + (1 - n / n') mean(b) over the n' items
// with enough, mean(b) for the others. The estimate and its variance term are those
// of inference/inference.h (the factor k on b), the standard error, interval and test
// those of inference/tests.h. Means are formed as R's mean() forms them (a long double
// sum, then its correction), so that the results keep their bits across bindings.
//
// Paths (one router, AgreementPlan, which the work estimate reads):
//   weighted pairs  k = 2 under the nominal, absolute and quadratic kinds (the Cohen
//                   type under distances on a scale it can weigh): the fit of Fleiss'
//                   or Conger's kappa under the kind's weights (weighted_pairs.h),
//                   its means and terms of disagreement times the largest of two
//                   values (0 on a scale of one value, where every pair agrees);
//   complete table
//     closed form   hubert, or the Cohen type with k = 2, where enumerating the chance
//                   tuples would take more than 1e8 evaluations: terms from per-value
//                   tables;
//     pair walk     k = 2 where the table of terms (K^2, times C for the Cohen type) is
//                   no larger than the ratings: both terms in one walk over the codes;
//     enumeration   every other case: the chance tuples enumerated per item;
//   missing ratings
//     pair pass     k = 2 (not all raters at once) and K^2 no larger than the ratings:
//                   the per-category pass gives the observed terms and the counts;
//     per-value     every other case: subset means, chance from per-value tables.
#ifndef KOVRIN_COEFFICIENTS_AGREEMENT_H
#define KOVRIN_COEFFICIENTS_AGREEMENT_H

#include <armadillo>

#include <cstdint>
#include <vector>

#include "coefficients/fit.h"
#include "common/trace.h"
#include "common/vocabulary.h"
#include "disagreement/disagreement.h"
#include "items/table.h"

namespace kovrin {

enum class ChanceType : std::uint32_t { fleiss = 0, cohen = 1 };

struct AgreementChoice {
  DisagreementKind kind = 0;
  ChanceType chance = ChanceType::fleiss;
  std::uint32_t k = 2;      // the raters compared at a time; the number of raters for Hubert's kappa
  bool all_raters = false;  // compare all of an item's present ratings at once
};

// The shape a plan is made for.
struct AgreementShape {
  double n_items = 0;
  double n_raters = 0;
  double n_values = 0;
  bool complete = true;
};

enum class AgreementPath : std::uint32_t { closed_form, pair_walk, enumeration, pair_pass, per_value, weighted_pairs };

// Which path each part takes, what it costs and what it cannot enumerate.
struct AgreementPlan {
  AgreementPath path = AgreementPath::enumeration;
  double steps = 0;                 // the work estimate (R's ?work_budget)
  bool too_many_subsets = false;    // C(C, k) > 2^31 - 1 where subsets are enumerated
  bool too_many_tuples = false;     // K^(k - 1) > 2^31 - 1 where tuples are enumerated
  bool too_many_groups = false;     // the Cohen type's C(C, k) k groups beyond 2^26 entries
  bool refused() const { return too_many_subsets || too_many_tuples || too_many_groups; }
};

// The plan of a fit; pure arithmetic on the shape.
AgreementPlan agreement_plan(const AgreementShape& shape, const AgreementChoice& choice);

// What path, in words, for the trace.
const char* path_name(AgreementPath path);

// The table a fit reads: numbers are the values the kinds score (items in rows,
// raters in columns, NaN or the missing integer for a missing rating), codes the
// same ratings as category numbers 1..K of values (they may be the same view);
// category_totals, if not empty, the ratings in each category (as the coding counted
// them). Every item and rater has a rating.
struct AgreementTable {
  TableView numbers;
  TableView codes;
  arma::vec values;
  arma::vec category_totals;
  bool complete = true;
};

struct AgreementFit {
  AgreementPlan plan;
  bool computed = false;  // false: refused by the plan or beyond max_work, nothing done
  std::uint64_t n_paired = 0;
  double largest = 0;     // the largest disagreement of two values; NaN where undefined
  Inference inference;
  double observed = 0;    // mean(a)
  double chance = 0;      // mean(b)
  bool chance_is_total = false;
  std::vector<std::int32_t> ratings;
  arma::vec a, b, observed_terms, agreement, chance_agreement;
};

// The fit, or only its plan where the plan refuses or its steps exceed max_work.
// With no item of enough ratings n_paired is 0 and nothing past the terms is set.
// Refusals of the routines it calls propagate.
AgreementFit agreement_fit(const AgreementTable& table, const AgreementChoice& choice,
                           const CoefficientOptions& options, double max_work, std::uint32_t threads, Trace& trace,
                           StopCheck stop);

// R's mean(): a long double sum divided by n, corrected by the mean of the deviations.
double r_mean(const arma::vec& x);

}  // namespace kovrin

#endif
