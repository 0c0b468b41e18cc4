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
    const std::int64_t p1 = advance(&state_[0], 1403580, 1, 810728, m1);
    const std::int64_t p2 = advance(&state_[3], 527612, 2, 1370589, m2);
    const double u = double(p1 > p2 ? p1 - p2 : p1 - p2 + m1) * normalizer;
    if (u <= 0.0) return 0.5 * inverse_2_32_minus_1;
    if (1.0 - u <= 0.0) return 1.0 - 0.5 * inverse_2_32_minus_1;
    return u;
  }

  // The bits an index below n is drawn with, ceil(log2 n), as R computes them.
  static int index_bits(std::uint32_t n) { return int(std::ceil(std::log2(double(n)))); }

  // An index in [0, n), R's R_unif_index(n): the low `bits` = index_bits(n) bits of
  // 16-bit draws, redrawn until below n. Needs n >= 1.
  std::uint32_t index_below(std::uint32_t n, int bits) {
    for (;;) {
      std::int64_t v = 0;
      // The product is positive, so truncation is R's floor().
      for (int drawn = 0; drawn <= bits; drawn += 16) v = 65536 * v + std::int64_t(uniform() * 65536);
      v &= (std::int64_t(1) << bits) - 1;
      if (v < std::int64_t(n)) return std::uint32_t(v);
    }
  }

 private:
  // One component: x_n = (a x[lag] - b x_{n-3}) mod m over x = (x_{n-3}, x_{n-2},
  // x_{n-1}), by R's reduction, then x shifted to end with x_n.
  static std::int64_t advance(std::uint32_t* x, std::int64_t a, int lag, std::int64_t b, std::int64_t m) {
    std::int64_t p = (a * std::int64_t(x[lag]) - b * std::int64_t(x[0])) % m;
    if (p < 0) p += m;
    x[0] = x[1];
    x[1] = x[2];
    x[2] = std::uint32_t(p);
    return p;
  }

  static constexpr double normalizer = 2.328306549295727688e-10;
  static constexpr double inverse_2_32_minus_1 = 2.328306437080797e-10;

  std::array<std::uint32_t, 6> state_;
};

}  // namespace kovrin

#endif
