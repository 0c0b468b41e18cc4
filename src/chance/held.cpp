// The chance tables by held value (held.h) and the item terms read from them.
#include "chance/held.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/limits.h"
#include "chance/chance.h"
#include "subsets/combinations.h"
#include "threads/blocks.h"
#include "weights/category_pass.h"
#include "weights/complete_pairs.h"

namespace kovrin {

namespace {

constexpr double not_available = std::numeric_limits<double>::quiet_NaN();

// The mean over the q-subsets of x of the product of their elements, by the
// recursion over prefixes M_t(q) = (t - q) / t M_{t-1}(q) + q / t M_{t-1}(q - 1) x_t,
// whose terms stay within the range of the products themselves (the sum over subsets
// and their count would overflow for many raters).
double mean_subset_product(const std::vector<double>& x, std::uint32_t q) {
  std::vector<double> mean(q + 1, 0.0);
  mean[0] = 1.0;
  for (std::size_t t = 1; t <= x.size(); ++t) {
    const double size = double(t);
    for (std::uint32_t p = std::min<std::size_t>(q, t); p >= 1; --p) {
      mean[p] = mean[p] * ((size - p) / size) + mean[p - 1] * x[t - 1] * (p / size);
    }
  }
  return mean[q];
}

// Entry (s, j): the probability that rater j draws a value equal to values[s].
arma::mat matching(const arma::vec& values, const arma::mat& probs, const StopCheck& stop) {
  arma::mat match(values.n_elem, probs.n_cols, arma::fill::zeros);
  StopPoll poll(stop);
  for (arma::uword j = 0; j < probs.n_cols; ++j) {
    for (arma::uword s = 0; s < values.n_elem; ++s) {
      poll(values.n_elem);
      for (arma::uword t = 0; t < values.n_elem; ++t) {
        if (values[t] == values[s]) match(s, j) += probs(t, j);
      }
    }
  }
  return match;
}

void check_shape(const arma::vec& values, const arma::mat& probs, const char* name) {
  if (probs.n_rows != values.n_elem) {
    throw std::invalid_argument(std::string(name) + " needs a row for each of the " +
                                std::to_string(values.n_elem) + " values");
  }
}

// Mean over the (r - 1)-subsets S of the raters other than j of
// sum over tuples t of prod_{l in S} shares(t_l, l) f(values[s], t), for every s.
arma::vec cohen_groups_enumerated(const arma::vec& values, const arma::mat& shares, std::uint32_t r,
                                  arma::uword j, const DisagreementFn& f) {
  const arma::uword n_values = values.n_elem;
  const std::uint32_t draws = r - 1;
  std::vector<arma::uword> others;
  for (arma::uword l = 0; l < shares.n_cols; ++l) {
    if (l != j) others.push_back(l);
  }
  const std::uint64_t tuples = detail::tuple_count(static_cast<std::uint32_t>(n_values), r);
  if (tuples > max_count) {
    throw std::length_error("cohen_held_chance(): too many tuples of values");
  }
  arma::vec sum(n_values, arma::fill::zeros);
  std::vector<arma::uword> pick(draws);
  for (std::uint32_t p = 0; p < draws; ++p) pick[p] = p;
  double groups = 0.0;
  IndexTuple d(draws);
  arma::vec tuple(r);
  while (true) {
    for (std::uint64_t t = 0; t < tuples; ++t) {
      detail::set_index_tuple(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(n_values), d);
      double weight = 1.0;
      for (std::uint32_t p = 0; p < draws; ++p) {
        weight *= shares(d[p], others[pick[p]]);
        tuple[p + 1] = values[d[p]];
      }
      for (arma::uword s = 0; s < n_values; ++s) {
        tuple[0] = values[s];
        sum[s] += weight * f(tuple);
      }
    }
    groups += 1.0;
    // Next (r - 1)-subset of others in lexicographic order.
    std::int64_t p = std::int64_t(draws) - 1;
    while (p >= 0 && pick[p] == others.size() - draws + p) --p;
    if (p < 0) break;
    ++pick[p];
    for (std::uint32_t q = p + 1; q < draws; ++q) pick[q] = pick[q - 1] + 1;
  }
  return sum / groups;
}

}  // namespace

arma::mat fleiss_held_chance(arma::vec values, arma::mat probs, std::uint32_t r, DisagreementKind kind,
                             StopCheck stop) {
  check_shape(values, probs, "fleiss_held_chance(): probs");
  if (r < 1) throw std::invalid_argument("fleiss_held_chance(): r must be at least 1");
  if (is_hubert(kind)) return 1.0 - arma::pow(matching(values, probs, stop), double(r - 1));
  arma::mat held(values.n_elem, probs.n_cols);
  const arma::mat ratings(values);
  for (arma::uword j = 0; j < probs.n_cols; ++j) {
    held.col(j) = mus_fleiss_cpp(ratings, values, probs.col(j), r, kind, stop);
  }
  return held;
}

arma::mat cohen_held_chance(arma::vec values, arma::mat shares, std::uint32_t r, DisagreementKind kind,
                            StopCheck stop) {
  check_shape(values, shares, "cohen_held_chance(): shares");
  const arma::uword raters = shares.n_cols;
  if (r < 2 || r > raters) {
    throw std::invalid_argument("cohen_held_chance(): r must be between 2 and the number of raters");
  }
  if (is_hubert(kind)) {
    const arma::mat match = matching(values, shares, stop);
    arma::mat held(values.n_elem, raters);
    std::vector<double> others(raters - 1);
    StopPoll poll(stop);
    for (arma::uword s = 0; s < values.n_elem; ++s) {
      poll(std::uint64_t(raters) * raters * r);
      for (arma::uword j = 0; j < raters; ++j) {
        for (arma::uword l = 0, o = 0; l < raters; ++l) {
          if (l != j) others[o++] = match(s, l);
        }
        held(s, j) = 1.0 - mean_subset_product(others, r - 1);
      }
    }
    return held;
  }
  if (r == 2) {
    const arma::vec total = arma::sum(shares, 1);
    arma::mat others(shares.n_rows, raters);
    for (arma::uword j = 0; j < raters; ++j) others.col(j) = (total - shares.col(j)) / double(raters - 1);
    return held_pair_chance(values, others, kind, stop);
  }
  const DisagreementFn f = select_disagreement(kind);
  arma::mat held(values.n_elem, raters);
  for (arma::uword j = 0; j < raters; ++j) held.col(j) = cohen_groups_enumerated(values, shares, r, j, f);
  return held;
}

namespace {

[[noreturn]] void refuse_missing_layer() {
  throw std::out_of_range("chance_from_table(): an item has more ratings than held has layers");
}

// body(i, k) for rows [begin, end) of a column, k the category 0..K-1 of the code or
// K where it is missing; returns whether a code was neither.
template <typename Body>
bool each_code(const TableView::Column& column, arma::uword begin, arma::uword end, arma::uword n_values,
               Body body) {
  bool bad = false;
  if (column.integers != nullptr) {
    for (arma::uword i = begin; i < end; ++i) body(i, category_of(column.integers[i], n_values, bad));
  } else {
    for (arma::uword i = begin; i < end; ++i) body(i, category_of(column.reals[i], n_values, bad));
  }
  return bad;
}

// Each item's number of ratings; a code outside 1..K is refused after its run of items.
std::vector<std::uint32_t> rating_counts(const TableView& index, arma::uword n_values, std::uint32_t threads,
                                         const StopCheck& stop) {
  std::vector<std::uint32_t> count(index.n_rows, 0);
  for_each_block(index.n_rows, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    poll.blocks(end - begin, index.n_cols, [&](arma::uword from, arma::uword to) {
      bool bad = false;
      for (arma::uword j = 0; j < index.n_cols; ++j) {
        bad |= each_code(index.column(j), begin + from, begin + to, n_values,
                         [&](arma::uword i, arma::uword k) { count[i] += k != n_values; });
      }
      if (bad) refuse_first_code(index, begin + from, begin + to, n_values);
    });
  });
  return count;
}

// Where each item's layer of held starts: column (max(m, 2) - 2) R for an item with
// m ratings; empty without layers, where every item reads the first.
std::vector<arma::uword> layer_starts(const std::vector<std::uint32_t>& count, bool by_count, arma::uword raters,
                                      arma::uword layers) {
  if (!by_count) return {};
  std::vector<arma::uword> start(count.size());
  for (std::size_t i = 0; i < count.size(); ++i) {
    const arma::uword layer = std::max<std::uint32_t>(count[i], 2) - 2;
    if (layer >= layers) refuse_missing_layer();
    start[i] = layer * raters;
  }
  return start;
}

// terms with a row of zeros below, read for a missing rating: adding 0 to a sum
// that starts at +0 leaves its bits, so the walk needs no branch.
arma::mat with_missing_row(const arma::mat& terms) {
  arma::mat padded(terms.n_rows + 1, terms.n_cols, arma::fill::zeros);
  padded.head_rows(terms.n_rows) = terms;
  return padded;
}

// Adds to sums[i] the entries table(k, column(i, j)) of the items [first, last), k
// the category of rater j's code (K, a zero row, where missing), and to count[i] the
// present ones when Counting. Four raters at a time, the item's sum kept in a
// register between them: the same additions in the same order as one rater at a
// time. Returns whether a code was outside 1..K.
template <bool Counting, typename Code, typename ColumnOf>
bool add_entries(const std::vector<const Code*>& codes, arma::uword first, arma::uword last, const arma::mat& table,
                 ColumnOf column, double* sums, std::uint32_t* count) {
  const arma::uword n_values = table.n_rows - 1;
  const arma::uword raters = codes.size();
  bool bad = false;
  arma::uword j = 0;
  for (; j + 4 <= raters; j += 4) {
    const Code* a = codes[j];
    const Code* b = codes[j + 1];
    const Code* c = codes[j + 2];
    const Code* d = codes[j + 3];
    for (arma::uword i = first; i < last; ++i) {
      const arma::uword ka = category_of(a[i], n_values, bad);
      const arma::uword kb = category_of(b[i], n_values, bad);
      const arma::uword kc = category_of(c[i], n_values, bad);
      const arma::uword kd = category_of(d[i], n_values, bad);
      double sum = sums[i];
      sum += table.at(ka, column(i, j));
      sum += table.at(kb, column(i, j + 1));
      sum += table.at(kc, column(i, j + 2));
      sum += table.at(kd, column(i, j + 3));
      sums[i] = sum;
      if constexpr (Counting) count[i] += (ka != n_values) + (kb != n_values) + (kc != n_values) + (kd != n_values);
    }
  }
  for (; j < raters; ++j) {
    const Code* a = codes[j];
    for (arma::uword i = first; i < last; ++i) {
      const arma::uword k = category_of(a[i], n_values, bad);
      sums[i] += table.at(k, column(i, j));
      if constexpr (Counting) count[i] += k != n_values;
    }
  }
  return bad;
}

// Per item, the sum over its present ratings, in rater order, of the entry of table
// (K + 1 rows, the last zero) at the rating's category and column column(i, j); an
// item's count of ratings also goes to count when Counting.
template <bool Counting, typename ColumnOf>
arma::vec sum_entries(const TableView& index, const arma::mat& table, ColumnOf column, std::uint32_t* count,
                      std::uint32_t threads, const StopCheck& stop) {
  // A view holds one storage for all its columns: the first column's decides.
  const bool integer_codes = index.n_cols > 0 && index.column(0).integers != nullptr;
  std::vector<const double*> reals;
  std::vector<const std::int32_t*> integers;
  for (arma::uword j = 0; j < index.n_cols; ++j) {
    if (integer_codes) integers.push_back(index.column(j).integers);
    else reals.push_back(index.column(j).reals);
  }
  arma::vec sums(index.n_rows, arma::fill::zeros);
  for_each_block(index.n_rows, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    StopPoll poll(check);
    poll.blocks(end - begin, index.n_cols, [&](arma::uword from, arma::uword to) {
      const bool bad = integers.empty()
                           ? add_entries<Counting>(reals, begin + from, begin + to, table, column, sums.memptr(), count)
                           : add_entries<Counting>(integers, begin + from, begin + to, table, column, sums.memptr(),
                                                   count);
      if (bad) refuse_first_code(index, begin + from, begin + to, table.n_rows - 1);
    });
  });
  return sums;
}

