#include "coding/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "coding/key_index.h"
#include "coding/sort_polled.h"
#include "coding/strings.h"
#include "common/radix_sort.h"

namespace kovrin {

namespace {

// The key of a present rating: its bits, with -0 read as the 0 it equals.
std::uint64_t key_of(double x) {
  const double v = x == 0 ? 0.0 : x;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// f(e, x) for each present rating x, e its column-major position.
template <typename F>
void for_each_present(const TableView& table, StopPoll& poll, F&& f) {
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    const TableView::Column column = table.column(j);
    const arma::uword offset = j * table.n_rows;
    poll.blocks(table.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const double x = column[i];
        if (!std::isnan(x)) f(offset + i, x);
      }
    });
  }
}

// The distinct present values, sorted; of values that compare equal (0 and -0) the
// first met is kept.
arma::vec distinct_sorted(const TableView& table, StopPoll& poll) {
  std::vector<double> distinct;
  {
    // Freed before the sort, whose merges need as much again as the values.
    KeyIndex seen;
    for_each_present(table, poll, [&](arma::uword, double x) {
      const std::int32_t before = seen.size();
      seen.insert(key_of(x));
      if (seen.size() != before) distinct.push_back(x);
    });
  }
  sort_polled(distinct, poll);
  return arma::vec(distinct);
}

// Codes by hashing into out.scale (sorted, distinct); ratings not on it are kept in
// out.outside and coded missing.
void code_by_lookup(const TableView& table, StopPoll& poll, CodedNumbers& out) {
  KeyIndex position(out.scale.n_elem);
  const double* scale = out.scale.memptr();
  poll.blocks(out.scale.n_elem, 1, [&](arma::uword begin, arma::uword end) {
    for (arma::uword k = begin; k < end; ++k) position.insert(key_of(scale[k]));
  });
  out.codes.set_size(table.n_rows, table.n_cols);
  out.codes.fill(missing_code);
  std::int32_t* codes = out.codes.memptr();
  std::vector<double> outside;
  for_each_present(table, poll, [&](arma::uword e, double x) {
    const std::int32_t at = position.find(key_of(x));
    if (at != KeyIndex::not_found) {
      codes[e] = at + 1;
    } else if (outside.size() < outside_kept && std::find(outside.begin(), outside.end(), x) == outside.end()) {
      outside.push_back(x);
    }
  });
  out.outside = arma::vec(outside);
}

// Keys that order as the ratings do: the sign bit set for the non-negative, every bit
// flipped for the negative.
std::uint64_t ordered_key(double x) {
  const std::uint64_t bits = key_of(x);
  return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Codes by sorting the present ratings with their positions, for tables of fewer than
// 2^32 entries: one linear radix sort instead of two hashed passes, whose probes miss
// the cache on many distinct values. A run of equal ratings is one value of the
// scale, held as the run's first in column-major order (the sort is stable), as the
// hashed path keeps the first met.
void code_by_sorting(const TableView& table, double present, StopPoll& poll, CodedNumbers& out) {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> positions;
  keys.reserve(std::size_t(present));
  positions.reserve(std::size_t(present));
  for_each_present(table, poll, [&](arma::uword e, double x) {
    keys.push_back(ordered_key(x));
    positions.push_back(std::uint32_t(e));
  });
  radix_sort(keys, positions, poll);
  out.codes.set_size(table.n_rows, table.n_cols);
  out.codes.fill(missing_code);
  std::int32_t* codes = out.codes.memptr();
  std::vector<double> scale;
  for (std::size_t r = 0; r < keys.size(); ++r) {
    if (r == 0 || keys[r] != keys[r - 1]) scale.push_back(table(positions[r] % table.n_rows, positions[r] / table.n_rows));
    codes[positions[r]] = std::int32_t(scale.size());
  }
  poll(keys.size());
  out.scale = arma::vec(scale);
}

// Whole numbers over a narrow span, from the scan's counts: the code of x is the
// number of values used up to x.
void code_dense(const TableView& table, const RatingScan& scan, StopCheck stop, std::uint32_t threads,
                CodedNumbers& out) {
  const arma::uvec used = arma::find(scan.counts > 0);
  out.scale = scan.lowest + arma::conv_to<arma::vec>::from(used);
  out.counts = scan.counts.elem(used);
  out.own_index = scan.lowest == 1 && used.n_elem == scan.counts.n_elem;
  if (out.own_index) return;
  arma::ivec codes(scan.counts.n_elem);
  std::int32_t code = 0;
  for (arma::uword s = 0; s < codes.n_elem; ++s) codes[s] = code += scan.counts[s] > 0;
  out.codes = code_ratings(table, scan.lowest, std::move(codes), std::move(stop), threads);
}

}  // namespace

