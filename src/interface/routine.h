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

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin::interface {

namespace detail {

// The storage types Rcpp coerces; it refuses every other one with not_compatible.
inline bool coercible(SEXP x) {
  switch (TYPEOF(x)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      return true;
    default:
      return false;
  }
}

struct coercion {
  SEXP x;
  SEXPTYPE type;
};

inline SEXP coerce_vector(void* data) {
  const auto* c = static_cast<const coercion*>(data);
  return Rf_coerceVector(c->x, c->type);
}

// R's coercion can warn ("imaginary parts discarded in coercion", "NAs introduced
// by coercion to integer range"), and under options(warn = 2) that warning is an R
// error, a long jump. Left to Rcpp, the jump would skip the destructors of the
// converted arguments and of the random-number scope. Under R's unwind protection
// it becomes Rcpp's LongjumpException instead: C++ unwinds, and the wrapper resumes
// the jump. The jump starts with no C++ object of ours between R_UnwindProtect and
// Rf_coerceVector. Only arguments Rcpp would coerce are coerced here, so that each
// refusal keeps Rcpp's message and comes before any warning.
inline Rcpp::RObject coerced(SEXP x, SEXPTYPE type, bool accepted) {
  if (!accepted || !coercible(x) || TYPEOF(x) == type) return Rcpp::RObject(x);
  coercion c{x, type};
  return Rcpp::RObject(Rcpp::unwindProtect(coerce_vector, &c));
}

}  // namespace detail

// Each argument is first coerced to its storage type (see detail::coerced); Rcpp's
// conversion then finds that type and only checks and copies.
template <typename T>
T from_r(SEXP x);

template <>
inline arma::mat from_r<arma::mat>(SEXP x) {
  const bool has_dim = Rf_length(Rf_getAttrib(x, R_DimSymbol)) == 2;
  return Rcpp::as<arma::mat>(detail::coerced(x, REALSXP, has_dim));
}

// A double or integer matrix is read in place, where R keeps it alive for the whole
// call (R's integer NA is the view's missing integer); any other argument is
// converted, with arma::mat's refusals, into a copy the view owns.
template <>
inline TableView from_r<TableView>(SEXP x) {
  // R_NaInt is INT_MIN, the view's missing integer.
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if ((TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP) && Rf_length(dim) == 2) {
    const auto n_rows = static_cast<arma::uword>(INTEGER(dim)[0]);
    const auto n_cols = static_cast<arma::uword>(INTEGER(dim)[1]);
    if (TYPEOF(x) == INTSXP) return TableView(INTEGER(x), n_rows, n_cols);
    return TableView(REAL(x), n_rows, n_cols);
  }
  return TableView::of(from_r<arma::mat>(x));
}

template <>
inline arma::vec from_r<arma::vec>(SEXP x) {
  return Rcpp::as<arma::vec>(detail::coerced(x, REALSXP, true));
}

template <>
inline double from_r<double>(SEXP x) {
  return Rcpp::as<double>(detail::coerced(x, REALSXP, Rf_length(x) == 1));
}

template <>
inline int from_r<int>(SEXP x) {
  return Rcpp::as<int>(detail::coerced(x, INTSXP, Rf_length(x) == 1));
}

// Unsigned 32-bit: coerced to double (with Rcpp's length and type checks), then
// truncated by the library's one explicit rule instead of an undefined cast.
template <>
inline std::uint32_t from_r<std::uint32_t>(SEXP x) {
  return truncate_to_u32(from_r<double>(x));
}

inline SEXP to_r(double x) { return Rcpp::wrap(x); }

// An n x 1 R matrix, also for n = 0.
inline SEXP to_r(const arma::vec& x) { return Rcpp::wrap(x); }

inline SEXP to_r(const arma::mat& x) { return Rcpp::wrap(x); }

// Category numbers as R's integer matrix (NA where missing), also for no rows.
inline SEXP to_r(const arma::imat& x) {
  Rcpp::IntegerMatrix out(static_cast<int>(x.n_rows), static_cast<int>(x.n_cols));
  std::copy(x.begin(), x.end(), out.begin());
  return out;
}

// A row vector (the fixed pair of the estimate) becomes a plain numeric vector,
// without dim.
inline SEXP to_r(const arma::rowvec& x) { return Rcpp::NumericVector(x.begin(), x.end()); }

// A stop check that asks R, at most every interval, whether the user interrupted. The
// computations call it through a StopPoll (common/vocabulary.h), after a bounded
// amount of work, so reading the clock on each call costs nothing measurable.
// R is asked through R_ToplevelExec, so no long jump crosses C++ frames; an
// interrupt becomes Rcpp's interrupt exception, which the wrapper hands back to R.
// Its state lives in the one call it is made for.
//
// Where R's option kovrin.core_progress holds a function (R/progress.R sets it for the
// calls that show progress), the same check then hands it the work the core's polls
// have passed since the last report (common/vocabulary.h), so progress costs nothing
// when nobody asked for it.
inline StopCheck interrupt_check() {
  constexpr auto interval = std::chrono::milliseconds(100);
  SEXP option = Rf_GetOption1(Rf_install("kovrin.core_progress"));
  std::optional<Rcpp::Function> report;
  if (Rf_isFunction(option)) report.emplace(option);
  return [last = std::chrono::steady_clock::now(), interval, report = std::move(report),
          seen = work_polled().load(std::memory_order_relaxed)]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < interval) return;
    last = now;
    Rcpp::checkUserInterrupt();
    if (!report) return;
    const std::uint64_t polled = work_polled().load(std::memory_order_relaxed);
    (*report)(double(polled - seen));
    seen = polled;
  };
}