// The same, each item reading its layer from start (empty: the first layer for all).
arma::vec sum_entries(const TableView& index, const arma::mat& table, const std::vector<arma::uword>& start,
                      std::uint32_t threads, const StopCheck& stop) {
  if (start.empty()) {
    return sum_entries<false>(index, table, [](arma::uword, arma::uword j) { return j; }, nullptr, threads, stop);
  }
  return sum_entries<false>(index, table, [&](arma::uword i, arma::uword j) { return start[i] + j; }, nullptr,
                            threads, stop);
}

// The Fleiss type: each item's mean term over its ratings.
arma::vec mean_terms(arma::vec sums, const std::vector<std::uint32_t>& count) {
  for (arma::uword i = 0; i < sums.n_elem; ++i) sums[i] = count[i] == 0 ? not_available : sums[i] / double(count[i]);
  return sums;
}

// The Cohen type, from rater j's mean term g_j over its n_j items (n_j = 0 for a
// rater without ratings, which leaves the sums): with n the items with a rating and
// C the raters with one, (sum over the item's ratings of (n / n_j)(term - g_j) + sum
// over the raters of g_j) / C. Each rating's addend is read from a table formed
// once.
// The Cohen type's pieces that do not depend on how the ratings are held: each
// rating's addend (n / n_j)(term - g_j) by value and column, and the items' sums
// finished as (sum + sum_j g_j) / C.
struct CohenAddends {
  arma::mat addend;
  double mean_sum = 0.0;
  double rating_raters = 0.0;

