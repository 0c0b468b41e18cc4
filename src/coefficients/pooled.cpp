// The pooled-chance coefficients (pooled.h), finished from count profiles.
#include "coefficients/pooled.h"

#include "common/double_double.h"
#include "threads/blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

namespace {

using DD = DoubleDouble;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// w times a whole number, to double-double precision.
DD times(double w, std::uint64_t count) {
  const DD n = DD::of(count);
  return two_product(w, n.hi) + DD(w * n.lo);
}

// One profile's view: its categories and counts.
struct Profile {
  const std::uint32_t* categories;
  const std::uint32_t* counts;
  std::size_t size;
  std::uint64_t ratings;
  std::uint64_t multiplicity;
};

Profile profile_at(const Profiles& p, std::size_t i) {
  const std::uint64_t from = p.offsets[i];
  return {p.categories.data() + from, p.counts.data() + from, std::size_t(p.offsets[i + 1] - from), p.ratings(i),
          p.multiplicity[i]};
}

// sum_kl w_kl c_k (c_l - [k = l]): the weight over the ordered pairs of the profile's
// ratings, as a sum of terms that are never negative.
DD pair_sum(const Profile& p, const arma::mat& w) {
  DD sum;
  for (std::size_t a = 0; a < p.size; ++a) {
    const std::uint32_t k = p.categories[a];
    const std::uint64_t c = p.counts[a];
    sum += times(w.at(k, k), c * (c - 1));
    for (std::size_t b = a + 1; b < p.size; ++b) {
      const std::uint32_t l = p.categories[b];
      const std::uint64_t pairs = c * p.counts[b];
      sum += times(w.at(k, l), pairs);
      sum += times(w.at(l, k), pairs);
    }
  }
  return sum;
}

// sum_k c_k f_k over the profile's categories.
DD count_dot(const Profile& p, const std::vector<DD>& f) {
  DD sum;
  for (std::size_t a = 0; a < p.size; ++a) sum += f[p.categories[a]] * DD::of(p.counts[a]);
  return sum;
}

DD total(const arma::mat& w) {
  DD sum;
  for (double x : w) sum += x;
  return sum;
}

// The per-profile terms of a ratio 1 - mean(a) / mean(b) over items and what it
// reports; a and b are linear in the item's terms, so that their sample variance
// over the items follows from one more walk over the profiles.
struct ProfileTerms {
  std::vector<DD> a, b;                  // per profile; unused profiles any value
  std::vector<double> observed, chance;  // the per-row columns
  std::vector<double> agreement, chance_agreement;
  std::vector<bool> used;                // whether the profile's items count in n
};

// s = var(a - 2 R b) / mean(b)^2 over the used items, R = mean(a) / mean(b).
double variance_term(const Profiles& profiles, const ProfileTerms& t, DD mean_a, DD mean_b, std::uint64_t n) {
  const DD ratio = mean_a / mean_b;
  const DD two_ratio = ratio * DD(2.0);
  DD sum;
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    if (t.used[p]) sum += (t.a[p] - two_ratio * t.b[p]) * DD::of(profiles.multiplicity[p]);
  }
  const DD mean_z = sum / DD::of(n);
  DD squares;
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    if (!t.used[p]) continue;
    const DD d = t.a[p] - two_ratio * t.b[p] - mean_z;
    squares += d * d * DD::of(profiles.multiplicity[p]);
  }
  const DD variance = squares / DD::of(n > 1 ? n - 1 : 1);
  return (variance / (mean_b * mean_b)).value();
}

void check_weights(const arma::mat& w, std::uint32_t q) {
  if (w.n_rows != q || w.n_cols != q) {
    throw std::invalid_argument("weights must be " + std::to_string(q) + " x " + std::to_string(q) +
                                ", a row and a column for each category, not " + std::to_string(w.n_rows) + " x " +
                                std::to_string(w.n_cols));
  }
}

// The reported per-item terms of the profiles.
ItemTerms item_terms(const Profiles& profiles, ProfileTerms& t) {
  ItemTerms terms;
  terms.ratings.resize(profiles.size());
  for (std::size_t p = 0; p < profiles.size(); ++p) terms.ratings[p] = std::int32_t(profiles.ratings(p));
  terms.observed = std::move(t.observed);
  terms.chance = std::move(t.chance);
  terms.agreement = std::move(t.agreement);
  terms.chance_agreement = std::move(t.chance_agreement);
  return terms;
}

ProfileTerms empty_terms(std::size_t n_profiles) {
  ProfileTerms t;
  t.a.resize(n_profiles);
  t.b.resize(n_profiles);
  t.observed.assign(n_profiles, nan);
  t.chance.assign(n_profiles, nan);
  t.agreement.assign(n_profiles, nan);
  t.chance_agreement.assign(n_profiles, nan);
  t.used.assign(n_profiles, false);
  return t;
}

