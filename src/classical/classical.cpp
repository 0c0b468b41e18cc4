/*
 * Computes classical agreement statistics from a table of items in rows and raters in columns,
 * with NaN as a missing rating. The intraclass correlations take two steps: icc_anova reduces the
 * table to mean squares and degrees of freedom, and icc_form turns these into an estimate, test
 * and interval without seeing the ratings again. The marginal tests reduce coded ratings to
 * contrast sums, which inverse_form turns into quadratic forms. The sample size rests on the
 * variance of kappa in a 2 x 2 table rebuilt from its margins. Bad arguments throw
 * std::invalid_argument, while many undefined results come back as NaN.
 */
#include "classical/classical.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "distributions/distributions.h"

namespace kovrin::classical {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Upper tail probability of F. The negated comparisons also catch NaN degrees of freedom, so a
// degenerate analysis gives a NaN p-value without reaching f_cdf.
double upper_f(double f, double df1, double df2) {
  if (std::isnan(f) || !(df1 > 0) || !(df2 > 0)) return nan;
  return distributions::f_cdf(f, df1, df2, false);
}

// The F quantile for one end of a two-sided interval: level 0.95 leaves 0.025 in each tail, so the
// quantile is taken at 0.975.
double f_point(double level, double df1, double df2) {
  if (!(df1 > 0) || !(df2 > 0)) return nan;
  return distributions::f_quantile(1 - (1 - level) / 2, df1, df2);
}

// Written as a negation so that a NaN level is refused too.
void check_level(double level) {
  if (!(level > 0 && level < 1)) throw std::invalid_argument("level must lie strictly between 0 and 1");
}

// The two-way error and raters terms, on a table whose used items are all complete.
void add_two_way(const TableView& ratings, const arma::vec& item_mean, const arma::uvec& item_count,
                 double grand, IccAnova& a) {
  const arma::uword n = ratings.n_rows, k = ratings.n_cols;
  arma::vec column_mean(k, arma::fill::zeros);
  for (arma::uword j = 0; j < k; ++j) {
    const auto c = ratings.column(j);
    double sum = 0;
    for (arma::uword i = 0; i < n; ++i) {
      // A nonzero count means a complete item here, so c[i] is a number; the items skipped have no
      // ratings, and their NaN would spoil the sum.
      if (item_count[i] > 0) sum += c[i];
    }
    column_mean[j] = sum / a.n_items;
  }
  double ss_raters = 0, ss_error = 0;
  for (arma::uword j = 0; j < k; ++j) {
    const double shift = column_mean[j] - grand;
    ss_raters += shift * shift;
    const auto c = ratings.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      if (item_count[i] == 0) continue;
      // The residual x - item mean - rater mean + grand mean, the last two folded into shift.
      const double e = c[i] - item_mean[i] - shift;
      ss_error += e * e;
    }
  }
  // Each rater's squared shift counts once per used item, so the factor is n_items and not n_rows,
  // which includes empty rows.
  ss_raters *= a.n_items;
  a.df_raters = double(k) - 1;
  a.df_error = (a.n_items - 1) * a.df_raters;
  a.ms_raters = ss_raters / a.df_raters;
  a.ms_error = ss_error / a.df_error;
}

}  // namespace

