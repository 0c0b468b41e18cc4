// Light's kappa (light.h): the codes checked once into rating lists, each rater's
// meetings with later raters counted by partner to find the used pairs, then grouped
// by partner to form them; each pair's kappa comes from its table of counts by
// pair_kappa(), which also finishes the bootstrap's tables.
#include "weights/light.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "weights/category_pass.h"

namespace kovrin {

namespace {

// Rejects 0, which would let pairs with no common item qualify, although the visits below only
// ever meet pairs that share at least one.
void check_min_shared(std::uint32_t min_shared) {
  if (min_shared < 1) throw std::invalid_argument("min_shared must be at least 1");
}

// Offsets from counts: start[i] = counts[0] + ... + counts[i - 1], n + 1 of them.
std::vector<std::uint64_t> starts_of(const std::vector<std::uint64_t>& counts) {
  // The extra last slot holds the total, so group i is [start[i], start[i + 1]) even for the last
  // group or an empty one: counts 2, 0, 3 give 0, 2, 2, 5.
  std::vector<std::uint64_t> start(counts.size() + 1, 0);
  for (std::size_t i = 0; i < counts.size(); ++i) start[i + 1] = start[i] + counts[i];
  return start;
}

// Each rater's entries in item order, from the entries grouped by item.
void index_by_rater(RatingLists& lists, StopPoll& poll) {
  // A counting sort: count each rater's entries, turn the counts into offsets, then drop each
  // entry into its rater's next free place.
  std::vector<std::uint64_t> count(lists.n_raters, 0);
  for (const std::uint32_t j : lists.rater) ++count[j];
  lists.rater_start = starts_of(count);
  // One write cursor per rater, starting at the rater's first place; the final total is left off
  // because it belongs to no rater.
  std::vector<std::uint64_t> next(lists.rater_start.begin(), lists.rater_start.end() - 1);
  lists.by_rater.resize(lists.rater.size());
  lists.item_of.resize(lists.rater.size());
  // Items must be walked in increasing order, since that alone puts each rater's entries in item
  // order. The cursors carry over from one block to the next.
  poll.blocks(lists.n_items, 1, [&](arma::uword begin, arma::uword end) {
    for (arma::uword i = begin; i < end; ++i) {
      for (std::uint64_t e = lists.item_start[i]; e < lists.item_start[i + 1]; ++e) {
        const std::uint64_t at = next[lists.rater[e]]++;
        lists.by_rater[at] = e;
        lists.item_of[at] = std::uint32_t(i);
      }
    }
  });
}

// One rater g's pairs of ratings with a later rater h on a shared item.
struct Meeting {
  std::uint32_t partner;  // h
  std::uint32_t item;
  // With q = 3, a rating 2 by g and 1 by h is cell 2 + 3 * 1 = 5, the same layout as the pair's
  // table of counts, so it indexes that table and the terms directly.
  std::uint32_t cell;     // k_g + q k_h
};

// The meetings grouped by partner, each partner's in item order: counted into place
// where the partners that could appear are no more than the meetings (dense
// tables), else sorted (crowd data, few meetings among many raters).
void group_by_partner(std::vector<Meeting>& meetings, std::vector<Meeting>& scratch, arma::uword first_partner,
                      arma::uword n_raters, StopPoll& poll) {
  // The caller passes g + 1, at most n_raters, so this cannot wrap. For the last rater it is 0 and
  // there are no meetings, and the counting path then moves nothing.
  const std::size_t partners = n_raters - first_partner;
  poll(meetings.size() + std::min(partners, meetings.size()));
  if (partners > meetings.size()) {
    // The sort has to be stable: the meetings arrive in item order and only their partners are
    // compared.
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting& x, const Meeting& y) { return x.partner < y.partner; });
    return;
  }
  // Counts go one slot above their partner, so the running sum turns next[p] into the place where
  // partner p begins: counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
  std::vector<std::size_t> next(partners + 1, 0);
  for (const Meeting& m : meetings) ++next[m.partner - first_partner + 1];
  for (std::size_t p = 1; p < partners; ++p) next[p + 1] += next[p];
  scratch.resize(meetings.size());
  for (const Meeting& m : meetings) scratch[next[m.partner - first_partner]++] = m;
  // Swapping rather than copying leaves both buffers allocated for the next rater.
  meetings.swap(scratch);
}