CodedNumbers code_numbers(TableView table, const std::optional<arma::vec>& values, StopCheck stop,
                          std::uint32_t threads) {
  const RatingScan scan = scan_ratings(table, values ? 0 : max_dense_span, stop, threads);
  CodedNumbers out;
  if (scan.infinite) {
    out.infinite = true;
    return out;
  }
  out.per_item = scan.per_item;
  out.per_rater = scan.per_rater;
  out.missing = scan.missing;
  StopPoll poll(stop);
  if (values) {
    out.scale = arma::sort(*values);
  } else if (scan.dense) {
    code_dense(table, scan, std::move(stop), threads, out);
    return out;
  } else if (scan.missing < double(table.n_rows) * double(table.n_cols)) {
    const double entries = double(table.n_rows) * double(table.n_cols);
    if (entries < 4294967296.0) {
      code_by_sorting(table, entries - scan.missing, poll, out);
      return out;
    }
    out.scale = distinct_sorted(table, poll);
  }
  code_by_lookup(table, poll, out);
  return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits that opens text.
std::size_t digits_at(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return n;
}

// Whether text is a decimal number by the syntax of read_decimal, sign aside;
// mantissa_zero tells whether its mantissa has only zeros.
bool decimal_syntax(std::string_view text, bool& mantissa_zero) {
  const std::size_t whole = digits_at(text);
  std::size_t at = whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digits_at(text.substr(at + 1));
    at += 1 + fraction;
  }
  if (whole + fraction == 0) return false;
  const std::string_view mantissa = text.substr(0, at);
  mantissa_zero = mantissa.find_first_not_of("0.") == std::string_view::npos;
  if (at == text.size()) return true;
  if (text[at] != 'e' && text[at] != 'E') return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t exponent = digits_at(text.substr(at));
  return exponent > 0 && at + exponent == text.size();
}

}  // namespace

std::optional<double> read_decimal(std::string_view cleaned) {
  // from_chars takes a leading minus but no plus.
  std::string_view unsigned_part = cleaned;
  const bool negative = !cleaned.empty() && cleaned.front() == '-';
  if (!cleaned.empty() && (cleaned.front() == '+' || negative)) unsigned_part.remove_prefix(1);
  bool mantissa_zero = false;
  if (!decimal_syntax(unsigned_part, mantissa_zero)) return std::nullopt;
  double value = 0;
  const char* end = unsigned_part.data() + unsigned_part.size();
  const auto [stop, error] = std::from_chars(unsigned_part.data(), end, value, std::chars_format::general);
  if (error != std::errc() || stop != end) return std::nullopt;
  if (std::isinf(value) || (value == 0 && !mantissa_zero)) return std::nullopt;
  return negative ? -value : value;
}

TextNumbers read_numbers(const std::vector<std::optional<std::string_view>>& strings,
                         const std::vector<std::string_view>& missing_codes) {
  const MissingCodes codes(missing_codes);
  TextNumbers out;
  out.missing_by_code.assign(codes.size(), 0.0);
  std::vector<double> numbers(strings.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t e = 0; e < strings.size(); ++e) {
    if (!strings[e]) continue;
    const std::string_view cleaned = trim_rating(*strings[e]);
    const std::int32_t code = codes.find(cleaned);
    if (code >= 0) {
      ++out.missing_by_code[std::size_t(code)];
      continue;
    }
    const std::optional<double> number = read_decimal(cleaned);
    if (number) {
      numbers[e] = *number;
    } else if (!out.first_text) {
      out.first_text = std::string(cleaned);
    }
  }
  if (!out.first_text) out.numbers = std::move(numbers);
  return out;
}

}  // namespace kovrin