// Walks the table by column three times at most: for sums and counts, for the spread within items,
// and for the two-way terms. Items may have different numbers of ratings, so the one-way terms
// weight each item by its count.
IccAnova icc_anova(const TableView& ratings) {
  const arma::uword n = ratings.n_rows, k = ratings.n_cols;
  IccAnova a;
  a.n_raters = double(k);
  arma::vec item_sum(n, arma::fill::zeros);
  arma::uvec item_count(n, arma::fill::zeros);
  for (arma::uword j = 0; j < k; ++j) {
    const auto c = ratings.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      const double x = c[i];
      if (std::isnan(x)) continue;
      // NaN has been skipped by now, so this refuses infinities, which would turn the sums of
      // squares into NaN.
      if (!std::isfinite(x)) throw std::invalid_argument("ratings must be finite numbers or missing");
      item_sum[i] += x;
      ++item_count[i];
    }
  }
  double total = 0, squared_counts = 0;
  for (arma::uword i = 0; i < n; ++i) {
    const double m = double(item_count[i]);
    // An item without ratings is tallied apart and enters neither n_items nor the degrees of
    // freedom.
    if (m == 0) {
      ++a.empty_items;
      continue;
    }
    ++a.n_items;
    if (item_count[i] < k) ++a.incomplete_items;
    a.n_ratings += m;
    total += item_sum[i];
    squared_counts += m * m;
  }
  const double grand = total / a.n_ratings;
  arma::vec item_mean = item_sum;
  // The 0 for an empty item is a placeholder that avoids 0 / 0; the later loops skip such items
  // and never use it.
  for (arma::uword i = 0; i < n; ++i) item_mean[i] = item_count[i] > 0 ? item_sum[i] / double(item_count[i]) : 0;
  double ss_between = 0, ss_within = 0;
  for (arma::uword i = 0; i < n; ++i) {
    if (item_count[i] == 0) continue;
    const double d = item_mean[i] - grand;
    ss_between += double(item_count[i]) * d * d;
  }
  for (arma::uword j = 0; j < k; ++j) {
    const auto c = ratings.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      const double x = c[i];
      if (std::isnan(x)) continue;
      const double d = x - item_mean[i];
      ss_within += d * d;
    }
  }
  a.df_between = a.n_items - 1;
  a.df_within = a.n_ratings - a.n_items;
  a.ms_between = ss_between / a.df_between;
  a.ms_within = ss_within / a.df_within;
  // The effective number of ratings per item. With m ratings for every item it is m; with counts
  // 2, 3 and 4 it is (9 - 29 / 9) / 2 = 2.89, a little below the mean of 3.
  a.n0 = (a.n_ratings - squared_counts / a.n_ratings) / a.df_between;
  // The two-way split needs every used item rated by every rater, though wholly empty items do no
  // harm. Otherwise the raters and error fields keep the values IccAnova starts with.
  if (a.incomplete_items == 0 && a.n_items > 0 && k > 1) add_two_way(ratings, item_mean, item_count, grand, a);
  return a;
}

// r0 is the correlation under the null hypothesis. It must stay below 1 because the agreement
// forms divide by 1 - r0.
IccResult icc_form(const IccAnova& a, IccForm form, double r0, double level) {
  check_level(level);
  if (!(r0 >= 0 && r0 < 1)) throw std::invalid_argument("r0 must lie in [0, 1)");
  IccResult r;
  const double n = a.n_items, k = a.n_raters;
  const double msr = a.ms_between;
  switch (form) {
    case IccForm::oneway_single:
    case IccForm::oneway_average:
    case IccForm::consistency_single:
    case IccForm::consistency_average: {
      const bool oneway = form == IccForm::oneway_single || form == IccForm::oneway_average;
      const bool single = form == IccForm::oneway_single || form == IccForm::consistency_single;
      // One-way: ratings around their item's mean, groups of size n0; two-way: the error term.
      const double ms = oneway ? a.ms_within : a.ms_error;
      const double df2 = oneway ? a.df_within : a.df_error;
      const double size = oneway ? a.n0 : k;
      const double ratio = msr / ms;
      r.df1 = a.df_between;
      r.df2 = df2;
      // The lower limit divides by an F quantile. The upper one multiplies by the quantile with
      // the degrees of freedom swapped, since a lower F quantile is the reciprocal of the swapped
      // upper one.
      const double lower_f = ratio / f_point(level, r.df1, df2);
      const double upper_f_bound = ratio * f_point(level, df2, r.df1);
      if (single) {
        // With msr = 10, ms = 2 and size 3, the single-rating estimate is 8 / 14 = 0.57 and the
        // average one below is 8 / 10 = 0.8.
        r.estimate = (msr - ms) / (msr + (size - 1) * ms);
        // A correlation of r0 implies a ratio of expected mean squares of (1 + (size - 1) r0) / (1
        // - r0). Dividing by it brings the statistic back to a central F; at r0 = 0 it is the
        // plain ratio.
        r.statistic = ratio * (1 - r0) / (1 + (size - 1) * r0);
        // The limits for the F ratio pass through the same map as the estimate, which is (ratio -
        // 1) / (ratio + size - 1) once divided by ms.
        r.lower = (lower_f - 1) / (lower_f + size - 1);
        r.upper = (upper_f_bound - 1) / (upper_f_bound + size - 1);
      } else {
        r.estimate = (msr - ms) / msr;
        r.statistic = ratio * (1 - r0);
        r.lower = 1 - 1 / lower_f;
        r.upper = 1 - 1 / upper_f_bound;
      }
      break;
    }
    case IccForm::agreement_single:
    case IccForm::agreement_average: {
      const double msc = a.ms_raters, mse = a.ms_error;
      const bool single = form == IccForm::agreement_single;
      // Needed for the average form too, as the interval's degrees of freedom are taken at this
      // value.
      const double single_estimate = (msr - mse) / (msr + (k - 1) * mse + k * (msc - mse) / n);
      r.estimate = single ? single_estimate : (msr - mse) / (msr + (msc - mse) / n);
      // Satterthwaite's df of the denominator's mix of mean squares, for the test
      // under r0 and for the interval under the single-rater estimate.
      const auto mixed_df = [&](double c, double d) {
        const double mix = c * msc + d * mse;
        return mix * mix / ((c * msc) * (c * msc) / a.df_raters + (d * mse) * (d * mse) / a.df_error);
      };
      const double rater_part = single ? k : 1;
      const double c = rater_part * r0 / (n * (1 - r0));
      const double d = 1 + rater_part * r0 * (n - 1) / (n * (1 - r0));
      r.statistic = msr / (c * msc + d * mse);
      r.df1 = a.df_between;
      // At r0 = 0 the weights are c = 0 and d = 1, so the mix is the error term alone. Taking
      // df_error directly is exact and avoids 0 / 0 when ms_error is 0.
      r.df2 = r0 == 0 ? a.df_error : mixed_df(c, d);
      const double rho = single_estimate;
      const double v = mixed_df(k * rho / (n * (1 - rho)), 1 + k * rho * (n - 1) / (n * (1 - rho)));
      const double f_low = f_point(level, r.df1, v);
      const double f_high = f_point(level, v, r.df1);
      // The one part of the limits that differs between the single and average forms; both limits
      // below share the rest.
      const double raters_term = single ? k * msc + (k * n - k - n) * mse : msc - mse;
      r.lower = n * (msr - f_low * mse) / (f_low * raters_term + n * msr);
      r.upper = n * (f_high * msr - mse) / (raters_term + n * f_high * msr);
      break;
    }
    default:
      throw std::invalid_argument("unknown intraclass correlation form");
  }
  // One-sided: only a correlation above r0 gives a small p-value.
  r.p_value = upper_f(r.statistic, r.df1, r.df2);
  return r;
}

