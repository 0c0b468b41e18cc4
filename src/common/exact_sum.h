// The exact sum of doubles, whatever their order: a fixed-point number wide enough for
// every finite double (2^-1074 to 2^1024), in 32-bit limbs held in 64-bit integers so
// that carries wait. Sums of any split of the same addends, added together in any
// order, hold the same limbs once normalised, so what is read from them has the same
// bits. Addends must be finite.
#ifndef KOVRIN_COMMON_EXACT_SUM_H
#define KOVRIN_COMMON_EXACT_SUM_H

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/double_double.h"

namespace kovrin {

class ExactSum {
 public:
  static constexpr int limbs = 68;
  static constexpr int lowest_exponent = -1074;

  void add(double x) {
    if (x == 0.0) return;
    const Placed p = placed(x);
    const unsigned __int128 shifted = static_cast<unsigned __int128>(p.mantissa) << (p.position % 32);
    const int first = p.position / 32;
    for (int k = 0; k < 3; ++k) {
      limb_[std::size_t(first + k)] += p.sign * std::int64_t((shifted >> (32 * k)) & 0xffffffffu);
    }
    if (++pending_ >= carry_interval) normalise();
  }

  // x added `times` times: the product of its mantissa and times is a whole number
  // held exactly, so the limbs are those of as many single adds.
  void add(double x, std::uint64_t times) {
    if (x == 0.0 || times == 0) return;
    const Placed p = placed(x);
    const unsigned __int128 product = static_cast<unsigned __int128>(p.mantissa) * times;  // below 2^117
    const int first = p.position / 32;
    // Each 32-bit piece of the product, shifted into place, spans two limbs; a limb
    // gets at most two moves below 2^32, counted as two adds.
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t shifted = std::uint64_t((product >> (32 * k)) & 0xffffffffu) << (p.position % 32);
      limb_[std::size_t(first + k)] += p.sign * std::int64_t(shifted & 0xffffffffu);
      limb_[std::size_t(first + k + 1)] += p.sign * std::int64_t(shifted >> 32);
    }
    pending_ += 2;
    if (pending_ >= carry_interval) normalise();
  }

  void add(DoubleDouble x) {
    add(x.hi);
    add(x.lo);
  }

  void add(DoubleDouble x, std::uint64_t times) {
    add(x.hi, times);
    add(x.lo, times);
  }

  // The limbs, lowest first, each below 2^32 but the last (which holds the sign):
  // whole numbers that doubles hold exactly.
  std::vector<double> normalised_limbs() {
    normalise();
    return std::vector<double>(limb_.begin(), limb_.end());
  }

  // Throws std::invalid_argument for limbs that are not whole numbers of that range.
  static ExactSum of_limbs(const std::vector<double>& x) {
    if (x.size() != std::size_t(limbs)) throw std::invalid_argument("an exact sum has 68 limbs");
    ExactSum sum;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (!(x[k] == std::floor(x[k]) && std::fabs(x[k]) < 9007199254740992.0)) {
        throw std::invalid_argument("the limbs of an exact sum are whole numbers below 2^53");
      }
      sum.limb_[k] = std::int64_t(x[k]);
    }
    sum.normalise();
    return sum;
  }

  // The sum to double-double precision, read from the normalised limbs of its
  // magnitude, top first (the limbs of a negative sum would cancel).
  DoubleDouble value() {
    normalise();
    if (limb_.back() >= 0) return magnitude();
    ExactSum negated;
    for (std::size_t k = 0; k < limb_.size(); ++k) negated.limb_[k] = -limb_[k];
    negated.normalise();
    return -negated.magnitude();
  }

 private:
  // |x| = mantissa 2^(position + lowest_exponent), the mantissa a whole number below 2^53.
  struct Placed {
    std::uint64_t mantissa;
    int position;
    std::int64_t sign;
  };

  static Placed placed(double x) {
    if (!std::isfinite(x)) throw std::invalid_argument("an exact sum takes finite addends");
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);
    int low = exponent - 53;
    std::uint64_t mantissa = std::uint64_t(std::ldexp(fraction, 53));
    if (low < lowest_exponent) {  // subnormal: its low bits are zero
      mantissa >>= (lowest_exponent - low);
      low = lowest_exponent;
    }
    return {mantissa, low - lowest_exponent, x < 0.0 ? -1 : 1};
  }

  // Each add moves a limb by less than 2^32: 2^30 of them leave room below 2^63.
  static constexpr std::uint32_t carry_interval = 1u << 30;

  DoubleDouble magnitude() const {
    DoubleDouble out;
    for (int k = limbs - 1; k >= 0; --k) {
      const std::int64_t limb = limb_[std::size_t(k)];
      if (limb != 0) out += DoubleDouble(std::ldexp(double(limb), 32 * k + lowest_exponent));
    }
    return out;
  }

  void normalise() {
    for (std::size_t k = 0; k + 1 < limb_.size(); ++k) {
      const std::int64_t carry = limb_[k] >> 32;  // floor division: the limb keeps 0..2^32 - 1
      limb_[k] -= carry * (std::int64_t(1) << 32);
      limb_[k + 1] += carry;
    }
    pending_ = 0;
  }

  std::array<std::int64_t, limbs> limb_{};
  std::uint32_t pending_ = 0;
};

}  // namespace kovrin

#endif