  CohenAddends(const arma::mat& held, arma::uword raters, arma::uword n_rated, const arma::vec& rater_mean,
               const arma::vec& rated)
      : addend(held.n_rows, held.n_cols) {
    for (arma::uword j = 0; j < raters; ++j) {
      if (rated[j] == 0.0) continue;
      mean_sum += rater_mean[j];
      rating_raters += 1.0;
    }
    for (arma::uword c = 0; c < held.n_cols; ++c) {
      const arma::uword j = c % raters;
      for (arma::uword k = 0; k < held.n_rows; ++k) {
        addend.at(k, c) = (double(n_rated) / rated[j]) * (held.at(k, c) - rater_mean[j]);
      }
    }
  }

  arma::vec finish(arma::vec b, const std::vector<std::uint32_t>& count) const {
    for (arma::uword i = 0; i < b.n_elem; ++i) b[i] = count[i] == 0 ? not_available : (b[i] + mean_sum) / rating_raters;
    return b;
  }
};

arma::uword items_rated(const std::vector<std::uint32_t>& count) {
  arma::uword n_rated = 0;
  for (const std::uint32_t m : count) n_rated += m > 0;
  return n_rated;
}

arma::vec cohen_terms(const TableView& index, const arma::mat& held, const std::vector<std::uint32_t>& count,
                      const std::vector<arma::uword>& start, const arma::vec& rater_mean, const arma::vec& rated,
                      std::uint32_t threads, const StopCheck& stop) {
  const CohenAddends addends(held, index.n_cols, items_rated(count), rater_mean, rated);
  return addends.finish(sum_entries(index, with_missing_row(addends.addend), start, threads, stop), count);
}

