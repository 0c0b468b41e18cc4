/*
 * Recomputes a chance-corrected agreement coefficient on resampled items, by bootstrap or by
 * delete-a-group jackknife. Each item is first reduced to a few dense terms and its category
 * codes, so a resample needs only the sums of these and not the ratings again. The sums lie in one
 * flat array: the dense ones first, then the category counts by layer, by rater within a layer for
 * the Cohen type, and by category innermost. Both resampling paths end in the same function, which
 * turns one such array into one coefficient.
 */
#include "bootstrap/agreement_replicates.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "bootstrap/jackknife_groups.h"
#include "bootstrap/resample.h"
#include "chance/held.h"

namespace kovrin {

namespace {

// The dense sums: the observed terms (0 where unpaired), the paired items, the items.
constexpr arma::uword n_dense = 3;

// Sums of doubles as the R code summed them: in order, in an extended-precision
// accumulator, rounded once at the end.
using Extended = long double;

// Layers keep apart items with different numbers of ratings. With by_count and 4 raters there are
// 3 layers, for lengths 2, 3 and 4; otherwise a single layer has length k.
std::uint32_t n_layers_of(const AgreementResampling& fit) {
  return fit.by_count ? std::uint32_t(fit.codes.n_cols - 1) : 1u;
}

std::uint32_t length_of_layer(const AgreementResampling& fit, arma::uword layer) {
  return fit.by_count ? std::uint32_t(layer + 2) : fit.k;
}

ItemSummaries summaries_of(const AgreementResampling& fit) {
  const arma::uword n = fit.codes.n_rows;
  if (fit.observed.n_elem != n || fit.ratings.n_elem != n) {
    throw std::invalid_argument("the observed terms and the ratings need one entry per item");
  }
  // Besides being meaningless for agreement, fewer than two raters would leave the by_count case
  // without a layer.
  if (fit.codes.n_cols < 2) throw std::invalid_argument("the resampling needs at least two raters");
  if (!fit.by_count && (fit.k < 2 || fit.k > fit.codes.n_cols)) {
    throw std::invalid_argument("k must be between 2 and the number of raters");
  }
  arma::mat dense(n, n_dense);
  arma::vec factor(n);
  arma::vec layer(n, arma::fill::zeros);
  for (arma::uword i = 0; i < n; ++i) {
    // NaN in the observed terms marks an unpaired item. It is stored as 0 with a 0 in the paired
    // column, because one NaN would spoil the sum of any resample that draws the item. The item
    // still counts in the third column.
    const bool paired = !std::isnan(fit.observed[i]);
    dense(i, 0) = paired ? fit.observed[i] : 0.0;
    dense(i, 1) = paired ? 1.0 : 0.0;
    dense(i, 2) = 1.0;
    // Fleiss type: an item with 4 ratings gives each a weight of 1/4, so items weigh the same
    // however many ratings they have. Cohen type: the counts stay whole numbers, which
    // cohen_chance relies on.
    factor[i] = fit.cohen ? 1.0 : 1.0 / fit.ratings[i];
    // Must stay the inverse of length_of_layer: 5 ratings give layer 3, which maps back to length
    // 5. Items with fewer than 2 ratings share layer 0, since a negative layer could not be an
    // index.
    if (fit.by_count) layer[i] = std::max(fit.ratings[i], 2.0) - 2.0;
  }
  return item_summaries(std::move(dense), fit.codes, std::move(factor), layer, std::uint32_t(fit.values.n_elem),
                        fit.cohen ? 1 : 0, n_layers_of(fit));
}

// Fleiss type: each length's share of the counts against the chance table of the
// pooled shares.
double fleiss_chance(const AgreementResampling& fit, const double* counts, double total, const StopCheck& stop) {
  const arma::uword q = fit.values.n_elem;
  const arma::uword layers = n_layers_of(fit);
  arma::mat by_length(q, layers);
  for (arma::uword l = 0; l < layers; ++l) {
    // The divisor is the number of items drawn, unpaired ones included, and is the same for each
    // layer, so the layers' shares add up to the pooled shares below.
    for (arma::uword v = 0; v < q; ++v) by_length(v, l) = counts[l * q + v] / total;
  }
  arma::mat pooled(q, 1);
  for (arma::uword v = 0; v < q; ++v) {
    Extended sum = 0;
    for (arma::uword l = 0; l < layers; ++l) sum += by_length(v, l);
    pooled(v, 0) = double(sum);
  }
  Extended chance = 0;
  for (arma::uword l = 0; l < layers; ++l) {
    const arma::mat held = fleiss_held_chance(fit.values, pooled, length_of_layer(fit, l), fit.kind, stop);
    Extended term = 0;
    for (arma::uword v = 0; v < q; ++v) term += by_length(v, l) * held(v, 0);
    // Each layer's term is rounded to double before it is added, so merging the two loops into one
    // extended sum could change the last bits.
    chance += double(term);
  }
  return double(chance);
}

// Cohen type: the mean over the raters with ratings of their ratings' mean chance
// term, each against the other raters' own shares.
double cohen_chance(const AgreementResampling& fit, const double* counts, const StopCheck& stop) {
  const arma::uword q = fit.values.n_elem;
  const arma::uword raters = fit.codes.n_cols;
  const arma::uword layers = n_layers_of(fit);
  const auto count = [&](arma::uword v, arma::uword j, arma::uword l) { return counts[(l * raters + j) * q + v]; };
  std::vector<arma::uword> kept;
  for (arma::uword j = 0; j < raters; ++j) {
    // A resample can miss a rater's ratings entirely. Such a rater is dropped here, as a zero
    // total would make the shares 0/0 and turn the mean into NaN.
    bool rated = false;
    for (arma::uword l = 0; l < layers && !rated; ++l) {
      for (arma::uword v = 0; v < q && !rated; ++v) rated = count(v, j, l) > 0;
    }
    if (rated) kept.push_back(j);
  }
  // Counts are whole numbers: their sums are exact in any order.
  arma::mat shares(q, kept.size(), arma::fill::zeros);
  arma::vec totals(kept.size(), arma::fill::zeros);
  for (arma::uword c = 0; c < kept.size(); ++c) {
    for (arma::uword v = 0; v < q; ++v) {
      for (arma::uword l = 0; l < layers; ++l) shares(v, c) += count(v, kept[c], l);
      totals[c] += shares(v, c);
    }
    shares.col(c) /= totals[c];
  }
  arma::vec mean_terms(kept.size(), arma::fill::zeros);
  for (arma::uword l = 0; l < layers; ++l) {
    bool any = false;
    for (const arma::uword j : kept) {
      for (arma::uword v = 0; v < q && !any; ++v) any = count(v, j, l) > 0;
    }
    // No drawn item has this length, so its counts would add nothing and the chance table need not
    // be built.
    if (!any) continue;
    const arma::mat held = cohen_held_chance(fit.values, shares, length_of_layer(fit, l), fit.kind, stop);
    for (arma::uword c = 0; c < kept.size(); ++c) {
      Extended sum = 0;
      for (arma::uword v = 0; v < q; ++v) sum += count(v, kept[c], l) * held(v, c);
      mean_terms[c] += double(sum);
    }
  }
  // A mean of two passes: the sum's mean, corrected by the mean of the deviations.
  const double n = double(kept.size());
  Extended mean = 0;
  for (arma::uword c = 0; c < kept.size(); ++c) mean += mean_terms[c] / totals[c];
  mean /= n;
  // The correction is skipped for an infinite or NaN mean, where the deviations would turn an
  // infinity into NaN.
  if (std::isfinite(double(mean))) {
    Extended deviations = 0;
    for (arma::uword c = 0; c < kept.size(); ++c) deviations += mean_terms[c] / totals[c] - mean;
    mean += deviations / n;
  }
  return double(mean);
}

// Length of one array of sums. With 3 categories, 4 raters and by_count, the Cohen type needs 3 +
// 3 * 4 * 3 = 39 and the Fleiss type 3 + 3 * 3 = 12.
arma::uword sums_size(const AgreementResampling& fit) {
  const arma::uword columns = fit.cohen ? fit.codes.n_cols : 1;
  return n_dense + fit.values.n_elem * columns * n_layers_of(fit);
}

}  // namespace

// The observed mean runs over paired items only. Sums of 3 over 10 paired items and a chance term
// of 0.5 give 1 - 0.3 / 0.5 = 0.4. Without a paired item 0/0 makes the result NaN.
double agreement_of_sums(const AgreementResampling& fit, const double* sums, const StopCheck& stop) {
  const double* counts = sums + n_dense;
  const double chance = fit.cohen ? cohen_chance(fit, counts, stop) : fleiss_chance(fit, counts, sums[2], stop);
  return 1 - (sums[0] / sums[1]) / chance;
}

PooledResamples agreement_resamples(const AgreementResampling& fit, const arma::mat& streams, bool jackknife,
                                    std::uint32_t threads, double max_steps, double max_bytes, StopCheck stop) {
  const double n = double(fit.codes.n_rows);
  const double size = double(sums_size(fit));
  const double per_resample = n * double(n_dense + fit.codes.n_cols) + size;
  PooledResamples out;
  if (jackknife) {
    const double groups = double(std::min<std::size_t>(fit.codes.n_rows, max_jackknife_groups));
    out.cost = {per_resample + groups * size, 8 * size * (groups + 1)};
  } else {
    // Eight bytes for each estimate, plus one array of sums per working thread, of which there are
    // no more than replicates.
    out.cost = {double(streams.n_cols) * per_resample,
                8 * (double(streams.n_cols) + size * std::max<double>(1, std::min<double>(threads, streams.n_cols)))};
  }
  const ItemSummaries summaries = summaries_of(fit);
  // Over a limit, the result carries the cost but no estimates. The input is checked before this,
  // so invalid input throws even then.
  if (out.cost.steps > max_steps || out.cost.bytes > max_bytes) return out;
  if (!jackknife) {
    // Sized before the visit because the callback writes into it by replicate index, possibly from
    // several threads.
    out.estimates.set_size(streams.n_cols);
    visit_replicates(summaries, streams, threads, stop, [&](arma::uword b, const double* sums, StopPoll& poll) {
      // The chance tables poll through the thread's own check, which may be called off
      // the calling thread.
      out.estimates[b] = agreement_of_sums(fit, sums, [&poll] { poll(poll_interval); });
    });
    return out;
  }
  const JackknifeGroups groups = jackknife_groups(fit.codes.n_rows);
  const arma::mat by_group = group_sums(summaries, arma::conv_to<arma::vec>::from(groups.group), groups.n_groups, stop);
  // The deleted sums as the total over groups less the group's.
  arma::vec total(by_group.n_rows);
  for (arma::uword r = 0; r < by_group.n_rows; ++r) {
    Extended sum = 0;
    for (arma::uword g = 0; g < by_group.n_cols; ++g) sum += by_group(r, g);
    total[r] = double(sum);
  }
  out.estimates.set_size(groups.n_groups);
  out.weights.ones(groups.n_groups);
  StopPoll poll(stop);
  for (arma::uword g = 0; g < groups.n_groups; ++g) {
    poll(by_group.n_rows);
    // Subtracting spares a new pass over the items for each group: a total of 10 with 3 from the
    // group leaves 7.
    const arma::vec deleted = total - by_group.col(g);
    out.estimates[g] = agreement_of_sums(fit, deleted.memptr(), stop);
  }
  return out;
}

}  // namespace kovrin
