#include "coefficients/agreement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "chance/chance.h"
#include "chance/held.h"
#include "coefficients/weighted_pairs.h"
#include "coefficients/work.h"
#include "common/limits.h"
#include "inference/inference.h"
#include "items/items.h"
#include "weights/category_pass.h"
#include "weights/complete_pairs.h"

namespace kovrin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Above this many chance evaluations, the kinds and models with a closed form per held
// value read their terms from per-value tables instead of enumerating tuples.
constexpr double max_enumerated_chance = 1e8;

// The Cohen type's enumeration holds every group of k raters; past this many entries
// the groups would not fit comfortably in memory.
constexpr double max_group_entries = 67108864.0;  // 2^26

// The per-value tables, one per tuple length: K^2 per column (C of them for the Cohen
// type), and for Hubert's kappa of the Cohen type K C^2 r more.
double held_table_steps(double n_raters, double n_values, const AgreementChoice& choice,
                        const std::vector<std::uint32_t>& lengths) {
  const bool cohen = choice.chance == ChanceType::cohen;
  const double columns = cohen ? n_raters : 1;
  double steps = 0;
  for (const std::uint32_t r : lengths) {
    steps += n_values * n_values * columns + (is_hubert(choice.kind) && cohen ? n_values * n_raters * n_raters * r : 0);
  }
  return steps;
}

// The tuple lengths of the chance terms: k, or every length an item can have where
// all of its ratings are compared at once and ratings are missing.
std::vector<std::uint32_t> tuple_lengths(const AgreementChoice& choice, bool complete, std::uint32_t n_raters) {
  if (!choice.all_raters || complete) return {choice.k};
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t r = 2; r <= n_raters; ++r) lengths.push_back(r);
  return lengths;
}

// Entry (s, j): the chance disagreement of values[s] held by rater j, a block of
// columns per tuple length; for the Fleiss type, whose columns are all alike, one
// column per length unless every rater's is wanted.
arma::mat held_chance(const arma::vec& values, const arma::mat& shares, const AgreementChoice& choice,
                      const std::vector<std::uint32_t>& lengths, arma::uword n_raters, bool every_rater,
                      const StopCheck& stop) {
  const bool fleiss = choice.chance == ChanceType::fleiss;
  const arma::uword width = fleiss && !every_rater ? 1 : n_raters;
  arma::mat held(values.n_elem, width * lengths.size());
  for (std::size_t l = 0; l < lengths.size(); ++l) {
    held.cols(l * width, (l + 1) * width - 1) =
        fleiss ? arma::repmat(fleiss_held_chance(values, shares, lengths[l], choice.kind, stop), 1, width)
               : cohen_held_chance(values, shares, lengths[l], choice.kind, stop);
  }
  return held;
}

// The numbers of ratings the items have, as the chance layers read them (one rating
// reads the layer of two), in increasing order.
std::vector<std::uint32_t> lengths_present(const arma::uvec& ratings, arma::uword n_raters) {
  std::vector<char> present(n_raters + 1, 0);
  for (const arma::uword r : ratings) {
    if (r > 0) present[std::max<arma::uword>(r, 2)] = 1;
  }
  std::vector<std::uint32_t> lengths;
  for (arma::uword r = 2; r <= n_raters; ++r) {
    if (present[r]) lengths.push_back(std::uint32_t(r));
  }
  return lengths;
}

// Each rater's shares of the categories over the items it rated (values in rows).
arma::mat rater_shares(const arma::umat& rater_counts) {
  arma::mat shares(rater_counts.n_rows, rater_counts.n_cols);
  for (arma::uword j = 0; j < rater_counts.n_cols; ++j) {
    const double rated = double(arma::accu(rater_counts.col(j)));
    for (arma::uword s = 0; s < rater_counts.n_rows; ++s) shares(s, j) = double(rater_counts(s, j)) / rated;
  }
  return shares;
}

// All groups of k of n raters (0-based), one per row, in lexicographic order.
arma::mat rater_groups(arma::uword n, arma::uword k) {
  std::vector<arma::uword> group(k);
  for (arma::uword j = 0; j < k; ++j) group[j] = j;
  std::vector<double> rows;
  while (true) {
    rows.insert(rows.end(), group.begin(), group.end());
    arma::uword j = k;
    while (j > 0 && group[j - 1] == n - k + j - 1) --j;
    if (j == 0) break;
    ++group[j - 1];
    for (arma::uword l = j; l < k; ++l) group[l] = group[l - 1] + 1;
  }
  const arma::mat by_column(rows.data(), k, rows.size() / k);
  return by_column.t();
}