// g's meetings grouped by partner, each partner's in item order.
void gather_meetings(const RatingLists& lists, arma::uword q, arma::uword g, std::vector<Meeting>& out,
                     std::vector<Meeting>& scratch, StopPoll& poll) {
  out.clear();
  for (std::uint64_t at = lists.rater_start[g]; at < lists.rater_start[g + 1]; ++at) {
    const std::uint64_t e = lists.by_rater[at];
    const std::uint32_t i = lists.item_of[at];
    const std::uint64_t last = lists.item_start[i + 1];
    poll(1 + (last - e));
    const std::uint32_t k = lists.category[e];
    // Entries after e in the same item belong to later raters, so each pair of ratings is met
    // once, from its smaller rater, and every partner is above g.
    for (std::uint64_t f = e + 1; f < last; ++f) {
      out.push_back({lists.rater[f], i, std::uint32_t(k + q * lists.category[f])});
    }
  }
  group_by_partner(out, scratch, g + 1, lists.n_raters, poll);
}

// body(g, h, first, last) for every pair of raters sharing an item, in pair order,
// [first, last) its meetings in item order.
template <typename Body>
void each_meeting_pair(const RatingLists& lists, arma::uword q, StopPoll& poll, Body body) {
  // Both buffers are reused for all raters, so memory follows the rater with the most meetings
  // rather than the sum over raters.
  std::vector<Meeting> meetings, scratch;
  for (arma::uword g = 0; g < lists.n_raters; ++g) {
    gather_meetings(lists, q, g, meetings, scratch, poll);
    for (std::size_t first = 0; first < meetings.size();) {
      // The meetings are already grouped, so a pair is a run of equal partners, found by extending
      // last until the partner changes.
      std::size_t last = first + 1;
      while (last < meetings.size() && meetings[last].partner == meetings[first].partner) ++last;
      // The pointers lead into a buffer that is refilled for the next rater, so body must finish
      // with them before it returns.
      body(g, arma::uword(meetings[first].partner), meetings.data() + first, meetings.data() + last);
      first = last;
    }
  }
}

// body(g, h, shared) for every pair of raters sharing an item, g in order (h in
// order of first meeting): the counts alone, without grouping the meetings.
template <typename Body>
void each_shared_count(const RatingLists& lists, StopPoll& poll, Body body) {
  // All zero whenever a new rater g begins; the loop over met at the end of each round restores
  // this.
  std::vector<std::uint64_t> shared(lists.n_raters, 0);
  std::vector<std::uint32_t> met;
  for (arma::uword g = 0; g < lists.n_raters; ++g) {
    met.clear();
    for (std::uint64_t at = lists.rater_start[g]; at < lists.rater_start[g + 1]; ++at) {
      const std::uint64_t e = lists.by_rater[at];
      const std::uint64_t last = lists.item_start[lists.item_of[at] + 1];
      poll(1 + (last - e));
      for (std::uint64_t f = e + 1; f < last; ++f) {
        // A count still at 0 marks the first meeting with this partner, so each partner enters met
        // once.
        if (shared[lists.rater[f]]++ == 0) met.push_back(lists.rater[f]);
      }
    }
    for (const std::uint32_t h : met) {
      body(g, arma::uword(h), shared[h]);
      // Only the counters touched are cleared, so a rater costs its partners met and not n_raters.
      shared[h] = 0;
    }
  }
}

// Number of pair (g, h), g < h < C, in pair order.
std::uint64_t pair_number(arma::uword g, arma::uword h, arma::uword n_raters) {
  // The first term counts the pairs whose smaller rater is below g. For 4 raters, (1, 3) is 1 * (8
  // - 1 - 1) / 2 + (3 - 1 - 1) = 4, after (0, 1), (0, 2), (0, 3) and (1, 2). One of the two
  // factors is always even, so the halving is exact.
  return std::uint64_t(g) * (2 * std::uint64_t(n_raters) - g - 1) / 2 + (h - g - 1);
}

