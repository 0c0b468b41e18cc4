// Alpha's distances without a q x q object (alpha_distances.h).
#include "coefficients/alpha_distances.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kovrin {

namespace {

using DD = DoubleDouble;

// (d n)_k = sum_l d(k, l) n_l, each row summed in category order on its own, and
// then n' d n in category order.
template <typename Distance>
DD pairwise_spread(const Distance& d, const std::vector<std::uint64_t>& pairable, std::vector<DD>& spread,
                   StopPoll& poll, std::uint32_t threads, const StopCheck& stop) {
  const std::size_t q = pairable.size();
  // Each index writes only its own spread[k], so the rows need no lock. It adds to what is there,
  // hence the zeroed entries callers must pass. A row costs q distances, the work reported per
  // index.
  each_on_threads(q, q, threads, stop, [&](std::size_t k) {
    for (std::size_t l = 0; l < q; ++l) spread[k] += times(d(k, l), pairable[l]);
  });
  DD quadratic;
  // Runs only after every row is complete. With distances 1 between unlike categories and counts
  // 2, 1, 1 the rows are 2, 3, 3 and the result is 2*2 + 3*1 + 3*1 = 10.
  for (std::size_t k = 0; k < q; ++k) quadratic += spread[k] * DD::of(pairable[k]);
  poll(q);
  return quadratic;
}

class MatrixDistances final : public AlphaDistances {
 public:
  explicit MatrixDistances(const arma::mat& d) : d_(d) {
    const double top = d_.max();
    // A matrix of zeros stays as it is, since dividing by its largest would give 0/0; with a
    // largest of 4, an entry of 1 becomes 0.25.
    if (top > 0) d_ /= top;
  }
  DD pair_sum(const Profile& p) const override { return kovrin::pair_sum(p, PairWeights(d_)); }
  DD spread(const std::vector<std::uint64_t>& pairable, std::vector<DD>& spread, StopPoll& poll,
            std::uint32_t threads, const StopCheck& stop) const override {
    const auto entry = [this](std::size_t k, std::size_t l) { return d_.at(arma::uword(k), arma::uword(l)); };
    return pairwise_spread(entry, pairable, spread, poll, threads, stop);
  }
  arma::mat matrix() const override { return d_; }