// Each item's terms before the finish.
struct Parts {
  arma::vec a, b, observed;
  std::vector<std::int32_t> ratings;
  std::uint64_t n_paired = 0;
};

// The terms a whose mean over all n items is the mean of a over the n' paired ones:
// (n / n') a + (1 - n / n') mean(b) for those, mean(b) for the others; a itself where
// every item is paired.
arma::vec paired_observed(arma::vec a, const arma::vec& b, const std::vector<char>& paired, std::uint64_t n_paired) {
  if (n_paired == a.n_elem) return a;
  const double ratio = double(a.n_elem) / double(n_paired);
  const double mean_b = r_mean(b);
  for (arma::uword i = 0; i < a.n_elem; ++i) {
    const double weight = paired[i] ? ratio : 0.0;
    a(i) = weight * (paired[i] ? a(i) : 0.0) + mean_b * (1 - weight);
  }
  return a;
}

std::vector<std::int32_t> as_ratings(const arma::uvec& counts) {
  return std::vector<std::int32_t>(counts.begin(), counts.end());
}

Parts complete_parts(const AgreementTable& table, const AgreementChoice& choice, AgreementPath path,
                     std::uint32_t threads, Trace& trace, const StopCheck& stop) {
  const arma::uword n = table.codes.n_rows;
  const arma::uword n_raters = table.codes.n_cols;
  const arma::uword n_values = table.values.n_elem;
  const bool cohen = choice.chance == ChanceType::cohen;
  const arma::mat shares = trace.time(
      [&]() -> arma::mat {
        if (cohen) return rater_shares(category_counts(table.codes, n_values, threads, stop).rater_counts);
        arma::vec totals = table.category_totals;
        if (totals.is_empty()) {
          totals = arma::conv_to<arma::vec>::from(
              arma::sum(category_counts(table.codes, n_values, threads, stop).rater_counts, 1));
        }
        return totals / (double(n) * double(n_raters));
      },
      [&](const arma::mat&) {
        return std::string(cohen ? "each rater's shares of the categories" : "pooled shares of the categories");
      });
  Parts parts;
  trace.time(
      [&] {
        if (path == AgreementPath::pair_walk) {
          PairTerms terms = complete_pair_terms(table.codes, table.values, shares, choice.kind, cohen, threads, stop);
          if (terms.observed) parts.a = std::move(*terms.observed);
          parts.b = std::move(terms.chance);
        } else if (path == AgreementPath::closed_form) {
          parts.b = chance_from_table(table.codes, held_chance(table.values, shares, choice, {choice.k}, n_raters, true, stop),
                                      0, cohen, threads, stop);
        } else if (!cohen) {
          parts.b = mus_fleiss_threads(table.numbers, table.values, arma::repmat(shares, 1, n_raters), choice.k,
                                       choice.kind, threads, stop);
        } else {
          parts.b = mus_cohen_threads(table.numbers, table.values, shares, choice.k, choice.kind,
                                      rater_groups(n_raters, choice.k), threads, stop);
        }
      },
      [&] {
        return std::string("chance terms: ") + path_name(path) +
               (parts.a.is_empty() ? "" : ", the observed terms in the same walk");
      });
  if (parts.a.is_empty()) {
    trace.time([&] { parts.a = present_means(table.numbers, choice.k, choice.kind, threads, stop); },
               [&] { return "observed terms: means over the subsets of " + std::to_string(choice.k) + " raters"; });
  }
  parts.observed = parts.a;
  parts.ratings.assign(n, std::int32_t(n_raters));
  parts.n_paired = n;
  return parts;
}