// One pair's agreement from its table of counts, and the scratch it fills: the
// pair's category counts and (w p_h)(k), (w' p_g)(l).
struct PairKappa {
  double shared;    // the table's total, 0 for an empty table (the rest then NaN)
  double observed;  // p_o
  double chance;    // p_e
  double kappa;
};

// Sized once for q categories and overwritten by each pair_kappa() call; PairPass::add() reads
// row_term and column_term right after the call, while they still describe its pair.
struct PairScratch {
  explicit PairScratch(arma::uword q) : shares_g(q), shares_h(q), row_term(q), column_term(q) {}
  std::vector<double> shares_g, shares_h, row_term, column_term;
};

// Cell (k, l) of the table at table[k + l * stride]; sums in plain loops, k outer.
template <typename Count>
PairKappa pair_kappa(const Count* table, arma::uword stride, const arma::mat& w, PairScratch& s) {
  const arma::uword q = w.n_rows;
  // The vectors are accumulated into below, so what the previous pair left must go first.
  std::fill(s.shares_g.begin(), s.shares_g.end(), 0.0);
  std::fill(s.shares_h.begin(), s.shares_h.end(), 0.0);
  std::fill(s.row_term.begin(), s.row_term.end(), 0.0);
  std::fill(s.column_term.begin(), s.column_term.end(), 0.0);
  double shared = 0.0;
  double observed = 0.0;
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) {
      const double count = double(table[k + l * stride]);
      shared += count;
      observed += count * w.at(k, l);
      s.shares_g[k] += count;
      s.shares_h[l] += count;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Returns before any division by the total; row_term and column_term are then still zero.
  if (shared == 0.0) return {0.0, nan, nan, nan};
  observed /= shared;
  for (arma::uword k = 0; k < q; ++k) {
    for (arma::uword l = 0; l < q; ++l) {
      // Two products with the category shares in one sweep: row_term[k] is the weight category k
      // of g expects against h's shares, column_term[l] the weight category l of h expects against
      // g's. They differ when w is not symmetric or the shares differ.
      s.row_term[k] += w.at(k, l) * (s.shares_h[l] / shared);
      s.column_term[l] += w.at(k, l) * (s.shares_g[k] / shared);
    }
  }
  double chance = 0.0;
  for (arma::uword k = 0; k < q; ++k) chance += (s.shares_g[k] / shared) * s.row_term[k];
  // With identity weights and counts 4, 1, 1, 4 for q = 2, the total is 10, observed 0.8 and
  // chance 0.5, so kappa is 0.3 / 0.5 = 0.6. A chance of exactly 1 makes the divisor zero and
  // kappa not finite; PairPass::add() records the first such pair.
  return {shared, observed, chance, (observed - chance) / (1.0 - chance)};
}

// The pairs' terms added in pair order; the means divide by the pairs added.
struct PairSums {
  double kappa = 0.0;
  double observed = 0.0;
  double chance = 0.0;
  std::uint64_t pairs = 0;

  // Floating-point sums depend on their order, so callers must add pairs in pair order to get the
  // same bits from different routes.
  void add(const PairKappa& pair) {
    kappa += pair.kappa;
    observed += pair.observed;
    chance += pair.chance;
    ++pairs;
  }
  // With no pair added this is 0 / 0, which gives the NaN estimate for no used pair.
  double mean_kappa() const { return kappa / double(pairs); }
};

// The used pairs in pair order, each added to the means and its cells turned into
// their terms: an item rated k by g and l by h adds influence_term[k + q l] to its
// influence and chance_term[k + q l] to its chance, whichever pass meets it.
struct PairPass {
  // The number of used pairs must be known before the first add(), because every influence term is
  // divided by it.
  PairPass(const arma::mat& w, std::uint64_t n, std::uint64_t pairs_used)
      : w(w), n(double(n)), pairs(double(pairs_used)), scratch(w.n_rows), influence_term(w.n_elem),
        chance_term(w.n_elem) {}

