// Computations that throw what no registered routine can be made to throw from R,
// wrapped by the library's own routine template.
// [[Rcpp::plugins(cpp17)]]
// [[Rcpp::depends(RcppArmadillo)]]
#include "interface/routine.h"

#include <new>

namespace {

double throws_unknown(arma::vec) { throw 42; }
double throws_rcpp_exception(arma::vec) { throw Rcpp::exception("raised by Rcpp", false); }
double throws_bad_alloc(arma::vec) { throw std::bad_alloc(); }
double throws_runtime_error(arma::vec) { throw std::runtime_error("raised at run time"); }
double throws_interrupt(arma::vec) { throw Rcpp::internal::InterruptedException(); }

}  // namespace

using kovrin::interface::routine;

extern "C" SEXP fixture_unknown(SEXP x) { return routine<&throws_unknown>::call(x); }
extern "C" SEXP fixture_rcpp_exception(SEXP x) { return routine<&throws_rcpp_exception>::call(x); }
extern "C" SEXP fixture_bad_alloc(SEXP x) { return routine<&throws_bad_alloc>::call(x); }
extern "C" SEXP fixture_runtime_error(SEXP x) { return routine<&throws_runtime_error>::call(x); }
extern "C" SEXP fixture_interrupt(SEXP x) { return routine<&throws_interrupt>::call(x); }

// [[Rcpp::export]]
bool fixture_loaded() { return true; }