 private:
  arma::mat d_;
};

// Needs no scaling, as its largest distance is already 1. The spread takes one subtraction per
// category instead of a row of q distances: all pairable ratings outside k lie at distance 1.
// Counts 3 and 2 give spreads 2 and 3, and 2*3 + 3*2 = 12 is returned.
class NominalDistances final : public AlphaDistances {
 public:
  DD pair_sum(const Profile& p) const override {
    return pair_sum_of(p, [](std::uint32_t k, std::uint32_t l) { return k == l ? 0.0 : 1.0; });
  }
  DD spread(const std::vector<std::uint64_t>& pairable, std::vector<DD>& spread, StopPoll& poll, std::uint32_t,
            const StopCheck&) const override {
    std::uint64_t total = 0;
    for (std::uint64_t n : pairable) total += n;
    DD quadratic;
    for (std::size_t k = 0; k < pairable.size(); ++k) {
      spread[k] = DD::of(total - pairable[k]);
      quadratic += spread[k] * DD::of(pairable[k]);
    }
    poll(pairable.size());
    return quadratic;
  }
};

// The largest power-of-two exponent e with |x| 2^-e below 2 for every x, so that
// scaling by 2^-e keeps the values' bits and moves them into [-2, 2).
int scale_exponent(const arma::vec& values) {
  double largest = 0.0;
  for (double x : values) largest = std::max(largest, std::fabs(x));
  // ilogb(0) is a special value, not a usable exponent, so a scale of zeros keeps e = 0. For
  // values -3 and 10 the exponent is 3, and they become -0.375 and 1.25.
  return largest > 0.0 ? std::ilogb(largest) : 0;
}

// Stores one position per category and works from weighted means, so no pair of categories is
// visited. It serves the ordinal metric too, given midranks in place of scale values.
class IntervalDistances final : public AlphaDistances {
 public:
  // Positions y_k in [0, 1]: exact differences from the lowest value over the range.
  IntervalDistances(const arma::vec& values, std::uint32_t threads, const StopCheck& stop) : y_(values.n_elem) {
    const int e = scale_exponent(values);
    const double low = std::ldexp(values[0], -e);
    // The first and last values stand for the lowest and highest, so the values must not decrease.
    // two_sum keeps the rounding error of the difference, and scaling beforehand keeps a range
    // between huge values of opposite sign from overflowing.
    const DD range = two_sum(std::ldexp(values[values.n_elem - 1], -e), -low);
    each_on_threads(values.n_elem, 1, threads, stop, [&](std::size_t k) {
      const DD above = two_sum(std::ldexp(values[arma::uword(k)], -e), -low);
      // With a single distinct value the range is 0, and every position becomes 0 instead of 0/0.
      y_[k] = range == 0.0 ? DD() : above / range;
    });
  }
  DD pair_sum(const Profile& p) const override {
    if (p.size < 2) return DD();  // one category: no distance, exactly
    DD first;
    for (std::size_t a = 0; a < p.size; ++a) first += y_[p.categories[a]] * DD::of(p.counts[a]);
    const DD mean = first / DD::of(p.ratings);
    DD squares;
    for (std::size_t a = 0; a < p.size; ++a) {
      const DD x = y_[p.categories[a]] - mean;
      squares += x * x * DD::of(p.counts[a]);
    }
    // Twice the number of ratings times the squared deviations equals the sum over ordered pairs.
    // Two ratings at 0 and one at 1 have mean 1/3 and squares 2/3, giving 2 * 3 * 2/3 = 4: the two
    // unlike pairs, each in both orders.
    return DD(2.0) * DD::of(p.ratings) * squares;
  }
  DD spread(const std::vector<std::uint64_t>& pairable, std::vector<DD>& spread, StopPoll& poll,
            std::uint32_t threads, const StopCheck& stop) const override {
    const std::size_t q = pairable.size();
    std::uint64_t total = 0;
    DD first;
    for (std::size_t k = 0; k < q; ++k) {
      total += pairable[k];
      first += y_[k] * DD::of(pairable[k]);
    }
    poll(q);
    const DD n = DD::of(total);
    const DD mean = first / n;
    // The spread entries hold the bare squared deviations for now. S needs all of them, so the
    // pass that turns them into the final spread must wait until S is summed.
    each_on_threads(q, 1, threads, stop, [&](std::size_t k) {
      const DD x = y_[k] - mean;
      spread[k] = x * x;
    });
    DD squares;  // S
    for (std::size_t k = 0; k < q; ++k) squares += spread[k] * DD::of(pairable[k]);
    poll(q);
    each_on_threads(q, 1, threads, stop, [&](std::size_t k) { spread[k] = n * spread[k] + squares; });
    // Weighting n x_k^2 + S by the counts and summing gives n S twice, so no further pass over the
    // categories is needed.
    return DD(2.0) * n * squares;
  }
  void prefetch(std::uint32_t k) const override { __builtin_prefetch(&y_[k]); }

 private:
  std::vector<DD> y_;
};

// Its call operator gives the scaled distance of two categories, which lets the object itself be
// passed to pair_sum_of() and pairwise_spread() where they expect a distance function.
class RatioDistances final : public AlphaDistances {
 public:
  // The largest distance: rows k and q - 1 - k share an index, so that every index
  // holds about q pairs and the blocks of threads about as many.
  RatioDistances(const arma::vec& values, std::uint32_t threads, const StopCheck& stop) : c_(values) {
    const int e = scale_exponent(values);
    // The common factor cancels in the ratio, while the sum of two large values can no longer
    // overflow.
    for (double& x : c_) x = std::ldexp(x, -e);
    const std::size_t q = c_.n_elem;
    // With q = 5, index 0 takes rows 0 and 4 (4 + 0 pairs), index 1 rows 1 and 3 (3 + 1), and
    // index 2 the middle row twice (2 + 2). The repeat cannot change a maximum. Each index has its
    // own entry, merged after the threads finish.
    std::vector<double> top((q + 1) / 2, 0.0);
    each_on_threads(top.size(), q, threads, stop, [&](std::size_t k) {
      for (std::size_t row : {k, q - 1 - k}) {
        for (std::size_t l = row + 1; l < q; ++l) top[k] = std::max(top[k], raw(row, l));
      }
    });
    for (double x : top) top_ = std::max(top_, x);
  }
  double operator()(std::size_t k, std::size_t l) const {
    const double d = raw(k, l);
    // On a scale of one category top_ stays 0, and the raw distance 0 is returned rather than 0/0.
    return top_ > 0 ? d / top_ : d;
  }
  DD pair_sum(const Profile& p) const override { return pair_sum_of(p, *this); }
  DD spread(const std::vector<std::uint64_t>& pairable, std::vector<DD>& spread, StopPoll& poll,
            std::uint32_t threads, const StopCheck& stop) const override {
    return pairwise_spread(*this, pairable, spread, poll, threads, stop);
  }