  // joint: the pair's table of counts, g's category fastest.
  template <typename Count>
  void add(arma::uword g, arma::uword h, const Count* joint, LightKappa& light) {
    const arma::uword q = w.n_rows;
    // Fills scratch as well as returning the agreement; the loops below depend on both.
    const PairKappa kappa = pair_kappa(joint, q, w, scratch);
    sums.add(kappa);
    // Only the first such pair is kept, which is the lowest in pair order because the pairs are
    // added in that order.
    if (kappa.chance == 1.0 && !light.undefined_pair) light.undefined_pair = {g, h, std::uint64_t(kappa.shared)};
    // Carries n / n_gh, the kappa's divisor and the mean over pairs in one factor: n = 100, 10
    // shared items, chance 0.5 and 4 pairs give 100 / 10 / 0.5 / 4 = 5.
    const double scale = n / kappa.shared / (1.0 - kappa.chance) / pairs;
    for (arma::uword k = 0; k < q; ++k) {
      for (arma::uword l = 0; l < q; ++l) {
        const double expected = scratch.row_term[k] + scratch.column_term[l];
        // With that scale and the 4, 1, 1, 4 table, expected is 1 in each cell and its bracket is
        // 0, so agreeing cells get 5 * 0.2 = 1 and the others 5 * -0.8 = -4. Over the items this
        // sums to 8 * 1 - 2 * 4 = 0, as each pair's terms should up to rounding.
        influence_term[k + q * l] =
            scale * ((w.at(k, l) - kappa.observed) - (1.0 - kappa.kappa) * (expected - 2.0 * kappa.chance));
        chance_term[k + q * l] = expected / 2.0;
      }
    }
  }

  void finish(LightKappa& light) const {
    light.estimate = sums.mean_kappa();
    light.observed = sums.observed / pairs;
    light.chance = sums.chance / pairs;
  }

  // A reference, so the caller's matrix must outlive the pass.
  const arma::mat& w;
  const double n;
  const double pairs;
  PairSums sums;
  PairScratch scratch;
  std::vector<double> influence_term;
  std::vector<double> chance_term;
};

}  // namespace

RatingLists rating_lists(const TableView& codes, arma::uword q, StopPoll& poll) {
  RatingLists lists;
  lists.n_items = codes.n_rows;
  lists.n_raters = codes.n_cols;
  std::vector<std::uint64_t> count(codes.n_rows, 0);
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    const TableView::Column column = codes.column(j);
    poll.blocks(codes.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      // category_at() gives q for a missing rating, so the comparison adds 1 for a rating and 0
      // for a gap. This pass only counts, which lets the lists be allocated at their exact size.
      for (arma::uword i = begin; i < end; ++i) count[i] += category_at(column, i, j, q) != q;
    });
  }
  lists.item_start = starts_of(count);
  std::vector<std::uint64_t> next(lists.item_start.begin(), lists.item_start.end() - 1);
  lists.rater.resize(lists.item_start.back());
  lists.category.resize(lists.item_start.back());
  // Column by column, so that each item's raters come in increasing order.
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    const TableView::Column column = codes.column(j);
    poll.blocks(codes.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const arma::uword k = category_at(column, i, j, q);
        if (k == q) continue;
        lists.rater[next[i]] = std::uint32_t(j);
        // The cursor moves on this second write only, so rater and category land in the same
        // entry.
        lists.category[next[i]++] = std::uint32_t(k);
      }
    });
  }
  index_by_rater(lists, poll);
  return lists;
}

