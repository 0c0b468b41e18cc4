/*
 * Turns rated items into weighted sums for the item bootstrap and the grouped jackknife.
 * item_summaries() checks the table once and stores, per item, its dense values and the positions
 * of the sums its ratings count in, so that add_item() can apply an item without looking at the
 * codes again. The bootstrap checks the streams, draws item counts for each replicate and uses
 * them as weights; the jackknife uses weight 1, and -1 to delete. Callers get the sums as a matrix
 * or see them one column at a time.
 */
#include "bootstrap/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bootstrap/mrg32k3a.h"
#include "common/limits.h"
#include "items/codes.h"
#include "threads/blocks.h"

namespace kovrin {

namespace {


// The product is taken in doubles so that a huge request fails the test instead of wrapping an
// integer; 2^27 sums of 8 bytes are the 1 GiB of the message.
arma::mat zero_sums(const ItemSummaries& s, arma::uword columns) {
  if (double(s.size) * double(columns) > max_sums) {
    throw std::invalid_argument("the sums would take more than 1 GiB (" + std::to_string(s.size) +
                                " per replicate or group, " + std::to_string(columns) + " of them)");
  }
  return arma::mat(s.size, columns, arma::fill::zeros);
}

// Adds w times item i's summaries to sums.
inline void add_item(const ItemSummaries& s, arma::uword i, double w, double* sums) {
  const arma::uword p = s.by_item.n_rows;
  const double* values = s.by_item.colptr(i);
  for (arma::uword c = 0; c < p; ++c) sums[c] += w * values[c];
  const double counted = w * s.factor[i];
  for (std::uint64_t k = s.first_cell[i]; k < s.first_cell[i + 1]; ++k) sums[s.cells[k]] += counted;
}

// The step count given to the poll: 3 dense values and 40 cells over 10 items make 3 + 4 + 1 = 8.
// The max keeps a table of no items from dividing by zero.
std::uint64_t work_per_item(const ItemSummaries& s) {
  return s.by_item.n_rows + (s.cells.size() / std::max<arma::uword>(s.n_items(), 1)) + 1;
}

// Adds weight(i) times item i's summaries to column target(i) of out (size rows),
// items in increasing order within every sum, skipping items of weight 0.
template <typename Weight, typename Target>
void add_items(const ItemSummaries& s, Weight weight, Target target, double* out, StopPoll& poll) {
  poll.blocks(s.n_items(), work_per_item(s), [&](arma::uword begin, arma::uword end) {
    for (arma::uword i = begin; i < end; ++i) {
      const double w = weight(i);
      if (w != 0) add_item(s, i, w, out + target(i) * s.size);
    }
  });
}

using Seeds = std::vector<std::array<std::uint32_t, 6>>;

// The streams of the replicates, checked with the table they resample.
Seeds replicate_seeds(const ItemSummaries& summaries, const arma::mat& streams) {
  const arma::uword n = summaries.n_items();
  if (n == 0 || n > max_count) {
    throw std::invalid_argument("the bootstrap needs 1 to 2^31 - 1 items");
  }
  if (streams.n_rows != 6) throw std::invalid_argument("streams needs six rows, one stream per column");
  Seeds seeds;
  seeds.reserve(streams.n_cols);
  // Every stream is checked here, before a replicate is drawn or a thread started, so a bad one
  // ends the call with no work done.
  for (arma::uword b = 0; b < streams.n_cols; ++b) seeds.push_back(stream_seed(streams.colptr(b)));
  return seeds;
}

// Each replicate b drawn from seeds[b] and its sums added into column(b, buffer), a
// zeroed array of size entries (the thread's buffer, or memory of the caller's),
// then done(b, sums, poll); on up to `threads` threads.
template <typename Column, typename Done>
void run_replicates(const ItemSummaries& summaries, const Seeds& seeds, std::uint32_t threads,
                    const StopCheck& stop, Column column, Done done) {
  const arma::uword n = summaries.n_items();
  for_each_block(seeds.size(), threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    // Both vectors are reused by the replicates of this block: draw_items() clears drawn itself,
    // while clearing the sums is left to column().
    std::vector<std::uint32_t> drawn(n);
    std::vector<double> buffer;
    for (arma::uword b = begin; b < end; ++b) {
      draw_items(seeds[b], drawn, poll);
      double* sums = column(b, buffer);
      add_items(summaries, [&](arma::uword i) { return double(drawn[i]); }, [](arma::uword) { return 0; }, sums,
                poll);
      done(b, static_cast<const double*>(sums), poll);
    }
  });
}

// Group numbers 1..n_groups as 0-based targets, checked.
arma::uvec group_targets(const arma::vec& group, arma::uword n, std::uint32_t n_groups) {
  if (group.n_elem != n) throw std::invalid_argument("group needs one entry per item");
  arma::uvec target(n);
  for (arma::uword i = 0; i < n; ++i) {
    if (!(group[i] >= 1 && group[i] <= n_groups && group[i] == std::floor(group[i]))) {
      throw std::invalid_argument("an item's group is not a whole number in 1..n_groups");
    }
    target[i] = arma::uword(group[i]) - 1;
  }
  return target;
}

}  // namespace

