// kovrin._core: the core's coding, weightings, pooled-chance, Conger and Light coefficients and
// distribution functions for Python. Every
// function releases the GIL while the core computes; the core's refusals
// (std::invalid_argument and its kin) come out as kovrin.InputError, an interrupt
// as KeyboardInterrupt.
#include <pybind11/stl.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "bootstrap/agreement_replicates.h"
#include "bootstrap/intervals.h"
#include "bootstrap/light_replicates.h"
#include "bootstrap/pooled_replicates.h"
#include "bootstrap/cohen_replicates.h"
#include "bootstrap/streams.h"
#include "classical/classical.h"
#include "classical/simulation.h"
#include "coding/numbers.h"
#include "coefficients/agreement.h"
#include "coefficients/cohen.h"
#include "coefficients/cohen_parts.h"
#include "coefficients/code_names.h"
#include "coefficients/pooled.h"
#include "coding/strings.h"
#include "disagreement/disagreement.h"
#include "common/limits.h"
#include "distributions/distributions.h"
#include "threads/blocks.h"
#include "weights/category_pass.h"
#include "coefficients/light_fit.h"
#include "weights/weightings.h"
#include "coefficients/category_kappas.h"
#include "coefficients/null_tests.h"
#include "coefficients/ordered_cohen.h"
#include "coding/sets.h"
#include "items/long_labels.h"
#include "convert.h"