RatingLists rating_lists(const LongRaters& x, arma::uword q, StopPoll& poll) {
  const LongCodes& r = x.ratings;
  RatingLists lists;
  lists.n_items = r.n_items;
  lists.n_raters = x.n_raters;
  const auto refuse = [](std::size_t at, const std::string& what) {
    throw std::invalid_argument("rating " + std::to_string(at + 1) + " " + what);
  };
  // Everything is checked and counted in a first pass, so the placing passes below can index by
  // item and rater without testing the ranges again.
  std::vector<std::uint64_t> by_item(r.n_items, 0), by_rater(x.n_raters, 0);
  std::vector<std::uint32_t> categories(r.n);
  for (std::size_t at = 0; at < r.n; ++at) {
    poll(1);
    // Widened before the subtraction, so an item below the origin comes out negative and is
    // refused instead of wrapping to a large index.
    const std::int64_t item = std::int64_t(r.items[at]) - r.origin;
    if (item < 0 || item >= std::int64_t(r.n_items)) refuse(at, "names no item of the ratings");
    if (x.raters[at] < 0 || std::uint32_t(x.raters[at]) >= x.n_raters) refuse(at, "names no rater of the ratings");
    bool bad = false;
    categories[at] = std::uint32_t(category_of(r.codes[at], q, bad));
    if (bad) refuse(at, "has a code that is neither a category 1.." + std::to_string(q) + " nor missing");
    // A missing rating still has its item and rater checked; its category stays q, by which the
    // next loop skips it.
    if (categories[at] == q) continue;
    ++by_item[std::size_t(item)];
    ++by_rater[std::size_t(x.raters[at])];
  }
  // The ratings in rater order, then placed by item: each item's raters increase.
  std::vector<std::uint64_t> rater_next = starts_of(by_rater);
  std::vector<std::uint64_t> in_rater_order(rater_next.back());
  for (std::size_t at = 0; at < r.n; ++at) {
    if (categories[at] != q) in_rater_order[rater_next[std::size_t(x.raters[at])]++] = at;
  }
  lists.item_start = starts_of(by_item);
  std::vector<std::uint64_t> next(lists.item_start.begin(), lists.item_start.end() - 1);
  lists.rater.resize(in_rater_order.size());
  lists.category.resize(in_rater_order.size());
  // Each item's entries are filled in the order of this walk, so walking by rater makes the raters
  // increase within the item, whatever order the input came in.
  for (const std::uint64_t at : in_rater_order) {
    poll(1);
    const std::size_t item = std::size_t(std::int64_t(r.items[at]) - r.origin);
    const std::uint64_t e = next[item]++;
    lists.rater[e] = std::uint32_t(x.raters[at]);
    lists.category[e] = categories[at];
    // Equal raters of an item end up side by side, so looking one entry back finds every repeat;
    // the first test keeps the look back inside the item. The rating named is the later of the two
    // in the input.
    if (e > lists.item_start[item] && lists.rater[e - 1] == lists.rater[e]) refuse(at, "rates an item its rater rated before");
  }
  index_by_rater(lists, poll);
  return lists;
}

std::uint64_t pairs_within_items(const RatingLists& lists) {
  std::uint64_t pairs = 0;
  for (arma::uword i = 0; i < lists.n_items; ++i) {
    const std::uint64_t r = lists.ratings_of(i);
    // An item with 4 ratings gives 4 * 3 / 2 = 6; the guard keeps r - 1 from wrapping where r is
    // 0.
    pairs += r * (r > 0 ? r - 1 : 0) / 2;
  }
  return pairs;
}

std::vector<char> pairs_sharing(const TableView& codes, arma::uword q, std::uint32_t min_shared, StopPoll& poll) {
  check_min_shared(min_shared);
  const RatingLists lists = rating_lists(codes, q, poll);
  const arma::uword c = lists.n_raters;
  std::vector<char> used(std::size_t(c) * (c > 0 ? c - 1 : 0) / 2, 0);
  each_shared_count(lists, poll, [&](arma::uword g, arma::uword h, std::uint64_t shared) {
    // Pairs that share no item are never visited and keep their initial 0. Writing by pair number
    // makes the order of the visit irrelevant.
    used[pair_number(g, h, c)] = shared >= min_shared;
  });
  return used;
}

LightKappa light_kappa(const TableView& codes, const arma::mat& w, std::uint32_t min_shared, StopCheck stop) {
  detail::check_weights(w);
  check_min_shared(min_shared);
  if (codes.n_cols < 2) throw std::invalid_argument("Light's kappa needs at least two raters");
  StopPoll poll(std::move(stop));
  return light_kappa(rating_lists(codes, w.n_rows, poll), w, min_shared, poll);
}