// Ranks the items within each rater and measures how far the rank sums spread around their common
// mean. W is 1 when all raters order the items alike without ties.
Concordance kendall_w(const TableView& ratings, bool correct) {
  const arma::uword n = ratings.n_rows, m = ratings.n_cols;
  Concordance out;
  out.n_items = double(n);
  out.n_raters = double(m);
  arma::vec rank_sum(n, arma::fill::zeros);
  std::vector<arma::uword> order(n);
  std::vector<double> x(n);
  for (arma::uword j = 0; j < m; ++j) {
    const auto c = ratings.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      x[i] = c[i];
      // Refused before the sort, because NaN breaks the strict weak ordering std::sort requires.
      if (std::isnan(x[i])) throw std::invalid_argument("Kendall's W needs every rater's rating of each item");
    }
    std::iota(order.begin(), order.end(), arma::uword(0));
    std::sort(order.begin(), order.end(), [&](arma::uword p, arma::uword q) { return x[p] < x[q]; });
    for (arma::uword start = 0; start < n;) {
      arma::uword end = start + 1;
      while (end < n && x[order[end]] == x[order[start]]) ++end;
      const double t = double(end - start);
      // Sorted positions start to end - 1 hold ranks start + 1 to end, and tied items share their
      // mean: start 1 and end 3 cover ranks 2 and 3, giving (1 + 3 + 1) / 2 = 2.5.
      const double mid_rank = (double(start) + double(end) + 1) / 2;
      for (arma::uword p = start; p < end; ++p) rank_sum[order[p]] += mid_rank;
      // An untied value adds 1 - 1 = 0 and a tied pair adds 6, so no test for ties is needed.
      out.tie_sum += t * t * t - t;
      start = end;
    }
  }
  const double nd = double(n), md = double(m);
  const double centre = md * (nd + 1) / 2;
  double s = 0;
  for (arma::uword i = 0; i < n; ++i) s += (rank_sum[i] - centre) * (rank_sum[i] - centre);
  const double denominator = md * md * (nd * nd * nd - nd) - (correct ? md * out.tie_sum : 0);
  // The denominator is 0 for a single item, or under the tie correction when every rater ties all
  // items; W is then undefined. For two raters who both rank three items 1, 2, 3, s is 8 and W =
  // 96 / 96 = 1.
  out.w = denominator > 0 ? 12 * s / denominator : nan;
  out.df = nd - 1;
  out.statistic = md * (nd - 1) * out.w;
  out.p_value = std::isnan(out.statistic) || !(out.df > 0) ? nan
                                                            : distributions::chi_squared_cdf(out.statistic, out.df, false);
  out.mean_spearman = m > 1 ? (md * out.w - 1) / (md - 1) : nan;
  return out;
}