namespace kovrin::python {
namespace {

// Codes a numeric table against a scale: the table is read in place, the optional values are
// copied into a vector, and code_numbers() runs with the GIL released. Two entries of the dict can
// be None: "index" when own_index is set, and "counts" when the core leaves that matrix empty.
// Python has to test for both before using them.
py::dict coded_numbers(py::array table, std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>> values,
                       std::uint32_t threads) {
  const TableView view = table_view(table);
  std::optional<arma::vec> scale;
  // The copy is made while the GIL is still held, so the released block below works on memory that
  // no Python code can touch. No values leaves scale empty, which is how the core learns that none
  // were given.
  if (values) scale = vec_of(*values);
  // Declared outside the block so that the result outlives the released scope. The dict is built
  // after the block closes, because creating Python objects needs the GIL back.
  CodedNumbers coded;
  {
    py::gil_scoped_release release;
    coded = code_numbers(view, scale, interrupt_check(), threads);
  }
  py::dict out;
  // Moving the codes puts the matrix behind a capsule that frees it with the array, so nothing is
  // copied. Both branches are wrapped in py::object because the conditional operator needs one
  // common type, and None and an array have none.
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
py::dict coded_strings(const py::list& word_list,
                       py::array_t<std::int32_t, py::array::f_style | py::array::forcecast> cells, int source,
                       const std::vector<std::string>& categories, const std::vector<std::string>& missing_codes) {
  // The shape is checked first because both shape(0) and shape(1) are read below.
  if (cells.ndim() != 2) throw std::invalid_argument("the ratings must be a 2-D array");
  const std::vector<std::string> words = strings_of(word_list);
  WordTable table;
  // These are views into the strings of words, so words must stay alive and unchanged until
  // code_strings() has returned. The result is read as owned strings afterwards.
  table.words = views_of(words);
  table.n_rows = static_cast<arma::uword>(cells.shape(0));
  table.n_cols = static_cast<arma::uword>(cells.shape(1));
  // The argument type forces column-major order, so this flat copy runs down column 0, then column
  // 1, and so on. A copy is needed because the loop below rewrites entries, and the caller's array
  // must not change.
  table.cells.assign(cells.data(), cells.data() + cells.size());
  for (auto& cell : table.cells) {
    // All negative positions fold into the one code the core knows: -1 and -7 both become
    // missing_code. Positions from 0 upwards are left alone, and nothing here compares them with
    // the number of words.
    if (cell < 0) cell = missing_code;
  }
  // The views point into the argument vectors, which pybind11 converted for this call and keeps
  // until it returns.
  const auto given = views_of(categories);
  const auto missing = views_of(missing_codes);
  CodedStrings coded;
  {
    py::gil_scoped_release release;
    coded = code_strings(table, static_cast<ScaleSource>(source), given, missing, interrupt_check());
  }
  py::dict out;
  // The matrices here are moved into numpy, while missing_by_code goes through the overload for
  // std::vector, which copies. The two string lists are decoded one string at a time by to_list().
  // All of it creates Python objects, so it must stay below the released block.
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

// Reads text as numbers, all or nothing: if some entry is not a number, "numbers" is None and
// "first_text" holds the offending string; otherwise "numbers" is the array and "first_text" is
// None. Exactly one of the two is None, so Python can branch on either. "missing_by_code" is
// filled in both cases.
py::dict text_numbers(const std::vector<std::optional<std::string>>& text, const std::vector<std::string>& missing_codes) {
  // An absent string stays an absent view, so None remains distinct from an empty string. The
  // views borrow from text, which outlives the call to read_numbers().
  std::vector<std::optional<std::string_view>> strings(text.begin(), text.end());
  const auto missing = views_of(missing_codes);
  TextNumbers read;
  {
    py::gil_scoped_release release;
    read = read_numbers(strings, missing);
  }
  py::dict out;
  // read.numbers is a std::vector here, so this is a copying conversion, and it is skipped when a
  // text entry makes the numbers unusable.
  out["numbers"] = read.first_text ? py::object(py::none()) : py::object(to_numpy(read.numbers));
  out["first_text"] = read.first_text ? py::object(py::str(*read.first_text)) : py::object(py::none());
  out["missing_by_code"] = to_numpy(read.missing_by_code);
  return out;
}

// Values of a distribution function at the points of x, for the family the core knows by this
// integer. vec_of() reads x by its total size, so the answer is one-dimensional whatever the shape
// of x: a 2 x 3 array gives 6 values in row-major order. The points are copied before the GIL is
// released.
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

// Follows the same path as cdf(): the probabilities are copied under the GIL, evaluated without
// it, and returned as a flat array. There is no tail flag here, so a caller wanting an upper tail
// must transform p first.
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
  // The interval goes out as one tuple, lower bound first. The other entries are single values.
  out["ci"] = py::make_tuple(inference.interval.lower, inference.interval.upper);
  out["p_value"] = inference.p_value;
}

// A fit's numbers, without per-item terms.
py::dict summary_dict(const Fit& fit) {
  // The common base of the fits' dicts. fit_to_python() adds the per-item columns to it,
  // pooled_summary() the distances, and light_parts_fit_of() the rater pairs, so a key added here
  // appears in all of those results.
  py::dict out;
  put_inference(out, fit.inference);
  out["observed"] = fit.observed;
  out["chance"] = fit.chance;
  out["n_items"] = fit.n_items;
  out["n_paired"] = fit.n_paired;
  out["n_ratings"] = fit.n_ratings;
  out["chance_is_total"] = fit.chance_is_total;
  return out;
}

// The distances a pooled fit's chance was computed on, if it kept them.
py::object distances_of(const PooledResult& fit) {
  // fit is const and stays usable by the caller, so its matrix is copied first; to_numpy() takes
  // ownership of that temporary copy and not of the fit's own matrix.
  return fit.distances.is_empty() ? py::object(py::none()) : py::object(to_numpy(arma::mat(fit.distances)));
}

// The form of a pooled fit for input that is already a histogram: such input does not say which
// item had which profile, so there are no per-item columns to fill. Where the items are known,
// fit_dict() is used instead.
py::dict pooled_summary(const PooledResult& fit) {
  py::dict out = summary_dict(fit);
  out["distances"] = distances_of(fit);
  return out;
}

// A fit's numbers and its per-item columns, filled by fill(columns) with the GIL released.
template <typename Fill>
py::dict fit_to_python(const Fit& fit, py::ssize_t n, Fill fill) {
  // The arrays have to be created while the GIL is held, and numpy leaves their contents
  // uninitialised. So fill() must write all n entries of each of the five columns, or Python would
  // see arbitrary values.
  py::array_t<std::int32_t> ratings(n);
  py::array_t<double> observed(n), chance_terms(n), agreement(n), chance_agreement(n);
  // The raw pointers are taken before the GIL is released, so that fill() can write through them
  // without touching a Python object. The initialiser is positional: the order must follow the
  // fields of ItemColumns, or columns would be swapped without an error wherever the types agree.
  const ItemColumns columns{ratings.mutable_data(), observed.mutable_data(), chance_terms.mutable_data(),
                            agreement.mutable_data(), chance_agreement.mutable_data()};
  {
    py::gil_scoped_release release;
    // Runs without the GIL, so the callable must work on plain memory alone. The fills passed in
    // this file either copy vectors or call the core's spreading functions.
    fill(columns);
  }
  py::dict out = summary_dict(fit);
  out["ratings"] = ratings;
  // summary_dict() has already stored the totals under "observed" and "chance". The per-item
  // columns take the suffix _terms so that they do not overwrite them.
  out["observed_terms"] = observed;
  out["chance_terms"] = chance_terms;
  out["agreement"] = agreement;
  out["chance_agreement"] = chance_agreement;
  return out;
}

// A fit that holds its items' terms itself, with them as its per-item columns.
py::dict terms_fit(const Fit& fit) {
  const ItemTerms& terms = fit.terms;
  // The number of ratings entries sets the length of all five columns. The other four vectors must
  // have that same length, since each is copied whole into a column of that size.
  return fit_to_python(fit, py::ssize_t(terms.ratings.size()), [&](const ItemColumns& columns) {
    std::copy(terms.ratings.begin(), terms.ratings.end(), columns.ratings);
    std::copy(terms.observed.begin(), terms.observed.end(), columns.observed);
    std::copy(terms.chance.begin(), terms.chance.end(), columns.chance);
    std::copy(terms.agreement.begin(), terms.agreement.end(), columns.agreement);
    std::copy(terms.chance_agreement.begin(), terms.chance_agreement.end(), columns.chance_agreement);
  });
}

// A pooled fit's numbers with each item's terms, spread from its profile.
py::dict fit_dict(const PooledResult& fit, const Profiles& profiles, std::uint32_t threads) {
  // The length is the number of items, not of distinct profiles: item_profile has one entry per
  // item. Items that share a profile get the same terms, so the fit needs to compute them once per
  // profile. This is why the callers build their profiles with the flag set to true.
  py::dict out = fit_to_python(fit, py::ssize_t(profiles.item_profile.size()), [&](const ItemColumns& columns) {
    spread_item_terms(profiles, fit.terms, columns, threads);
  });
  out["distances"] = distances_of(fit);
  return out;
}

using Weights = py::array_t<double, py::array::f_style | py::array::forcecast>;

// The weights' matrix read in place: q x q, or 0 x q for the identity.
arma::mat weights_of(const Weights& weights) {
  if (weights.ndim() != 2) throw std::invalid_argument("weights must be a matrix");
  // The final arguments mean no copy and a fixed size, so the matrix looks straight into the
  // array's memory and the array must outlive it. Armadillo's constructor wants a mutable pointer,
  // hence the const_cast; callers hold the matrix as const or pass it on as read. The argument
  // type has already forced column-major doubles, converting other input into an array that
  // weights then owns.
  return arma::mat(const_cast<double*>(weights.data()), arma::uword(weights.shape(0)), arma::uword(weights.shape(1)),
                   false, true);
}

// The number of categories q, also for the compact identity, which has no rows and keeps q as its
// column count: a 0 x 4 matrix and a 4 x 4 matrix both give 4. Reading n_rows alone would give 0
// for the first.
std::uint32_t order_of(const arma::mat& w) { return std::uint32_t(w.n_rows == 0 ? w.n_cols : w.n_rows); }

// One pooled-chance coefficient of a table of category codes 1..q (q the order of
// weights), or of counts per category.
py::dict pooled(py::array table, bool counts, Weights weights, std::uint32_t chance, double population, double level,
                std::uint32_t alternative, std::uint32_t threads) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  const arma::mat w = weights_of(weights);
  const TableView view = table_view(table);
  PooledResult fit;
  Profiles profiles;
  {
    py::gil_scoped_release release;
    // Both branches reduce the table to the same Profiles, so one fit serves both inputs. A table
    // of codes needs q from the weights, because a category that nobody used cannot be seen in the
    // codes. The flag true goes with fit_dict(), which needs item_profile.
    profiles = counts ? count_profiles(view, true, interrupt_check())
                      : table_profiles(view, order_of(w), true, threads, interrupt_check());
    // Each pass receives its own stop check, whose clock and mark of polled work start when it is
    // made. A progress report from this pass therefore does not count the work of the profiling
    // pass again.
    fit = pooled_coefficient(profiles, w, options, interrupt_check(), threads);
  }
  // Called with the GIL held again, since it creates arrays. It releases the GIL once more by
  // itself while the items' terms are spread.
  return fit_dict(fit, profiles, threads);
}

using Codes = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// Long ratings: items numbered 0..n_items - 1, codes 1..q or the missing integer.
LongCodes long_codes(const Codes& items, const Codes& codes, std::uint32_t n_items) {
  // Only one length travels on with the two pointers, so arrays of different lengths would let the
  // core read past the shorter one. Two-dimensional input is refused too, because its flat order
  // would be ambiguous.
  if (items.ndim() != 1 || codes.ndim() != 1 || items.size() != codes.size()) {
    throw std::invalid_argument("items and codes need one entry per rating");
  }
  // The result borrows both data pointers and owns nothing, so items and codes have to stay alive
  // as long as it is used. In this file they are arguments of the calling function, which outlive
  // it.
  return {items.data(), codes.data(), std::size_t(items.size()), n_items, 0};
}

// The fit of pooled() for ratings given as one row each: the profiles come from the long columns,
// and everything after them is the same. n_items has to be passed because an item without ratings
// would not show up in items. The thread count reaches the fit and the spreading, not the pass
// that builds the profiles.
py::dict long_pooled(Codes items, Codes codes, std::uint32_t n_items, Weights weights, std::uint32_t chance,
                     double population, double level, std::uint32_t alternative, std::uint32_t threads) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  const arma::mat w = weights_of(weights);
  const LongCodes ratings = long_codes(items, codes, n_items);
  PooledResult fit;
  Profiles profiles;
  {
    py::gil_scoped_release release;
    profiles = long_profiles(ratings, order_of(w), true, interrupt_check());
    fit = pooled_coefficient(profiles, w, options, interrupt_check(), threads);
  }
  return fit_dict(fit, profiles, threads);
}

// A histogram of profiles as a dict of arrays: offsets, categories (0-based), counts,
// multiplicity.
py::dict histogram_dict(const Profiles& p) {
  // p is const, so its four vectors are copied and the profiles stay whole. Which item had which
  // profile is not part of the dict, so per-item terms cannot be rebuilt from it. histogram_of()
  // is the way back.
  py::dict out;
  out["offsets"] = to_numpy(p.offsets);
  out["categories"] = to_numpy(p.categories);
  out["counts"] = to_numpy(p.counts);
  out["multiplicity"] = to_numpy(p.multiplicity);
  return out;
}

using Words = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>;
using Counts = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>;

// Turns the four arrays of histogram_dict() back into Profiles. Each array is copied into a vector
// of its own, so the result does not depend on the Python arrays. q is passed separately, because
// the arrays alone do not tell how many categories the scale has.
Profiles histogram_of(const Words& offsets, const Counts& categories, const Counts& counts, const Words& multiplicity,
                      std::uint32_t q) {
  return histogram_profiles(std::vector<std::uint64_t>(offsets.data(), offsets.data() + offsets.size()),
                            std::vector<std::uint32_t>(categories.data(), categories.data() + categories.size()),
                            std::vector<std::uint32_t>(counts.data(), counts.data() + counts.size()),
                            std::vector<std::uint64_t>(multiplicity.data(), multiplicity.data() + multiplicity.size()), q);
}

// The first pass over long ratings that arrive in parts: the histogram of one part, with no fit.
// There are no weights at this stage, so q is given directly and not read from their order.
py::dict long_histogram(Codes items, Codes codes, std::uint32_t n_items, std::uint32_t q) {
  const LongCodes ratings = long_codes(items, codes, n_items);
  Profiles profiles;
  {
    py::gil_scoped_release release;
    // The flag is false here, unlike in long_pooled(): only the four histogram arrays are
    // returned, and item_profile is not read.
    profiles = long_profiles(ratings, q, false, interrupt_check());
  }
  return histogram_dict(profiles);
}

// Passes four histogram arrays through histogram_profiles() and returns what it builds in the same
// form. Input and output have the same layout as the result of long_histogram(), so the output can
// be given to histogram_pooled() or to the functions for partials.
py::dict merged_histogram(Words offsets, Counts categories, Counts counts, Words multiplicity, std::uint32_t q) {
  return histogram_dict(histogram_of(offsets, categories, counts, multiplicity, q));
}

// The fit of pooled() from a histogram, without the ratings. q is taken from the weights, so the
// categories of the histogram must be those of the weights' rows and columns, in the same order.
// The result holds the summary and the distances but no per-item columns.
py::dict histogram_pooled(Words offsets, Counts categories, Counts counts, Words multiplicity, Weights weights,
                          std::uint32_t chance, double population, double level, std::uint32_t alternative) {
  const PooledOptions options = pooled_options(chance, population, level, alternative);
  const arma::mat w = weights_of(weights);
  return pooled_summary(
      pooled_coefficient(histogram_of(offsets, categories, counts, multiplicity, order_of(w)), w, options, interrupt_check()));
}


// Conger's kappa (Cohen's for two raters) of a table of category codes 1..q.
py::dict cohen(py::array table, Weights weights, double population, double level, std::uint32_t alternative,
               std::uint32_t threads) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  const TableView view = table_view(table);
  CohenTableFit fit;
  {
    py::gil_scoped_release release;
    fit = cohen_table_fit(view, w, options, threads, interrupt_check());
  }
  // The columns have one entry per row of the table. spread_cohen_terms() goes back to the table
  // through view, so the array has to live until this returns; the argument table holds it. fit is
  // used twice: its inner Fit for the summary, the whole of it for the items' terms.
  return fit_to_python(fit.fit, py::ssize_t(view.n_rows),
                       [&](const ItemColumns& columns) { spread_cohen_terms(view, fit, columns, threads); });
}

