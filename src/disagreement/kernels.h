// Allocation-free forms of the four disagreement functions, for loops that evaluate
// one of them many times. Each kernel reads n contiguous doubles and returns, bit for
// bit, what the arma::vec function of the same name returns (those functions are
// defined through these kernels), throwing the same exceptions. A kernel owns scratch
// space for up to `capacity` ratings, so a loop constructs it once and calls it
// repeatedly; it keeps no other state between calls.
//
// Each kernel states what its callers may rely on, as compile-time traits:
// - whole_numbers: every result is a whole number (so sums of results below 2^53 are
//   exact in any order of addition);
// - fails_on_nan: the only failure on n >= 1 ratings is a NaN among them, with the
//   message median_nan; a kernel without the trait never fails on n >= 1 ratings.
//
// with_kernel(kind, body) calls body with a Tag naming the kernel of that kind, so that
// loops can be specialised per kernel at compile time and build the kernel they need.
#ifndef KOVRIN_DISAGREEMENT_KERNELS_H
#define KOVRIN_DISAGREEMENT_KERNELS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "disagreement/disagreement.h"

namespace kovrin::kernel {

// Armadillo's own messages for the same conditions, so that callers see one text
// whichever layer detects the fault.
inline constexpr const char* median_empty = "median(): object has no elements";
inline constexpr const char* median_nan = "median(): detected NaN";
inline constexpr const char* mean_empty = "mean(): object has no elements";
inline constexpr const char* index_out_of_bounds = "Mat::operator(): index out of bounds";
inline constexpr const char* column_out_of_bounds = "Mat::col(): index out of bounds";

namespace detail {

inline double mean_of(const double* x, arma::uword n) {
  const double direct =
      kovrin::detail::alternating_sum(n, [&](arma::uword i) { return x[i]; }) / double(n);
  if (std::isfinite(direct)) return direct;
  // The direct sum overflowed or met NaN/Inf: a running mean keeps finite inputs finite.
  double running = 0.0;
  for (arma::uword i = 0; i < n; ++i) running = running + (x[i] - running) / double(i + 1);
  return running;
}

// The 2-norm as Armadillo forms it for a vector: a direct pass, and a rescaled second
// pass when the direct one gives 0 or a non-finite value.
inline double norm_2(const double* d, arma::uword n) {
  const double direct =
      std::sqrt(kovrin::detail::alternating_sum(n, [&](arma::uword i) { return d[i] * d[i]; }));
  if (direct != 0.0 && std::isfinite(direct)) return direct;
  // Starting below every magnitude, NaN entries never win the comparison.
  double largest = -std::numeric_limits<double>::infinity();
  for (arma::uword i = 0; i < n; ++i) {
    const double magnitude = std::fabs(d[i]);
    if (magnitude > largest) largest = magnitude;
  }
  if (largest == 0.0) return 0.0;
  const double scaled = kovrin::detail::alternating_sum(n, [&](arma::uword i) {
    const double s = d[i] / largest;
    return s * s;
  });
  return std::sqrt(scaled) * largest;
}

}  // namespace detail

// Ratings outside the most frequent category; whole numbers, never fails.
class Nominal {
 public:
  static constexpr bool whole_numbers = traits_of(Disagreement::nominal).whole_numbers;
  static constexpr bool fails_on_nan = false;
  explicit Nominal(arma::uword capacity) : categories_(capacity) {}

  double operator()(const double* x, arma::uword n) {
    if (n == 0) return 0.0;
    std::uint32_t* const c = categories_.data();
    for (arma::uword i = 0; i < n; ++i) c[i] = truncate_to_u32(x[i]);
    std::sort(c, c + n);
    arma::uword most = 1;
    arma::uword run = 1;
    for (arma::uword i = 1; i < n; ++i) {
      run = c[i] == c[i - 1] ? run + 1 : 1;
      most = std::max(most, run);
    }
    return static_cast<double>(static_cast<std::uint32_t>(n - most));
  }

 private:
  std::vector<std::uint32_t> categories_;
};

// Sum of absolute deviations from the median found by partial selection.
class Absolute {
 public:
  static constexpr bool whole_numbers = traits_of(Disagreement::absolute).whole_numbers;
  static constexpr bool fails_on_nan = true;
  explicit Absolute(arma::uword capacity) : work_(capacity) {}

  double operator()(const double* x, arma::uword n) {
    if (n == 0) throw std::logic_error(median_empty);
    for (arma::uword i = 0; i < n; ++i) {
      if (std::isnan(x[i])) throw std::logic_error(median_nan);
    }
    double* const w = work_.data();
    std::copy(x, x + n, w);
    const arma::uword half = n / 2;
    std::nth_element(w, w + half, w + n);
    const double upper = w[half];
    double median = upper;
    if (n % 2 == 0) {
      const double lower = *std::max_element(w, w + half);
      median = upper + (lower - upper) * 0.5;
    }
    return kovrin::detail::alternating_sum(n,
                                           [&](arma::uword i) { return std::fabs(x[i] - median); });
  }

 private:
  std::vector<double> work_;
};

// Sum of squared deviations from the mean, as the square of their rounded 2-norm.
class Quadratic {
 public:
  static constexpr bool whole_numbers = traits_of(Disagreement::quadratic).whole_numbers;
  static constexpr bool fails_on_nan = false;
  explicit Quadratic(arma::uword capacity) : deviations_(capacity) {}

  double operator()(const double* x, arma::uword n) {
    if (n == 0) throw std::logic_error(mean_empty);
    const double mean = detail::mean_of(x, n);
    double* const d = deviations_.data();
    for (arma::uword i = 0; i < n; ++i) d[i] = x[i] - mean;
    const double norm = detail::norm_2(d, n);
    return norm * norm;
  }

 private:
  std::vector<double> deviations_;
};

// 0 when all ratings equal the first (NaN equals nothing, -0 equals +0), else 1.
class Hubert {
 public:
  static constexpr bool whole_numbers = traits_of(Disagreement::hubert).whole_numbers;
  static constexpr bool fails_on_nan = false;
  explicit Hubert(arma::uword /*capacity*/) {}

  double operator()(const double* x, arma::uword n) const {
    if (n == 0) throw std::out_of_range(index_out_of_bounds);
    const double first = x[0];
    for (arma::uword i = 0; i < n; ++i) {
      if (!(x[i] == first)) return 1.0;
    }
    return 0.0;
  }
};

// Names a kernel type without building one.
template <typename Kernel>
struct Tag {
  using type = Kernel;
};

template <typename Body>
decltype(auto) with_kernel(Disagreement kind, Body&& body) {
  switch (kind) {
    case Disagreement::nominal:
      return body(Tag<Nominal>{});
    case Disagreement::absolute:
      return body(Tag<Absolute>{});
    case Disagreement::quadratic:
      return body(Tag<Quadratic>{});
    case Disagreement::hubert:
      break;
  }
  return body(Tag<Hubert>{});
}

// A kernel's result on the ratings of x, as the arma::vec functions define it.
template <typename Kernel>
double evaluate(arma::vec x) {
  return Kernel(x.n_elem)(x.memptr(), x.n_elem);
}

}  // namespace kovrin::kernel

#endif
