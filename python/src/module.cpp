// kovrin._core: the core's coding, weightings, pooled-chance coefficients and
// distribution functions for Python. Every
// function releases the GIL while the core computes; the core's refusals
// (std::invalid_argument and its kin) come out as kovrin.InputError, an interrupt
// as KeyboardInterrupt.
#include <pybind11/stl.h>

#include <optional>

#include "coding/numbers.h"
#include "coefficients/agreement.h"
#include "coefficients/pooled.h"
#include "coding/strings.h"
#include "common/limits.h"
#include "distributions/distributions.h"
#include "weights/weightings.h"
#include "convert.h"

namespace kovrin::python {
namespace {

py::dict coded_numbers(py::array table, std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>> values) {
  const TableView view = table_view(table);
  std::optional<arma::vec> scale;
  if (values) scale = vec_of(*values);
  CodedNumbers coded;
  {
    py::gil_scoped_release release;
    coded = code_numbers(view, scale, interrupt_check());
  }
  py::dict out;
  out["index"] = coded.own_index ? py::object(py::none()) : py::object(to_numpy(std::move(coded.codes)));
  out["own_index"] = coded.own_index;
  out["scale"] = to_numpy(std::move(coded.scale));
  out["counts"] = coded.counts.is_empty() ? py::object(py::none()) : py::object(to_numpy(std::move(coded.counts)));
  out["per_item"] = to_numpy(std::move(coded.per_item));
  out["per_rater"] = to_numpy(std::move(coded.per_rater));
  out["missing"] = coded.missing;
  out["infinite"] = coded.infinite;
  out["outside"] = to_numpy(std::move(coded.outside));
  return out;
}

// cells: positions in words, any negative one a missing rating; for ordered levels
// the words are the levels themselves.
py::dict coded_strings(const std::vector<std::string>& words,
                       py::array_t<std::int32_t, py::array::f_style | py::array::forcecast> cells, int source,
                       const std::vector<std::string>& categories, const std::vector<std::string>& missing_codes) {
  if (cells.ndim() != 2) throw std::invalid_argument("the ratings must be a 2-D array");
  WordTable table;
  table.words = views_of(words);
  table.n_rows = static_cast<arma::uword>(cells.shape(0));
  table.n_cols = static_cast<arma::uword>(cells.shape(1));
  table.cells.assign(cells.data(), cells.data() + cells.size());
  for (auto& cell : table.cells) {
    if (cell < 0) cell = missing_code;
  }
  const auto given = views_of(categories);
  const auto missing = views_of(missing_codes);
  CodedStrings coded;
  {
    py::gil_scoped_release release;
    coded = code_strings(table, static_cast<ScaleSource>(source), given, missing, interrupt_check());
  }
  py::dict out;
  out["index"] = to_numpy(std::move(coded.codes));
  out["scale"] = to_list(coded.scale);
  out["counts"] = coded.counts.is_empty() ? py::object(py::none()) : py::object(to_numpy(std::move(coded.counts)));
  out["per_item"] = to_numpy(std::move(coded.per_item));
  out["per_rater"] = to_numpy(std::move(coded.per_rater));
  out["missing"] = coded.missing;
  out["missing_by_code"] = to_numpy(coded.missing_by_code);
  out["outside"] = to_list(coded.outside);
  out["unused"] = to_numpy(std::move(coded.unused));
  return out;
}

py::dict text_numbers(const std::vector<std::optional<std::string>>& text, const std::vector<std::string>& missing_codes) {
  std::vector<std::optional<std::string_view>> strings(text.begin(), text.end());
  const auto missing = views_of(missing_codes);
  TextNumbers read;
  {
    py::gil_scoped_release release;
    read = read_numbers(strings, missing);
  }
  py::dict out;
  out["numbers"] = read.first_text ? py::object(py::none()) : py::object(to_numpy(read.numbers));
  out["first_text"] = read.first_text ? py::object(py::str(*read.first_text)) : py::object(py::none());
  out["missing_by_code"] = to_numpy(read.missing_by_code);
  return out;
}

py::array_t<double> cdf(std::uint32_t family, py::array_t<double, py::array::c_style | py::array::forcecast> x,
                        double df1, double df2, bool lower_tail) {
  const arma::vec points = vec_of(x);
  arma::vec values;
  {
    py::gil_scoped_release release;
    values = distributions::cdf_values(family, points, df1, df2, lower_tail ? 1u : 0u);
  }
  return to_numpy(std::move(values));
}

py::array_t<double> quantile(std::uint32_t family, py::array_t<double, py::array::c_style | py::array::forcecast> p,
                             double df1, double df2) {
  const arma::vec probabilities = vec_of(p);
  arma::vec values;
  {
    py::gil_scoped_release release;
    values = distributions::quantile_values(family, probabilities, df1, df2);
  }
  return to_numpy(std::move(values));
}

// The estimate and its inference, into out.
void put_inference(py::dict& out, const Inference& inference) {
  out["estimate"] = inference.estimate;
  out["se"] = inference.se;
  out["df"] = inference.df;
  out["variance"] = inference.variance;
  out["ci"] = py::make_tuple(inference.interval.lower, inference.interval.upper);
  out["p_value"] = inference.p_value;
}

// One pooled-chance coefficient of a table of category codes 1..q (q the order of
// weights), or of counts per category.
py::dict pooled(py::array table, bool counts, py::array_t<double, py::array::f_style | py::array::forcecast> weights,
                std::uint32_t chance, double population, double level, std::uint32_t alternative, std::uint32_t threads) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  if (weights.ndim() != 2) throw std::invalid_argument("weights must be a matrix");
  const TableView view = table_view(table);
  const arma::mat w(weights.data(), arma::uword(weights.shape(0)), arma::uword(weights.shape(1)));
  PooledResult fit;
  Profiles profiles;
  {
    py::gil_scoped_release release;
    profiles = counts ? count_profiles(view, true, interrupt_check())
                      : table_profiles(view, std::uint32_t(w.n_rows), true, threads, interrupt_check());
    fit = pooled_coefficient(profiles, w, options);
  }
  const auto n = static_cast<py::ssize_t>(profiles.item_profile.size());
  py::array_t<std::int32_t> ratings(n);
  py::array_t<double> observed(n), chance_terms(n), agreement(n), chance_agreement(n);
  const ItemColumns columns{ratings.mutable_data(), observed.mutable_data(), chance_terms.mutable_data(),
                            agreement.mutable_data(), chance_agreement.mutable_data()};
  {
    py::gil_scoped_release release;
    spread_item_terms(profiles, fit.terms, columns, threads);
  }
  py::dict out;
  put_inference(out, fit.inference);
  out["observed"] = fit.observed;
  out["chance"] = fit.chance;
  out["n_items"] = fit.n_items;
  out["n_paired"] = fit.n_paired;
  out["n_ratings"] = fit.n_ratings;
  out["chance_is_total"] = fit.chance_is_total;
  out["ratings"] = ratings;
  out["observed_terms"] = observed;
  out["chance_terms"] = chance_terms;
  out["agreement"] = agreement;
  out["chance_agreement"] = chance_agreement;
  out["distances"] = fit.distances.is_empty() ? py::object(py::none()) : py::object(to_numpy(std::move(fit.distances)));
  return out;
}

// agreement() over k-subsets (all_raters: Hubert's kappa over each item's ratings) of
// numbers (the values the kind scores) and codes 1..K of values; only the plan where
// it is refused or beyond max_work.
py::dict subset_agreement(py::array numbers, py::array codes,
                          py::array_t<double, py::array::c_style | py::array::forcecast> values,
                          py::array_t<double, py::array::c_style | py::array::forcecast> totals, bool complete,
                          std::uint32_t kind, std::uint32_t chance, std::uint32_t k, bool all_raters,
                          double population, double level, std::uint32_t alternative, double max_work,
                          std::uint32_t threads) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const AgreementTable table{table_view(numbers), table_view(codes), vec_of(values), vec_of(totals), complete};
  const AgreementChoice choice{kind, ChanceType(chance), all_raters ? std::uint32_t(table.codes.n_cols) : k,
                               all_raters};
  AgreementFit fit;
  Trace trace;
  {
    py::gil_scoped_release release;
    fit = agreement_fit(table, choice, options, max_work, threads, trace, interrupt_check());
  }
  const AgreementPlan& plan = fit.plan;
  py::dict out(py::arg("plan") = py::dict(py::arg("path") = path_name(plan.path), py::arg("steps") = plan.steps,
                                          py::arg("too_many_subsets") = plan.too_many_subsets,
                                          py::arg("too_many_tuples") = plan.too_many_tuples,
                                          py::arg("too_many_groups") = plan.too_many_groups));
  out["computed"] = fit.computed;
  out["n_paired"] = fit.n_paired;
  if (!fit.computed || fit.n_paired == 0) return out;
  put_inference(out, fit.inference);
  out["observed"] = fit.observed;
  out["chance"] = fit.chance;
  out["chance_is_total"] = fit.chance_is_total;
  out["largest"] = fit.largest;
  out["ratings"] = to_numpy(fit.ratings);
  out["observed_terms"] = to_numpy(std::move(fit.observed_terms));
  out["chance_terms"] = to_numpy(std::move(fit.b));
  out["agreement"] = to_numpy(std::move(fit.agreement));
  out["chance_agreement"] = to_numpy(std::move(fit.chance_agreement));
  return out;
}