// Without an item of two ratings: nothing is defined, and every term is NaN.
PooledResult undefined(const Profiles& profiles, std::uint64_t n, PooledResult& out, const PooledOptions& options) {
  out.observed = out.chance = nan;
  out.inference = infer(nan, nan, double(n), options.population, options.level, options.alternative, false, -1.0);
  ProfileTerms t = empty_terms(profiles.size());
  out.terms = item_terms(profiles, t);
  return out;
}

PooledResult kernel_coefficient(const Profiles& profiles, const arma::mat& w, const PooledOptions& options) {
  const std::uint32_t q = profiles.q;
  check_weights(w, q);
  PooledResult out{};
  std::uint64_t n = 0;
  std::uint64_t n_paired = 0;
  std::vector<DD> share_sums(q);
  DD agreement_sum;
  ProfileTerms t = empty_terms(profiles.size());
  std::vector<DD> pair_agreement(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    out.n_ratings += p.ratings * p.multiplicity;
    if (p.ratings == 0) continue;
    n += p.multiplicity;
    for (std::size_t a = 0; a < p.size; ++a) {
      share_sums[p.categories[a]] += DD::of(p.counts[a] * p.multiplicity) / DD::of(p.ratings);
    }
    if (p.ratings < 2) continue;
    n_paired += p.multiplicity;
    pair_agreement[i] = pair_sum(p, w) / DD::of(p.ratings * (p.ratings - 1));
    agreement_sum += pair_agreement[i] * DD::of(p.multiplicity);
  }
  out.n_items = n;
  out.n_paired = n_paired;
  if (n_paired == 0) return undefined(profiles, n, out, options);
  // Kept to double-double precision, so that p_e from whole counts is the rational itself.
  std::vector<DD> shares(q);
  for (std::uint32_t k = 0; k < q; ++k) shares[k] = share_sums[k] / DD::of(n);

  // Each category's chance weight f_k: e_i = sum_k (c_ik / r_i) f_k, p_e = sum_k pi_k f_k.
  std::vector<DD> f(q);
  DD chance_agreement;
  switch (options.chance) {
    case PooledChance::none:
      break;
    case PooledChance::uniform:
      chance_agreement = total(w) / DD(double(q) * double(q));
      for (DD& x : f) x = chance_agreement;
      break;
    case PooledChance::gwet: {
      if (q == 1) {
        chance_agreement = DD(1.0);
        f[0] = DD(1.0);
        break;
      }
      const DD scale = total(w) / (DD(double(q)) * DD(double(q) - 1.0));
      for (std::uint32_t k = 0; k < q; ++k) {
        f[k] = scale * (DD(1.0) - shares[k]);
        chance_agreement += f[k] * shares[k];
      }
      break;
    }
    case PooledChance::fleiss:
      for (std::uint32_t k = 0; k < q; ++k) {
        for (std::uint32_t l = 0; l < q; ++l) f[k] += DD(w.at(k, l)) * shares[l];
        chance_agreement += f[k] * shares[k];
      }
      break;
    default:
      throw std::invalid_argument("not a pooled chance model of agreement weights");
  }
  const DD observed_agreement = agreement_sum / DD::of(n_paired);
  const DD mean_b = DD(1.0) - chance_agreement;
  const DD mean_a = DD(1.0) - observed_agreement;
  const DD paired_weight = DD::of(n) / DD::of(n_paired);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    if (p.ratings == 0) continue;
    t.used[i] = true;
    const DD e = count_dot(p, f) / DD::of(p.ratings);
    t.b[i] = DD(1.0) - e;
    t.chance[i] = t.b[i].value();
    t.chance_agreement[i] = e.value();
    if (p.ratings < 2) {
      t.a[i] = mean_b;
      continue;
    }
    const DD o = DD(1.0) - pair_agreement[i];
    t.a[i] = paired_weight * o + (DD(1.0) - paired_weight) * mean_b;
    t.observed[i] = o.value();
    t.agreement[i] = pair_agreement[i].value();
  }
  out.observed = mean_a.value();
  out.chance = mean_b.value();
  out.chance_is_total = mean_b == 0.0;
  const double estimate = out.chance_is_total ? nan : ((observed_agreement - chance_agreement) / mean_b).value();
  const double variance = out.chance_is_total ? nan : variance_term(profiles, t, mean_a, mean_b, n);
  const bool test = options.chance != PooledChance::none;
  out.inference = infer(estimate, variance, double(n), options.population, options.level, options.alternative, test,
                        test ? -1.0 : 0.0);
  out.terms = item_terms(profiles, t);
  return out;
}

