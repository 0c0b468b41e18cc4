/*
 * Turns one random stream into a table of category codes. The shares become running totals once,
 * and both an item's truth and each rater's guess are looked up in them. Arguments are checked
 * before the generator is seeded, and the generator is local to the call, so equal arguments give
 * equal tables.
 */
#include "classical/simulation.h"

#include <cmath>
#include <stdexcept>

#include "bootstrap/mrg32k3a.h"
#include "bootstrap/resample.h"
#include "items/table.h"

namespace kovrin::classical {
namespace {

// Shares need not sum to 1: {2, 1, 1} gives {0.5, 0.75, 1}.
arma::vec cumulative_shares(const arma::vec& shares) {
  if (shares.n_elem == 0) throw std::invalid_argument("shares must hold at least one probability");
  double total = 0;
  for (const double s : shares) {
    // Written as a negation so that NaN fails it too.
    if (!(s >= 0) || !std::isfinite(s)) throw std::invalid_argument("shares must be non-negative numbers");
    total += s;
  }
  if (!(total > 0)) throw std::invalid_argument("shares must have a positive sum");
  arma::vec cumulative(shares.n_elem);
  double sum = 0;
  for (arma::uword k = 0; k < shares.n_elem; ++k) {
    sum += shares[k] / total;
    cumulative[k] = sum;
  }
  return cumulative;
}

// The strict comparison sends u = 0.5 on {0.5, 0.75, 1} to code 2, and passes over a category of
// zero share, whose total equals the one before.
std::int32_t category_of(double u, const arma::vec& cumulative) {
  for (arma::uword k = 0; k < cumulative.n_elem; ++k) {
    if (u < cumulative[k]) return std::int32_t(k + 1);
  }
  return std::int32_t(cumulative.n_elem);
}

}  // namespace

arma::Mat<std::int32_t> simulated_ratings(std::uint32_t n_items, const arma::vec& shares, const arma::vec& accuracy,
                                          double missing, const arma::vec& stream) {
  const arma::vec cumulative = cumulative_shares(shares);
  if (accuracy.n_elem == 0) throw std::invalid_argument("accuracy must hold one probability for each rater");
  for (const double a : accuracy) {
    if (!(a >= 0 && a <= 1)) throw std::invalid_argument("accuracy must lie in [0, 1]");
  }
  if (!(missing >= 0 && missing < 1)) throw std::invalid_argument("missing must lie in [0, 1)");
  if (stream.n_elem != 6) throw std::invalid_argument("a stream holds six numbers");
  Mrg32k3a generator(stream_seed(stream.memptr()));
  arma::Mat<std::int32_t> codes(n_items, accuracy.n_elem);
  for (arma::uword i = 0; i < n_items; ++i) {
    const std::int32_t truth = category_of(generator.uniform(), cumulative);
    for (arma::uword j = 0; j < accuracy.n_elem; ++j) {
      const bool accurate = generator.uniform() < accuracy[j];
      // Drawn even when unused, so that changing accuracy leaves every later draw in place.
      const std::int32_t guess = category_of(generator.uniform(), cumulative);
      codes(i, j) = accurate ? truth : guess;
      // At missing = 0 the short circuit takes no draw, so the stream shifts against a run with
      // missing > 0.
      if (missing > 0 && generator.uniform() < missing) codes(i, j) = missing_code;
    }
  }
  return codes;
}

}  // namespace kovrin::classical