// Light's kappa's fit as a dict, with the pairs it averages over.
void put_light_pairs(py::dict& out, const LightFit& light) {
  out["pairs_used"] = light.pairs_used;
  out["pairs_total"] = light.pairs_total;
  out["most_shared"] = light.most_shared;
  out["one_category"] = light.one_category;
  // The entry is written in both cases, None where no pair is undefined, so Python can read the
  // key without testing for it. Raters 0 and 2 come out as 1 and 3, while shared is passed on
  // unchanged.
  if (light.undefined_pair) {
    // Raters counted from 1, as the messages name them.
    out["undefined_pair"] = py::make_tuple(light.undefined_pair->first + 1, light.undefined_pair->second + 1,
                                           light.undefined_pair->shared);
  } else {
    out["undefined_pair"] = py::none();
  }
}

// Used by light() and long_light(), whose fits carry the terms of their items. The fit from
// partials has none to give, so light_parts_fit_of() combines summary_dict() and put_light_pairs()
// itself.
py::dict light_dict(const LightFit& light) {
  py::dict out = terms_fit(light.fit);
  put_light_pairs(out, light);
  return out;
}

// Light's kappa of a table of category codes 1..q under q x q weights.
py::dict light(py::array table, Weights weights, std::uint32_t min_shared, double population, double level,
               std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  const TableView view = table_view(table);
  LightFit fit;
  {
    py::gil_scoped_release release;
    fit = light_fit(view, w, min_shared, options, interrupt_check());
  }
  return light_dict(fit);
}

// Light's kappa of long ratings: items 0..n_items - 1, raters 0..n_raters - 1, codes 1..q.
py::dict long_light(Codes items, Codes raters, Codes codes, std::uint32_t n_items, std::uint32_t n_raters,
                    Weights weights, std::uint32_t min_shared, double population, double level,
                    std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  // Compares raters with items here; long_codes() then compares items with codes. Together the two
  // checks make all three columns equally long before their pointers reach the core.
  if (raters.ndim() != 1 || raters.size() != items.size()) {
    throw std::invalid_argument("items, raters and codes need one entry per rating");
  }
  // The struct borrows all three columns. n_raters is given for the same reason as n_items:
  // neither can be told from the ratings if the last one has none.
  const LongRaters ratings{long_codes(items, codes, n_items), raters.data(), n_raters};
  LightFit fit;
  {
    py::gil_scoped_release release;
    fit = light_long_fit(ratings, w, min_shared, options, interrupt_check());
  }
  return light_dict(fit);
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
  // Two views of arrays and two copied vectors. numbers and codes are read in place, so both must
  // be float64 or int32 in column-major order, and both stay alive as arguments during the fit.
  const AgreementTable table{table_view(numbers), table_view(codes), vec_of(values), vec_of(totals), complete};
  // With all_raters the k that was passed is ignored and the number of raters takes its place: for
  // a table of 5 columns, k = 2 becomes 5.
  const AgreementChoice choice{kind, ChanceType(chance), all_raters ? std::uint32_t(table.codes.n_cols) : k,
                               all_raters};
  AgreementFit fit;
  Trace trace;
  {
    py::gil_scoped_release release;
    fit = agreement_fit(table, choice, options, max_work, threads, trace, interrupt_check());
  }
  const AgreementPlan& plan = fit.plan;
  // The plan is written before anything else so that it is there even when nothing was computed;
  // it tells Python which path was chosen, its steps and which limits were exceeded.
  py::dict out(py::arg("plan") = py::dict(py::arg("path") = path_name(plan.path), py::arg("steps") = plan.steps,
                                          py::arg("too_many_subsets") = plan.too_many_subsets,
                                          py::arg("too_many_tuples") = plan.too_many_tuples,
                                          py::arg("too_many_groups") = plan.too_many_groups,
                                          py::arg("weighted_pairs") = plan.path == AgreementPath::weighted_pairs));
  out["computed"] = fit.computed;
  out["n_paired"] = fit.n_paired;
  // From here on the keys exist only for a fit that was computed on at least one paired item. For
  // the others the dict ends with "plan", "computed" and "n_paired", so Python must look at the
  // last two before it reads an estimate.
  if (!fit.computed || fit.n_paired == 0) return out;
  put_inference(out, fit.inference);
  out["observed"] = fit.observed;
  out["chance"] = fit.chance;
  out["chance_is_total"] = fit.chance_is_total;
  out["largest"] = fit.largest;
  // Copied, as it is a std::vector; the matrices and vectors of Armadillo below are moved. No
  // member of fit may be read after it has been moved from, so a new entry that needs one belongs
  // above its move.
  out["ratings"] = to_numpy(fit.ratings);
  out["observed_terms"] = to_numpy(std::move(fit.observed_terms));
  out["chance_terms"] = to_numpy(std::move(fit.b));
  out["agreement"] = to_numpy(std::move(fit.agreement));
  out["chance_agreement"] = to_numpy(std::move(fit.chance_agreement));
  return out;
}

// Exposes the core's t interval by itself, for an estimate and standard error that Python already
// has. Registered as t_interval.
py::tuple interval(double estimate, double se, double n_items, double level, double lowest) {
  const Interval bounds = t_interval(estimate, se, n_items, level, lowest);
  return py::make_tuple(bounds.lower, bounds.upper);
}

// The classical measures: a float64 column-major table in, the core's fields out by
// name, as R's routines give them.
py::dict named(std::initializer_list<std::pair<const char*, double>> fields) {
  py::dict out;
  // Each value is a double, so counts arrive in Python as floats as well: n_items and n_raters of
  // concordance(), for instance.
  for (const auto& [name, value] : fields) out[name] = value;
  return out;
}

