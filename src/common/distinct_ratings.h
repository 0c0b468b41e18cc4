// The distinct ratings of a matrix, told apart by bit pattern, and each element's
// code. The fast paths key their tables on these codes: a disagreement function gives
// equal results for equal bits, so a value that depends only on ratings is computed
// once per distinct rating instead of once per element.
#ifndef KOVRIN_COMMON_DISTINCT_RATINGS_H
#define KOVRIN_COMMON_DISTINCT_RATINGS_H

#include <armadillo>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kovrin {

class DistinctRatings {
 public:
  // Linear in the number of elements: an open-addressing table that stays at most
  // half full.
  explicit DistinctRatings(const arma::mat& ratings) : codes_(ratings.n_elem) {
    std::vector<std::uint64_t> keys(16);
    std::vector<std::uint32_t> slots(16, empty);
    unsigned shift = 60;  // 64 - log2(table size)
    const double* const x = ratings.memptr();
    for (arma::uword e = 0; e < ratings.n_elem; ++e) {
      const std::uint64_t bits = bits_of(x[e]);
      std::size_t slot = (bits * golden) >> shift;
      while (slots[slot] != empty && keys[slot] != bits) slot = (slot + 1) & (keys.size() - 1);
      if (slots[slot] == empty) {
        keys[slot] = bits;
        slots[slot] = std::uint32_t(values_.size());
        values_.push_back(x[e]);
        if (2 * values_.size() > keys.size()) grow(keys, slots, shift);
        slot = find(keys, slots, shift, bits);
      }
      codes_[e] = slots[slot];
    }
  }

  // The distinct ratings, in order of first appearance in storage order.
  const std::vector<double>& values() const { return values_; }

  // The code of every element of the matrix, in its storage order: an index into values().
  const std::vector<std::uint32_t>& codes() const { return codes_; }

 private:
  static constexpr std::uint32_t empty = 0xffffffffu;
  static constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ull;

  static std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  }

  static std::size_t find(const std::vector<std::uint64_t>& keys,
                          const std::vector<std::uint32_t>& slots, unsigned shift,
                          std::uint64_t bits) {
    std::size_t slot = (bits * golden) >> shift;
    while (keys[slot] != bits || slots[slot] == empty) slot = (slot + 1) & (keys.size() - 1);
    return slot;
  }

  void grow(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& slots,
            unsigned& shift) const {
    std::vector<std::uint64_t> new_keys(keys.size() * 2);
    std::vector<std::uint32_t> new_slots(keys.size() * 2, empty);
    --shift;
    for (std::uint32_t code = 0; code < values_.size(); ++code) {
      const std::uint64_t bits = bits_of(values_[code]);
      std::size_t slot = (bits * golden) >> shift;
      while (new_slots[slot] != empty) slot = (slot + 1) & (new_keys.size() - 1);
      new_keys[slot] = bits;
      new_slots[slot] = code;
    }
    keys.swap(new_keys);
    slots.swap(new_slots);
  }

  std::vector<double> values_;
  std::vector<std::uint32_t> codes_;
};

}  // namespace kovrin

#endif
