/*
 * Turns ratings that are sets of labels into category codes, and measures how far apart the
 * resulting sets are. Coding runs in two stages: labels and sets first get provisional numbers in
 * the order they are met, then both are sorted and renumbered, so the codes depend only on which
 * sets occur. Cells are translated last, through the word's provisional set number to its final
 * code. The distances rely on each set being strictly increasing, as the coding leaves it.
 */
#include "coding/sets.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "coding/strings.h"
#include "items/table.h"

namespace kovrin {

std::vector<std::string_view> split_labels(std::string_view text, std::string_view sep) {
  // An empty separator would be found at start itself, so start would never advance and the loop
  // would not end.
  if (sep.empty()) throw std::invalid_argument("the separator of labels must not be empty");
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(sep, start);
    const std::string_view label = trim_rating(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (!label.empty()) labels.push_back(label);
    if (at == std::string_view::npos) return labels;
    start = at + sep.size();
  }
}

namespace {

// Orders sets by size, then lexicographically.
bool set_before(const LabelSet& a, const LabelSet& b) {
  // Size decides first, so {5} comes before {0, 1}; only sets of equal size are compared number by
  // number.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

CodedSets code_sets(const std::vector<SetRating>& words, const std::vector<std::int32_t>& cells, arma::uword n_rows,
                    StopCheck stop) {
  // The zero case is tested first because the remainder by n_rows would divide by zero.
  if (n_rows == 0 ? !cells.empty() : cells.size() % n_rows != 0) {
    throw std::invalid_argument("the ratings do not fill whole columns of the rows");
  }
  const arma::uword n_cols = n_rows == 0 ? 0 : arma::uword(cells.size() / n_rows);
  // Labels and sets numbered as first met, renumbered in their orders at the end.
  std::unordered_map<std::string_view, std::uint32_t> label_numbers;
  // Views into the callers' text, which must stay alive until the labels are copied into
  // out.labels.
  std::vector<std::string_view> labels;
  std::map<LabelSet, std::int32_t> set_numbers;
  std::vector<std::int32_t> word_set(words.size(), missing_code);
  StopPoll poll(std::move(stop));
  LabelSet set;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const SetRating& word = words[w];
    if (!word) continue;
    poll(word->size() + 1);
    set.clear();
    for (std::string_view given : *word) {
      const std::string_view label = trim_rating(given);
      if (label.empty()) continue;
      const auto found = label_numbers.try_emplace(label, std::uint32_t(labels.size()));
      if (found.second) labels.push_back(label);
      set.push_back(found.first->second);
    }
    // Sorted and without repeats, the same labels give the same map key whatever order they were
    // written in. A rating with no label left keeps an empty key and still gets a set number,
    // unlike an absent one.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    word_set[w] = set_numbers.try_emplace(set, std::int32_t(set_numbers.size())).first->second;
  }
  std::vector<std::uint32_t> by_text(labels.size());
  std::iota(by_text.begin(), by_text.end(), 0u);
  std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) { return labels[a] < labels[b]; });
  std::vector<std::uint32_t> label_rank(labels.size());
  CodedSets out;
  for (std::uint32_t r = 0; r < by_text.size(); ++r) {
    label_rank[by_text[r]] = r;
    out.labels.emplace_back(labels[by_text[r]]);
  }
  std::vector<std::pair<LabelSet, std::int32_t>> sets;
  sets.reserve(set_numbers.size());
  // Ranks can reverse the order within a set, hence the second sort: if "b" was met before "a",
  // their numbers 0 and 1 become ranks 1 and 0, and {0, 1} turns into {1, 0}.
  for (const auto& [first_set, number] : set_numbers) {
    LabelSet ranked(first_set.size());
    std::transform(first_set.begin(), first_set.end(), ranked.begin(), [&](std::uint32_t l) { return label_rank[l]; });
    std::sort(ranked.begin(), ranked.end());
    sets.emplace_back(std::move(ranked), number);
  }
  std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return set_before(a.first, b.first); });
  std::vector<std::int32_t> code_of(sets.size());
  for (std::size_t s = 0; s < sets.size(); ++s) {
    // Indexed by provisional number, giving the final code counted from 1.
    code_of[std::size_t(sets[s].second)] = std::int32_t(s + 1);
    out.sets.push_back(std::move(sets[s].first));
  }
  out.codes.set_size(n_rows, n_cols);
  poll.blocks(cells.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      const std::int32_t w = cells[c];
      if (w < -1 || w >= std::int32_t(words.size())) throw std::invalid_argument("a cell points outside the ratings");
      const std::int32_t number = w < 0 ? missing_code : word_set[std::size_t(w)];
      out.codes[c] = number == missing_code ? missing_code : code_of[std::size_t(number)];
    }
  });
  return out;
}

arma::mat set_distances(const std::vector<LabelSet>& sets, std::uint32_t kind) {
  if (kind > std::uint32_t(SetDistance::jaccard)) throw std::invalid_argument("unknown set distance");
  const bool masi = SetDistance(kind) == SetDistance::masi;
  const arma::uword q = sets.size();
  arma::mat d(q, q, arma::fill::zeros);
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = k + 1; l < q; ++l) {
      const LabelSet& a = sets[k];
      const LabelSet& b = sets[l];
      std::size_t shared = 0;
      // A merge walk over two increasing lists: the smaller head cannot occur later in the other
      // list, so it is skipped.
      for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
          ++shared;
          ++i;
          ++j;
        } else if (a[i] < b[j]) {
          ++i;
        } else {
          ++j;
        }
      }
      const std::size_t united = a.size() + b.size() - shared;
      // Also keeps two empty sets from dividing 0 by 0; their distance stays at the initial zero.
      if (united == shared) continue;  // the same set, the empty one included
      const double jaccard = double(shared) / double(united);
      double monotonicity = 1.0;
      if (masi) {
        // For {0} and {0, 1}, J = 1/2 and M = 2/3, so the distance is 2/3; for {0, 1} and {1, 2},
        // J = 1/3 and M = 1/3 give 8/9.
        monotonicity = shared == 0 ? 0.0 : (shared == a.size() || shared == b.size()) ? 2.0 / 3.0 : 1.0 / 3.0;
      }
      d(k, l) = d(l, k) = 1.0 - jaccard * monotonicity;
    }
  }
  return d;
}

}  // namespace kovrin