// Pairs of ratings on a scale of few values: one per-category pass gives each item's
// observed term and the counts its chance term comes from.
Parts pair_parts(const AgreementTable& table, const AgreementChoice& choice, std::uint32_t threads, Trace& trace,
                 const StopCheck& stop) {
  const arma::uword n_values = table.values.n_elem;
  const arma::uword n_raters = table.codes.n_cols;
  const bool cohen = choice.chance == ChanceType::cohen;
  const arma::mat disagreement = pair_disagreements(table.values, choice.kind);
  // Pooled chance from each item's counts in the same pass, where they take no more
  // room than its ratings.
  const bool pooled = !cohen && n_values <= n_raters;
  const CategoryPass pass =
      trace.time([&] { return category_pass(table.codes, disagreement, pooled ? disagreement : arma::mat(), threads, stop); },
                 [&](const CategoryPass&) {
                   return std::string("per-category pass: observed terms and counts") +
                          (pooled ? ", the pooled chance terms in the same pass" : "");
                 });
  Parts parts;
  parts.ratings = as_ratings(pass.ratings);
  std::vector<char> paired(pass.ratings.n_elem);
  for (arma::uword i = 0; i < paired.size(); ++i) {
    paired[i] = pass.ratings[i] >= 2;
    parts.n_paired += paired[i];
  }
  if (parts.n_paired == 0) return parts;
  parts.b = trace.time(
      [&]() -> arma::vec {
        if (pooled) return pass.pooled_chance;
        if (cohen) {
          const arma::mat held = held_chance(table.values, rater_shares(pass.rater_counts), choice, {2}, n_raters, true, stop);
          return cohen_chance_from_counts(table.codes, held, arma::conv_to<arma::vec>::from(pass.ratings),
                                          arma::conv_to<arma::mat>::from(pass.rater_counts), threads, stop);
        }
        const arma::mat held = held_chance(table.values, pooled_shares(pass), choice, {2}, n_raters, true, stop);
        return chance_from_table(table.codes, held, 0, 0, threads, stop);
      },
      [&](const arma::vec&) {
        return std::string(pooled ? "chance terms read from the pass" : "chance terms from per-value tables");
      });
  parts.observed = pass.agreement;
  parts.a = paired_observed(pass.agreement, parts.b, paired, parts.n_paired);
  return parts;
}

Parts missing_parts(const AgreementTable& table, const AgreementChoice& choice, AgreementPath path,
                    std::uint32_t threads, Trace& trace, const StopCheck& stop) {
  if (path == AgreementPath::pair_pass) return pair_parts(table, choice, threads, trace, stop);
  const arma::uword n_values = table.values.n_elem;
  const arma::uword n_raters = table.codes.n_cols;
  const bool cohen = choice.chance == ChanceType::cohen;
  Parts parts;
  const arma::vec a = trace.time(
      [&] { return present_means(table.numbers, choice.all_raters ? 0 : choice.k, choice.kind, threads, stop); },
      [&](const arma::vec&) {
        return choice.all_raters ? std::string("observed terms: all of each item's ratings at once")
                                 : "observed terms: means over the subsets of " + std::to_string(choice.k) +
                                       " present ratings";
      });
  std::vector<char> paired(a.n_elem);
  for (arma::uword i = 0; i < a.n_elem; ++i) {
    paired[i] = !std::isnan(a(i));
    parts.n_paired += paired[i];
  }
  const CategoryPass counts = category_counts(table.codes, n_values, threads, stop);
  parts.ratings = as_ratings(counts.ratings);
  if (parts.n_paired == 0) return parts;
  parts.b = trace.time(
      [&]() -> arma::vec {
        const arma::mat shares = cohen ? rater_shares(counts.rater_counts) : arma::mat(pooled_shares(counts));
        if (choice.all_raters) {
          // Layers only for the numbers of ratings the items have.
          const std::vector<std::uint32_t> lengths = lengths_present(counts.ratings, n_raters);
          return chance_by_count(table.codes, held_chance(table.values, shares, choice, lengths, n_raters, false, stop),
                                 lengths, cohen, threads, stop);
        }
        const arma::mat held = held_chance(table.values, shares, choice, {choice.k}, n_raters, true, stop);
        if (cohen) {
          return cohen_chance_from_counts(table.codes, held, arma::conv_to<arma::vec>::from(counts.ratings),
                                          arma::conv_to<arma::mat>::from(counts.rater_counts), threads, stop);
        }
        return chance_from_table(table.codes, held, 0, 0, threads, stop);
      },
      [](const arma::vec&) { return std::string("chance terms from per-value tables"); });
  parts.observed = a;
  parts.a = paired_observed(a, parts.b, paired, parts.n_paired);
  return parts;
}