py::dict anova_dict(const classical::IccAnova& a) {
  py::dict out;
  // anova_fields holds pointers to members and anova_names their keys, matched by position.
  // Walking the two arrays here and in anova_of() keeps both directions in step: a field added to
  // both arrays is written and read without a change in this file.
  for (std::size_t f = 0; f < classical::anova_fields.size(); ++f) out[classical::anova_names[f]] = a.*classical::anova_fields[f];
  return out;
}

// The inverse of anova_dict(). All names must be present: a missing key raises Python's KeyError,
// and a value that cannot be converted to a double is refused by the cast. Extra keys are ignored.
classical::IccAnova anova_of(const py::dict& d) {
  classical::IccAnova a;
  for (std::size_t f = 0; f < classical::anova_fields.size(); ++f) {
    a.*classical::anova_fields[f] = d[classical::anova_names[f]].cast<double>();
  }
  return a;
}

// The single pass over the table for the intraclass correlations. Its sums go to Python as a dict,
// and icc_form() takes them back, so several forms, null values or levels can be asked for without
// reading the ratings again.
py::dict icc_anova(py::array table) {
  const TableView view = table_view(table);
  classical::IccAnova a;
  {
    py::gil_scoped_release release;
    a = classical::icc_anova(view);
  }
  return anova_dict(a);
}

// One form of the intraclass correlation with its test against r0 and its interval, computed from
// the dict of icc_anova() alone.
py::dict icc_form(const py::dict& anova, std::uint32_t form, double r0, double level) {
  // The integer is compared with the last form before the cast, because casting an unknown number
  // to the enum would not fail by itself. The type is unsigned, so there is no lower bound to
  // test. A form added after agreement_average would need this line changed.
  if (form > std::uint32_t(classical::IccForm::agreement_average)) {
    throw std::invalid_argument("unknown intraclass correlation form");
  }
  const classical::IccResult r = classical::icc_form(anova_of(anova), classical::IccForm(form), r0, level);
  return named({{"estimate", r.estimate}, {"statistic", r.statistic}, {"df1", r.df1}, {"df2", r.df2},
                {"p_value", r.p_value}, {"lower", r.lower}, {"upper", r.upper}});
}

// Registered as kendall_w: the coefficient, its test and the related quantities of one table, as a
// flat dict of floats. correct is handed to the core unchanged.
py::dict concordance(py::array table, bool correct) {
  const TableView view = table_view(table);
  classical::Concordance c;
  {
    py::gil_scoped_release release;
    c = classical::kendall_w(view, correct);
  }
  return named({{"w", c.w}, {"statistic", c.statistic}, {"df", c.df}, {"p_value", c.p_value},
                {"mean_spearman", c.mean_spearman}, {"n_items", c.n_items}, {"n_raters", c.n_raters},
                {"tie_sum", c.tie_sum}});
}

// A table with rows of whole elements (row-major, or a slice of columns of one)
// copied into column-major order, as the core reads tables: rows in blocks that stay
// in cache, so that the table is read once, on threads.
template <typename T>
py::array_t<T> column_major_of(const py::array& table, std::uint32_t threads) {
  const auto n = static_cast<arma::uword>(table.shape(0));
  const auto m = static_cast<arma::uword>(table.shape(1));
  // The distance between rows in elements, which can exceed m when the table is a slice of
  // columns. Three columns cut from a float64 array of ten have a stride of 80 bytes, so row is 10
  // and element (i, j) lies at i * 10 + j. column_major() has checked that the division leaves no
  // remainder.
  const auto row = static_cast<arma::uword>(table.strides(0)) / sizeof(T);
  // Created with the GIL held and uninitialised; the blocks below cover all rows and columns, so
  // each element is written once.
  py::array_t<T, py::array::f_style> out({table.shape(0), table.shape(1)});
  const T* in = static_cast<const T*>(table.data());
  T* to = out.mutable_data();
  constexpr arma::uword block = 256;
  // An element moves in well under a nanosecond: a thread pays for its start only on
  // a million or so.
  const auto used = std::uint32_t(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, std::uint64_t(n) * m >> 20)));
  {
    py::gil_scoped_release release;
    // The block count rounds up: 600 rows give (600 + 255) / 256 = 3 blocks, and an empty table
    // gives none. For 1,000,000 x 5 elements with threads = 8, used is 5,000,000 >> 20 = 4; below
    // 2^20 elements the shift gives 0, which is raised to 1. Blocks are disjoint ranges of rows,
    // so two threads do not write the same element.
    for_each_block((n + block - 1) / block, used, interrupt_check(),
                   [&](arma::uword begin, arma::uword end, const StopCheck& stop) {
                     for (arma::uword b = begin; b < end; ++b) {
                       // Cuts the last block at the end of the table: with 600 rows, block 2 runs
                       // from 512 to 599 and not to 767.
                       const arma::uword last = std::min(n, (b + 1) * block);
                       // Columns are the outer loop, so each short run is written to consecutive
                       // places of the output. The reads jump from row to row, but stay within the
                       // 256 rows of the block, which are reused for the next column.
                       for (arma::uword j = 0; j < m; ++j) {
                         for (arma::uword i = b * block; i < last; ++i) to[j * n + i] = in[i * row + j];
                       }
                       // Asked once per block, so an interrupt is noticed between blocks and the
                       // inner loops stay free of checks. It is the check that for_each_block()
                       // hands to this range, not one shared from outside.
                       stop();
                     }
                   });
  }
  return out;
}

py::array column_major(py::array table, std::uint32_t threads) {
  // The order of the tests matters: ndim comes first, as the strides of a missing axis cannot be
  // read, and itemsize is tested before it divides. The rest asks for rows of adjacent elements, a
  // forward stride of whole elements, and rows that do not overlap. A float64 table of 100 x 4 in
  // row-major order has strides (32, 8) and passes; in column-major order it has (8, 800) and is
  // refused.
  const bool rows = table.ndim() == 2 && table.itemsize() > 0 && table.strides(1) == table.itemsize() &&
                    table.strides(0) >= 0 && table.strides(0) % table.itemsize() == 0 &&
                    table.strides(0) / table.itemsize() >= table.shape(1);
  if (!rows) {
    throw std::invalid_argument("the table must be a 2-D array whose rows are runs of elements (row-major)");
  }
  // The element type picks the template, and no other type is converted: a table of int64 reaches
  // the exception below. These are the same two types that table_view() accepts, so the result can
  // be passed to the core.
  if (py::isinstance<py::array_t<double>>(table)) return column_major_of<double>(table, threads);
  if (py::isinstance<py::array_t<std::int32_t>>(table)) return column_major_of<std::int32_t>(table, threads);
  throw std::invalid_argument("the table must be float64 or int32");
}

using Vector = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Resamples with their cost; no estimates where the cost was beyond the budget.
py::dict resamples_dict(PooledResamples&& out) {
  py::dict result;
  // The cost is reported whether or not the resampling ran, so Python can tell the user what was
  // too expensive.
  result["steps"] = out.cost.steps;
  result["bytes"] = out.cost.bytes;
  // Without estimates the two keys are left out and not set to None, so Python has to test for
  // their presence.
  if (out.estimates.n_elem > 0) {
    result["estimates"] = to_numpy(std::move(out.estimates));
    result["weights"] = to_numpy(std::move(out.weights));
  }
  return result;
}

// The bootstrap of a pooled-chance coefficient: its replicates (or with jackknife
// set, its jackknife) from the codes and weights of the fit, with the cost; no
// estimates where the cost is beyond max_steps or max_bytes.
py::dict pooled_resampling(py::array table, Weights weights, std::uint32_t chance, Weights streams, bool jackknife,
                           std::uint32_t threads, double max_steps, double max_bytes) {
  const TableView view = table_view(table);
  const arma::mat w = weights_of(weights);
  if (streams.ndim() != 2) throw std::invalid_argument("streams must be a matrix");
  // Built from a const pointer, so Armadillo copies the streams, unlike the weights above, which
  // are read in place. The argument type guarantees column-major order, so the columns keep their
  // meaning.
  const arma::mat s(streams.data(), arma::uword(streams.shape(0)), arma::uword(streams.shape(1)));
  PooledResamples out;
  {
    py::gil_scoped_release release;
    out = pooled_resamples(view, w, chance, s, jackknife, threads, max_steps, max_bytes, interrupt_check());
  }
  return resamples_dict(std::move(out));
}