PooledResult alpha_coefficient(const Profiles& profiles, const arma::mat& distances, const PooledOptions& options) {
  const std::uint32_t q = profiles.q;
  PooledResult out{};
  std::uint64_t n = 0;
  std::vector<std::uint64_t> pairable(q, 0);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    out.n_ratings += p.ratings * p.multiplicity;
    if (p.ratings < 2) continue;
    n += p.multiplicity;
    for (std::size_t a = 0; a < p.size; ++a) pairable[p.categories[a]] += p.counts[a] * p.multiplicity;
  }
  out.n_items = out.n_paired = n;
  if (n == 0) return undefined(profiles, 0, out, options);
  check_weights(distances, q);
  arma::mat d;
  if (options.chance == PooledChance::coincidence_ordinal) {
    arma::vec counts(q);
    for (std::uint32_t k = 0; k < q; ++k) counts[k] = double(pairable[k]);
    d = ordinal_distances(counts);
  } else {
    d = distances;
  }
  const double top = d.max();
  if (top > 0) d /= top;

  std::uint64_t n_pairable = 0;
  for (std::uint64_t c : pairable) n_pairable += c;
  std::vector<DD> spread(q);  // (d n)_k
  DD quadratic;               // n' d n
  for (std::uint32_t k = 0; k < q; ++k) {
    for (std::uint32_t l = 0; l < q; ++l) spread[k] += times(d.at(k, l), pairable[l]);
    quadratic += spread[k] * DD::of(pairable[k]);
  }
  const DD others = DD::of(n_pairable - 1);
  ProfileTerms t = empty_terms(profiles.size());
  std::vector<DD> item_disagreement(profiles.size());  // m_u o_u
  std::vector<DD> item_chance(profiles.size());        // m_u e_u
  DD disagreement_sum;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile p = profile_at(profiles, i);
    if (p.ratings < 2) continue;
    t.used[i] = true;
    const DD pair_disagreement = pair_sum(p, d);
    item_disagreement[i] = pair_disagreement / DD::of(p.ratings - 1);
    item_chance[i] = count_dot(p, spread) / others;
    disagreement_sum += item_disagreement[i] * DD::of(p.multiplicity);
    const DD o = pair_disagreement / DD::of(p.ratings * (p.ratings - 1));
    const DD e = item_chance[i] / DD::of(p.ratings);
    t.observed[i] = o.value();
    t.agreement[i] = (DD(1.0) - o).value();
    t.chance_agreement[i] = (DD(1.0) - e).value();
  }
  const DD items = DD::of(n);
  const DD total_pairable = DD::of(n_pairable);
  const DD mean_disagreement = disagreement_sum / items;  // A
  const DD mean_size = total_pairable / items;            // N
  const DD adjusted = mean_size - DD(1.0) / items;        // N - 1/n
  const DD expected = quadratic / (total_pairable * others);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (!t.used[i]) continue;
    const DD size = DD::of(profile_at(profiles, i).ratings);
    t.a[i] = adjusted * item_disagreement[i] + mean_disagreement * (size - mean_size);
    t.b[i] = adjusted * item_chance[i];
    t.chance[i] = t.b[i].value();
  }
  out.observed = (disagreement_sum / total_pairable).value();
  out.chance = expected.value();
  out.chance_is_total = expected == 0.0;
  const DD mean_a = adjusted * mean_disagreement;
  const DD mean_b = adjusted * quadratic / (items * others);
  const double estimate =
      out.chance_is_total ? nan : (DD(1.0) - (disagreement_sum / total_pairable) / expected).value();
  const double variance = out.chance_is_total ? nan : variance_term(profiles, t, mean_a, mean_b, n);
  out.inference = infer(estimate, variance, double(n), options.population, options.level, options.alternative, true,
                        -1.0);
  out.distances = d;
  out.terms = item_terms(profiles, t);
  return out;
}

}  // namespace

void spread_item_terms(const Profiles& profiles, const ItemTerms& terms, const ItemColumns& columns,
                       std::uint32_t threads) {
  const std::uint32_t* item_profile = profiles.item_profile.data();
  for_each_block(arma::uword(profiles.item_profile.size()), threads, never_stop,
                 [&](arma::uword begin, arma::uword end, const StopCheck&) {
                   for (arma::uword i = begin; i < end; ++i) {
                     const std::uint32_t p = item_profile[i];
                     columns.ratings[i] = terms.ratings[p];
                     columns.observed[i] = terms.observed[p];
                     columns.chance[i] = terms.chance[p];
                     columns.agreement[i] = terms.agreement[p];
                     columns.chance_agreement[i] = terms.chance_agreement[p];
                   }
                 });
}

arma::mat ordinal_distances(const arma::vec& counts) {
  const arma::uword q = counts.n_elem;
  arma::vec cumulative = arma::cumsum(counts);
  arma::mat d(q, q);
  for (arma::uword l = 0; l < q; ++l) {
    for (arma::uword k = 0; k < q; ++k) {
      const arma::uword low = std::min(k, l);
      const arma::uword high = std::max(k, l);
      const double between = cumulative[high] - (low == 0 ? 0.0 : cumulative[low - 1]);
      const double x = between - (counts[low] + counts[high]) / 2.0;
      d.at(k, l) = x * x;
    }
  }
  return d;
}

PooledResult pooled_coefficient(const Profiles& profiles, const arma::mat& weights, const PooledOptions& options) {
  switch (options.chance) {
    case PooledChance::coincidence:
    case PooledChance::coincidence_ordinal:
      return alpha_coefficient(profiles, weights, options);
    default:
      return kernel_coefficient(profiles, weights, options);
  }
}

}  // namespace kovrin
