// Conversions for the routines of the classical measures (classical/): each result
// out as a named list. The analysis of variance goes out as a list and comes back,
// for the forms of the intraclass correlation, as the numeric vector of its fields
// in the same order. Included by init.cpp before the routine table is instantiated.
#ifndef KOVRIN_INTERFACE_CLASSICAL_H
#define KOVRIN_INTERFACE_CLASSICAL_H

#include <stdexcept>

#include "classical/classical.h"
#include "classical/simulation.h"
#include "interface/routine.h"

namespace kovrin {

namespace classical {

// Walks the member pointers of anova_fields and takes each name from the same index of
// anova_names, so the two arrays must stay aligned. icc_form_of reads its vector by the same
// array; reordering anova_fields therefore changes the list sent out and the vector expected back
// together.
inline SEXP to_r(const IccAnova& a) {
  Rcpp::List out;
  for (std::size_t f = 0; f < anova_fields.size(); ++f) out.push_back(a.*anova_fields[f], anova_names[f]);
  return out;
}

// This and the other overloads for the classical results sit in the namespace of their argument
// types, so an unqualified to_r call finds them by argument-dependent lookup.
inline SEXP to_r(const IccResult& r) {
  return Rcpp::List::create(Rcpp::Named("estimate") = r.estimate, Rcpp::Named("statistic") = r.statistic,
                            Rcpp::Named("df1") = r.df1, Rcpp::Named("df2") = r.df2,
                            Rcpp::Named("p_value") = r.p_value, Rcpp::Named("lower") = r.lower,
                            Rcpp::Named("upper") = r.upper);
}

inline SEXP to_r(const Concordance& c) {
  return Rcpp::List::create(Rcpp::Named("w") = c.w, Rcpp::Named("statistic") = c.statistic,
                            Rcpp::Named("df") = c.df, Rcpp::Named("p_value") = c.p_value,
                            Rcpp::Named("mean_spearman") = c.mean_spearman, Rcpp::Named("n_items") = c.n_items,
                            Rcpp::Named("n_raters") = c.n_raters, Rcpp::Named("tie_sum") = c.tie_sum);
}

// Sends both numbers instead of their ratio, so a rated of 0 causes no division here.
inline SEXP to_r(const WithinTolerance& w) {
  return Rcpp::List::create(Rcpp::Named("agreeing") = w.agreeing, Rcpp::Named("rated") = w.rated);
}

inline SEXP to_r(const MarginalTests& t) {
  Rcpp::List out;
  out.push_back(t.stuart_maxwell, "stuart_maxwell");
  out.push_back(t.bhapkar, "bhapkar");
  out.push_back(t.df, "df");
  out.push_back(t.cochran_q, "cochran_q");
  out.push_back(t.mcnemar_corrected, "mcnemar_corrected");
  out.push_back(t.n_used, "n_used");
  out.push_back(t.dropped, "dropped");
  out.push_back(Rcpp::wrap(t.rater_counts), "rater_counts");
  // An empty table goes out as NULL under its usual name, so the list keeps the same entries in
  // the same positions whether or not there is a table.
  out.push_back(t.table.is_empty() ? R_NilValue : SEXP(Rcpp::wrap(t.table)), "table");
  out.push_back(t.bangdiwala, "bangdiwala");
  return out;
}

}  // namespace classical

inline classical::IccAnova icc_anova_of(TableView ratings) { return classical::icc_anova(ratings); }

inline classical::IccResult icc_form_of(const arma::vec& anova, std::uint32_t form, double r0, double level) {
  // The length is checked before the loop below indexes the vector. The 14 in the message is
  // written by hand and has to follow the size of anova_fields.
  if (anova.n_elem != classical::anova_fields.size()) {
    throw std::invalid_argument("anova must hold the 14 fields of the analysis of variance");
  }
  classical::IccAnova a;
  // Entry f goes to the member at anova_fields[f]; the match is by position alone, so a vector of
  // the right length in another order would fill the wrong fields without an error.
  for (std::size_t f = 0; f < classical::anova_fields.size(); ++f) a.*classical::anova_fields[f] = anova[f];
  // form carries the underlying numbers of IccForm, so renumbering that enum changes which form a
  // caller's code selects.
  return classical::icc_form(a, static_cast<classical::IccForm>(form), r0, level);
}

// Flags arrive as integers and any nonzero value counts as true, so 2 acts like 1.
inline classical::Concordance kendall_w_of(TableView ratings, std::uint32_t correct) {
  return classical::kendall_w(ratings, correct != 0);
}

inline classical::WithinTolerance items_within_of(TableView ratings, double tolerance) {
  return classical::items_within(ratings, tolerance);
}

inline classical::MarginalTests marginal_tests_of(TableView codes, std::uint32_t n_categories) {
  return classical::marginal_tests(codes, n_categories);
}

inline arma::imat simulated_ratings_of(std::uint32_t n_items, const arma::vec& shares, const arma::vec& accuracy,
                                      double missing, const arma::vec& stream) {
  // The result is converted to Armadillo's signed integer matrix for the return. stream is taken
  // by const reference, so the caller's vector is not advanced by the call.
  return arma::conv_to<arma::imat>::from(classical::simulated_ratings(n_items, shares, accuracy, missing, stream));
}

inline double cantor_items_of(const arma::vec& kappas, const arma::vec& shares, double sig_level, double power,
                              std::uint32_t two_sided) {
  // Both lengths are checked before the entries are read. For example, kappas (0.4, 0.6) with
  // shares (0.3, 0.7) reach cantor_items as 0.4, 0.6, 0.3, 0.7, the kappas first.
  if (kappas.n_elem != 2 || shares.n_elem != 2) throw std::invalid_argument("kappas and shares must hold two numbers");
  return classical::cantor_items(kappas[0], kappas[1], shares[0], shares[1], sig_level, power, two_sided != 0);
}

}  // namespace kovrin

#endif