// The bootstrap of the agreement coefficient and Hubert's kappa, as pooled_resampling()
// gives it, from the fit's codes, items' observed terms and numbers of ratings, the
// categories' values, the kind, the chance type and k (or by_count).
py::dict agreement_resampling(py::array table, Vector observed, Vector ratings, Vector values, std::uint32_t kind,
                              bool cohen, std::uint32_t k, bool by_count, Weights streams, bool jackknife,
                              std::uint32_t threads, double max_steps, double max_bytes) {
  // The initialiser is positional and must follow the order of the struct's fields. table is a
  // view of the array, which the argument keeps alive; observed, ratings and values are copies.
  const AgreementResampling fit{table_view(table), vec_of(observed), vec_of(ratings), vec_of(values),
                                kind, cohen, k, by_count};
  if (streams.ndim() != 2) throw std::invalid_argument("streams must be a matrix");
  const arma::mat s(streams.data(), arma::uword(streams.shape(0)), arma::uword(streams.shape(1)));
  PooledResamples out;
  {
    py::gil_scoped_release release;
    out = agreement_resamples(fit, s, jackknife, threads, max_steps, max_bytes, interrupt_check());
  }
  return resamples_dict(std::move(out));
}

// Light's kappa of each replicate (streams' columns) or, with jackknife, of the items
// without each of at most max_jackknife_groups groups of consecutive items, as R
// deletes them: {"estimates", "unshared"} (light_replicates.h).
py::dict light_resampling(py::array table, Weights weights, std::uint32_t min_shared, Weights streams, bool jackknife,
                          std::uint32_t threads) {
  const TableView view = table_view(table);
  const arma::mat w = weights_of(weights);
  // Checked before the choice below, so a call for the jackknife still has to pass a matrix,
  // though its contents are not used.
  if (streams.ndim() != 2) throw std::invalid_argument("streams must be a matrix");
  const arma::mat s(streams.data(), arma::uword(streams.shape(0)), arma::uword(streams.shape(1)));
  LightResamples out;
  {
    py::gil_scoped_release release;
    // The groups to delete follow from the table alone, so this branch uses neither the streams
    // nor the thread count. Both branches give the same type, and Python receives the same two
    // keys.
    if (jackknife) {
      out = light_deleted_groups(view, w, min_shared, interrupt_check());
    } else {
      out = light_bootstrap(view, w, min_shared, s, threads, interrupt_check());
    }
  }
  py::dict result;
  result["estimates"] = to_numpy(std::move(out.estimates));
  result["unshared"] = to_numpy(std::move(out.unshared));
  return result;
}

// The interval from replicates that have already been computed. deleted and weights matter only
// with bca: they are the jackknife's estimates and weights from which the acceleration is taken.
// The bounds come back as a tuple in the order the core gives them.
py::tuple bootstrap_interval(py::array_t<double, py::array::c_style | py::array::forcecast> replicates, double estimate,
                             double level, bool bca, py::array_t<double, py::array::c_style | py::array::forcecast> deleted,
                             py::array_t<double, py::array::c_style | py::array::forcecast> weights) {
  const arma::vec r = vec_of(replicates);
  const arma::vec d = vec_of(deleted);
  const arma::vec w = vec_of(weights);
  arma::vec bounds;
  {
    py::gil_scoped_release release;
    // The acceleration is computed only when it is wanted. Without bca it is 0.0 and
    // jackknife_acceleration() is not called, so deleted and weights may then be empty.
    bounds = bootstrap_bounds(r, estimate, level, bca, bca ? jackknife_acceleration(d, w) : 0.0);
  }
  return py::make_tuple(bounds[0], bounds[1]);
}

// Marginal homogeneity, agreement within a tolerance, Cohen's kappa in the raters'
// order and set-valued ratings, each the same core call as R's routine.
py::dict marginal_tests(py::array table, std::uint32_t q) {
  const TableView view = table_view(table);
  classical::MarginalTests t;
  {
    py::gil_scoped_release release;
    t = classical::marginal_tests(view, q);
  }
  py::dict out = named({{"stuart_maxwell", t.stuart_maxwell}, {"bhapkar", t.bhapkar}, {"df", t.df},
                        {"cochran_q", t.cochran_q}, {"mcnemar_corrected", t.mcnemar_corrected},
                        {"n_used", t.n_used}, {"dropped", t.dropped}, {"bangdiwala", t.bangdiwala}});
  out["rater_counts"] = to_numpy(std::move(t.rater_counts));
  // None where the core leaves the table empty. The test is evaluated before the move, so it sees
  // the matrix as the core returned it.
  out["table"] = t.table.is_empty() ? py::object(py::none()) : py::object(to_numpy(std::move(t.table)));
  return out;
}

// Cohen's kappa with the raters kept in their order, from one core call without a stop check or
// threads. The fit carries the terms of its items, so terms_fit() can build the columns without
// going back to the table.
py::dict ordered_cohen(py::array table, Weights weights, double population, double level, std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  const TableView view = table_view(table);
  Fit fit;
  {
    py::gil_scoped_release release;
    fit = ordered_cohen_fit(view, w, options);
  }
  return terms_fit(fit);
}

// Ratings as lists of UTF-8 labels (None where absent) and each cell's position among
// them (-1 where absent), column by column.
py::dict code_sets(const std::vector<std::optional<std::vector<std::string>>>& words,
                   py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> cells, std::uint32_t n_rows) {
  std::vector<SetRating> ratings;
  ratings.reserve(words.size());
  for (const auto& word : words) {
    // None and an empty list stay different: None becomes an absent rating, an empty list a rating
    // with no labels. The views borrow the strings of words, which must live until the coding is
    // done.
    if (word) ratings.emplace_back(views_of(*word)); else ratings.emplace_back(std::nullopt);
  }
  const std::vector<std::int32_t> positions(cells.data(), cells.data() + cells.size());
  // The namespace is spelled out because the function being defined has the same name and is the
  // nearer one.
  CodedSets coded = kovrin::code_sets(ratings, positions, n_rows, interrupt_check());
  py::list sets;
  // Each set becomes its own uint32 array, since the sets differ in length. They go through a
  // vector because to_numpy() has overloads for vectors and Armadillo types, not for LabelSet.
  for (const LabelSet& set : coded.sets) sets.append(to_numpy(std::vector<std::uint32_t>(set.begin(), set.end())));
  py::dict out;
  // The codes are converted to signed 32-bit integers, the type in which table_view() reads codes.
  // The explicit matrix gives to_numpy() a temporary that it can take over.
  out["index"] = to_numpy(arma::Mat<std::int32_t>(arma::conv_to<arma::Mat<std::int32_t>>::from(coded.codes)));
  out["sets"] = sets;
  out["labels"] = to_list(coded.labels);
  return out;
}

// Rebuilds the core's LabelSet from each list and returns their distances under the given kind.
// The lists have the form of the "sets" that code_sets() returns, so its output can be passed
// straight in.
arma::mat set_distances_of(const std::vector<std::vector<std::uint32_t>>& sets, std::uint32_t kind) {
  return kovrin::set_distances(std::vector<LabelSet>(sets.begin(), sets.end()), kind);
}