template <typename... Params>
constexpr bool ends_with_stop_check() {
  if constexpr (sizeof...(Params) == 0) {
    return false;
  } else {
    using last = std::tuple_element_t<sizeof...(Params) - 1, std::tuple<Params...>>;
    return std::is_same_v<last, StopCheck>;
  }
}

template <auto Computation>
struct routine;

// The R arguments map position by position onto the computation's parameters; a
// trailing StopCheck parameter is not an R argument but the wrapper's interrupt check.
template <typename Result, typename... Args, Result (*Computation)(Args...)>
struct routine<Computation> {
 private:
  using params = std::tuple<std::decay_t<Args>...>;
  static constexpr bool checks_interrupts = ends_with_stop_check<std::decay_t<Args>...>();

  template <std::size_t>
  using sexp = SEXP;

  template <typename Positions>
  struct entry;

  template <std::size_t... I>
  struct entry<std::index_sequence<I...>> {
    static Result compute(sexp<I>... args) {
      if constexpr (checks_interrupts) {
        return Computation(from_r<std::tuple_element_t<I, params>>(args)..., interrupt_check());
      } else {
        return Computation(from_r<std::tuple_element_t<I, params>>(args)...);
      }
    }

    static SEXP call(sexp<I>... args) {
      BEGIN_RCPP
      Rcpp::RObject result;
      // No computation draws random numbers; the scope stays so that every call
      // reads and writes back R's generator state (.Random.seed) as any Rcpp routine
      // does, and no routine differs from the others in that.
      Rcpp::RNGScope rng_scope;
      result = to_r(compute(args...));
      return result;
      END_RCPP
    }
  };

  using positions = std::make_index_sequence<sizeof...(Args) - (checks_interrupts ? 1 : 0)>;

 public:
  static constexpr int arity = static_cast<int>(positions::size());
  static constexpr auto call = &entry<positions>::call;
};

// One row of the .Call table, its argument count taken from the computation.
template <auto Computation>
R_CallMethodDef call_entry(const char* name) {
  return {name, reinterpret_cast<DL_FUNC>(routine<Computation>::call), routine<Computation>::arity};
}

}  // namespace kovrin::interface

#endif