// An item agrees when its range, highest minus lowest rating, is at most tolerance, so no pairs of
// raters need listing. A tolerance of 0 asks for identical ratings.
WithinTolerance items_within(const TableView& ratings, double tolerance) {
  if (!(tolerance >= 0) || !std::isfinite(tolerance)) {
    throw std::invalid_argument("tolerance must be a finite number of at least 0");
  }
  const arma::uword n = ratings.n_rows;
  arma::vec low(n), high(n);
  // Opposite infinities let the first rating set both ends of the range.
  low.fill(std::numeric_limits<double>::infinity());
  high.fill(-std::numeric_limits<double>::infinity());
  arma::uvec count(n, arma::fill::zeros);
  for (arma::uword j = 0; j < ratings.n_cols; ++j) {
    const auto c = ratings.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      const double x = c[i];
      if (std::isnan(x)) continue;
      low[i] = std::min(low[i], x);
      high[i] = std::max(high[i], x);
      ++count[i];
    }
  }
  WithinTolerance out;
  for (arma::uword i = 0; i < n; ++i) {
    // One rating cannot disagree with itself, so such items stay out of the denominator as well.
    if (count[i] < 2) continue;
    ++out.rated;
    if (high[i] - low[i] <= tolerance) ++out.agreeing;
  }
  return out;
}

namespace {

// x' A^{-1} x for a symmetric positive semi-definite A by Cholesky's factors; NaN
// where A is singular (a pivot below a relative tolerance).
double inverse_form(arma::mat a, const arma::vec& x) {
  // a is taken by value because the factor L overwrites its lower triangle; the upper triangle is
  // never read.
  const arma::uword d = a.n_rows;
  const double scale = d == 0 ? 0 : a.diag().max();
  if (!(scale > 0)) return nan;
  for (arma::uword j = 0; j < d; ++j) {
    double pivot = a(j, j);
    for (arma::uword p = 0; p < j; ++p) pivot -= a(j, p) * a(j, p);
    // The tolerance scales with the largest diagonal entry, so the units of A do not matter. For
    // the matrix of four ones the second pivot is 1 - 1 = 0, and the result is NaN.
    if (!(pivot > 1e-10 * scale)) return nan;
    const double root = std::sqrt(pivot);
    a(j, j) = root;
    for (arma::uword i = j + 1; i < d; ++i) {
      double v = a(i, j);
      for (arma::uword p = 0; p < j; ++p) v -= a(i, p) * a(j, p);
      a(i, j) = v / root;
    }
  }
  // Forward substitution L y = x; the form is y'y.
  double form = 0;
  std::vector<double> y(d);
  for (arma::uword i = 0; i < d; ++i) {
    double v = x[i];
    for (arma::uword p = 0; p < i; ++p) v -= a(i, p) * y[p];
    y[i] = v / a(i, i);
    form += y[i] * y[i];
  }
  return form;
}

// Gives 0 for a missing code, which cannot clash with categories since they start at 1. The range
// and wholeness checks come before the cast, which is undefined for values that do not fit.
std::uint32_t code_at(const TableView& codes, arma::uword i, arma::uword j, std::uint32_t q) {
  const double x = codes(i, j);
  if (std::isnan(x)) return 0;
  if (!(x >= 1 && x <= double(q) && x == std::floor(x))) {
    std::ostringstream message;
    message << "the code in row " << i + 1 << ", column " << j + 1 << " is " << x << ", neither a category 1.." << q
            << " nor missing";
    throw std::invalid_argument(message.str());
  }
  return static_cast<std::uint32_t>(x);
}

}  // namespace

// Squared diagonal counts over the products of matching margins: rows (4, 1) and (1, 4) give 32 /
// 50 = 0.64. A table without counts gives NaN.
double bangdiwala_b(const arma::mat& table) {
  if (table.n_rows != table.n_cols) throw std::invalid_argument("the table must be square");
  const arma::vec rows = arma::sum(table, 1);
  const arma::rowvec cols = arma::sum(table, 0);
  double diagonal = 0, products = 0;
  for (arma::uword c = 0; c < table.n_rows; ++c) {
    diagonal += table(c, c) * table(c, c);
    products += rows[c] * cols[c];
  }
  return products > 0 ? diagonal / products : nan;
}

