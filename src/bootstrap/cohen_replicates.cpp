/*
 * Refits kappa on an explicit table for each resample. The bootstrap and the jackknife both reduce
 * a resample to one count per row, and cohen_estimate_of_rows() expands the counts into a table
 * and runs the ordinary fit on it. cohen_replicates() takes its counts from draw_items(), while
 * cohen_jackknife() gives the deleted group 0 and the other rows 1. for_each_block() shares out
 * the resamples; each block has its own scratch counts and writes only its own entries of the
 * result.
 */
#include "bootstrap/cohen_replicates.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "bootstrap/jackknife_groups.h"
#include "bootstrap/resample.h"
#include "coefficients/cohen.h"
#include "coefficients/ordered_cohen.h"
#include "common/limits.h"
#include "threads/blocks.h"

namespace kovrin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The identity comes as a 0 x q matrix, which is not square, so it is let through before
// is_symmetric() can reject it.
bool is_symmetric(const arma::mat& w) { return w.n_rows == 0 || w.is_symmetric(); }

}  // namespace

double cohen_estimate_of_rows(const TableView& codes, const arma::mat& weights, const std::vector<std::uint32_t>& times,
                              const StopCheck& stop) {
  arma::uword n = 0;
  for (const std::uint32_t t : times) n += t;
  std::vector<arma::uword> raters;
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    const TableView::Column column = codes.column(j);
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      // A rating in a row that was not drawn does not keep its rater, so the set of columns can
      // differ between resamples.
      if (times[i] > 0 && !std::isnan(column[i])) {
        raters.push_back(j);
        break;
      }
    }
  }
  if (raters.size() < 2) return nan;
  arma::mat table(n, raters.size());
  for (arma::uword c = 0; c < raters.size(); ++c) {
    const TableView::Column column = codes.column(raters[c]);
    double* out = table.colptr(c);
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      // The counts add up to n, so out fills column c exactly. With times {2, 0, 1} the column
      // holds rows 0, 0, 2.
      for (std::uint32_t t = 0; t < times[i]; ++t) *out++ = column[i];
    }
  }
  const TableView view(table.memptr(), table.n_rows, table.n_cols);
  CoefficientOptions options;  // a resample is a table of its own: an infinite population
  const Fit fit = is_symmetric(weights) ? cohen_kernel_fit(view, weights, options, 1, stop)
                                        : ordered_cohen_fit(view, weights, options);
  return fit.inference.estimate;
}

arma::vec cohen_replicates(const TableView& codes, const arma::mat& weights, const arma::mat& streams,
                           std::uint32_t threads, StopCheck stop) {
  if (codes.n_rows == 0 || codes.n_rows > max_count) throw std::invalid_argument("the bootstrap needs 1 to 2^31 - 1 items");
  if (streams.n_rows != 6) throw std::invalid_argument("streams needs six rows, one stream per column");
  std::vector<std::array<std::uint32_t, 6>> seeds;
  for (arma::uword b = 0; b < streams.n_cols; ++b) seeds.push_back(stream_seed(streams.colptr(b)));
  arma::vec estimates(seeds.size());
  for_each_block(seeds.size(), threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    std::vector<std::uint32_t> drawn(codes.n_rows);
    for (arma::uword b = begin; b < end; ++b) {
      draw_items(seeds[b], drawn, poll);
      poll(std::uint64_t(codes.n_rows) * codes.n_cols);
      estimates[b] = cohen_estimate_of_rows(codes, weights, drawn, check);
    }
  });
  return estimates;
}

arma::vec cohen_jackknife(const TableView& codes, const arma::mat& weights, const std::vector<std::uint32_t>& group,
                          std::uint32_t n_groups, std::uint32_t threads, StopCheck stop) {
  // Checked before the blocks start, since they index group by row without a bounds check.
  if (group.size() != codes.n_rows) throw std::invalid_argument("group needs one entry per item");
  for (const std::uint32_t g : group) {
    if (g < 1 || g > n_groups) throw std::invalid_argument("groups run from 1 to n_groups");
  }
  arma::vec estimates(n_groups);
  for_each_block(n_groups, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    std::vector<std::uint32_t> kept(codes.n_rows);
    for (arma::uword g = begin; g < end; ++g) {
      // g runs from 0 but groups from 1, so g = 0 leaves out group 1.
      for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = group[i] == g + 1 ? 0 : 1;
      poll(std::uint64_t(codes.n_rows) * codes.n_cols);
      estimates[g] = cohen_estimate_of_rows(codes, weights, kept, check);
    }
  });
  return estimates;
}

arma::vec cohen_deleted_groups(const TableView& codes, const arma::mat& weights, std::uint32_t threads,
                               StopCheck stop) {
  // With 2500 items there are 1000 groups: items 0 to 2 form group 1, items 3 and 4 group 2.
  const JackknifeGroups groups = jackknife_groups(codes.n_rows);
  return cohen_jackknife(codes, weights, groups.group, groups.n_groups, threads, std::move(stop));
}

}  // namespace kovrin
