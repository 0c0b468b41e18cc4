// Unevaluated sums hi + lo of two doubles (|lo| <= ulp(hi) / 2), for the finishing
// steps of the coefficients: sums of products and quotients carried to about 106 bits
// and rounded once at the end, so that a result formed from exact integer counts is
// the correctly rounded value in all but vanishingly rare ties. The error-free
// transformations are Knuth's two-sum and the fused multiply-add product; both are
// exact in IEEE double arithmetic without extended precision or -ffast-math.
#ifndef KOVRIN_COMMON_DOUBLE_DOUBLE_H
#define KOVRIN_COMMON_DOUBLE_DOUBLE_H

#include <cmath>
#include <cstdint>

namespace kovrin {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;

  DoubleDouble() = default;
  // Exact for every double, and for every integer below 2^106.
  DoubleDouble(double x) : hi(x) {}  // NOLINT: implicit by design
  static DoubleDouble of(std::uint64_t n) {
    const double hi = double(n);
    // n - hi is exact: both lie within 2^11 of each other's magnitude class.
    const double lo = double(std::int64_t(n - std::uint64_t(hi)));
    return normalised(hi, lo);
  }

  double value() const { return hi + lo; }

  static DoubleDouble normalised(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
  }

 private:
  DoubleDouble(double hi, double lo) : hi(hi), lo(lo) {}
  friend DoubleDouble two_sum(double a, double b);
  friend DoubleDouble two_product(double a, double b);
  friend DoubleDouble operator+(DoubleDouble a, DoubleDouble b);
  friend DoubleDouble operator*(DoubleDouble a, DoubleDouble b);
  friend DoubleDouble operator/(DoubleDouble a, DoubleDouble b);
};

// a + b exactly.
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}

// a b exactly (barring underflow).
inline DoubleDouble two_product(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = two_sum(a.hi, b.hi);
  const DoubleDouble t = two_sum(a.lo, b.lo);
  DoubleDouble u = DoubleDouble::normalised(s.hi, s.lo + t.hi);
  return DoubleDouble::normalised(u.hi, u.lo + t.lo);
}

inline DoubleDouble operator-(DoubleDouble a) { return DoubleDouble::normalised(-a.hi, -a.lo); }
inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + (-b); }

inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = two_product(a.hi, b.hi);
  return DoubleDouble::normalised(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  // Two Newton steps on the quotient of the leading parts.
  const double q1 = a.hi / b.hi;
  const DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  const DoubleDouble s = r - b * q2;
  const double q3 = s.hi / b.hi;
  const DoubleDouble q = DoubleDouble::normalised(q1, q2);
  return q + q3;
}

// w times a whole number.
inline DoubleDouble times(double w, std::uint64_t count) {
  const DoubleDouble n = DoubleDouble::of(count);
  return two_product(w, n.hi) + DoubleDouble(w * n.lo);
}

inline DoubleDouble& operator+=(DoubleDouble& a, DoubleDouble b) { return a = a + b; }

inline bool operator==(DoubleDouble a, double b) { return a.hi == b && a.lo == 0.0; }

}  // namespace kovrin

#endif