LightKappa light_kappa(const RatingLists& lists, const arma::mat& w, std::uint32_t min_shared, StopPoll& poll) {
  // Checked here as well because callers may come straight in with lists.
  detail::check_weights(w);
  check_min_shared(min_shared);
  const arma::uword q = w.n_rows;
  const arma::uword n_raters = lists.n_raters;
  const arma::uword n_rows = lists.n_items;
  if (n_raters < 2) throw std::invalid_argument("Light's kappa needs at least two raters");
  // Items without any rating are left out of n, which scales the influence terms, though they keep
  // a place in the per-item vectors.
  arma::uword n = 0;
  for (arma::uword i = 0; i < n_rows; ++i) n += lists.ratings_of(i) > 0 ? 1 : 0;

  LightKappa light;
  light.pairs_total = std::uint64_t(n_raters) * (n_raters - 1) / 2;
  std::uint64_t most_shared = 0;
  // A separate counting visit is needed first: the terms of even the first pair are divided by
  // pairs_used.
  each_shared_count(lists, poll, [&](arma::uword, arma::uword, std::uint64_t shared) {
    light.pairs_used += shared >= min_shared;
    most_shared = std::max(most_shared, shared);
  });
  // What the caller's refusal reports: the most items any pair shares.
  if (light.pairs_used == 0) light.most_shared = most_shared;
  light.influence.zeros(n_rows);
  light.item_chance.zeros(n_rows);
  PairPass pass(w, n, light.pairs_used);
  const arma::uword cells = q * q;
  std::vector<arma::uword> joint(cells);
  // Each item's used pairs of raters.
  std::vector<arma::uword> item_pairs(n_rows, 0);
  if (light.pairs_used > 0) {
    each_meeting_pair(lists, q, poll, [&](arma::uword g, arma::uword h, const Meeting* first, const Meeting* last) {
      // The same threshold as in the counting visit, so exactly pairs_used pairs are added.
      if (std::uint64_t(last - first) < min_shared) return;
      // A pass over the pair's items and four over the q x q cells, each reported.
      std::fill(joint.begin(), joint.end(), 0);
      for (const Meeting* m = first; m != last; ++m) ++joint[m->cell];
      poll(std::uint64_t(last - first) + 4 * cells);
      pass.add(g, h, joint.data(), light);
      // The meetings are walked a second time because an item's terms need the pair's kappa, which
      // needs the whole table.
      for (const Meeting* m = first; m != last; ++m) {
        light.influence[m->item] += pass.influence_term[m->cell];
        light.item_chance[m->item] += pass.chance_term[m->cell];
        ++item_pairs[m->item];
      }
    });
  }
  pass.finish(light);

  for (arma::uword i = 0; i < n_rows; ++i) {
    // Until here item_chance holds a sum over the item's used pairs; an item in none of them gets
    // NaN rather than a misleading 0.
    light.item_chance[i] = item_pairs[i] > 0 ? light.item_chance[i] / double(item_pairs[i]) : arma::datum::nan;
  }
  return light;
}

PairMean light_of_tables(const double* tables, const std::vector<char>& used, const arma::mat& w, StopPoll& poll) {
  const arma::uword q = w.n_rows;
  const std::size_t cells = std::size_t(q) * q;
  PairScratch scratch(q);
  PairSums sums;
  for (std::size_t pair = 0; pair < used.size(); ++pair) {
    if (!used[pair]) continue;
    poll(2 * cells);
    // Tables lie one after another by pair number, q * q values each, with the unused pairs taking
    // up their space too.
    const PairKappa kappa = pair_kappa(tables + pair * cells, q, w, scratch);
    // Stops at the first empty table. The number is given from 1 so that 0 can mean that there was
    // none.
    if (kappa.shared == 0.0) return {arma::datum::nan, pair + 1};
    sums.add(kappa);
  }
  return {sums.mean_kappa(), 0};
}

