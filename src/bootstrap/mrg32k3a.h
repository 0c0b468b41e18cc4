// L'Ecuyer's MRG32k3a generator as R's "L'Ecuyer-CMRG" kind runs it, and R's draw of
// an index below n from it (the "Rejection" sample kind of R 3.6 and later). Seeded
// with the six integers that follow the kind in R's .Random.seed, it gives the same
// uniforms as runif() and the same indices as sample.int(n, size, replace = TRUE)
// under that seed, so a bootstrap replicate's items depend on its stream alone.
#ifndef KOVRIN_BOOTSTRAP_MRG32K3A_H
#define KOVRIN_BOOTSTRAP_MRG32K3A_H

#include <array>
#include <cmath>
#include <cstdint>

namespace kovrin {

class Mrg32k3a {
 public:
  static constexpr std::int64_t m1 = 4294967087;
  static constexpr std::int64_t m2 = 4294944443;

  // The state (x_{n-3}, x_{n-2}, x_{n-1}) of each component: a valid seed has the
  // first three below m1, the last three below m2, and neither triple all zero.
  explicit Mrg32k3a(const std::array<std::uint32_t, 6>& seed) : state_(seed) {}

  static bool valid(const std::array<std::uint32_t, 6>& seed) {
    bool first = false;
    bool second = false;
    for (int i = 0; i < 3; ++i) {
      if (seed[i] >= m1 || seed[i + 3] >= m2) return false;
      first = first || seed[i] != 0;
      second = second || seed[i + 3] != 0;
    }
    return first && second;
  }

  // A uniform in (0, 1), R's unif_rand(): its recurrences, scaling and guard
  // against the end points.
  double uniform() {
    std::int64_t p1 = 1403580 * std::int64_t(state_[1]) - 810728 * std::int64_t(state_[0]);
    p1 %= m1;
    if (p1 < 0) p1 += m1;
    state_[0] = state_[1];
    state_[1] = state_[2];
    state_[2] = std::uint32_t(p1);
    std::int64_t p2 = 527612 * std::int64_t(state_[5]) - 1370589 * std::int64_t(state_[3]);
    p2 %= m2;
    if (p2 < 0) p2 += m2;
    state_[3] = state_[4];
    state_[4] = state_[5];
    state_[5] = std::uint32_t(p2);
    const double u = double(p1 > p2 ? p1 - p2 : p1 - p2 + m1) * normalizer;
    if (u <= 0.0) return 0.5 * inverse_2_32_minus_1;
    if (1.0 - u <= 0.0) return 1.0 - 0.5 * inverse_2_32_minus_1;
    return u;
  }

  // An index in [0, n), R's R_unif_index(n): the low ceil(log2 n) bits of 16-bit
  // draws, redrawn until below n. Needs n >= 1.
  std::uint32_t index_below(std::uint32_t n) {
    const int bits = int(std::ceil(std::log2(double(n))));
    for (;;) {
      std::int64_t v = 0;
      for (int drawn = 0; drawn <= bits; drawn += 16) v = 65536 * v + std::int64_t(std::floor(uniform() * 65536));
      v &= (std::int64_t(1) << bits) - 1;
      if (v < std::int64_t(n)) return std::uint32_t(v);
    }
  }

 private:
  static constexpr double normalizer = 2.328306549295727688e-10;
  static constexpr double inverse_2_32_minus_1 = 2.328306437080797e-10;

  std::array<std::uint32_t, 6> state_;
};

}  // namespace kovrin

#endif