// g_j from the counts: the mean over the rater's ratings in K steps, categories it
// never used left out as the walk over its ratings would leave them; and n_j.
void rater_means_of_counts(const arma::mat& held, const arma::mat& rater_counts, arma::vec& rater_mean,
                           arma::vec& rated) {
  const arma::uword raters = held.n_cols;
  rater_mean.set_size(raters);
  rated.set_size(raters);
  for (arma::uword j = 0; j < raters; ++j) {
    double sum = 0.0;
    double items = 0.0;
    for (arma::uword k = 0; k < held.n_rows; ++k) {
      const double used = rater_counts.at(k, j);
      if (used == 0.0) continue;
      sum += used * held.at(k, j);
      items += used;
    }
    rater_mean[j] = sum / items;
    rated[j] = items;
  }
}

// The Cohen-type terms of chance_from_table, each item reading its layer (a column
// per rater) from start (empty: the first layer for all).
arma::vec cohen_by_layers(const TableView& index, const arma::mat& held, const std::vector<std::uint32_t>& count,
                          const std::vector<arma::uword>& start, std::uint32_t threads, const StopCheck& stop) {
  const arma::uword n = index.n_rows;
  const arma::uword raters = index.n_cols;
  const arma::uword n_values = held.n_rows;
  const arma::mat table = with_missing_row(held);
  // Each rater's mean term, summed over its items in table order (codes checked above).
  arma::vec rater_mean(raters);
  arma::vec rated(raters);
  for_each_block(raters, threads, stop, [&](arma::uword first, arma::uword last, const StopCheck& check) {
    StopPoll poll(check);
    for (arma::uword j = first; j < last; ++j) {
      // Summed apart from the shared arrays, whose neighbouring entries other
      // threads write.
      double sum = 0.0;
      double items = 0.0;
      poll.blocks(n, 1, [&](arma::uword begin, arma::uword end) {
        each_code(index.column(j), begin, end, n_values, [&](arma::uword i, arma::uword k) {
          sum += table.at(k, (start.empty() ? 0 : start[i]) + j);
          items += double(k != n_values);
        });
      });
      rater_mean[j] = sum / items;
      rated[j] = items;
    }
  });
  return cohen_terms(index, held, count, start, rater_mean, rated, threads, stop);
}


}  // namespace

