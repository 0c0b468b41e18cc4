// The Python side of the core's vocabulary: numpy arrays in and out of Armadillo
// types without copies where the layout allows, and the stop check that lets Ctrl-C
// end a computation. Only this folder (and src/interface/ for R) sees a language's
// types; the core knows nothing of Python.
//
// Contract: every computation runs with the GIL released; the stop check alone takes
// it back, at most every interrupt_interval, to ask Python for pending signals, and
// throws pybind11::error_already_set (a KeyboardInterrupt) when one is raised; then it
// reports progress, where asked for.
#ifndef KOVRIN_PYTHON_CONVERT_H
#define KOVRIN_PYTHON_CONVERT_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <armadillo>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/vocabulary.h"
#include "items/table.h"

namespace kovrin::python {

namespace py = pybind11;

// As often as the R interface asks R: well within the half second a user waits.
constexpr auto interrupt_interval = std::chrono::milliseconds(100);

// The callable that set_progress() installs (None when progress is off): the stop
// check hands it the work the core's polls have passed since its last call
// (common/vocabulary.h). Never freed, so that no Python object outlives the interpreter
// in a C++ destructor.
inline py::object& progress_report() {
  static auto* report = new py::object(py::none());
  return *report;
}

inline StopCheck interrupt_check() {
  return [last = std::chrono::steady_clock::now(), seen = work_polled().load(std::memory_order_relaxed)]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < interrupt_interval) return;
    last = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (progress_report().is_none()) return;
    const std::uint64_t polled = work_polled().load(std::memory_order_relaxed);
    progress_report()(double(polled - seen));
    seen = polled;
  };
}

// A 2-D array of doubles or 32-bit integers, read in place in column-major order:
// the caller keeps the array alive for the call.
inline TableView table_view(const py::array& table) {
  if (table.ndim() != 2) throw std::invalid_argument("the ratings must be a 2-D array");
  if (!(table.flags() & py::array::f_style)) throw std::invalid_argument("the ratings must be in column-major order");
  const auto n_rows = static_cast<arma::uword>(table.shape(0));
  const auto n_cols = static_cast<arma::uword>(table.shape(1));
  if (py::isinstance<py::array_t<double>>(table)) {
    return TableView(static_cast<const double*>(table.data()), n_rows, n_cols);
  }
  if (py::isinstance<py::array_t<std::int32_t>>(table)) {
    return TableView(static_cast<const std::int32_t*>(table.data()), n_rows, n_cols);
  }
  throw std::invalid_argument("the ratings must be float64 or int32");
}

inline arma::vec vec_of(const py::array_t<double, py::array::c_style | py::array::forcecast>& x) {
  return arma::vec(x.data(), static_cast<arma::uword>(x.size()));
}

// An Armadillo matrix or vector handed to numpy without a copy: the array owns it.
template <typename T>
py::array_t<T> to_numpy(arma::Mat<T>&& m, bool as_vector = false) {
  auto* held = new arma::Mat<T>(std::move(m));
  py::capsule owner(held, [](void* p) { delete static_cast<arma::Mat<T>*>(p); });
  const auto rows = static_cast<py::ssize_t>(held->n_rows);
  const auto cols = static_cast<py::ssize_t>(held->n_cols);
  if (as_vector) return py::array_t<T>({rows * cols}, {py::ssize_t(sizeof(T))}, held->memptr(), owner);
  return py::array_t<T>({rows, cols}, {py::ssize_t(sizeof(T)), py::ssize_t(sizeof(T)) * rows}, held->memptr(), owner);
}

template <typename T>
py::array_t<T> to_numpy(arma::Col<T>&& v) {
  return to_numpy<T>(static_cast<arma::Mat<T>&&>(std::move(v)), true);
}

template <typename T>
py::array_t<T> to_numpy(const std::vector<T>& v) {
  py::array_t<T> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// Strings the core keeps are UTF-8 cut at code points, so they decode.
inline py::list to_list(const std::vector<std::string>& strings) {
  py::list out;
  for (const auto& s : strings) out.append(py::str(s));
  return out;
}

// Views into bytes objects, which the call's arguments keep alive.
inline std::vector<std::string_view> views_of(const std::vector<std::string>& strings) {
  return {strings.begin(), strings.end()};
}

// A list of bytes copied under the GIL, Ctrl-C checked every 2^16 of them: millions of
// strings would otherwise be one conversion no check splits.
inline std::vector<std::string> strings_of(const py::list& items) {
  std::vector<std::string> strings;
  strings.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if ((i & 0xFFFF) == 0xFFFF && PyErr_CheckSignals() != 0) throw py::error_already_set();
    strings.push_back(items[i].cast<std::string>());
  }
  return strings;
}

}  // namespace kovrin::python

#endif