PairCells pair_cells(const RatingLists& lists, arma::uword q, StopPoll& poll) {
  PairCells out;
  // Must be all zero when a pair begins; the scan that emits the cells clears them as it goes.
  std::vector<std::uint64_t> joint(q * q, 0);
  each_meeting_pair(lists, q, poll, [&](arma::uword g, arma::uword h, const Meeting* first, const Meeting* last) {
    for (const Meeting* m = first; m != last; ++m) ++joint[m->cell];
    poll(std::uint64_t(last - first) + joint.size());
    for (std::size_t cell = 0; cell < joint.size(); ++cell) {
      if (joint[cell] == 0) continue;
      out.first.push_back(std::uint32_t(g));
      out.second.push_back(std::uint32_t(h));
      out.cell.push_back(std::uint32_t(cell));
      out.count.push_back(joint[cell]);
      joint[cell] = 0;
    }
  });
  return out;
}

PairCells pair_cells_of_rows(const double* rows, std::size_t n, std::size_t columns, arma::uword q) {
  if (columns != 5) throw std::invalid_argument("the pair cells need five columns");
  const auto whole = [&](std::size_t r, std::size_t c, double lowest, double highest) {
    const double x = rows[r + c * n];
    // Written as a negated condition so that NaN, which fails every comparison, is refused too.
    if (!(x >= lowest && x <= highest && x == std::floor(x))) {
      throw std::invalid_argument("pair cell " + std::to_string(r + 1) + " has no cell of the scale or no count");
    }
    return x;
  };
  PairCells out;
  for (std::size_t r = 0; r < n; ++r) {
    out.first.push_back(std::uint32_t(whole(r, 0, 1, 4294967295.0) - 1));
    out.second.push_back(std::uint32_t(whole(r, 1, 1, 4294967295.0) - 1));
    const double k = whole(r, 2, 1, double(q)), l = whole(r, 3, 1, double(q));
    // Categories 3 and 2 with q = 3 give 2 + 3 * 1 = 5; pair_cell_rows() undoes this by remainder
    // and quotient.
    out.cell.push_back(std::uint32_t(k - 1 + double(q) * (l - 1)));
    // The bound is 2^53 - 1, up to which a double holds every whole number exactly.
    out.count.push_back(std::uint64_t(whole(r, 4, 1, 9007199254740991.0)));
  }
  return out;
}

std::vector<double> pair_cell_rows(const PairCells& cells, arma::uword q) {
  const std::size_t n = cells.count.size();
  std::vector<double> rows(5 * n);
  for (std::size_t r = 0; r < n; ++r) {
    rows[r] = cells.first[r] + 1.0;
    rows[r + n] = cells.second[r] + 1.0;
    // The remainder is the first rater's category and the quotient the second's: cell 5 with q = 3
    // gives 5 % 3 + 1 = 3 and 5 / 3 + 1 = 2.
    rows[r + 2 * n] = double(cells.cell[r] % q) + 1.0;
    rows[r + 3 * n] = double(cells.cell[r] / q) + 1.0;
    rows[r + 4 * n] = double(cells.count[r]);
  }
  return rows;
}

