#include "bootstrap/resample.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bootstrap/mrg32k3a.h"
#include "threads/blocks.h"

namespace kovrin {

namespace {

std::array<std::uint32_t, 6> stream_seed(const double* numbers) {
  std::array<std::uint32_t, 6> seed{};
  for (int i = 0; i < 6; ++i) {
    const double x = numbers[i];
    if (!(x >= 0 && x < 4294967296.0 && x == std::floor(x))) {
      throw std::invalid_argument("a stream holds six whole numbers in 0..2^32 - 1");
    }
    seed[i] = std::uint32_t(x);
  }
  if (!Mrg32k3a::valid(seed)) throw std::invalid_argument("a stream is not a state of L'Ecuyer-CMRG");
  return seed;
}

// Adds weight(i) times item i's summaries to column target(i) of out (size() rows),
// items in increasing order within every sum, skipping items of weight 0.
template <typename Weight, typename Target>
void add_items(const ItemSummaries& s, Weight weight, Target target, arma::mat& out, StopPoll& poll) {
  const arma::uword n = s.dense.n_rows;
  const arma::uword rows = out.n_rows;
  double* sums = out.memptr();
  for (arma::uword c = 0; c < s.dense.n_cols; ++c) {
    const double* values = s.dense.colptr(c);
    poll.blocks(n, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const double w = weight(i);
        if (w != 0) sums[target(i) * rows + c] += w * values[i];
      }
    });
  }
  const arma::uword per_layer = s.n_values * s.count_columns();
  for (arma::uword j = 0; j < s.codes.n_cols; ++j) {
    const TableView::Column codes = s.codes.column(j);
    const arma::uword first = s.dense.n_cols + (s.per_rater ? j * s.n_values : 0);
    poll.blocks(n, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const double w = weight(i);
        const double code = codes[i];
        if (w == 0 || std::isnan(code)) continue;
        sums[target(i) * rows + first + arma::uword(code) - 1 + s.layer[i] * per_layer] += w * s.factor[i];
      }
    });
  }
}

}  // namespace

ItemSummaries item_summaries(arma::mat dense, TableView codes, arma::vec factor, const arma::vec& layer,
                             std::uint32_t n_values, int per_rater, std::uint32_t n_layers) {
  const arma::uword n = codes.n_rows;
  if (dense.n_rows != n || factor.n_elem != n || layer.n_elem != n) {
    throw std::invalid_argument("the item summaries need one row per item of the codes");
  }
  if (n_layers < 1) throw std::invalid_argument("the item summaries need at least one layer");
  arma::uvec layers(n);
  for (arma::uword i = 0; i < n; ++i) {
    if (!(layer[i] >= 0 && layer[i] < n_layers && layer[i] == std::floor(layer[i]))) {
      throw std::invalid_argument("an item's layer is not a whole number in 0..n_layers - 1");
    }
    layers[i] = arma::uword(layer[i]);
  }
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    const TableView::Column column = codes.column(j);
    for (arma::uword i = 0; i < n; ++i) {
      const double code = column[i];
      if (!std::isnan(code) && !(code >= 1 && code <= n_values && code == std::floor(code))) {
        throw std::invalid_argument("a category code outside 1..n_values in row " + std::to_string(i + 1) +
                                    ", column " + std::to_string(j + 1));
      }
    }
  }
  if (!dense.is_finite() || !factor.is_finite()) {
    throw std::invalid_argument("the item summaries hold a value that is not finite");
  }
  return {std::move(dense), codes, std::move(factor), std::move(layers), n_values, per_rater != 0, n_layers};
}

arma::mat resample_sums(const ItemSummaries& summaries, const arma::mat& streams, std::uint32_t threads,
                        const StopCheck& stop) {
  const arma::uword n = summaries.dense.n_rows;
  if (n == 0 || n > arma::uword(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("the bootstrap needs 1 to 2^31 - 1 items");
  }
  if (streams.n_rows != 6) throw std::invalid_argument("streams needs six rows, one stream per column");
  std::vector<std::array<std::uint32_t, 6>> seeds;
  seeds.reserve(streams.n_cols);
  for (arma::uword b = 0; b < streams.n_cols; ++b) seeds.push_back(stream_seed(streams.colptr(b)));

  arma::mat out(summaries.size(), streams.n_cols, arma::fill::zeros);
  for_each_block(streams.n_cols, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    std::vector<std::uint32_t> drawn(n);
    for (arma::uword b = begin; b < end; ++b) {
      Mrg32k3a generator(seeds[b]);
      std::fill(drawn.begin(), drawn.end(), 0);
      poll.blocks(n, 4, [&](arma::uword from, arma::uword to) {
        for (arma::uword d = from; d < to; ++d) ++drawn[generator.index_below(std::uint32_t(n))];
      });
      arma::mat column(out.colptr(b), out.n_rows, 1, false, true);
      add_items(summaries, [&](arma::uword i) { return double(drawn[i]); }, [](arma::uword) { return 0; },
                column, poll);
    }
  });
  return out;
}

arma::mat group_sums(const ItemSummaries& summaries, const arma::vec& group, std::uint32_t n_groups,
                     const StopCheck& stop) {
  const arma::uword n = summaries.dense.n_rows;
  if (group.n_elem != n) throw std::invalid_argument("group needs one entry per item");
  arma::uvec target(n);
  for (arma::uword i = 0; i < n; ++i) {
    if (!(group[i] >= 1 && group[i] <= n_groups && group[i] == std::floor(group[i]))) {
      throw std::invalid_argument("an item's group is not a whole number in 1..n_groups");
    }
    target[i] = arma::uword(group[i]) - 1;
  }
  arma::mat out(summaries.size(), n_groups, arma::fill::zeros);
  StopPoll poll(stop);
  add_items(summaries, [](arma::uword) { return 1.0; }, [&](arma::uword i) { return target[i]; }, out, poll);
  return out;
}

arma::vec stream_uniforms(const arma::vec& stream, std::uint32_t count) {
  if (stream.n_elem != 6) throw std::invalid_argument("a stream holds six numbers");
  Mrg32k3a generator(stream_seed(stream.memptr()));
  arma::vec out(count);
  for (double& u : out) u = generator.uniform();
  return out;
}

arma::mat bootstrap_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int per_rater, std::uint32_t n_layers, arma::mat streams,
                         std::uint32_t threads, StopCheck stop) {
  return resample_sums(item_summaries(std::move(dense), codes, std::move(factor), layer, n_values, per_rater,
                                      n_layers),
                       streams, threads, stop);
}

arma::mat jackknife_sums(arma::mat dense, TableView codes, arma::vec factor, arma::vec layer,
                         std::uint32_t n_values, int per_rater, std::uint32_t n_layers, arma::vec group,
                         std::uint32_t n_groups, StopCheck stop) {
  return group_sums(item_summaries(std::move(dense), codes, std::move(factor), layer, n_values, per_rater,
                                   n_layers),
                    group, n_groups, stop);
}

}  // namespace kovrin