// Makes two passes over the items. The first validates codes, finds the complete items and counts
// categories; only then is it known which categories are used, which fixes the size of the
// contrasts the second pass sums.
MarginalTests marginal_tests(const TableView& codes, std::uint32_t q) {
  const arma::uword n = codes.n_rows, m = codes.n_cols;
  if (m < 2) throw std::invalid_argument("marginal homogeneity needs at least two raters");
  if (q < 1) throw std::invalid_argument("the scale needs at least one category");
  MarginalTests out;
  out.rater_counts.zeros(m, q);
  std::vector<std::uint32_t> row(m);
  std::vector<char> complete(n, 1);
  for (arma::uword i = 0; i < n; ++i) {
    for (arma::uword j = 0; j < m; ++j) {
      // The row is read to its end even after a missing code, so an invalid code is refused also
      // in an item that will be dropped.
      row[j] = code_at(codes, i, j, q);
      if (row[j] == 0) complete[i] = 0;
    }
    if (!complete[i]) {
      ++out.dropped;
      continue;
    }
    ++out.n_used;
    for (arma::uword j = 0; j < m; ++j) out.rater_counts(j, row[j] - 1) += 1;
  }
  // The contrasts run over the used categories but the last, the reference.
  const arma::rowvec used_counts = arma::sum(out.rater_counts, 0);
  // Maps a category to its contrast, with -1 for one that has none. If categories 1, 3 and 4 of
  // four are used, they get 0, 1 and 2; contrasts is 2, so category 4 goes back to -1 as the
  // reference.
  std::vector<int> position(q + 1, -1);
  int n_used_categories = 0;
  std::uint32_t first_used = 0;
  for (std::uint32_t c = 1; c <= q; ++c) {
    if (used_counts[c - 1] > 0) {
      if (first_used == 0) first_used = c;
      position[c] = n_used_categories++;
    }
  }
  const int contrasts = n_used_categories - 1;
  for (std::uint32_t c = 1; c <= q; ++c) {
    if (position[c] == contrasts) position[c] = -1;
  }
  // Without complete items contrasts is -1, and the clamp keeps it from wrapping to a huge
  // unsigned size.
  const arma::uword d = arma::uword(m - 1) * arma::uword(std::max(contrasts, 0));
  out.df = double(d);
  arma::vec sum(d, arma::fill::zeros);
  arma::mat cross(d, d, arma::fill::zeros);
  if (m == 2) out.table.zeros(q, q);
  double row_squares = 0;
  std::vector<std::pair<arma::uword, double>> entries;
  for (arma::uword i = 0; i < n; ++i) {
    if (!complete[i]) continue;
    for (arma::uword j = 0; j < m; ++j) row[j] = code_at(codes, i, j, q);
    if (m == 2) out.table(row[0] - 1, row[1] - 1) += 1;
    if (n_used_categories == 2) {
      double hits = 0;
      // The item's number of raters in the first used category, whose squares Cochran's Q needs.
      for (arma::uword j = 0; j < m; ++j) hits += row[j] == first_used;
      row_squares += hits * hits;
    }
    entries.clear();
    const int last = position[row[m - 1]];
    for (arma::uword j = 0; j + 1 < m; ++j) {
      // Each rater is compared with the last one. Equal categories give a zero difference, so
      // nothing is stored.
      if (row[j] == row[m - 1]) continue;
      const int own = position[row[j]];
      // Rater j owns the block of contrasts starting at j * contrasts. With the positions of 1, 3
      // and 4 above, the row (1, 3, 4) gives +1 at 0 and +1 at 2 + 1 = 3; the last rater's
      // category 4 is the reference and adds no entry.
      if (own >= 0) entries.emplace_back(j * contrasts + own, 1.0);
      if (last >= 0) entries.emplace_back(j * contrasts + last, -1.0);
    }
    for (const auto& [p, v] : entries) {
      sum[p] += v;
      // Adds the outer product of the item's difference vector, touching only its nonzero entries
      // instead of all d x d cells.
      for (const auto& [r, w] : entries) cross(p, r) += v * w;
    }
  }
  if (d > 0) {
    out.stuart_maxwell = inverse_form(cross, sum);
    // The centred covariance by Sherman-Morrison: n s'(C - s s'/n)^{-1} s / n.
    const double share = out.stuart_maxwell / out.n_used;
    // With a statistic of 10 from 50 items the share is 0.2 and the result 12.5. A NaN from a
    // singular matrix fails the comparison and stays NaN.
    out.bhapkar = share < 1 ? out.stuart_maxwell / (1 - share) : nan;
  }
  if (n_used_categories == 2) {
    const double md = double(m);
    const arma::vec hits = out.rater_counts.col(first_used - 1);
    const double total = arma::accu(hits);
    // Zero when every item is unanimous, as each then has 0 or m hits; Q is undefined in that
    // case.
    const double denominator = md * total - row_squares;
    out.cochran_q = denominator > 0 ? (md - 1) * (md * arma::dot(hits, hits) - total * total) / denominator : nan;
    if (m == 2) {
      // The two discordant cells of the used categories.
      std::uint32_t second = first_used + 1;
      while (used_counts[second - 1] == 0) ++second;
      // With b = 12 and c = 4 the corrected statistic is 7 * 7 / 16 = 3.06; without discordant
      // items it is NaN.
      const double b = out.table(first_used - 1, second - 1), c = out.table(second - 1, first_used - 1);
      out.mcnemar_corrected = b + c > 0 ? (std::fabs(b - c) - 1) * (std::fabs(b - c) - 1) / (b + c) : nan;
    }
  }
  if (m == 2) out.bangdiwala = bangdiwala_b(out.table);
  return out;
}