// The largest disagreement of two values on the scale: 1 for the kinds that score 0
// or 1, the range for absolute, half its square for quadratic; NaN for k > 2 ratings
// (but Hubert's 0 or 1), infinity on a scale of one value (every pair agrees).
double largest_disagreement(const AgreementChoice& choice, const arma::vec& values) {
  const Disagreement kind = disagreement_of(choice.kind);
  if (kind == Disagreement::hubert) return 1;
  if (choice.k != 2) return nan;
  const double span = values(values.n_elem - 1) - values(0);
  const double top = kind == Disagreement::nominal ? 1 : kind == Disagreement::absolute ? span : span * span / 2;
  return top == 0 ? arma::datum::inf : top;
}

// The weighted coefficient's fit in the units of the kind: its disagreements 1 - w
// times the largest disagreement of two values.
void take_weighted_fit(AgreementFit& fit, Fit&& weighted, const AgreementChoice& choice, const arma::vec& values) {
  ItemTerms& terms = weighted.terms;
  fit.n_paired = weighted.n_paired;
  fit.ratings = std::move(terms.ratings);
  if (fit.n_paired == 0) return;
  fit.largest = largest_disagreement(choice, values);
  const double unit = std::isinf(fit.largest) ? 0.0 : fit.largest;
  fit.observed_terms = unit * arma::vec(terms.observed);
  fit.b = unit * arma::vec(terms.chance);
  fit.agreement = arma::vec(terms.agreement);
  fit.chance_agreement = arma::vec(terms.chance_agreement);
  fit.observed = unit * weighted.observed;
  fit.chance = unit * weighted.chance;
  fit.chance_is_total = weighted.chance_is_total;
  fit.inference = weighted.inference;
  std::vector<char> paired(fit.ratings.size());
  for (std::size_t i = 0; i < paired.size(); ++i) paired[i] = fit.ratings[i] >= 2;
  fit.a = paired_observed(fit.observed_terms, fit.b, paired, fit.n_paired);
}

// 1 - d / top, without the division where top is 1.
arma::vec agreement_from(const arma::vec& d, double top) {
  if (top == 1) return 1 - d;
  return 1 - d / top;
}

}  // namespace

const char* path_name(AgreementPath path) {
  switch (path) {
    case AgreementPath::closed_form:
      return "closed form from per-value tables";
    case AgreementPath::pair_walk:
      return "one walk over the codes of the complete pairs";
    case AgreementPath::enumeration:
      return "tuples of values enumerated per item";
    case AgreementPath::pair_pass:
      return "per-category pass over the pairs of present ratings";
    case AgreementPath::per_value:
      return "subset means of present ratings, chance from per-value tables";
    case AgreementPath::weighted_pairs:
      return "the weighted coefficient's fit of the pairs";
  }
  return "";
}