arma::vec chance_from_table(TableView index, arma::mat held, std::uint32_t by_count, std::uint32_t cohen,
                            std::uint32_t threads, StopCheck stop) {
  const arma::uword n = index.n_rows;
  const arma::uword raters = index.n_cols;
  if (raters == 0 || held.n_cols % raters != 0 || held.n_cols == 0) {
    throw std::invalid_argument("chance_from_table(): held needs one or more layers of a column per rater");
  }
  const arma::uword layers = held.n_cols / raters;
  const arma::uword n_values = held.n_rows;
  // Pooled chance without layers needs no counts before its sums: one walk gives both.
  if (!cohen && !by_count) {
    std::vector<std::uint32_t> count(n, 0);
    arma::vec sums = sum_entries<true>(index, with_missing_row(held), [](arma::uword, arma::uword j) { return j; },
                                       count.data(), threads, stop);
    return mean_terms(std::move(sums), count);
  }
  const std::vector<std::uint32_t> count = rating_counts(index, n_values, threads, stop);
  const std::vector<arma::uword> start = layer_starts(count, by_count, raters, layers);
  if (!cohen) return mean_terms(sum_entries(index, with_missing_row(held), start, threads, stop), count);
  return cohen_by_layers(index, held, count, start, threads, stop);
}

arma::vec cohen_chance_of_counted(TableView index, arma::mat held, const std::vector<std::uint32_t>& ratings,
                                  std::uint32_t threads, StopCheck stop) {
  if (index.n_cols == 0 || held.n_cols != index.n_cols) {
    throw std::invalid_argument("cohen_chance_of_counted(): held needs a column per rater");
  }
  if (ratings.size() != index.n_rows) {
    throw std::invalid_argument("cohen_chance_of_counted(): ratings needs one entry per item (row of index)");
  }
  return cohen_by_layers(index, held, ratings, {}, threads, stop);
}

