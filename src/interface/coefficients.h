// The coefficients' routines: a table (of codes, or of counts per category) in, one
// fitted coefficient out as a named list. Per-row terms that are undefined come back
// as R's NA. Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_COEFFICIENTS_H
#define KOVRIN_INTERFACE_COEFFICIENTS_H

#include "coefficients/agreement.h"
#include "coefficients/cohen.h"
#include "coefficients/pooled.h"
#include "common/trace.h"
#include "interface/item_columns.h"
#include "interface/routine.h"

#include <stdexcept>

namespace kovrin {

// A core result and the steps it took; verbose: whether the steps go back to R.
template <typename Result>
struct Traced {
  Result result;
  Trace trace;
  bool verbose;
};

// compute(trace) on a fresh trace.
template <typename Compute>
auto traced(std::uint32_t verbose, Compute&& compute) {
  Trace trace;
  auto result = compute(trace);
  return Traced<decltype(result)>{std::move(result), std::move(trace), verbose != 0};
}

// A pooled fit and the profiles that give each item its terms.
struct PooledParts {
  PooledResult result;
  Profiles profiles;
};
using PooledFit = Traced<PooledParts>;

inline PooledFit pooled_fit(TableView table, std::uint32_t layout, arma::mat weights, std::uint32_t chance,
                            double population, double level, std::uint32_t alternative, std::uint32_t threads,
                            std::uint32_t verbose, StopCheck stop) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  const bool counts = TableLayout(layout) == TableLayout::counts;
  return traced(verbose, [&](Trace& trace) {
    Profiles profiles = trace.time(
        [&] {
          return counts ? count_profiles(table, true, stop)
                        : table_profiles(table, std::uint32_t(weights.n_rows == 0 ? weights.n_cols : weights.n_rows),
                                         true, threads, stop);
        },
        [&](const Profiles& p) {
          return std::string(counts ? "count profiles of the counts per category: " : "count profiles of the codes: ") +
                 p.path + "; " + std::to_string(p.size()) + " distinct of " + std::to_string(table.n_rows) + " items";
        });
    PooledResult result = trace.time([&] { return pooled_coefficient(profiles, weights, options, stop, threads); },
                                     [](const PooledResult&) {
                                       return std::string("finish from the profiles, in double-double");
                                     });
    return PooledParts{std::move(result), std::move(profiles)};
  });
}

// The interval of inference/tests.h as c(lower, upper).
inline arma::rowvec t_interval_of(double estimate, double se, double n_items, double level, double lowest) {
  const Interval interval = t_interval(estimate, se, n_items, level, lowest);
  return {interval.lower, interval.upper};
}

namespace detail {

// R's NA where the core has NaN, in place.
inline void with_na(std::vector<double>& x) {
  for (double& v : x) {
    if (std::isnan(v)) v = NA_REAL;
  }
}

}  // namespace detail

// The estimate and its inference, appended to out.
inline void append_inference(Rcpp::List& out, const Inference& inference) {
  out.push_back(inference.estimate, "estimate");
  out.push_back(inference.se, "se");
  out.push_back(inference.df, "df");
  out.push_back(inference.variance, "variance");
  out.push_back(Rcpp::NumericVector::create(Rcpp::Named("lower") = inference.interval.lower,
                                            Rcpp::Named("upper") = inference.interval.upper),
                "conf_int");
  out.push_back(inference.p_value, "p_value");
}

// The fit's numbers; its per-item columns are added by the caller.
inline Rcpp::List summary_to_r(const Fit& fit) {
  Rcpp::List out;
  append_inference(out, fit.inference);
  out.push_back(fit.observed, "observed");
  out.push_back(fit.chance, "chance");
  out.push_back(double(fit.n_items), "n_items");
  out.push_back(double(fit.n_paired), "n_paired");
  out.push_back(double(fit.n_ratings), "n_ratings");
  out.push_back(fit.chance_is_total, "chance_is_total");
  return out;
}

