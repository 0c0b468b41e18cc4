// The one mechanism behind every .Call routine: a wrapper generated from the
// computation's signature. It converts each SEXP argument to the parameter type at
// the same position (every conversion owns a copy of R's data), runs the computation
// inside Rcpp's random-number scope, wraps the result in a fresh R object, and turns
// any exception into the R condition that Rcpp's BEGIN_RCPP/END_RCPP build.
//
// Only this folder sees SEXP; the computations know nothing of R.
#ifndef KOVRIN_INTERFACE_ROUTINE_H
#define KOVRIN_INTERFACE_ROUTINE_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <type_traits>

#include "disagreement/disagreement.h"

namespace kovrin::interface {

// Matrices, column vectors and signed integers convert as Rcpp converts them.
template <typename T>
T from_r(SEXP x) {
  return Rcpp::as<T>(x);
}

// Unsigned 32-bit: coerced to double (with Rcpp's length and type checks), then
// truncated by the library's one explicit rule instead of an undefined cast.
template <>
inline std::uint32_t from_r<std::uint32_t>(SEXP x) {
  return truncate_to_u32(Rcpp::as<double>(x));
}

inline SEXP to_r(double x) { return Rcpp::wrap(x); }

// An n x 1 R matrix, also for n = 0.
inline SEXP to_r(const arma::vec& x) { return Rcpp::wrap(x); }

// A row vector (the fixed pair of the estimate) becomes a plain numeric vector,
// without dim.
inline SEXP to_r(const arma::rowvec& x) {
  return Rcpp::NumericVector(x.begin(), x.end());
}

template <auto Computation>
struct routine;

template <typename Result, typename... Args, Result (*Computation)(Args...)>
struct routine<Computation> {
  static constexpr int arity = sizeof...(Args);

  template <typename>
  using sexp = SEXP;

  static SEXP call(sexp<Args>... args) {
    BEGIN_RCPP
    Rcpp::RObject result;
    Rcpp::RNGScope rng_scope;
    result = to_r(Computation(from_r<std::decay_t<Args>>(args)...));
    return result;
    END_RCPP
  }
};

// One row of the .Call table, its argument count taken from the computation.
template <auto Computation>
R_CallMethodDef call_entry(const char* name) {
  return {name, reinterpret_cast<DL_FUNC>(&routine<Computation>::call), routine<Computation>::arity};
}

}  // namespace kovrin::interface

#endif
