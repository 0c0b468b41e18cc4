/*
 * Summarises the items once, then finishes each resample's pair tables as soon as they are summed.
 * light_summaries() checks the weights, picks the pairs and builds the item entries. The bootstrap
 * and the jackknife differ only in which visitor walks the resamples, visit_replicates() or
 * visit_deleted_groups(), and both hand the tables to the callback of finish_into().
 */
#include "bootstrap/light_replicates.h"

#include <utility>
#include <vector>

#include "bootstrap/jackknife_groups.h"
#include "bootstrap/resample.h"
#include "weights/category_pass.h"
#include "weights/light.h"

namespace kovrin {

namespace {

// The estimate's pairs and each item's entries in the tables of every pair.
struct LightSummaries {
  // Set from the full codes and never per resample, so all estimates of a run average over the
  // same pairs.
  std::vector<char> used;
  ItemSummaries items;
};

LightSummaries light_summaries(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                               const StopCheck& stop) {
  // Comes first because w.n_rows serves as the number of categories below.
  detail::check_weights(w);
  StopPoll poll(stop);
  std::vector<char> used = pairs_sharing(codes, w.n_rows, min_shared, poll);
  const arma::uword n = codes.n_rows;
  return {std::move(used), item_summaries(arma::mat(n, 0), codes, arma::ones<arma::vec>(n),
                                          arma::zeros<arma::vec>(n), w.n_rows, 2, 1)};
}

// Fills entry b of out from the tables of one resample.
SumsVisit finish_into(LightResamples& out, const std::vector<char>& used, const arma::mat& w) {
  // The callback holds references, so out, used and w must outlive the visit; both callers keep
  // them alive until it returns.
  return [&out, &used, &w](arma::uword b, const double* tables, StopPoll& poll) {
    const PairMean mean = light_of_tables(tables, used, w, poll);
    out.estimates[b] = mean.estimate;
    out.unshared[b] = double(mean.unshared);
  };
}

// Full size from the start, because the callback writes entry b by index and never appends.
LightResamples sized(arma::uword count) {
  return {arma::vec(count, arma::fill::zeros), arma::vec(count, arma::fill::zeros)};
}

}  // namespace

LightResamples light_bootstrap(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                               const arma::mat& streams, std::uint32_t threads, StopCheck stop) {
  const LightSummaries s = light_summaries(codes, w, min_shared, stop);
  LightResamples out = sized(streams.n_cols);
  visit_replicates(s.items, streams, threads, stop, finish_into(out, s.used, w));
  return out;
}

LightResamples light_jackknife(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                               const arma::vec& group, std::uint32_t n_groups, StopCheck stop) {
  const LightSummaries s = light_summaries(codes, w, min_shared, stop);
  LightResamples out = sized(n_groups);
  visit_deleted_groups(s.items, group, n_groups, stop, finish_into(out, s.used, w));
  return out;
}

LightResamples light_deleted_groups(const TableView& codes, const arma::mat& w, std::uint32_t min_shared,
                                    StopCheck stop) {
  const JackknifeGroups groups = jackknife_groups(codes.n_rows);
  // Group numbers go over as doubles, which hold them exactly: there are at most 1000.
  return light_jackknife(codes, w, min_shared, arma::conv_to<arma::vec>::from(groups.group), groups.n_groups,
                         std::move(stop));
}

}  // namespace kovrin