// n rows of terms, each row's from row(i) of terms (NaN as R's NA).
template <typename RowOf>
void append_terms(Rcpp::List& out, ItemTerms terms, R_xlen_t n, RowOf row_of, std::uint32_t threads) {
  for (auto* column : {&terms.observed, &terms.chance, &terms.agreement, &terms.chance_agreement}) {
    detail::with_na(*column);
  }
  Rcpp::IntegerVector ratings = Rcpp::no_init(n);
  Rcpp::NumericVector observed = Rcpp::no_init(n);
  Rcpp::NumericVector chance = Rcpp::no_init(n);
  Rcpp::NumericVector agreement = Rcpp::no_init(n);
  Rcpp::NumericVector chance_agreement = Rcpp::no_init(n);
  row_of(terms, ItemColumns{ratings.begin(), observed.begin(), chance.begin(), agreement.begin(),
                            chance_agreement.begin()},
         threads);
  out.push_back(ratings, "ratings");
  out.push_back(observed, "observed_terms");
  out.push_back(chance, "chance_terms");
  out.push_back(agreement, "agreement");
  out.push_back(chance_agreement, "chance_agreement");
}

// The steps as a data frame of step and seconds.
inline SEXP trace_to_r(const Trace& trace) {
  Rcpp::CharacterVector step;
  Rcpp::NumericVector seconds;
  for (const TraceStep& s : trace.steps()) {
    step.push_back(s.step);
    seconds.push_back(s.seconds);
  }
  return Rcpp::DataFrame::create(Rcpp::Named("step") = step, Rcpp::Named("seconds") = seconds,
                                 Rcpp::Named("stringsAsFactors") = false);
}

// Each result's fields, for traced_to_r, which adds the trace last. The per-item
// columns are held by profile and filled only when read (item_columns.h).
inline Rcpp::List fields_to_r(PooledParts& fitted, Trace&) {
  PooledResult& fit = fitted.result;
  Rcpp::List out = summary_to_r(fit);
  for (auto* column : {&fit.terms.observed, &fit.terms.chance, &fit.terms.agreement, &fit.terms.chance_agreement}) {
    detail::with_na(*column);
  }
  append_item_columns(out, std::make_shared<const ItemSpread>(
                               ItemSpread{std::move(fitted.profiles.item_profile), std::move(fit.terms)}));
  if (!fit.distances.is_empty()) out.push_back(Rcpp::wrap(fit.distances), "distances");
  return out;
}

namespace detail {

// The column as a fresh R vector, the C++ one freed at once.
template <typename RVector, typename T>
RVector released(std::vector<T>& column) {
  RVector out(column.begin(), column.end());
  std::vector<T>().swap(column);
  return out;
}

}  // namespace detail

// Terms held one per row, appended as they are (NaN as R's NA), one column at a time,
// each freed once R holds it: at no point are the terms held twice over.
inline void append_row_terms(Rcpp::List& out, ItemTerms&& terms) {
  for (auto* column : {&terms.observed, &terms.chance, &terms.agreement, &terms.chance_agreement}) {
    detail::with_na(*column);
  }
  out.push_back(detail::released<Rcpp::IntegerVector>(terms.ratings), "ratings");
  out.push_back(detail::released<Rcpp::NumericVector>(terms.observed), "observed_terms");
  out.push_back(detail::released<Rcpp::NumericVector>(terms.chance), "chance_terms");
  out.push_back(detail::released<Rcpp::NumericVector>(terms.agreement), "agreement");
  out.push_back(detail::released<Rcpp::NumericVector>(terms.chance_agreement), "chance_agreement");
}

inline void append_row_terms(Rcpp::List& out, const ItemTerms& terms) { append_row_terms(out, ItemTerms(terms)); }

// Conger's kappa under weights: its terms are the rows'.
using CohenFit = Traced<Fit>;

inline CohenFit cohen_fit(TableView table, arma::mat weights, double population, double level,
                          std::uint32_t alternative, std::uint32_t threads, std::uint32_t verbose, StopCheck stop) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  return traced(verbose, [&](Trace& trace) {
    return trace.time([&] { return cohen_kernel_fit(table, weights, options, threads, stop); },
                      [](const Fit&) {
                        return std::string("count profiles, raters' counts and chance terms of the codes; finish in "
                                           "double-double");
                      });
  });
}

// The fit's terms move out to R.
inline Rcpp::List fields_to_r(Fit& fit, Trace&) {
  Rcpp::List out = summary_to_r(fit);
  append_row_terms(out, std::move(fit.terms));
  return out;
}

// agreement() and hubert_kappa(): the fit of the codes, or where the plan refuses
// (or exceeds max_work) only the plan, which R turns into its refusal.
using AgreementCall = Traced<AgreementFit>;