std::array<std::uint32_t, 6> stream_seed(const double* numbers) {
  std::array<std::uint32_t, 6> seed{};
  for (int i = 0; i < 6; ++i) {
    const double x = numbers[i];
    // The range is tested before the cast below, since converting a double outside the range of
    // uint32_t is undefined; the negated form also catches NaN, for which these comparisons are
    // false.
    if (!(x >= 0 && x < 4294967296.0 && x == std::floor(x))) {
      throw std::invalid_argument("a stream holds six whole numbers in 0..2^32 - 1");
    }
    seed[i] = std::uint32_t(x);
  }
  if (!Mrg32k3a::valid(seed)) throw std::invalid_argument("a stream is not a state of L'Ecuyer-CMRG");
  return seed;
}

// Draws as many indices as there are items, so the counts add up to n: for 4 items, indices 2, 0,
// 2, 3 leave 1, 0, 2, 1.
void draw_items(const std::array<std::uint32_t, 6>& seed, std::vector<std::uint32_t>& drawn, StopPoll& poll) {
  const std::uint32_t n = std::uint32_t(drawn.size());
  const int bits = Mrg32k3a::index_bits(n);
  Mrg32k3a generator(seed);
  std::fill(drawn.begin(), drawn.end(), 0);
  poll.blocks(n, 4, [&](arma::uword from, arma::uword to) {
    for (arma::uword d = from; d < to; ++d) ++drawn[generator.index_below(n, bits)];
  });
}