// Large-sample variance of kappa times the number of items, so callers divide by n. The margins
// and kappa fix all four cells: kappa 0.5 with both shares 0.5 gives pe = 0.5, po = 0.75, p11 =
// 0.375 and p12 = 0.125, and a variance of 0.75. Shares that are both 0 or both 1 make pe 1 and
// the divisor 0.
double kappa_variance_2x2(double kappa, double p1, double p2) {
  const double q1 = 1 - p1, q2 = 1 - p2;
  const double pe = p1 * p2 + q1 * q2;
  const double po = kappa * (1 - pe) + pe;
  const double p11 = (po - 1 + p1 + p2) / 2;
  const double p12 = p1 - p11, p21 = p2 - p11, p22 = po - p11;
  // A negative cell means that no table has these margins and this kappa.
  if (p11 < 0 || p12 < 0 || p21 < 0 || p22 < 0) return nan;
  const double u = 1 - kappa;
  const double agreeing = p11 * std::pow(1 - (p1 + p2) * u, 2) + p22 * std::pow(1 - (q1 + q2) * u, 2);
  const double crossing = u * u * (p12 * std::pow(p2 + q1, 2) + p21 * std::pow(q2 + p1, 2));
  const double shift = kappa - pe * u;
  return (agreeing + crossing - shift * shift) / ((1 - pe) * (1 - pe));
}

// Number of items for a test of kappa0 to reach the given power at kappa1. With kappas 0 and 0.5,
// shares of 0.5, a two-sided level of 0.05 and power 0.8, the variances are 1 and 0.75, the root
// is 5.38 and its square 28.9, so 29 items.
double cantor_items(double kappa0, double kappa1, double p1, double p2, double sig_level, double power,
                    bool two_sided) {
  const auto inside = [](double x) { return x > 0 && x < 1; };
  if (!inside(p1) || !inside(p2)) throw std::invalid_argument("the shares must lie strictly between 0 and 1");
  if (!inside(sig_level)) throw std::invalid_argument("sig_level must lie strictly between 0 and 1");
  if (!inside(power)) throw std::invalid_argument("power must lie strictly between 0 and 1");
  if (!(kappa0 < 1 && kappa1 < 1) || !(kappa0 != kappa1)) {
    throw std::invalid_argument("kappa0 and kappa1 must be different and below 1");
  }
  const double v0 = kappa_variance_2x2(kappa0, p1, p2), v1 = kappa_variance_2x2(kappa1, p1, p2);
  if (std::isnan(v0) || std::isnan(v1)) {
    throw std::invalid_argument("no 2 x 2 table has these shares and both kappas");
  }
  const double z_alpha = distributions::normal_quantile(1 - (two_sided ? sig_level / 2 : sig_level));
  const double z_beta = distributions::normal_quantile(power);
  // Each quantile goes with the standard deviation under its own hypothesis. Squaring below
  // removes the sign, so kappa1 may lie on either side of kappa0.
  const double root = (z_alpha * std::sqrt(v0) + z_beta * std::sqrt(v1)) / (kappa1 - kappa0);
  return std::ceil(root * root);
}

}  // namespace kovrin::classical