// Makes the core's exceptions arrive as the given Python class. Python errors that are already
// set, such as a KeyboardInterrupt from the stop check, do not come here: pybind11 restores those
// before it asks its translators.
void translate_refusals(py::object input_error) {
  // The reference is released and never given back, so the class lives as long as the process may
  // throw. The handle is static because a translator is a plain function pointer and its lambda
  // cannot capture anything. It is set on the first call and later calls do not change it.
  static py::handle refusal = input_error.release();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // An exception_ptr has no type to inspect, so it is thrown again and sorted by the handlers
      // below.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      // Lack of memory is not a fault of the input. Throwing it on passes it to the next
      // translator, and pybind11's own turns it into MemoryError. This handler must come before
      // the one for std::exception, which would catch it too.
      throw;
    } catch (const std::exception& e) {
      // Whatever else derives from std::exception ends here with its message, not just
      // std::invalid_argument. A std::runtime_error thrown in the core would also reach Python as
      // InputError.
      PyErr_SetString(refusal.ptr(), e.what());
    }
  });
}

// Integer labels of a long column coded 0, 1, ... in order of first appearance, with
// each code's first row: 32-bit codes, no copy of the labels.
template <typename Label>
py::tuple labels_in_order(py::array_t<Label, py::array::c_style> labels) {
  const Label* values = labels.data();
  py::array_t<std::int32_t> codes(labels.size());
  StopPoll poll(interrupt_check());
  // Labels are widened to 64 bits with their sign before they become unsigned keys, so -1 gives
  // the same key from either label type and different labels keep different keys. Labels 7, -1, 7,
  // 3 get the codes 0, 1, 0, 2, and first holds the rows 0, 1, 3.
  const std::vector<std::uint32_t> first = code_in_order(
      std::size_t(labels.size()), [values](std::size_t row) { return std::uint64_t(std::int64_t(values[row])); },
      codes.mutable_data(), 0, poll);
  return py::make_tuple(codes, py::array_t<std::uint32_t>(first.size(), first.data()));
}

// Whether a rater rates an item twice; items and raters coded 0..n_items - 1, 0..n_raters - 1.
bool repeated_pairs(Codes items, Codes raters, std::uint32_t n_items, std::uint32_t n_raters) {
  // The core receives one length for both columns, so they must agree. Both are read through their
  // own pointers without a copy.
  if (items.size() != raters.size()) throw std::invalid_argument("items and raters need one entry per rating");
  StopPoll poll(interrupt_check());
  return has_repeated_pair(items.data(), raters.data(), std::size_t(items.size()), n_items, n_raters, 0, poll);
}

// Conger's kappa from partials: a chunk's second-pass sums (raters 0..C - 1 as the
// columns of the first pass's counts, q x C), as the limbs of its exact sums, and the
// fit of the merged sums.
using Limbs = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Turns the raters' counts, which travel as doubles, into integers. The matrix keeps its shape of
// one row per category and one column per rater.
arma::umat whole_counts(const Weights& counts) {
  const arma::mat c = weights_of(counts);
  arma::umat out(c.n_rows, c.n_cols);
  for (arma::uword e = 0; e < c.n_elem; ++e) {
    // Written as a negated condition so that NaN, for which each comparison is false, is refused
    // as well. The upper bound is 2^53, below which a double holds whole numbers exactly. So 3.0
    // passes, while 2.5, -1.0, NaN and infinity throw.
    if (!(c[e] >= 0.0 && c[e] == std::floor(c[e]) && c[e] < 9007199254740992.0)) {
      throw std::invalid_argument("the raters' counts must be whole numbers from 0");
    }
    out[e] = arma::uword(c[e]);
  }
  return out;
}

// The second pass over one part of long ratings. It needs the results of a finished first pass
// over all the parts, the histogram and the raters' counts, and adds up what this part's items
// contribute. The sums leave as limbs and not as one rounded double, so they can be merged before
// cohen_parts_fit_of() makes the fit.
py::dict cohen_chunk_sums_of(Codes items, Codes raters, Codes codes, std::uint32_t n_items, Words offsets,
                             Counts categories, Counts counts, Words multiplicity, Weights rater_counts,
                             Weights weights) {
  if (raters.ndim() != 1 || raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  const arma::mat w = weights_of(weights);
  const arma::umat raters_counts = whole_counts(rater_counts);
  // The number of raters is the number of columns of the counts, so the raters of this part must
  // be numbered as in the first pass. A rater who is absent from this part still has a column
  // there.
  const LongRaters chunk{long_codes(items, codes, n_items), raters.data(), std::uint32_t(raters_counts.n_cols)};
  const Profiles profiles = histogram_of(offsets, categories, counts, multiplicity, order_of(w));
  CohenSums sums;
  {
    py::gil_scoped_release release;
    sums = cohen_chunk_sums(chunk, profiles, raters_counts, w, interrupt_check());
  }
  py::dict out;
  // The limbs are copied into an array of doubles, which exact_sum_of() can turn back into the
  // same kind of sum.
  out["deviation"] = to_numpy(sums.deviation.normalised_limbs());
  out["square"] = to_numpy(sums.square.normalised_limbs());
  out["n_items"] = sums.n;
  return out;
}

// Rebuilds an exact sum from the limbs that a chunk's sums were sent out as. The array is read
// flat, so its shape does not matter.
ExactSum exact_sum_of(const Limbs& limbs) {
  return ExactSum::of_limbs(std::vector<double>(limbs.data(), limbs.data() + limbs.size()));
}

// The last step for Conger's kappa from partials: the histogram, the raters' counts and the merged
// sums are enough, and no rating is read. For that reason the result is a summary without per-item
// columns.
py::dict cohen_parts_fit_of(Words offsets, Counts categories, Counts counts, Words multiplicity, Weights rater_counts,
                            Weights weights, Limbs deviation, Limbs square, std::uint64_t n_items, double population,
                            double level, std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  // The initialiser is positional: deviation, then square, then the number of items. The first two
  // have the same type, so swapping them would compile.
  CohenSums sums{exact_sum_of(deviation), exact_sum_of(square), n_items};
  return summary_dict(cohen_parts_fit(histogram_of(offsets, categories, counts, multiplicity, order_of(w)),
                                      whole_counts(rater_counts), w, std::move(sums), options));
}

// Light's kappa from partials: pair cells as an n x 5 array (first, second, first's
// category, second's category, count; raters and categories from 1), a chunk's cells
// and second-pass sums (raters 0-based as the first pass's), and the merged fit.
PairCells pair_cells_from(Weights cells, arma::uword q) {
  // The number of columns is passed on with the data and not compared here. The argument type
  // forces column-major order, so the core gets all first raters, then all second raters, and so
  // on: the layout that light_pair_cells_of() writes.
  if (cells.ndim() != 2) throw std::invalid_argument("the pair cells need five columns");
  return pair_cells_of_rows(cells.data(), std::size_t(cells.shape(0)), std::size_t(cells.shape(1)), q);
}

// The first pass for Light's kappa over one part of long ratings: it counts, for each pair of
// raters, how often their categories met. Merged over the parts, the cells are the input of
// light_chunk_sums_of() and light_parts_fit_of().
py::array_t<double> light_pair_cells_of(Codes items, Codes raters, Codes codes, std::uint32_t n_items,
                                        std::uint32_t n_raters, std::uint32_t q) {
  if (raters.ndim() != 1 || raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  if (q < 1) throw std::invalid_argument("the scale needs a category");
  const LongRaters chunk{long_codes(items, codes, n_items), raters.data(), n_raters};
  std::vector<double> rows;
  {
    py::gil_scoped_release release;
    // One poll serves both steps of the counting, so its state carries over from building the
    // lists to pairing them.
    StopPoll poll(interrupt_check());
    rows = pair_cell_rows(pair_cells(rating_lists(chunk, q, poll), q, poll), q);
  }
  const py::ssize_t n = py::ssize_t(rows.size() / 5);
  // The flat vector fills an n x 5 array in column-major order, so rows must hold whole columns
  // one after another. For two cells it has 10 numbers: both first raters, both second raters, and
  // so on up to both counts.
  py::array_t<double, py::array::f_style> out({n, py::ssize_t(5)});
  std::copy(rows.begin(), rows.end(), out.mutable_data());
  return out;
}

// The second pass for Light's kappa: from this part's ratings and the merged cells of the first
// pass it gets the part's contribution to the sums. It must not start from the cells of one part
// alone, since the raters' agreement is that of all the ratings.
py::dict light_chunk_sums_of(Codes items, Codes raters, Codes codes, std::uint32_t n_items, std::uint32_t n_raters,
                             Weights cells, std::uint64_t n_rated, Weights weights, std::uint32_t min_shared) {
  if (raters.ndim() != 1 || raters.size() != items.size()) throw std::invalid_argument("items, raters and codes need one entry per rating");
  const arma::mat w = weights_of(weights);
  const LongRaters chunk{long_codes(items, codes, n_items), raters.data(), n_raters};
  // q is read from the rows of w and not through order_of(), so the weights must be the full q x q
  // matrix here; the compact identity with no rows would give 0.
  const PairCells pairs = pair_cells_from(cells, w.n_rows);
  LightSums sums;
  {
    py::gil_scoped_release release;
    sums = light_chunk_sums(chunk, pairs, n_rated, w, min_shared, interrupt_check());
  }
  py::dict out;
  out["sum"] = to_numpy(sums.sum.normalised_limbs());
  out["square"] = to_numpy(sums.square.normalised_limbs());
  out["n_items"] = sums.n;
  return out;
}

// The last step for Light's kappa from partials: merged cells, merged histogram and merged sums
// give the fit without the ratings. weights and min_shared should be those used for the sums. The
// dict has the summary and the pairs, but no per-item columns.
py::dict light_parts_fit_of(Weights cells, std::uint32_t n_raters, Words offsets, Counts categories, Counts counts,
                            Words multiplicity, Weights weights, std::uint32_t min_shared, Limbs sum, Limbs square,
                            std::uint64_t n_items, double population, double level, std::uint32_t alternative) {
  const CoefficientOptions options = coefficient_options(population, level, alternative);
  const arma::mat w = weights_of(weights);
  LightSums sums{exact_sum_of(sum), exact_sum_of(square), n_items};
  const LightFit light = light_parts_fit(pair_cells_from(cells, w.n_rows), n_raters,
                                         histogram_of(offsets, categories, counts, multiplicity, order_of(w)), w,
                                         min_shared, std::move(sums), options, interrupt_check());
  py::dict out = summary_dict(light.fit);
  put_light_pairs(out, light);
  return out;
}

// Conger's and Cohen's kappa: the estimate of each replicate's resampled table, and of
// the table without each group of items (groups 1..n_groups).
py::array_t<double> cohen_bootstrap(py::array table, Weights weights, Weights streams, std::uint32_t threads) {
  const TableView view = table_view(table);
  const arma::mat w = weights_of(weights);
  if (streams.ndim() != 2) throw std::invalid_argument("streams must be a matrix");
  const arma::mat s(streams.data(), arma::uword(streams.shape(0)), arma::uword(streams.shape(1)));
  arma::vec estimates;
  {
    py::gil_scoped_release release;
    estimates = cohen_replicates(view, w, s, threads, interrupt_check());
  }
  return to_numpy(std::move(estimates));
}

// The estimates without each group of items. There are no streams to pass, since the deletion is
// not random, and the result is an array of estimates alone.
py::array_t<double> cohen_jackknife_of(py::array table, Weights weights, std::uint32_t threads) {
  const TableView view = table_view(table);
  const arma::mat w = weights_of(weights);
  arma::vec estimates;
  {
    py::gil_scoped_release release;
    estimates = cohen_deleted_groups(view, w, threads, interrupt_check());
  }
  return to_numpy(std::move(estimates));
}

// The core's codes, one {name: code} per choice, the disagreement kinds among them
// as "kind": what Python selects the core's choices by.
py::dict code_tables_of() {
  py::dict out;
  for (const CodeTable& table : code_tables().tables) {
    py::dict codes;
    for (const NamedCode& code : table.codes) codes[code.name] = code.code;
    out[table.name] = codes;
  }
  // The kinds have no table of names and numbers of their own: a kind's code is its position in
  // disagreement_kinds(). Reordering that table would change the numbers that Python sends.
  py::dict kinds;
  const KindTable traits = disagreement_kinds();
  for (std::size_t code = 0; code < traits.size(); ++code) kinds[traits[code].name] = code;
  out["kind"] = kinds;
  return out;
}

}  // namespace
}  // namespace kovrin::python