ItemSummaries item_summaries(arma::mat dense, TableView codes, arma::vec factor, const arma::vec& layer,
                             std::uint32_t n_values, int counting, std::uint32_t n_layers) {
  const arma::uword n = codes.n_rows;
  if (dense.n_rows != n || factor.n_elem != n || layer.n_elem != n) {
    throw std::invalid_argument("the item summaries need one row per item of the codes");
  }
  if (n_layers < 1) throw std::invalid_argument("the item summaries need at least one layer");
  // add_items() skips weight 0, which equals adding nothing only for finite values, as 0 times
  // infinity is NaN; subtracting a deleted group from the total would also give NaN for an
  // infinity.
  if (!dense.is_finite() || !factor.is_finite()) {
    throw std::invalid_argument("the item summaries hold a value that is not finite");
  }
  if (counting < 0 || counting > 2) throw std::invalid_argument("counting is 0 (pooled), 1 (per rater) or 2 (pairs)");
  const Counting kind = Counting(counting);
  const arma::uword n_raters = codes.n_cols;
  const arma::uword q = n_values;
  // With 3 categories and 4 raters this is 1 column when pooled, 4 per rater, and 3 x 6 = 18 for
  // the 6 pairs, each column holding 3 entries.
  const double columns = kind == Counting::pooled      ? 1.0
                         : kind == Counting::per_rater ? double(n_raters)
                                                       : double(q) * (double(n_raters) * (double(n_raters) - 1) / 2);
  const double size = double(dense.n_cols) + double(q) * columns * n_layers;
  // The size is worked out in doubles and bounded before the integer casts, so it can't wrap, and
  // the entries stored in cells fit in 32 bits.
  if (size > max_sums) throw std::invalid_argument("the item summaries need more than 2^27 sums");
  const arma::uword per_layer = arma::uword(double(q) * columns);
  ItemSummaries s;
  // Armadillo's transpose reads through the null memory of an empty matrix.
  if (dense.n_elem == 0) {
    s.by_item.set_size(dense.n_cols, dense.n_rows);
  } else {
    s.by_item = dense.t();
  }
  s.factor = std::move(factor);
  s.size = arma::uword(size);
  s.first_cell.reserve(n + 1);
  s.first_cell.push_back(0);
  struct Rating {
    arma::uword rater;
    arma::uword category;
  };
  std::vector<Rating> rated;
  for (arma::uword i = 0; i < n; ++i) {
    if (!(layer[i] >= 0 && layer[i] < n_layers && layer[i] == std::floor(layer[i]))) {
      throw std::invalid_argument("an item's layer is not a whole number in 0..n_layers - 1");
    }
    // Skips the dense sums and the tables of earlier layers: 2 dense sums and 12 entries per layer
    // put layer 1 at 14.
    const arma::uword offset = dense.n_cols + arma::uword(layer[i]) * per_layer;
    rated.clear();
    for (arma::uword j = 0; j < n_raters; ++j) {
      const arma::uword category = category_at(codes.column(j), i, j, q);
      // A category of q stands for a missing rating, which gets no cell and so counts in no sum.
      if (category == q) continue;
      rated.push_back({j, category});
      if (kind != Counting::pairs) {
        const arma::uword column = kind == Counting::per_rater ? j : 0;
        // With offset 2 and 3 categories, rater 1 (from 0) in category 2 counts in entry 2 + 1 x 3
        // + 2 = 7.
        s.cells.push_back(std::uint32_t(offset + column * q + rated.back().category));
      }
    }
    if (kind == Counting::pairs) {
      // Pair (g, h), g < h, is number g C - g (g + 1) / 2 + h - g - 1 in the order
      // (1, 2), (1, 3), ..., (2, 3), ...; its table has g's category fastest.
      for (arma::uword a = 0; a < rated.size(); ++a) {
        for (arma::uword b = a + 1; b < rated.size(); ++b) {
          const arma::uword g = rated[a].rater;
          // rated is filled in rater order, so g < h holds. Counting from 0 with 4 raters, pair
          // (1, 3) is 4 - 1 + 3 - 1 - 1 = 4, after (0, 1), (0, 2), (0, 3) and (1, 2).
          const arma::uword pair = g * n_raters - g * (g + 1) / 2 + rated[b].rater - g - 1;
          s.cells.push_back(std::uint32_t(offset + (pair * q + rated[b].category) * q + rated[a].category));
        }
      }
    }
    // Pushed for an item without cells too, which gives it an empty range and keeps n + 1 entries.
    s.first_cell.push_back(s.cells.size());
  }
  return s;
}

arma::mat resample_sums(const ItemSummaries& summaries, const arma::mat& streams, std::uint32_t threads,
                        const StopCheck& stop) {
  const Seeds seeds = replicate_seeds(summaries, streams);
  arma::mat out = zero_sums(summaries, streams.n_cols);
  // Each replicate adds straight into its own zeroed column of out, so threads share no sums and
  // the buffer stays empty.
  run_replicates(summaries, seeds, threads, stop,
                 [&](arma::uword b, std::vector<double>&) { return out.colptr(b); },
                 [](arma::uword, const double*, StopPoll&) {});
  return out;
}