LightPairs light_pairs(const PairCells& cells, arma::uword n_raters, std::uint64_t n, const arma::mat& w,
                       std::uint32_t min_shared, StopPoll& poll) {
  detail::check_weights(w);
  check_min_shared(min_shared);
  if (n_raters < 2) throw std::invalid_argument("Light's kappa needs at least two raters");
  const arma::uword q = w.n_rows;
  const std::size_t size = cells.count.size();
  if (cells.first.size() != size || cells.second.size() != size || cells.cell.size() != size) {
    throw std::invalid_argument("the pairs' cells need a pair, a cell and a count each");
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> order(size);  // (pair number, entry)
  for (std::size_t e = 0; e < size; ++e) {
    if (cells.first[e] >= cells.second[e] || cells.second[e] >= n_raters) {
      throw std::invalid_argument("pair cell " + std::to_string(e + 1) + " names no pair of raters g < h");
    }
    if (cells.cell[e] >= q * q || cells.count[e] == 0) {
      throw std::invalid_argument("pair cell " + std::to_string(e + 1) + " has no cell of the scale or no count");
    }
    order[e] = {pair_number(cells.first[e], cells.second[e], n_raters), e};
  }
  poll(size);
  // Ordering by cell within a pair puts repeated cells next to each other, where the run scan
  // below can catch them.
  std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : cells.cell[x.second] < cells.cell[y.second];
  });
  LightPairs out;
  out.q = q;
  LightKappa& light = out.light;
  light.pairs_total = std::uint64_t(n_raters) * (n_raters - 1) / 2;
  // Each pair's run of entries, its table and its items shared.
  struct Run {
    std::size_t begin, end;
    std::uint64_t shared;
  };
  // The runs are all collected before any kappa is formed, since PairPass needs their number.
  std::vector<Run> runs;
  std::uint64_t most_shared = 0;
  for (std::size_t at = 0; at < size;) {
    Run run{at, at, 0};
    for (; run.end < size && order[run.end].first == order[at].first; ++run.end) {
      const std::size_t e = order[run.end].second;
      // The first entry of a run has no predecessor in its pair, hence the test on run.end.
      if (run.end > at && cells.cell[e] == cells.cell[order[run.end - 1].second]) {
        throw std::invalid_argument("pair cell " + std::to_string(e + 1) + " repeats a cell of its pair");
      }
      run.shared += cells.count[e];
    }
    most_shared = std::max(most_shared, run.shared);
    if (run.shared >= min_shared) runs.push_back(run);
    at = run.end;
  }
  light.pairs_used = runs.size();
  if (light.pairs_used == 0) light.most_shared = most_shared;
  PairPass pass(w, n, light.pairs_used);
  std::vector<std::uint64_t> joint(q * q);
  out.terms.resize(runs.size() * q * q);
  for (std::size_t p = 0; p < runs.size(); ++p) {
    poll(4 * q * q);
    std::fill(joint.begin(), joint.end(), 0);
    // All entries of a run name the same two raters, so the first one serves.
    const std::size_t any = order[runs[p].begin].second;
    for (std::size_t at = runs[p].begin; at < runs[p].end; ++at) {
      // Assigned, not added: the scan above has refused repeated cells.
      joint[cells.cell[order[at].second]] = cells.count[order[at].second];
    }
    // Runs follow the sorted pair numbers, so used comes out increasing, as the binary search in
    // chunk_influence() requires.
    out.used.push_back(order[runs[p].begin].first);
    pass.add(cells.first[any], cells.second[any], joint.data(), light);
    // Copied out because the next add() overwrites influence_term; pair p's block starts at p * q
    // * q.
    std::copy(pass.influence_term.begin(), pass.influence_term.end(), out.terms.begin() + p * q * q);
  }
  pass.finish(light);
  return out;
}

std::vector<double> chunk_influence(const RatingLists& lists, const LightPairs& pairs, StopPoll& poll) {
  const arma::uword q = pairs.q;
  std::vector<double> out;
  for (arma::uword i = 0; i < lists.n_items; ++i) {
    const std::uint64_t begin = lists.item_start[i], end = lists.item_start[i + 1];
    // An item without ratings adds nothing to the result, so out can be shorter than n_items and
    // its positions are not item numbers.
    if (begin == end) continue;
    poll(1 + (end - begin) * (end - begin - 1) / 2);
    double influence = 0.0;
    // The item's raters increase: its pairs come in pair order.
    for (std::uint64_t e = begin; e < end; ++e) {
      for (std::uint64_t f = e + 1; f < end; ++f) {
        // The number depends on the count of raters, so lists.n_raters must equal the n_raters
        // given to light_pairs().
        const std::uint64_t number = pair_number(lists.rater[e], lists.rater[f], lists.n_raters);
        const auto used = std::lower_bound(pairs.used.begin(), pairs.used.end(), number);
        // The search gives the first number not below this one, so a pair that was not used shows
        // up as the end or as a different number.
        if (used == pairs.used.end() || *used != number) continue;
        const std::size_t p = std::size_t(used - pairs.used.begin());
        influence += pairs.terms[p * q * q + lists.category[e] + q * lists.category[f]];
      }
    }
    out.push_back(influence);
  }
  return out;
}

}  // namespace kovrin