// The names given with py::arg are the keywords Python can call with, and they are matched to the
// C++ parameters by position. A parameter added or moved in a function above needs the same change
// in its registration here.
PYBIND11_MODULE(_core, m) {
  using namespace kovrin::python;
  m.attr("__version__") = KOVRIN_VERSION;
  // Done before any function is registered. It imports kovrin._errors while this module is still
  // being set up, so that module must not need anything from kovrin._core when it is loaded.
  translate_refusals(py::module_::import("kovrin._errors").attr("InputError"));
  m.attr("max_elements") = kovrin::max_elements;
  m.def("code_numbers", &coded_numbers, py::arg("table"), py::arg("values") = py::none(), py::arg("threads") = 1);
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
  m.def("long_pooled", &long_pooled, py::arg("items"), py::arg("codes"), py::arg("n_items"), py::arg("weights"),
        py::arg("chance"), py::arg("population"), py::arg("level"), py::arg("alternative"), py::arg("threads"));
  m.def("long_histogram", &long_histogram, py::arg("items"), py::arg("codes"), py::arg("n_items"), py::arg("q"));
  m.def("merged_histogram", &merged_histogram, py::arg("offsets"), py::arg("categories"), py::arg("counts"),
        py::arg("multiplicity"), py::arg("q"));
  m.def("histogram_pooled", &histogram_pooled, py::arg("offsets"), py::arg("categories"), py::arg("counts"),
        py::arg("multiplicity"), py::arg("weights"), py::arg("chance"), py::arg("population"), py::arg("level"),
        py::arg("alternative"));
  m.def("t_interval", &interval, py::arg("estimate"), py::arg("se"), py::arg("n_items"), py::arg("level"),
        py::arg("lowest"));
  m.def("t_test_p_value", [](double estimate, double se, double n_items, std::uint32_t alternative) {
    // The enum is checked by its last value, so an unknown number is refused before the cast. An
    // alternative added after less would need this line and the one in z_test changed.
    if (alternative > std::uint32_t(kovrin::Alternative::less)) throw std::invalid_argument("unknown alternative");
    return kovrin::t_test_p_value(estimate, se, n_items, kovrin::Alternative(alternative));
  }, py::arg("estimate"), py::arg("se"), py::arg("n_items"), py::arg("alternative"));
  m.def("cdf", &cdf, py::arg("family"), py::arg("x"), py::arg("df1"), py::arg("df2"), py::arg("lower_tail"));
  m.def("icc_anova", &icc_anova, py::arg("table"));
  m.def("icc_form", &icc_form, py::arg("anova"), py::arg("form"), py::arg("r0"), py::arg("level"));
  m.def("kendall_w", &concordance, py::arg("table"), py::arg("correct"));
  m.def("cantor_items", &kovrin::classical::cantor_items, py::arg("kappa0"), py::arg("kappa1"), py::arg("p1"),
        py::arg("p2"), py::arg("sig_level"), py::arg("power"), py::arg("two_sided"));
  m.def("quantile", &quantile, py::arg("family"), py::arg("p"), py::arg("df1"), py::arg("df2"));
  // The z test of Fleiss' kappa under the null.
  m.def("fleiss_null_se", [](py::array table, std::uint32_t q, double population) {
    const kovrin::FleissNullSe se = kovrin::fleiss_null_se(table_view(table), q, population);
    return py::make_tuple(se.overall, se.per_category);
  }, py::arg("table"), py::arg("q"), py::arg("population"));
  m.def("z_test", [](double estimate, double se0, std::uint32_t alternative) {
    if (alternative > std::uint32_t(kovrin::Alternative::less)) throw std::invalid_argument("unknown alternative");
    const kovrin::ZTest test = kovrin::z_test(estimate, se0, kovrin::Alternative(alternative));
    return py::make_tuple(test.statistic, test.p_value);
  }, py::arg("estimate"), py::arg("se0"), py::arg("alternative"));
  m.def("cohen", &cohen, py::arg("table"), py::arg("weights"), py::arg("population"), py::arg("level"),
        py::arg("alternative"), py::arg("threads"));
  m.def("light", &light, py::arg("table"), py::arg("weights"), py::arg("min_shared"), py::arg("population"),
        py::arg("level"), py::arg("alternative"));
  m.def("long_light", &long_light, py::arg("items"), py::arg("raters"), py::arg("codes"), py::arg("n_items"),
        py::arg("n_raters"), py::arg("weights"), py::arg("min_shared"), py::arg("population"), py::arg("level"),
        py::arg("alternative"));
  m.def("column_major", &column_major, py::arg("table"), py::arg("threads"));
  m.def("seeded_streams", [](std::int32_t seed, std::uint32_t count) {
    return to_numpy(kovrin::seeded_streams(seed, count));
  }, py::arg("seed"), py::arg("count"));
  m.def("pooled_resampling", &pooled_resampling, py::arg("table"), py::arg("weights"), py::arg("chance"),
        py::arg("streams"), py::arg("jackknife"), py::arg("threads"), py::arg("max_steps"), py::arg("max_bytes"));
  m.def("agreement_resampling", &agreement_resampling, py::arg("table"), py::arg("observed"), py::arg("ratings"),
        py::arg("values"), py::arg("kind"), py::arg("cohen"), py::arg("k"), py::arg("by_count"), py::arg("streams"),
        py::arg("jackknife"), py::arg("threads"), py::arg("max_steps"), py::arg("max_bytes"));
  m.attr("MAX_JACKKNIFE_GROUPS") = kovrin::max_jackknife_groups;
  m.def("light_resampling", &light_resampling, py::arg("table"), py::arg("weights"), py::arg("min_shared"),
        py::arg("streams"), py::arg("jackknife"), py::arg("threads"));
  m.def("bootstrap_interval", &bootstrap_interval, py::arg("replicates"), py::arg("estimate"), py::arg("level"),
        py::arg("bca"), py::arg("deleted"), py::arg("weights"));
  m.def("agreement", &subset_agreement, py::arg("numbers"), py::arg("codes"), py::arg("values"), py::arg("totals"),
        py::arg("complete"), py::arg("kind"), py::arg("chance"), py::arg("k"), py::arg("all_raters"),
        py::arg("population"), py::arg("level"), py::arg("alternative"), py::arg("max_work"), py::arg("threads"));
  // Marginal homogeneity, tolerance, Cohen's kappa in the raters' order, set-valued ratings.
  m.def("marginal_tests", &marginal_tests, py::arg("table"), py::arg("q"));
  m.def("items_within", [](py::array table, double tolerance) {
    const kovrin::classical::WithinTolerance w = kovrin::classical::items_within(table_view(table), tolerance);
    return py::make_tuple(w.agreeing, w.rated);
  }, py::arg("table"), py::arg("tolerance"));
  m.def("cohen_null_se", [](py::array table, Weights weights, double population) {
    return kovrin::cohen_null_se(table_view(table), weights_of(weights), population);
  }, py::arg("table"), py::arg("weights"), py::arg("population"));
  m.def("ordered_cohen", &ordered_cohen, py::arg("table"), py::arg("weights"), py::arg("population"),
        py::arg("level"), py::arg("alternative"));
  m.def("code_sets", &code_sets, py::arg("words"), py::arg("cells"), py::arg("n_rows"));
  m.def("split_labels", [](const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    // The pieces are views into text, which ends with the call, so each is copied into a string of
    // its own before the list is returned.
    for (const std::string_view piece : kovrin::split_labels(text, sep)) out.emplace_back(piece);
    return out;
  }, py::arg("text"), py::arg("sep"));
  m.def("set_distances", [](const std::vector<std::vector<std::uint32_t>>& sets, std::uint32_t kind) {
    return to_numpy(set_distances_of(sets, kind));
  }, py::arg("sets"), py::arg("kind"));
  m.def("category_kappas", [](py::array table, std::uint32_t q) {
    // Not const, so that both results can be moved out into numpy arrays without a copy.
    kovrin::CategoryKappas kappas = kovrin::category_kappas(table_view(table), q);
    return py::make_tuple(to_numpy(std::move(kappas.share)), to_numpy(std::move(kappas.kappa)));
  }, py::arg("table"), py::arg("q"));
  // The planner's simulated ratings, from a stream.
  m.def("simulated_ratings", [](std::uint32_t n_items, py::array_t<double, py::array::c_style | py::array::forcecast> shares,
                                py::array_t<double, py::array::c_style | py::array::forcecast> accuracy, double missing,
                                py::array_t<double, py::array::c_style | py::array::forcecast> stream) {
    return to_numpy(kovrin::classical::simulated_ratings(n_items, vec_of(shares), vec_of(accuracy), missing,
                                                         vec_of(stream)));
  }, py::arg("n_items"), py::arg("shares"), py::arg("accuracy"), py::arg("missing"), py::arg("stream"));
  m.def("threads_for_work", &kovrin::threads_for_work, py::arg("most"), py::arg("ratings"));
  // Two overloads share the name and the label type selects one. With noconvert an array is
  // accepted only if it already has that type and is contiguous; otherwise Python gets a TypeError
  // and not a silent conversion, which would copy a long column.
  m.def("labels_in_order", &labels_in_order<std::int32_t>, py::arg("labels").noconvert());
  m.def("labels_in_order", &labels_in_order<std::int64_t>, py::arg("labels").noconvert());
  m.def("repeated_pairs", &repeated_pairs, py::arg("items"), py::arg("raters"), py::arg("n_items"),
        py::arg("n_raters"));
  m.def("cohen_chunk_sums", &cohen_chunk_sums_of, py::arg("items"), py::arg("raters"), py::arg("codes"),
        py::arg("n_items"), py::arg("offsets"), py::arg("categories"), py::arg("counts"), py::arg("multiplicity"),
        py::arg("rater_counts"), py::arg("weights"));
  m.def("cohen_parts_fit", &cohen_parts_fit_of, py::arg("offsets"), py::arg("categories"), py::arg("counts"),
        py::arg("multiplicity"), py::arg("rater_counts"), py::arg("weights"), py::arg("deviation"), py::arg("square"),
        py::arg("n_items"), py::arg("population"), py::arg("level"), py::arg("alternative"));
  m.def("cohen_bootstrap", &cohen_bootstrap, py::arg("table"), py::arg("weights"), py::arg("streams"),
        py::arg("threads"));
  m.def("cohen_jackknife", &cohen_jackknife_of, py::arg("table"), py::arg("weights"), py::arg("threads"));
  m.def("code_tables", &code_tables_of);
  // Stop checks look up the report each time their interval has passed, so a change also takes
  // effect in checks that already exist. The assignment runs with the GIL held, which dropping the
  // previous callable needs.
  m.def("set_progress", [](py::object report) { progress_report() = std::move(report); }, py::arg("report"),
        "Installs report(work) as the stop check's progress report, or None to switch it off.");
  m.def("light_pair_cells", &light_pair_cells_of, py::arg("items"), py::arg("raters"), py::arg("codes"),
        py::arg("n_items"), py::arg("n_raters"), py::arg("q"));
  m.def("light_chunk_sums", &light_chunk_sums_of, py::arg("items"), py::arg("raters"), py::arg("codes"),
        py::arg("n_items"), py::arg("n_raters"), py::arg("cells"), py::arg("n_rated"), py::arg("weights"),
        py::arg("min_shared"));
  m.def("light_parts_fit", &light_parts_fit_of, py::arg("cells"), py::arg("n_raters"), py::arg("offsets"),
        py::arg("categories"), py::arg("counts"), py::arg("multiplicity"), py::arg("weights"), py::arg("min_shared"),
        py::arg("sum"), py::arg("square"), py::arg("n_items"), py::arg("population"), py::arg("level"),
        py::arg("alternative"));
}