void visit_replicates(const ItemSummaries& summaries, const arma::mat& streams, std::uint32_t threads,
                      const StopCheck& stop, const SumsVisit& visit) {
  run_replicates(summaries, replicate_seeds(summaries, streams), threads, stop,
                 [&](arma::uword, std::vector<double>& buffer) {
                   // The buffer may still hold the last replicate's sums, so it is zeroed anew;
                   // visit must copy what it wants to keep.
                   buffer.assign(summaries.size, 0.0);
                   return buffer.data();
                 },
                 visit);
}

arma::mat group_sums(const ItemSummaries& summaries, const arma::vec& group, std::uint32_t n_groups,
                     const StopCheck& stop) {
  const arma::uvec target = group_targets(group, summaries.n_items(), n_groups);
  arma::mat out = zero_sums(summaries, n_groups);
  StopPoll poll(stop);
  add_items(summaries, [](arma::uword) { return 1.0; }, [&](arma::uword i) { return target[i]; }, out.memptr(),
            poll);
  return out;
}

void visit_deleted_groups(const ItemSummaries& summaries, const arma::vec& group, std::uint32_t n_groups,
                          const StopCheck& stop, const SumsVisit& visit) {
  const arma::uword n = summaries.n_items();
  const arma::uvec target = group_targets(group, n, n_groups);
  StopPoll poll(stop);
  std::vector<double> total(summaries.size, 0.0);
  add_items(summaries, [](arma::uword) { return 1.0; }, [](arma::uword) { return 0; }, total.data(), poll);
  // The items of each group, in increasing order: a counting sort by group.
  std::vector<arma::uword> first(std::size_t(n_groups) + 1, 0);
  // Counts are kept one place up so that the running sum turns them into starts: targets 1, 0, 1
  // give first = 0, 1, 3 and members = 1, 0, 2.
  for (arma::uword i = 0; i < n; ++i) ++first[target[i] + 1];
  for (std::uint32_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
  std::vector<arma::uword> members(n);
  std::vector<arma::uword> next(first.begin(), first.end() - 1);
  for (arma::uword i = 0; i < n; ++i) members[next[target[i]]++] = i;
  std::vector<double> deleted(summaries.size);
  for (std::uint32_t g = 0; g < n_groups; ++g) {
    poll(summaries.size + (first[g + 1] - first[g]) * work_per_item(summaries));
    // Starting from the total each time keeps one group's rounding out of the next; a group
    // without items is visited with the full total.
    std::copy(total.begin(), total.end(), deleted.begin());
    for (arma::uword m = first[g]; m < first[g + 1]; ++m) add_item(summaries, members[m], -1.0, deleted.data());
    visit(g, deleted.data(), poll);
  }
}

arma::vec stream_uniforms(const arma::vec& stream, std::uint32_t count) {
  // stream_seed() reads six numbers through a bare pointer, so the length has to be checked here.
  if (stream.n_elem != 6) throw std::invalid_argument("a stream holds six numbers");
  Mrg32k3a generator(stream_seed(stream.memptr()));
  arma::vec out(count);
  for (double& u : out) u = generator.uniform();
  return out;
}

arma::mat bootstrap_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int counting, std::uint32_t n_layers, arma::mat streams,
                         std::uint32_t threads, StopCheck stop) {
  return resample_sums(item_summaries(std::move(dense), codes, std::move(factor), layer, n_values, counting,
                                      n_layers),
                       streams, threads, stop);
}

arma::mat jackknife_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int counting, std::uint32_t n_layers, arma::vec group,
                         std::uint32_t n_groups, StopCheck stop) {
  // Gives each group's own sums, not the sums left after deleting it; visit_deleted_groups() forms
  // those.
  return group_sums(item_summaries(std::move(dense), codes, std::move(factor), layer, n_values, counting,
                                   n_layers),
                    group, n_groups, stop);
}

}  // namespace kovrin