arma::vec chance_by_count(TableView index, arma::mat held, std::vector<std::uint32_t> lengths, std::uint32_t cohen,
                          std::uint32_t threads, StopCheck stop) {
  const arma::uword raters = index.n_cols;
  const arma::uword width = cohen ? raters : 1;
  if (raters == 0 || lengths.empty() || held.n_cols != lengths.size() * width) {
    throw std::invalid_argument("chance_by_count(): held needs a layer for each of the lengths");
  }
  constexpr arma::uword none = std::numeric_limits<arma::uword>::max();
  std::vector<arma::uword> layer_of(std::size_t(raters) + 1, none);
  for (std::size_t l = 0; l < lengths.size(); ++l) {
    if (lengths[l] < 2 || lengths[l] > raters) throw std::invalid_argument("chance_by_count(): lengths run from 2 to the raters");
    layer_of[lengths[l]] = l * width;
  }
  const std::vector<std::uint32_t> count = rating_counts(index, held.n_rows, threads, stop);
  std::vector<arma::uword> start(count.size(), 0);
  for (std::size_t i = 0; i < count.size(); ++i) {
    if (count[i] == 0) continue;
    start[i] = layer_of[std::max<std::uint32_t>(count[i], 2)];
    if (start[i] == none) refuse_missing_layer();
  }
  if (cohen) return cohen_by_layers(index, held, count, start, threads, stop);
  // Every rater reads its layer's one column.
  return mean_terms(sum_entries<false>(index, with_missing_row(held), [&](arma::uword i, arma::uword) { return start[i]; },
                                       nullptr, threads, stop),
                    count);
}


arma::vec cohen_chance_from_counts(TableView index, arma::mat held, arma::vec ratings, arma::mat rater_counts,
                                   std::uint32_t threads, StopCheck stop) {
  const arma::uword raters = index.n_cols;
  if (raters == 0 || held.n_cols != raters) {
    throw std::invalid_argument("cohen_chance_from_counts(): held needs a column per rater");
  }
  if (ratings.n_elem != index.n_rows) {
    throw std::invalid_argument("cohen_chance_from_counts(): ratings needs one entry per item (row of index)");
  }
  const bool whole = std::all_of(rater_counts.begin(), rater_counts.end(),
                                 [](double c) { return c >= 0.0 && c < double(exact_integer_limit) && c == std::floor(c); });
  if (rater_counts.n_rows != held.n_rows || rater_counts.n_cols != raters || !whole) {
    throw std::invalid_argument(
        "cohen_chance_from_counts(): rater_counts needs whole counts >= 0, as many rows as held and a column "
        "per rater");
  }
  std::vector<std::uint32_t> count(index.n_rows);
  for (arma::uword i = 0; i < index.n_rows; ++i) count[i] = ratings[i] > 0.0;
  arma::vec rater_mean;
  arma::vec rated;
  rater_means_of_counts(held, rater_counts, rater_mean, rated);
  return cohen_terms(index, held, count, {}, rater_mean, rated, threads, stop);
}

arma::mat cohen_chance_of_pairs(const arma::mat& held, const arma::mat& rater_counts, std::uint64_t n_rated) {
  if (held.n_cols != 2 || rater_counts.n_cols != 2 || rater_counts.n_rows != held.n_rows) {
    throw std::invalid_argument("cohen_chance_of_pairs(): held and rater_counts need q rows and two columns");
  }
  arma::vec rater_mean;
  arma::vec rated;
  rater_means_of_counts(held, rater_counts, rater_mean, rated);
  const CohenAddends addends(held, 2, arma::uword(n_rated), rater_mean, rated);
  const arma::mat addend = with_missing_row(addends.addend);
  const arma::uword q = held.n_rows;
  arma::mat by_pair(q + 1, q + 1);
  for (arma::uword l = 0; l <= q; ++l) {
    for (arma::uword k = 0; k <= q; ++k) {
      // An item's sum starts at +0 and takes its raters' addends in rater order.
      by_pair(k, l) = (0.0 + addend.at(k, 0)) + addend.at(l, 1);
    }
  }
  std::vector<std::uint32_t> rated_pair(by_pair.n_elem, 1);
  rated_pair.back() = 0;
  return arma::reshape(addends.finish(arma::vectorise(by_pair), rated_pair), q + 1, q + 1);
}