AgreementPlan agreement_plan(const AgreementShape& shape, const AgreementChoice& choice) {
  const double n = shape.n_items;
  const double n_raters = shape.n_raters;
  const double n_values = shape.n_values;
  const double k = choice.k;
  const bool cohen = choice.chance == ChanceType::cohen;
  AgreementPlan plan;
  if (fits_weighted_pairs(choice, n_values)) {
    // The codes read once; the Cohen type's weights and held agreement K^2 per rater.
    plan.path = AgreementPath::weighted_pairs;
    plan.steps = n * n_raters + (cohen ? n_values * n_values * n_raters : 0);
    return plan;
  }
  const bool has_form = is_hubert(choice.kind) || (cohen && choice.k == 2);
  const double held = cohen ? binomial(n_raters, k) * k : n_raters;
  const bool closed_form =
      has_form && (!shape.complete || n * std::pow(n_values, k - 1) * held > max_enumerated_chance);
  if (!shape.complete) {
    const bool pass = choice.k == 2 && !choice.all_raters && n_values * n_values <= n * n_raters;
    plan.path = pass ? AgreementPath::pair_pass : AgreementPath::per_value;
  } else if (!closed_form && choice.k == 2 && n_values * n_values * (cohen ? n_raters : 1) <= n * n_raters) {
    plan.path = AgreementPath::pair_walk;
  } else {
    plan.path = closed_form ? AgreementPath::closed_form : AgreementPath::enumeration;
  }
  const bool pairs_counted = plan.path == AgreementPath::pair_pass || (choice.k == 2 && traits_of(choice.kind).whole_numbers);
  plan.too_many_subsets = !pairs_counted && binomial(n_raters, k) > double(max_count);
  if (!closed_form) {
    plan.too_many_tuples = choice.k >= 2 && std::pow(n_values, k - 1) > double(max_count);
    plan.too_many_groups = cohen && binomial(n_raters, k) * k > max_group_entries;
  }
  const std::vector<std::uint32_t> lengths = tuple_lengths(choice, shape.complete, std::uint32_t(n_raters));
  if (closed_form) {
    plan.steps = subset_steps(n, n_raters, k, choice.kind) + held_table_steps(n_raters, n_values, choice, lengths);
  } else {
    const double chance = !shape.complete ? n_raters * fleiss_steps(n, 1, n_values, k)
                          : !cohen        ? fleiss_steps(n, n_raters, n_values, k)
                                          : cohen_steps(n, n_raters, binomial(n_raters, k), k, n_values, k);
    plan.steps = subset_steps(n, n_raters, k, choice.kind) + chance;
  }
  return plan;
}

double r_mean(const arma::vec& x) {
  const long double n = x.n_elem;
  long double s = 0;
  for (const double v : x) s += v;
  s /= n;
  if (std::isfinite(double(s))) {
    long double t = 0;
    for (const double v : x) t += v - s;
    s += t / n;
  }
  return double(s);
}

AgreementFit agreement_fit(const AgreementTable& table, const AgreementChoice& choice,
                           const CoefficientOptions& options, double max_work, std::uint32_t threads, Trace& trace,
                           StopCheck stop) {
  const arma::uword n_raters = table.codes.n_cols;
  if (choice.chance != ChanceType::fleiss && choice.chance != ChanceType::cohen) {
    throw std::invalid_argument("unknown chance type");
  }
  if (n_raters < 2 || choice.k < 2 || choice.k > n_raters) {
    throw std::invalid_argument("k must be from 2 to the number of raters, and there must be two raters");
  }
  if (table.values.is_empty()) throw std::invalid_argument("the scale has no values");
  AgreementFit fit;
  fit.plan = agreement_plan({double(table.codes.n_rows), double(n_raters), double(table.values.n_elem), table.complete},
                            choice);
  if (fit.plan.refused() || fit.plan.steps > max_work) return fit;
  fit.computed = true;
  if (fit.plan.path == AgreementPath::weighted_pairs) {
    take_weighted_fit(fit, weighted_pair_fit(table, choice, options, threads, trace, std::move(stop)), choice,
                      table.values);
    return fit;
  }
  Parts parts = table.complete ? complete_parts(table, choice, fit.plan.path, threads, trace, stop)
                               : missing_parts(table, choice, fit.plan.path, threads, trace, stop);
  fit.n_paired = parts.n_paired;
  fit.ratings = std::move(parts.ratings);
  if (fit.n_paired == 0) return fit;
  trace.time(
      [&] {
        fit.largest = largest_disagreement(choice, table.values);
        fit.agreement = agreement_from(parts.observed, fit.largest);
        fit.chance_agreement = agreement_from(parts.b, fit.largest);
        fit.observed = r_mean(parts.a);
        fit.chance = r_mean(parts.b);
        fit.chance_is_total = fit.chance == 0;
        double estimate = nan;
        double variance = nan;
        if (!fit.chance_is_total) {
          const arma::rowvec::fixed<2> estimated = est_and_sd(parts.a, parts.b, int(choice.k));
          estimate = estimated(0);
          variance = estimated(1);
        }
        fit.inference = infer(estimate, variance, double(parts.b.n_elem), options.population, options.level,
                              options.alternative, true, -1.0);
      },
      [] { return std::string("finish: means, the delta-method variance and the t interval"); });
  fit.a = std::move(parts.a);
  fit.b = std::move(parts.b);
  fit.observed_terms = std::move(parts.observed);
  return fit;
}

}  // namespace kovrin