 private:
  double raw(std::size_t k, std::size_t l) const {
    if (k == l) return 0.0;  // c_k = c_l = 0 gives 0/0: a rating agrees fully with itself
    const double x = (c_[arma::uword(k)] - c_[arma::uword(l)]) / (c_[arma::uword(k)] + c_[arma::uword(l)]);
    return x * x;
  }
  arma::vec c_;
  double top_ = 0.0;
};

// The constructors rely on this order to read the lowest value from the front. Ties are refused as
// well: 1, 2, 2 fails at the third value.
void check_scale(const arma::vec& values, std::size_t q) {
  if (values.n_elem != q) {
    throw std::invalid_argument("the scale must have a value for each of the " + std::to_string(q) + " categories");
  }
  for (arma::uword k = 0; k < values.n_elem; ++k) {
    if (!std::isfinite(values[k]) || (k > 0 && !(values[k] > values[k - 1]))) {
      throw std::invalid_argument("the scale's values must be finite and increase");
    }
  }
}

// Twice the midranks, 2 C_{k-1} + n_k: whole numbers, exact below 2^53 ratings.
arma::vec doubled_midranks(const std::vector<std::uint64_t>& pairable) {
  arma::vec m(pairable.size());
  std::uint64_t below = 0;
  for (std::size_t k = 0; k < pairable.size(); ++k) {
    // Counts 2, 0, 3 give 2, 4, 7. The values never decrease, as IntervalDistances requires, and
    // the factor 2 cancels when it divides by the range.
    m[k] = double(2 * below + pairable[k]);
    below += pairable[k];
  }
  return m;
}

}  // namespace

std::unique_ptr<AlphaDistances> matrix_distances(const arma::mat& d) { return std::make_unique<MatrixDistances>(d); }

std::unique_ptr<AlphaDistances> metric_alpha_distances(AlphaMetric metric, const arma::vec& values,
                                                       const std::vector<std::uint64_t>& pairable,
                                                       std::uint32_t threads, const StopCheck& stop) {
  switch (metric) {
    case AlphaMetric::nominal:
      return std::make_unique<NominalDistances>();
    case AlphaMetric::ordinal:
      // The scale's values are neither read nor checked here; only the counts determine the
      // positions.
      return std::make_unique<IntervalDistances>(doubled_midranks(pairable), threads, stop);
    case AlphaMetric::interval:
      check_scale(values, pairable.size());
      return std::make_unique<IntervalDistances>(values, threads, stop);
    case AlphaMetric::ratio:
      check_scale(values, pairable.size());
      // The values increase by now, so the first one alone shows whether any is negative.
      if (values[0] < 0) {
        // A stream keeps a tiny value legible, where std::to_string() would print -1e-9 as
        // -0.000000.
        std::ostringstream lowest;
        lowest << values[0];
        throw std::invalid_argument("metric = \"ratio\" needs a scale without negative values (the lowest is " +
                                    lowest.str() + ")");
      }
      return std::make_unique<RatioDistances>(values, threads, stop);
  }
  // Reached when a number outside the enum was cast to AlphaMetric.
  throw std::invalid_argument("unknown metric");
}

}  // namespace kovrin