namespace {

// Each item's addends summed in rater order: the ratings grouped by item (a counting
// sort that fills each item's run from its end, so no cursor per item is kept), each
// run sorted by its (rater, code) keys; keys and run bounds of the narrowest types
// that hold them.
template <typename Key, typename Bound>
arma::vec sums_in_rater_order(const LongRaters& x, const arma::mat& addend, const std::vector<std::uint32_t>& count,
                              StopPoll& poll) {
  const arma::uword q = addend.n_rows;
  // bound[i + 1] ends item i's run until the fill, then starts it.
  std::vector<Bound> bound(std::size_t(x.ratings.n_items) + 1, 0);
  for (std::uint32_t i = 0; i < x.ratings.n_items; ++i) bound[i + 1] = bound[i] + count[i];
  std::vector<Key> rater_and_code(bound.back());
  for (std::size_t r = 0; r < x.ratings.n; ++r) {
    bool bad = false;
    const arma::uword k = category_of(x.ratings.codes[r], q, bad);
    if (k < q) rater_and_code[--bound[std::size_t(x.ratings.items[r] - x.ratings.origin) + 1]] = Key(x.rater(r) * q + k);
  }
  poll(x.ratings.n);
  arma::vec sums(x.ratings.n_items, arma::fill::zeros);
  for (std::uint32_t i = 0; i < x.ratings.n_items; ++i) {
    Key* first = rater_and_code.data() + bound[std::size_t(i) + 1];
    Key* last = first + count[i];
    std::sort(first, last);
    double sum = 0.0;
    for (Key* e = first; e < last; ++e) sum += addend.at(*e % q, *e / q);
    sums[i] = sum;
    poll(std::uint64_t(last - first) + 1);
  }
  return sums;
}

template <typename Key>
arma::vec sums_keyed(const LongRaters& x, const arma::mat& addend, const std::vector<std::uint32_t>& count,
                     StopPoll& poll) {
  return x.ratings.n <= std::numeric_limits<std::uint32_t>::max()
             ? sums_in_rater_order<Key, std::uint32_t>(x, addend, count, poll)
             : sums_in_rater_order<Key, std::uint64_t>(x, addend, count, poll);
}

}  // namespace

arma::vec cohen_chance_of_long(const LongRaters& x, const arma::mat& held, const arma::mat& rater_counts,
                               StopCheck stop, std::uint64_t n_rated) {
  if (held.n_cols != x.n_raters || rater_counts.n_cols != x.n_raters || rater_counts.n_rows != held.n_rows) {
    throw std::invalid_argument("cohen_chance_of_long(): held and rater_counts need a column per rater");
  }
  StopPoll poll(stop);
  const arma::uword q = held.n_rows;
  std::vector<std::uint32_t> count(x.ratings.n_items, 0);
  for (std::size_t r = 0; r < x.ratings.n; ++r) {
    bool bad = false;
    if (category_of(x.ratings.codes[r], q, bad) < q) ++count[x.ratings.items[r] - x.ratings.origin];
  }
  arma::vec rater_mean;
  arma::vec rated;
  rater_means_of_counts(held, rater_counts, rater_mean, rated);
  const CohenAddends addends(held, x.n_raters, n_rated != 0 ? arma::uword(n_rated) : items_rated(count), rater_mean,
                             rated);
  const bool narrow = std::uint64_t(x.n_raters) * q <= std::numeric_limits<std::uint32_t>::max();
  arma::vec sums = narrow ? sums_keyed<std::uint32_t>(x, addends.addend, count, poll)
                          : sums_keyed<std::uint64_t>(x, addends.addend, count, poll);
  return addends.finish(std::move(sums), count);
}

}  // namespace kovrin
