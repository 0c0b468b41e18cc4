// Profiles by sorted packed codes (sorted_profiles.h).
#include "coefficients/sorted_profiles.h"

#include "common/radix_sort.h"
#include "items/codes.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace kovrin {

namespace {

// Bits that hold the codes 0..q.
int code_bits(std::uint32_t q) {
  // Grows until 2^bits exceeds q, because q itself is a stored code: q = 7 takes 3 bits, q = 8
  // takes 4.
  int bits = 1;
  while ((std::uint64_t(1) << bits) <= q) ++bits;
  return bits;
}

// How rows are packed: codes of `bits` bits, `per_word` to a word, `words` words a row.
struct Packing {
  int bits;
  std::size_t per_word;
  std::size_t words;
  std::size_t ratings;

  // Each initialiser reads fields set before it, so the fields must stay declared in this order.
  // For q = 5 and 50 columns: 3 bits, 21 codes a word, 3 words.
  Packing(std::uint32_t q, arma::uword n_cols)
      : bits(code_bits(q)), per_word(std::size_t(64 / bits)), words((n_cols + per_word - 1) / per_word),
        ratings(n_cols) {}

  int shift(std::size_t j) const { return bits * int(per_word - 1 - j % per_word); }
  std::uint32_t code(const std::uint64_t* row, std::size_t j) const {
    return std::uint32_t((row[j / per_word] >> shift(j)) & ((std::uint64_t(1) << bits) - 1));
  }
};

// Appends the profile of a packed row (codes from the highest down) to p.
void append_packed(Profiles& p, const std::uint64_t* row, const Packing& packing) {
  std::size_t end = 0;
  while (end < packing.ratings && packing.code(row, end) != 0) ++end;
  // Read backwards, the codes rise, so equal ones are adjacent and the profile's categories come
  // out ascending.
  for (std::size_t j = end; j > 0;) {
    const std::uint32_t code = packing.code(row, --j);
    // The offsets test asks whether this profile has an entry yet; without it, a row starting with
    // the category that ended the previous profile would add to that profile's count.
    if (!p.categories.empty() && p.offsets.back() < p.categories.size() && p.categories.back() == code - 1) {
      ++p.counts.back();
    } else {
      p.categories.push_back(code - 1);
      p.counts.push_back(1);
    }
  }
  p.offsets.push_back(p.categories.size());
  p.multiplicity.push_back(1);
}

}  // namespace

std::size_t packed_words(std::uint32_t q, arma::uword n_cols) { return Packing(q, n_cols).words; }

Profiles sorted_code_profiles(const TableView& codes, std::uint32_t q, bool per_item, StopPoll& poll) {
  const Packing packing(q, codes.n_cols);
  const std::size_t n = codes.n_rows;
  const std::size_t words = packing.words;
  std::vector<std::uint64_t> packed(n * words, 0);
  std::vector<std::uint32_t> row(codes.n_cols);
  for (arma::uword i = 0; i < n; ++i) {
    for (arma::uword j = 0; j < codes.n_cols; ++j) {
      const arma::uword k = category_at(codes.column(j), i, j, q);
      row[j] = k < q ? std::uint32_t(k + 1) : 0;
    }
    std::sort(row.begin(), row.end(), std::greater<std::uint32_t>());
    std::uint64_t* to = packed.data() + i * words;
    // The words start at zero, so OR alone places each code, and the unused bits stay equal
    // between rows.
    for (std::size_t j = 0; j < row.size(); ++j) to[j / packing.per_word] |= std::uint64_t(row[j]) << packing.shift(j);
    poll(codes.n_cols);
  }

  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::vector<std::uint64_t> keys(n);
  // Least significant word first: each pass on a higher word must keep the order of equal keys, so
  // that the last pass, on word 0, leaves the rows in lexicographic order.
  for (std::size_t w = words; w-- > 0;) {
    for (std::size_t r = 0; r < n; ++r) keys[r] = packed[std::size_t(order[r]) * words + w];
    radix_sort(keys, order, poll);
  }

  Profiles p;
  p.q = q;
  if (per_item) p.item_profile.resize(n);
  const std::uint64_t* previous = nullptr;
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint64_t* current = packed.data() + std::size_t(order[r]) * words;
    if (previous != nullptr && std::equal(current, current + words, previous)) {
      ++p.multiplicity.back();
    } else {
      append_packed(p, current, packing);
    }
    // order[r] is the row's index in the table; its profile, just appended or matched, is the last
    // one.
    if (per_item) p.item_profile[order[r]] = std::uint32_t(p.size() - 1);
    previous = current;
  }
  poll(n);
  p.path = "sorted codes, radix-sorted";
  return p;
}

}  // namespace kovrin
