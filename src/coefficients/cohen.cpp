#include "coefficients/cohen.h"

#include "coefficients/cohen_parts.h"

#include "chance/held.h"
#include "coefficients/profiles.h"
#include "items/codes.h"
#include "threads/blocks.h"
#include "weights/category_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace kovrin {

using DD = DoubleDouble;

std::vector<DD> held_agreement(const PairWeights& w, const arma::umat& rater_counts) {
  const arma::uword q = rater_counts.n_rows;
  const arma::uword raters = rater_counts.n_cols;
  std::vector<DD> shares(q * raters);
  for (arma::uword j = 0; j < raters; ++j) {
    std::uint64_t rated = 0;
    for (arma::uword k = 0; k < q; ++k) rated += rater_counts(k, j);
    if (rated == 0) throw std::invalid_argument("rater " + std::to_string(j + 1) + " has no rating");
    for (arma::uword k = 0; k < q; ++k) shares[k + j * q] = DD::of(rater_counts(k, j)) / DD::of(rated);
  }
  std::vector<DD> held(q * raters);
  for (arma::uword j = 0; j < raters; ++j) {
    for (arma::uword l = 0; l < q; ++l) {
      DD others;
      for (arma::uword g = 0; g < raters; ++g) {
        if (g != j) others += shares[l + g * q];
      }
      others = others / DD(double(raters - 1));
      if (w.identity()) {
        held[l + j * q] = others;
        continue;
      }
      for (arma::uword k = 0; k < q; ++k) held[k + j * q] += DD(w(k, l)) * others;
    }
  }
  return held;
}

DD chance_agreement_of(const std::vector<DD>& held, const arma::umat& rater_counts) {
  const arma::uword q = rater_counts.n_rows;
  DD sum;
  for (arma::uword j = 0; j < rater_counts.n_cols; ++j) {
    std::uint64_t rated = 0;
    for (arma::uword k = 0; k < q; ++k) rated += rater_counts(k, j);
    DD rater;
    for (arma::uword k = 0; k < q; ++k) rater += held[k + j * q] * DD::of(rater_counts(k, j));
    sum += rater / DD::of(rated);
  }
  return sum / DD(double(rater_counts.n_cols));
}

arma::mat held_rounded(const std::vector<DD>& held, arma::uword q, arma::uword raters) {
  arma::mat out(q, raters);
  for (arma::uword e = 0; e < out.n_elem; ++e) out[e] = held[e].value();
  return out;
}