py::tuple interval(double estimate, double se, double n_items, double level, double lowest) {
  const Interval bounds = t_interval(estimate, se, n_items, level, lowest);
  return py::make_tuple(bounds.lower, bounds.upper);
}

void translate_refusals(py::object input_error) {
  static py::handle refusal = input_error.release();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      PyErr_SetString(refusal.ptr(), e.what());
    }
  });
}

}  // namespace
}  // namespace kovrin::python

PYBIND11_MODULE(_core, m) {
  using namespace kovrin::python;
  m.attr("__version__") = KOVRIN_VERSION;
  translate_refusals(py::module_::import("kovrin._errors").attr("InputError"));
  m.attr("max_elements") = kovrin::max_elements;
  m.def("code_numbers", &coded_numbers, py::arg("table"), py::arg("values") = py::none());
  m.def("code_strings", &coded_strings, py::arg("words"), py::arg("cells"), py::arg("source"), py::arg("categories"),
        py::arg("missing_codes"));
  m.def("read_numbers", &text_numbers, py::arg("text"), py::arg("missing_codes"));
  m.def("weighting_matrix", [](std::uint32_t weighting, py::array_t<double, py::array::c_style | py::array::forcecast> values) {
    return to_numpy(kovrin::weighting_matrix(weighting, vec_of(values)));
  }, py::arg("weighting"), py::arg("values"));
  m.def("metric_distances", [](std::uint32_t metric, py::array_t<double, py::array::c_style | py::array::forcecast> values) {
    return to_numpy(kovrin::metric_distances(metric, vec_of(values)));
  }, py::arg("metric"), py::arg("values"));
  m.def("pooled", &pooled, py::arg("table"), py::arg("counts"), py::arg("weights"), py::arg("chance"),
        py::arg("population"), py::arg("level"), py::arg("alternative"), py::arg("threads"));
  m.def("t_interval", &interval, py::arg("estimate"), py::arg("se"), py::arg("n_items"), py::arg("level"),
        py::arg("lowest"));
  m.def("t_test_p_value", [](double estimate, double se, double n_items, std::uint32_t alternative) {
    if (alternative > std::uint32_t(kovrin::Alternative::less)) throw std::invalid_argument("unknown alternative");
    return kovrin::t_test_p_value(estimate, se, n_items, kovrin::Alternative(alternative));
  }, py::arg("estimate"), py::arg("se"), py::arg("n_items"), py::arg("alternative"));
  m.def("cdf", &cdf, py::arg("family"), py::arg("x"), py::arg("df1"), py::arg("df2"), py::arg("lower_tail"));
  m.def("quantile", &quantile, py::arg("family"), py::arg("p"), py::arg("df1"), py::arg("df2"));
  m.def("agreement", &subset_agreement, py::arg("numbers"), py::arg("codes"), py::arg("values"), py::arg("totals"),
        py::arg("complete"), py::arg("kind"), py::arg("chance"), py::arg("k"), py::arg("all_raters"),
        py::arg("population"), py::arg("level"), py::arg("alternative"), py::arg("max_work"), py::arg("threads"));
}