inline AgreementCall agreement_call(TableView numbers, TableView codes, arma::vec values, arma::vec totals,
                                    std::uint32_t complete, AgreementChoice choice, double population, double level,
                                    std::uint32_t alternative, double max_work, std::uint32_t threads,
                                    std::uint32_t verbose, StopCheck stop) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const AgreementTable table{numbers, codes, std::move(values), std::move(totals), complete != 0};
  return traced(verbose,
                [&](Trace& trace) { return agreement_fit(table, choice, options, max_work, threads, trace, stop); });
}

// kind and chance are the codes of disagreement/disagreement.h and ChanceType.
inline AgreementCall agreement_fit_of(TableView numbers, TableView codes, arma::vec values, arma::vec totals,
                                      std::uint32_t complete, std::uint32_t kind, std::uint32_t chance,
                                      std::uint32_t k, double population, double level, std::uint32_t alternative,
                                      double max_work, std::uint32_t threads, std::uint32_t verbose, StopCheck stop) {
  const AgreementChoice choice{kind, ChanceType(chance), k, false};
  return agreement_call(numbers, codes, std::move(values), std::move(totals), complete, choice, population, level,
                        alternative, max_work, threads, verbose, std::move(stop));
}

// Hubert's kappa: all raters at once, or with missing ratings all of an item's.
inline AgreementCall hubert_fit_of(TableView numbers, TableView codes, arma::vec values, arma::vec totals,
                                   std::uint32_t complete, std::uint32_t chance, double population, double level,
                                   std::uint32_t alternative, double max_work, std::uint32_t threads,
                                   std::uint32_t verbose, StopCheck stop) {
  const AgreementChoice choice{std::uint32_t(Disagreement::hubert), ChanceType(chance), std::uint32_t(codes.n_cols),
                               true};
  return agreement_call(numbers, codes, std::move(values), std::move(totals), complete, choice, population, level,
                        alternative, max_work, threads, verbose, std::move(stop));
}

inline Rcpp::List fields_to_r(const AgreementFit& fit, Trace&) {
  const AgreementPlan& plan = fit.plan;
  Rcpp::List out;
  out.push_back(Rcpp::List::create(Rcpp::Named("path") = path_name(plan.path), Rcpp::Named("steps") = plan.steps,
                                   Rcpp::Named("too_many_subsets") = plan.too_many_subsets,
                                   Rcpp::Named("too_many_tuples") = plan.too_many_tuples,
                                   Rcpp::Named("too_many_groups") = plan.too_many_groups,
                                   Rcpp::Named("weighted_pairs") = plan.path == AgreementPath::weighted_pairs),
                "plan");
  out.push_back(fit.computed, "computed");
  out.push_back(double(fit.n_paired), "n_paired");
  if (!fit.computed || fit.n_paired == 0) return out;
  append_inference(out, fit.inference);
  out.push_back(fit.observed, "observed");
  out.push_back(fit.chance, "chance");
  out.push_back(fit.chance_is_total, "chance_is_total");
  out.push_back(fit.largest, "largest");
  out.push_back(Rcpp::IntegerVector(fit.ratings.begin(), fit.ratings.end()), "ratings");
  out.push_back(Rcpp::NumericVector(fit.a.begin(), fit.a.end()), "a");
  out.push_back(Rcpp::NumericVector(fit.b.begin(), fit.b.end()), "b");
  out.push_back(Rcpp::NumericVector(fit.observed_terms.begin(), fit.observed_terms.end()), "observed_terms");
  out.push_back(Rcpp::NumericVector(fit.agreement.begin(), fit.agreement.end()), "agreement");
  out.push_back(Rcpp::NumericVector(fit.chance_agreement.begin(), fit.chance_agreement.end()), "chance_agreement");
  return out;
}

template <typename Result>
SEXP traced_to_r(Traced<Result>&& traced) {
  Rcpp::List out = fields_to_r(traced.result, traced.trace);
  if (traced.verbose) out.push_back(trace_to_r(traced.trace), "trace");
  return out;
}

// Found by the routine wrapper's unqualified to_r(result), beside Traced.
template <typename Result>
SEXP to_r(Traced<Result>&& traced) {
  return traced_to_r(std::move(traced));
}

}  // namespace kovrin

#endif