namespace {

// Item columns of n rows, NaN but where an item's terms are set.
ItemTerms unset_terms(std::size_t n) {
  ItemTerms items;
  items.ratings.assign(n, 0);
  for (auto* column : {&items.observed, &items.chance, &items.agreement, &items.chance_agreement}) {
    column->assign(n, std::numeric_limits<double>::quiet_NaN());
  }
  return items;
}

// Row i of items: an item of r ratings, profile p and chance term e. Returns whether
// the item enters the variance, and its a there.
bool set_item_terms(ItemTerms& items, std::size_t i, const CohenRatio& ratio, std::uint32_t r, std::uint32_t p,
                    double e, double& a) {
  items.ratings[i] = std::int32_t(r);
  if (r == 0 || ratio.n_paired == 0) return false;
  items.chance_agreement[i] = e;
  items.chance[i] = 1.0 - e;
  if (r < 2) {
    a = ratio.mean_b.value();
    return true;
  }
  a = ratio.a[p];
  items.agreement[i] = ratio.agreement[p];
  items.observed[i] = ratio.observed[p];
  return true;
}

// The fit from the items' profiles and numbers of ratings, the raters' counts, the
// held agreement and each item's chance term.
// The chance terms move into the fit's column (freed here, so that they are not held
// twice), which keeps them only where an item is counted.
Fit cohen_finish(const Profiles& profiles, const arma::uvec& ratings_per_item, const std::vector<DD>& held,
                 const arma::umat& rater_counts, arma::vec chance_agreement, const PairWeights& w,
                 const CoefficientOptions& options) {
  const arma::uword n_rows = ratings_per_item.n_elem;
  const CohenRatio ratio = cohen_ratio(profiles, chance_agreement_of(held, rater_counts), w);
  Fit fit;
  ItemTerms& items = fit.terms;
  items.ratings.assign(n_rows, 0);
  items.chance_agreement.assign(chance_agreement.begin(), chance_agreement.end());
  chance_agreement.reset();
  for (auto* column : {&items.observed, &items.chance, &items.agreement}) {
    column->assign(n_rows, std::numeric_limits<double>::quiet_NaN());
  }
  CohenSums sums;
  for (arma::uword i = 0; i < n_rows; ++i) {
    double a = 0.0;
    const std::uint32_t r = std::uint32_t(ratings_per_item[i]);
    const std::uint32_t p = r < 2 ? 0 : profiles.item_profile[i];
    if (set_item_terms(items, i, ratio, r, p, items.chance_agreement[i], a)) {
      add_item_terms(sums, ratio, a, items.chance[i]);
    } else {
      items.chance_agreement[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  finish_cohen(fit, ratio, sums, options);
  return fit;
}

// Two raters on at most this many categories are fitted from their table of pairs,
// whose (q + 1)^2 cells then stay few beside the items.
constexpr std::uint32_t pair_table_categories = 256;

bool fits_pair_table(const TableView& codes, std::uint32_t q) {
  return codes.n_cols == 2 && q >= 1 && q <= pair_table_categories;
}

// An item of the table of pairs costs a nanosecond or two: a thread pays for its
// start only on many of them.
std::uint32_t pair_threads(arma::uword n, std::uint32_t threads) {
  constexpr arma::uword items_per_thread = arma::uword(1) << 18;
  return std::uint32_t(std::max<arma::uword>(1, std::min<arma::uword>(threads, n / items_per_thread)));
}

// body(i, k, l) for rows [begin, end) of a two-rater table, k and l the categories
// 0..q-1 of the raters' codes (q where missing); sets bad for any other code.
template <typename Body>
void each_pair(const TableView& codes, arma::uword begin, arma::uword end, arma::uword q, bool& bad, Body body) {
  const auto run = [&](const auto* first, const auto* second) {
    for (arma::uword i = begin; i < end; ++i) body(i, category_of(first[i], q, bad), category_of(second[i], q, bad));
  };
  // A view holds one storage for all its columns.
  if (codes.column(0).integers != nullptr) run(codes.column(0).integers, codes.column(1).integers);
  else run(codes.column(0).reals, codes.column(1).reals);
}

// Entry (k, l) of the (q + 1)^2 table counts the items whose first rater gave
// category k and second l (q: missing). Codes are refused as table_profiles()
// refuses them.
arma::umat pair_table(const TableView& codes, arma::uword q, std::uint32_t threads, const StopCheck& stop) {
  arma::umat pairs(q + 1, q + 1, arma::fill::zeros);
  std::mutex merge;
  for_each_block(codes.n_rows, threads, stop, [&](arma::uword begin, arma::uword end, const StopCheck& check) {
    arma::umat block(q + 1, q + 1, arma::fill::zeros);
    StopPoll poll(check);
    poll.blocks(end - begin, 2, [&](arma::uword from, arma::uword to) {
      bool bad = false;
      each_pair(codes, begin + from, begin + to, q, bad,
                [&](arma::uword, arma::uword k, arma::uword l) { ++block.at(k, l); });
      if (bad) refuse_first_code(codes, begin + from, begin + to, q);
    });
    const std::lock_guard<std::mutex> lock(merge);
    pairs += block;
  });
  return pairs;
}

// The profiles of the cells of a table of pairs, weighted by their counts (without
// rows), and each cell's profile. A cell's profile is keyed by its categories in
// increasing order, q for none: (k, k) for two ratings k, (k, q) for one.
Profiles pair_profiles(const arma::umat& pairs, arma::umat& profile_of) {
  const std::uint32_t q = std::uint32_t(pairs.n_rows - 1);
  std::vector<std::uint64_t> offsets{0}, multiplicity;
  std::vector<std::uint32_t> categories, counts;
  for (std::uint32_t l = 0; l <= q; ++l) {
    for (std::uint32_t k = 0; k <= q; ++k) {
      if (pairs(k, l) == 0) continue;
      const std::uint32_t low = std::min(k, l);
      const std::uint32_t high = std::max(k, l);
      if (low == high && low < q) {
        categories.push_back(low);
        counts.push_back(2);
      } else {
        for (const std::uint32_t c : {low, high}) {
          if (c == q) continue;
          categories.push_back(c);
          counts.push_back(1);
        }
      }
      offsets.push_back(categories.size());
      multiplicity.push_back(pairs(k, l));
    }
  }
  Profiles profiles = histogram_profiles(offsets, categories, counts, multiplicity, q);
  arma::umat of_key(q + 1, q + 1, arma::fill::zeros);
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    const Profile profile = profile_at(profiles, p);
    const std::uint32_t low = profile.size == 0 ? q : profile.categories[0];
    const std::uint32_t high = profile.size == 2 ? profile.categories[1] : profile.ratings == 2 ? low : q;
    of_key(low, high) = p;
  }
  profile_of.set_size(q + 1, q + 1);
  for (std::uint32_t l = 0; l <= q; ++l) {
    for (std::uint32_t k = 0; k <= q; ++k) profile_of(k, l) = of_key(std::min(k, l), std::max(k, l));
  }
  return profiles;
}

// Two raters: each item's terms follow from its pair of categories, so they are
// formed once per cell of the table of pairs, and the sums take each cell's terms
// times its count (exact sums: the bits of the items' own).
Fit cohen_pairs_fit(const TableView& codes, const PairWeights& w, const CoefficientOptions& options,
                    std::uint32_t threads, const StopCheck& stop) {
  const arma::uword q = w.q();
  const arma::umat pairs = pair_table(codes, q, threads, stop);
  arma::umat rater_counts(q, 2);
  rater_counts.col(0) = arma::sum(pairs.submat(0, 0, q - 1, q), 1);
  rater_counts.col(1) = arma::sum(pairs.submat(0, 0, q, q - 1), 0).t();
  const std::vector<DD> held = held_agreement(w, rater_counts);
  const arma::mat chance = cohen_chance_of_pairs(held_rounded(held, q, 2), arma::conv_to<arma::mat>::from(rater_counts),
                                                 codes.n_rows - pairs(q, q));
  arma::umat profile_of;
  const Profiles profiles = pair_profiles(pairs, profile_of);
  const CohenRatio ratio = cohen_ratio(profiles, chance_agreement_of(held, rater_counts), w);
  Fit fit;
  fit.terms = unset_terms(pairs.n_elem);
  CohenSums sums;
  for (arma::uword c = 0; c < pairs.n_elem; ++c) {
    if (pairs[c] == 0) continue;
    const std::uint32_t r = std::uint32_t(c % (q + 1) != q) + std::uint32_t(c / (q + 1) != q);
    double a = 0.0;
    if (set_item_terms(fit.terms, c, ratio, r, std::uint32_t(profile_of[c]), chance[c], a)) {
      add_item_terms(sums, ratio, a, fit.terms.chance[c], pairs[c]);
    }
  }
  finish_cohen(fit, ratio, sums, options);
  return fit;
}

}  // namespace

CohenTableFit cohen_table_fit(const TableView& codes, const arma::mat& weights, const CoefficientOptions& options,
                              std::uint32_t threads, StopCheck stop) {
  if (codes.n_cols < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  if (fits_pair_table(codes, q)) {
    return {cohen_pairs_fit(codes, w, options, pair_threads(codes.n_rows, threads), stop), true, q};
  }
  const Profiles profiles = table_profiles(codes, q, true, threads, stop);
  const CategoryPass counts = category_counts(codes, q, threads, stop);
  const std::vector<DD> held = held_agreement(w, counts.rater_counts);
  const arma::mat rounded_held = held_rounded(held, q, codes.n_cols);
  arma::vec chance_agreement =
      cohen_chance_from_counts(codes, rounded_held, arma::conv_to<arma::vec>::from(counts.ratings),
                               arma::conv_to<arma::mat>::from(counts.rater_counts), threads, stop);
  return {cohen_finish(profiles, counts.ratings, held, counts.rater_counts, std::move(chance_agreement), w, options), false, q};
}

void spread_cohen_terms(const TableView& codes, const CohenTableFit& fit, const ItemColumns& columns,
                        std::uint32_t threads) {
  const ItemTerms& t = fit.fit.terms;
  const arma::uword q = fit.q;
  const std::uint32_t used = fit.by_cell ? pair_threads(codes.n_rows, threads) : threads;
  for_each_block(codes.n_rows, used, never_stop, [&](arma::uword begin, arma::uword end, const StopCheck&) {
    const auto copy = [&](arma::uword i, arma::uword from) {
      columns.ratings[i] = t.ratings[from];
      columns.observed[i] = t.observed[from];
      columns.chance[i] = t.chance[from];
      columns.agreement[i] = t.agreement[from];
      columns.chance_agreement[i] = t.chance_agreement[from];
    };
    if (!fit.by_cell) {
      for (arma::uword i = begin; i < end; ++i) copy(i, i);
      return;
    }
    bool bad = false;  // the fit checked the codes
    each_pair(codes, begin, end, q, bad, [&](arma::uword i, arma::uword k, arma::uword l) { copy(i, k + l * (q + 1)); });
  });
}

Fit cohen_kernel_fit(const TableView& codes, const arma::mat& weights, const CoefficientOptions& options,
                     std::uint32_t threads, StopCheck stop) {
  CohenTableFit table = cohen_table_fit(codes, weights, options, threads, stop);
  if (!table.by_cell) return std::move(table.fit);
  Fit fit = table.fit;
  ItemTerms& items = fit.terms;
  const std::size_t n = codes.n_rows;
  items.ratings.resize(n);
  for (auto* column : {&items.observed, &items.chance, &items.agreement, &items.chance_agreement}) column->resize(n);
  spread_cohen_terms(codes, table, {items.ratings.data(), items.observed.data(), items.chance.data(),
                                    items.agreement.data(), items.chance_agreement.data()}, threads);
  return fit;
}

Fit cohen_long_fit(const LongRaters& x, const arma::mat& weights, const CoefficientOptions& options, StopCheck stop) {
  if (x.n_raters < 2) throw std::invalid_argument("Conger's kappa needs at least two raters");
  const PairWeights w(weights);
  const std::uint32_t q = std::uint32_t(w.q());
  const Profiles profiles = long_profiles(x.ratings, q, true, stop);
  arma::umat rater_counts(q, x.n_raters, arma::fill::zeros);
  arma::uvec ratings_per_item(x.ratings.n_items, arma::fill::zeros);
  for (std::size_t r = 0; r < x.ratings.n; ++r) {
    const std::int64_t rater = x.rater(r);
    if (rater < 0 || rater >= std::int64_t(x.n_raters)) {
      throw std::invalid_argument("rating " + std::to_string(r + 1) + " names no rater of the ratings");
    }
    bool bad = false;
    const arma::uword k = category_of(x.ratings.codes[r], q, bad);
    if (k == q) continue;
    ++rater_counts(k, arma::uword(rater));
    ++ratings_per_item[arma::uword(x.ratings.items[r] - x.ratings.origin)];
  }
  const std::vector<DD> held = held_agreement(w, rater_counts);
  arma::vec chance_agreement =
      cohen_chance_of_long(x, held_rounded(held, q, x.n_raters), arma::conv_to<arma::mat>::from(rater_counts), stop);
  return cohen_finish(profiles, ratings_per_item, held, rater_counts, std::move(chance_agreement), w, options);
}

}  // namespace kovrin
