// libFuzzer target for the computations. It turns its bytes into arguments (shapes
// including 0; values including NaN, infinities, -0, 1e308, 2^32, negative and
// fractional entries where indices and codes are expected) and calls one
// computation, chosen by the first byte. Every call must return or throw one of the
// exception types the library raises (std::logic_error and its subclasses, or
// std::bad_alloc), its result must keep the properties that hold for every
// input, and each front end's fast paths must agree bit for bit with the plain
// computation. A violation prints what was called and aborts, so libFuzzer keeps
// the input.
//
// A computation enters the fuzzer as one row of `cases`. Sizes are capped so that
// no input can make a call run long.
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <armadillo>

#include "bootstrap/light_replicates.h"
#include "bootstrap/resample.h"
#include "chance/chance.h"
#include "coding/numbers.h"
#include "coding/scan.h"
#include "coding/strings.h"
#include "disagreement/disagreement.h"
#include "distributions/distributions.h"
#include "inference/inference.h"
#include "items/items.h"
#include "subsets/subsets.h"
#include "weights/category_pass.h"
#include "weights/complete_pairs.h"
#include "weights/light.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Values that reach the special cases of the computations and of the conversions
// that produced their arguments.
constexpr double hard_values[] = {
    0.0,   -0.0,    1.0,    -1.0,   2.0,     3.0,       0.5,     -0.5,
    1.9,   -1.9,    2.5,    -2.5,   nan,     inf,       -inf,    1e308,
    -1e308, 4294967296.0, 4294967295.0, 2147483648.0, 9223372036854775808.0,
    -9223372036854775808.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
    1e-300, 0.1,   1e16,   -4294967297.0,
};
constexpr std::size_t n_hard = sizeof hard_values / sizeof hard_values[0];

// Reads arguments from the fuzzer's bytes; past the end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t u32() {
    std::uint32_t x = 0;
    for (int i = 0; i < 4; ++i) x = (x << 8) | byte();
    return x;
  }

  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

  // Mostly hard values and small integers (so that ties and repeated categories are
  // common), sometimes any bit pattern.
  double number() {
    const std::uint8_t b = byte();
    if (b < n_hard) return hard_values[b];
    if (b < 224) return double(b % 6);
    if (b < 240) return double(b % 6) + 0.25 * double(b % 4);
    return raw_double();
  }

  arma::uword size(arma::uword cap) { return byte() % (cap + 1); }

  arma::vec vector(arma::uword cap) {
    arma::vec x(size(cap));
    for (arma::uword i = 0; i < x.n_elem; ++i) x[i] = number();
    return x;
  }

  arma::mat matrix(arma::uword max_rows, arma::uword max_cols) {
    const arma::uword rows = size(max_rows);
    const arma::uword cols = size(max_cols);
    arma::mat m(rows, cols);
    for (arma::uword i = 0; i < m.n_elem; ++i) m[i] = number();
    return m;
  }

  // A count such as r or k: mostly small, sometimes a value whose run must be
  // refused at once (0, or what -1, 2^31 and other large values become).
  std::uint32_t count(std::uint32_t small) {
    constexpr std::uint32_t refused[] = {0u, 4294967295u, 4294967294u, 2147483648u, 2147483647u, 1048577u, 33u, 65u};
    const std::uint8_t b = byte();
    if (b < 224) return b % (small + 1);
    return refused[b % (sizeof refused / sizeof refused[0])];
  }

  // A signed integer argument: small values, R's missing value and the extremes.
  int integer() {
    constexpr int extremes[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 0};
    const std::uint8_t b = byte();
    if (b < 224) return int(b % 9) - 4;
    return extremes[b % 4];
  }

  // Category codes for q categories: mostly 1..q or missing, sometimes an integer
  // from integer() (0, negative, extreme), which the kernel must refuse.
  arma::imat codes(arma::uword max_rows, arma::uword max_cols, arma::uword q) {
    const arma::uword rows = size(max_rows);
    const arma::uword cols = size(max_cols);
    arma::imat m(rows, cols);
    for (arma::uword i = 0; i < m.n_elem; ++i) {
      const std::uint8_t b = byte();
      if (b < 180) {
        m[i] = arma::sword(1 + b % (q > 0 ? q : 1));
      } else if (b < 240) {
        m[i] = kovrin::missing_code;
      } else {
        m[i] = integer();
      }
    }
    return m;
  }

  // A kind code: the four codes of the table, codes above it, and any code.
  std::uint32_t kind() {
    const std::uint8_t b = byte();
    if (b < 200) return b % 6;
    if (b < 240) return kovrin::truncate_to_u32(hard_values[b % n_hard]);
    return u32();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::string describe(const arma::mat& x) {
  std::ostringstream out;
  out.precision(17);
  out << x.n_rows << "x" << x.n_cols << " {";
  for (arma::uword i = 0; i < x.n_elem; ++i) out << (i ? ", " : "") << x[i];
  out << "}";
  return out.str();
}

[[noreturn]] void fail(const char* name, const std::string& what, const std::string& args) {
  std::fprintf(stderr, "\n%s: %s\n  arguments: %s\n", name, what.c_str(), args.c_str());
  std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string bits_text(double x) {
  char buffer[64];
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  std::snprintf(buffer, sizeof buffer, "%.17g (0x%016" PRIx64 ")", x, b);
  return buffer;
}

// How a call ended: normally, or with an exception of an allowed type, whose type
// name and message are kept so that two paths can be compared.
struct Outcome {
  bool threw = false;
  std::string type;
  std::string message;
};

// Runs call; an exception outside the allowed types is a finding.
template <typename Call>
Outcome guarded(const char* name, const std::string& args, Call call) {
  Outcome outcome;
  try {
    call();
  } catch (const std::logic_error& e) {  // includes out_of_range, invalid_argument, length_error
    outcome = {true, typeid(e).name(), e.what()};
  } catch (const std::bad_alloc& e) {
    outcome = {true, typeid(e).name(), e.what()};
  } catch (const std::exception& e) {
    fail(name, std::string("exception of a type the library never raises: ") + typeid(e).name() +
                   ": " + e.what(),
         args);
  } catch (...) {
    fail(name, "exception not derived from std::exception", args);
  }
  return outcome;
}

// A disagreement function's result for x must hold whatever x is.
void check_disagreement(const char* name, double v, const arma::vec& x) {
  const auto args = describe(x);
  const double n = double(x.n_elem);
  if (std::strcmp(name, "nominal") == 0) {
    if (!(v >= 0 && v <= std::max(n - 1, 0.0) && v == std::floor(v)) || std::signbit(v))
      fail(name, "result " + bits_text(v) + " outside the integers 0 .. max(n - 1, 0)", args);
  } else if (std::strcmp(name, "hubert") == 0) {
    if (!same_bits(v, 0.0) && !same_bits(v, 1.0)) fail(name, "result " + bits_text(v) + " is not 0 or 1", args);
  } else {
    // A sum of absolute or squared deviations: +0, positive, +Inf on overflow, or NaN.
    if (!std::isnan(v) && (v < 0 || std::signbit(v)))
      fail(name, "negative result " + bits_text(v), args);
    if (std::strcmp(name, "absolute") == 0 && x.is_finite() && std::isnan(v))
      fail(name, "NaN from finite ratings", args);
  }
}

using Disagreement = double (*)(arma::vec);

struct Function {
  const char* name;
  Disagreement fn;
};

constexpr Function disagreement_functions[] = {
    {"nominal", kovrin::nominal},
    {"absolute", kovrin::absolute},
    {"quadratic", kovrin::quadratic},
    {"hubert", kovrin::hubert},
};

constexpr arma::uword max_ratings = 40;

// One disagreement function on one vector.
template <std::size_t F>
void run_disagreement(Input& in) {
  const Function& f = disagreement_functions[F];
  const arma::vec x = in.vector(max_ratings);
  double v = 0;
  const Outcome outcome = guarded(f.name, describe(x), [&] { v = f.fn(x); });
  if (!outcome.threw) check_disagreement(f.name, v, x);
}

// The function a kind code selects behaves exactly as the one its table names.
void run_selection(Input& in) {
  const std::uint32_t kind = in.kind();
  const arma::vec x = in.vector(max_ratings);
  const Function& expected = disagreement_functions[kind < 3 ? kind : 3];
  const auto args = "kind " + std::to_string(kind) + ", " + describe(x);
  double selected = 0;
  double direct = 0;
  const Outcome a =
      guarded("select_disagreement", args, [&] { selected = kovrin::select_disagreement(kind)(x); });
  const Outcome b = guarded(expected.name, args, [&] { direct = expected.fn(x); });
  if (a.threw != b.threw || a.type != b.type || a.message != b.message)
    fail("select_disagreement", "outcome differs from " + std::string(expected.name) + "'s", args);
  if (!a.threw && !same_bits(selected, direct))
    fail("select_disagreement", bits_text(selected) + " differs from " + bits_text(direct), args);
}

void check_length(const char* name, const arma::vec& result, arma::uword n, const std::string& args) {
  if (result.n_elem != n)
    fail(name, "result has " + std::to_string(result.n_elem) + " entries for " + std::to_string(n) + " items", args);
}

void check_all_nan(const char* name, const arma::vec& result, const std::string& args) {
  for (const double v : result)
    if (!std::isnan(v)) fail(name, "an entry is " + bits_text(v) + " where nothing was averaged", args);
}

// The front ends run fast paths chosen by kind; the plain computation with the
// selected function must give the same outcome, and the same bits.
void check_same(const char* name, const Outcome& fast, const arma::vec& fast_result, const Outcome& plain,
                const arma::vec& plain_result, const std::string& args) {
  if (fast.threw != plain.threw || fast.type != plain.type || fast.message != plain.message) {
    fail(name, "fast path ended with '" + fast.message + "', plain path with '" + plain.message + "'", args);
  }
  if (fast.threw) return;
  if (fast_result.n_elem != plain_result.n_elem) fail(name, "fast and plain results differ in length", args);
  for (arma::uword i = 0; i < fast_result.n_elem; ++i) {
    // Where two NaNs meet, which payload survives depends on the order of the
    // operations, which the fast paths change: only NaN-ness is compared there.
    if (std::isnan(fast_result[i]) && std::isnan(plain_result[i])) continue;
    if (!same_bits(fast_result[i], plain_result[i]))
      fail(name, "entry " + std::to_string(i) + ": fast path " + bits_text(fast_result[i]) + ", plain path " +
                     bits_text(plain_result[i]),
           args);
  }
}

// Shapes and counts stay small enough that no call enumerates more than a few
// thousand tuples or subsets.
constexpr arma::uword max_items = 4;
constexpr arma::uword max_raters = 5;
constexpr arma::uword max_values = 5;
constexpr std::uint32_t max_r = 5;

void run_mus_cohen(Input& in) {
  const arma::mat ratings = in.matrix(max_items, max_raters);
  const arma::vec values = in.vector(max_values);
  const arma::mat probs = in.matrix(max_values + 1, max_raters + 1);
  const std::uint32_t r = in.count(max_r);
  const std::uint32_t kind = in.kind();
  const arma::mat groups = in.matrix(3, max_r + 1);
  const auto args = "ratings " + describe(ratings) + ", values " + describe(values) + ", probs " +
                    describe(probs) + ", r " + std::to_string(r) + ", kind " + std::to_string(kind) +
                    ", groups " + describe(groups);
  arma::vec result;
  const Outcome outcome = guarded("mus_cohen_cpp", args, [&] {
    result = kovrin::mus_cohen_cpp(ratings, values, probs, r, kind, groups, kovrin::never_stop);
  });
  arma::vec plain;
  const Outcome plain_outcome = guarded("mus_cohen", args, [&] {
    plain = kovrin::mus_cohen(ratings, values, probs, r, kovrin::select_disagreement(kind), groups,
                              kovrin::never_stop);
  });
  check_same("mus_cohen_cpp", outcome, result, plain_outcome, plain, args);
  if (outcome.threw) return;
  check_length("mus_cohen_cpp", result, ratings.n_rows, args);
  if (groups.is_empty()) check_all_nan("mus_cohen_cpp", result, args);
}

void run_mus_fleiss(Input& in) {
  const arma::mat ratings = in.matrix(max_items, max_raters);
  const arma::vec values = in.vector(max_values);
  const arma::mat probs = in.matrix(max_values + 1, max_raters + 1);
  const std::uint32_t r = in.count(max_r);
  const std::uint32_t kind = in.kind();
  const auto args = "ratings " + describe(ratings) + ", values " + describe(values) + ", probs " +
                    describe(probs) + ", r " + std::to_string(r) + ", kind " + std::to_string(kind);
  arma::vec result;
  const Outcome outcome = guarded("mus_fleiss_cpp", args, [&] {
    result = kovrin::mus_fleiss_cpp(ratings, values, probs, r, kind, kovrin::never_stop);
  });
  arma::vec plain;
  const Outcome plain_outcome = guarded("mus_fleiss", args, [&] {
    plain = kovrin::mus_fleiss(ratings, values, probs, r, kovrin::select_disagreement(kind),
                               kovrin::never_stop);
  });
  check_same("mus_fleiss_cpp", outcome, result, plain_outcome, plain, args);
  if (outcome.threw) return;
  check_length("mus_fleiss_cpp", result, ratings.n_rows, args);
  if (ratings.n_cols == 0) check_all_nan("mus_fleiss_cpp", result, args);
}

void run_muds(Input& in) {
  const arma::mat ratings = in.matrix(6, 10);
  const std::uint32_t k = in.count(11);
  const std::uint32_t kind = in.kind();
  const auto args = "ratings " + describe(ratings) + ", k " + std::to_string(k) + ", kind " + std::to_string(kind);
  arma::vec result;
  const Outcome outcome = guarded("muds_simple_cpp", args, [&] {
    result = kovrin::muds_simple_cpp(ratings, k, kind, kovrin::never_stop);
  });
  arma::vec plain;
  const Outcome plain_outcome = guarded("muds", args, [&] {
    plain = kovrin::muds(ratings, k, kovrin::select_disagreement(kind), kovrin::never_stop);
  });
  check_same("muds_simple_cpp", outcome, result, plain_outcome, plain, args);
  if (k > ratings.n_cols) {
    if (!outcome.threw) fail("muds_simple_cpp", "k above the number of raters was not refused", args);
    return;
  }
  if (outcome.threw) return;
  check_length("muds_simple_cpp", result, ratings.n_rows, args);
  // A mean of values that each disagreement function keeps within its range.
  const double top = kind == 0 ? std::max(double(k) - 1, 0.0) : kind >= 3 ? 1.0 : inf;
  for (const double v : result) {
    if (kind == 0 || kind >= 3 ? !(v >= 0 && v <= top) : (!std::isnan(v) && !(v >= 0)))
      fail("muds_simple_cpp", "entry " + bits_text(v) + " outside the function's range", args);
  }
}

void run_est_and_sd(Input& in) {
  const arma::vec a = in.vector(max_ratings);
  // Mostly b as long as a, so that the computation is reached.
  arma::vec b(in.byte() < 200 ? a.n_elem : in.size(max_ratings));
  for (arma::uword i = 0; i < b.n_elem; ++i) b[i] = in.number();
  const int k = in.integer();
  const auto args = "a " + describe(a) + ", b " + describe(b) + ", k " + std::to_string(k);
  const Outcome outcome = guarded("est_and_sd", args, [&] { kovrin::est_and_sd(a, b, k); });
  const bool defined = a.n_elem > 0 && a.n_elem == b.n_elem;
  if (outcome.threw == defined)
    fail("est_and_sd", defined ? "failed on two vectors of one non-zero length" : "accepted empty or unequal vectors",
         args);
}

std::string describe_codes(const arma::imat& x) { return describe(arma::conv_to<arma::mat>::from(x)); }

// The per-category pass and the computations built on it. On valid agreement
// weights every item's pair agreement lies in [0, 1], the counts add up to the
// ratings, and a split of the rows gives the same bits as the whole table.
void run_weights(Input& in) {
  const arma::uword q = in.size(max_values);
  arma::mat w = in.matrix(max_values, max_values);
  const bool valid_weights = in.byte() < 160;
  // Whole weights make every pair sum exact, so the pass must give the pair-by-pair
  // quotient bit for bit.
  const bool whole_weights = valid_weights && in.byte() < 96;
  if (valid_weights) {
    w.set_size(q, q);
    for (arma::uword i = 0; i < w.n_elem; ++i) w[i] = whole_weights ? double(in.byte() % 2) : double(in.byte() % 5) / 4.0;
    w.diag().ones();
  }
  const arma::imat codes = in.codes(8, max_raters, w.n_rows);
  const kovrin::TableView table(codes.memptr(), codes.n_rows, codes.n_cols);
  const auto args = "codes " + describe_codes(codes) + ", w " + describe(w);
  kovrin::CategoryPass pass;
  const Outcome outcome = guarded("category_pass", args, [&] {
    pass = kovrin::category_pass(table, w, arma::mat(), 1 + in.byte() % 3, kovrin::never_stop);
  });
  if (!outcome.threw) {
    const arma::uword rated = arma::accu(codes != kovrin::missing_code);
    if (arma::accu(pass.counts_by_size) != rated || arma::accu(pass.rater_counts) != rated)
      fail("category_pass", "counts do not add up to the ratings", args);
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      const double a = pass.agreement[i];
      if (pass.ratings[i] < 2 ? !std::isnan(a) : (valid_weights && !(a >= 0 && a <= 1)))
        fail("category_pass", "item " + std::to_string(i) + " has agreement " + bits_text(a), args);
      if (!whole_weights || pass.ratings[i] < 2) continue;
      double sum = 0.0;
      for (arma::uword g = 0; g < codes.n_cols; ++g) {
        for (arma::uword h = 0; h < codes.n_cols; ++h) {
          if (g != h && codes(i, g) != kovrin::missing_code && codes(i, h) != kovrin::missing_code)
            sum += w(codes(i, g) - 1, codes(i, h) - 1);
        }
      }
      const double r = double(pass.ratings[i]);
      if (!same_bits(a, sum / (r * (r - 1.0))))
        fail("category_pass", "item " + std::to_string(i) + " with whole weights has agreement " + bits_text(a), args);
    }
    const arma::uword split = codes.n_rows / 2;
    kovrin::CategoryPass parts = kovrin::empty_pass(codes.n_rows, codes.n_cols, w.n_rows);
    kovrin::pass_items(table, w, split, codes.n_rows, parts, kovrin::never_stop);
    kovrin::pass_items(table, w, 0, split, parts, kovrin::never_stop);
    for (arma::uword i = 0; i < codes.n_rows; ++i) {
      if (!same_bits(parts.agreement[i], pass.agreement[i]) && !std::isnan(pass.agreement[i]))
        fail("pass_items", "a split of the rows changes item " + std::to_string(i), args);
    }
    const kovrin::CategoryPass counted =
        kovrin::category_counts(table, w.n_rows, 1 + in.byte() % 3, kovrin::never_stop);
    if (!arma::all(counted.ratings == pass.ratings) ||
        arma::any(arma::vectorise(counted.counts_by_size != pass.counts_by_size)) ||
        arma::any(arma::vectorise(counted.rater_counts != pass.rater_counts)))
      fail("category_counts", "counts differ from those of the pass with w", args);
  }
  const std::uint32_t min_shared = 1 + in.byte() % 3;
  kovrin::LightKappa light;
  const Outcome light_outcome = guarded("light_kappa", args, [&] {
    light = kovrin::light_kappa(table, w, min_shared, kovrin::never_stop);
  });
  if (light_outcome.threw) return;
  check_length("light_kappa", light.influence, codes.n_rows, args);
  // Deleting an empty group leaves the full tables, whose finish is the estimate's, bit
  // for bit; the replicates are the same on one thread and on three.
  kovrin::LightResamples whole;
  const Outcome deleted = guarded("light_jackknife", args, [&] {
    whole = kovrin::light_jackknife(table, w, min_shared, arma::vec(codes.n_rows, arma::fill::ones), 2,
                                    kovrin::never_stop);
  });
  if (!deleted.threw && !same_bits(whole.estimates[1], light.estimate))
    fail("light_jackknife", "the full tables give " + bits_text(whole.estimates[1]) + ", the estimate " +
                                bits_text(light.estimate), args);
  arma::mat streams(6, 1 + in.byte() % 4);
  for (arma::uword e = 0; e < streams.n_elem; ++e) streams[e] = double(12345 + e);
  kovrin::LightResamples single, threaded;
  const Outcome one = guarded("light_bootstrap", args, [&] {
    single = kovrin::light_bootstrap(table, w, min_shared, streams, 1, kovrin::never_stop);
  });
  const Outcome three = guarded("light_bootstrap", args, [&] {
    threaded = kovrin::light_bootstrap(table, w, min_shared, streams, 3, kovrin::never_stop);
  });
  check_same("light_bootstrap", three, arma::join_cols(threaded.estimates, threaded.unshared), one,
             arma::join_cols(single.estimates, single.unshared), args);
}

// The walk over complete pairs. Where it accepts a table, its chance terms have the
// bits of the chance routines on the values the codes stand for, and (on distinct
// values, whole for nominal, as a scale's are) its observed terms those of
// muds_simple_cpp.
void run_complete_pairs(Input& in) {
  const arma::vec values = in.vector(max_values);
  const arma::uword q = values.n_elem;
  const arma::imat codes = in.codes(3 * max_items, max_raters, q);
  const std::uint32_t cohen = in.byte() % 2;
  const arma::uword columns = cohen ? codes.n_cols : 1;
  arma::mat shares = in.matrix(max_values, max_raters);
  if (in.byte() < 200) {
    shares.set_size(q, columns);
    for (arma::uword i = 0; i < shares.n_elem; ++i) shares[i] = in.number();
  }
  const std::uint32_t kind = in.kind();
  const std::uint32_t threads = 1 + in.byte() % 3;
  const kovrin::TableView table(codes.memptr(), codes.n_rows, codes.n_cols);
  const auto args = "codes " + describe_codes(codes) + ", values " + describe(values) + ", shares " + describe(shares) +
                    ", kind " + std::to_string(kind) + ", cohen " + std::to_string(cohen);
  kovrin::PairTerms terms;
  const Outcome outcome = guarded("complete_pair_terms", args, [&] {
    terms = kovrin::complete_pair_terms(table, values, shares, kind, cohen, threads,
                                        kovrin::never_stop);
  });
  if (outcome.threw || q == 0 || codes.n_cols == 0) return;
  arma::mat ratings(codes.n_rows, codes.n_cols);
  for (arma::uword i = 0; i < codes.n_elem; ++i) ratings[i] = values[arma::uword(codes[i]) - 1];
  arma::vec chance;
  if (cohen) {
    arma::mat pairs(codes.n_cols * (codes.n_cols - 1) / 2, 2);
    for (arma::uword g = 0, a = 0; g < codes.n_cols; ++g) {
      for (arma::uword h = g + 1; h < codes.n_cols; ++h, ++a) pairs.row(a) = arma::rowvec{double(g), double(h)};
    }
    chance = kovrin::mus_cohen_cpp(ratings, values, shares, 2, kind, pairs, kovrin::never_stop);
  } else {
    chance = kovrin::mus_fleiss_cpp(ratings, values, arma::repmat(shares, 1, codes.n_cols), 2, kind,
                                    kovrin::never_stop);
  }
  check_same("complete_pair_terms", outcome, terms.chance, outcome, chance, args);
  bool distinct = values.is_finite();
  for (arma::uword s = 0; s < q; ++s) {
    for (arma::uword t = 0; t < s; ++t) {
      distinct = distinct && (kind == 0 ? kovrin::truncate_to_u32(values[s]) != kovrin::truncate_to_u32(values[t])
                                        : values[s] != values[t]);
    }
  }
  if (terms.observed && distinct && codes.n_cols >= 2) {
    check_same("complete_pair_terms", outcome, *terms.observed, outcome,
               kovrin::muds_simple_cpp(ratings, 2, kind, kovrin::never_stop), args);
  }
}

// The per-item path over present ratings: one thread and several give the same bits
// and the same refusals, and on a complete table with k >= 1 the bits of
// muds_simple_cpp.
void run_present_means(Input& in) {
  const arma::mat ratings = in.matrix(6, 10);
  const std::uint32_t k = in.count(11);
  const std::uint32_t kind = in.kind();
  const auto args = "ratings " + describe(ratings) + ", k " + std::to_string(k) + ", kind " + std::to_string(kind);
  const kovrin::TableView table(ratings.memptr(), ratings.n_rows, ratings.n_cols);
  arma::vec single;
  const Outcome one = guarded("present_means", args, [&] {
    single = kovrin::present_means(table, k, kind, 1, kovrin::never_stop);
  });
  arma::vec threaded;
  const Outcome three = guarded("present_means", args, [&] {
    threaded = kovrin::present_means(table, k, kind, 3, kovrin::never_stop);
  });
  check_same("present_means", three, threaded, one, single, args);
  if (k == 0 || ratings.has_nan()) return;
  arma::vec whole;
  const Outcome complete = guarded("muds_simple_cpp", args, [&] {
    whole = kovrin::muds_simple_cpp(ratings, k, kind, kovrin::never_stop);
  });
  if (!complete.threw && !one.threw) check_same("present_means", one, single, complete, whole, args);
}

// The scan of a table: every rating is present or missing once, the counts of a dense
// scan add up to the present ratings within the span, integer storage gives the same
// scan as doubles, and coding the table with the values used maps every present
// rating into 1..K.
void run_scan(Input& in) {
  constexpr double spans[] = {0, 1, 2, 5, 16, 1e6, 16777216.0, 16777217.0, -1, nan};
  const arma::mat ratings = in.matrix(8, max_raters);
  const double max_span = spans[in.byte() % (sizeof spans / sizeof spans[0])];
  const auto args = "ratings " + describe(ratings) + ", max_span " + bits_text(max_span);
  const kovrin::TableView table(ratings.memptr(), ratings.n_rows, ratings.n_cols);
  kovrin::RatingScan scan;
  const Outcome outcome = guarded("scan_ratings", args, [&] {
    scan = kovrin::scan_ratings(table, max_span, kovrin::never_stop);
  });
  if (outcome.threw != !(max_span <= 16777216.0)) fail("scan_ratings", "refused the wrong max_span", args);
  if (outcome.threw) return;
  const bool infinite = ratings.has_inf();
  if (scan.infinite != infinite) fail("scan_ratings", "missed or invented an infinite rating", args);
  if (infinite) return;
  const double present = double(ratings.n_elem) - scan.missing;
  if (scan.missing != double(arma::accu(ratings != ratings)) || double(arma::accu(scan.per_item)) != present ||
      double(arma::accu(scan.per_rater)) != present)
    fail("scan_ratings", "present ratings do not add up", args);
  if (scan.dense) {
    if (arma::accu(scan.counts) != present || scan.counts.n_elem > max_span || scan.counts[0] == 0 ||
        scan.counts[scan.counts.n_elem - 1] == 0 || scan.highest - scan.lowest + 1 != double(scan.counts.n_elem))
      fail("scan_ratings", "dense counts inconsistent", args);
    arma::ivec codes(scan.counts.n_elem);
    std::int32_t used = 0;
    for (arma::uword s = 0; s < codes.n_elem; ++s) codes[s] = used += scan.counts[s] > 0;
    arma::imat coded;
    const Outcome coding = guarded("code_ratings", args, [&] {
      coded = kovrin::code_ratings(table, scan.lowest, codes, kovrin::never_stop);
    });
    if (coding.threw) fail("code_ratings", "refused the ratings of a dense scan: " + coding.message, args);
    for (arma::uword e = 0; e < coded.n_elem; ++e) {
      const bool missing = std::isnan(ratings[e]);
      if (missing != (coded[e] == kovrin::TableView::missing_integer) || (!missing && !(coded[e] >= 1 && coded[e] <= used)))
        fail("code_ratings", "entry " + std::to_string(e) + " coded " + std::to_string(coded[e]), args);
    }
  }
  const arma::vec finite = ratings.elem(arma::find_finite(ratings));
  if (arma::any(arma::abs(finite) > 2147483647.0 || finite != arma::trunc(finite))) return;
  std::vector<std::int32_t> integers(ratings.n_elem);
  for (arma::uword e = 0; e < ratings.n_elem; ++e) {
    integers[e] = std::isnan(ratings[e]) ? kovrin::TableView::missing_integer : std::int32_t(ratings[e]);
  }
  const kovrin::RatingScan again =
      kovrin::scan_ratings(kovrin::TableView(integers.data(), ratings.n_rows, ratings.n_cols),
                           max_span, kovrin::never_stop);
  if (again.dense != scan.dense || again.missing != scan.missing || !arma::all(again.per_item == scan.per_item) ||
      (scan.dense && (again.lowest != scan.lowest || !arma::all(again.counts == scan.counts))))
    fail("scan_ratings", "integer storage scans differently", args);
}

// Numbers coded, by whichever path: each present rating gets its rank among the
// distinct present values (or is its own code), and the scale is those values.
void run_code_numbers(Input& in) {
  const arma::mat ratings = in.matrix(8, max_raters);
  const auto args = "ratings " + describe(ratings);
  kovrin::CodedNumbers coded;
  const Outcome outcome = guarded("code_numbers", args, [&] {
    coded =
        kovrin::code_numbers(kovrin::TableView(ratings.memptr(), ratings.n_rows, ratings.n_cols),
                             std::nullopt, kovrin::never_stop);
  });
  if (outcome.threw) fail("code_numbers", "threw " + outcome.message, args);
  if (coded.infinite != ratings.has_inf()) fail("code_numbers", "missed or invented an infinite rating", args);
  if (coded.infinite) return;
  std::set<double> distinct;
  for (const double v : ratings) {
    if (!std::isnan(v)) distinct.insert(v);
  }
  if (coded.scale.n_elem != distinct.size() || !std::equal(distinct.begin(), distinct.end(), coded.scale.begin()))
    fail("code_numbers", "the scale is not the distinct present values", args);
  for (arma::uword e = 0; e < ratings.n_elem; ++e) {
    const bool missing = std::isnan(ratings[e]);
    const double got = coded.own_index ? ratings[e] : coded.codes[e] == kovrin::missing_code ? nan : coded.codes[e];
    const double want = missing ? nan : double(std::distance(distinct.begin(), distinct.find(ratings[e])) + 1);
    if (!(got == want || (missing && std::isnan(got))))
      fail("code_numbers", "entry " + std::to_string(e) + " coded " + std::to_string(got), args);
  }
}

// Strings of bytes that are often white space, marks, letters or stray bytes, coded
// on their sorted scale: cleaning is stable, the scale strictly ascending and
// cleaned, and each cell's category is its cleaned word (none for a blank).
void run_code_strings(Input& in) {
  static const std::string pieces[] = {" ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF", "a", "b", "\xFF",
                                       "\xC2", "\xA0", "\xE2\x80\xAF", "\x1F"};
  std::vector<std::string> strings(in.size(6));
  for (std::string& s : strings) {
    for (arma::uword n = in.size(5); n > 0; --n) s += pieces[in.byte() % (sizeof pieces / sizeof pieces[0])];
  }
  kovrin::WordTable table;
  for (const std::string& s : strings) table.words.emplace_back(s);
  table.n_rows = in.size(6);
  table.n_cols = in.size(3);
  std::string args = "words";
  for (const std::string& s : strings) args += " [" + s + "]";
  for (arma::uword e = 0; e < table.n_rows * table.n_cols; ++e) {
    const std::uint8_t b = in.byte();
    table.cells.push_back(strings.empty() || b % 8 == 0 ? kovrin::missing_code : std::int32_t(b % strings.size()));
  }
  kovrin::CodedStrings coded;
  const Outcome outcome = guarded("code_strings", args, [&] {
    coded = kovrin::code_strings(table, kovrin::ScaleSource::sorted, {}, kovrin::blank_only(),
                                 kovrin::never_stop);
  });
  if (outcome.threw) fail("code_strings", "threw " + outcome.message, args);
  for (const std::string& s : strings) {
    const std::string_view once = kovrin::trim_rating(s);
    if (kovrin::trim_rating(once) != once) fail("code_strings", "cleaning a cleaned string changes it", args);
  }
  for (std::size_t k = 0; k < coded.scale.size(); ++k) {
    if (coded.scale[k].empty() || kovrin::trim_rating(coded.scale[k]) != coded.scale[k] ||
        (k > 0 && !(coded.scale[k - 1] < coded.scale[k])))
      fail("code_strings", "the scale is not ascending cleaned strings", args);
  }
  for (std::size_t e = 0; e < table.cells.size(); ++e) {
    const std::int32_t cell = table.cells[e];
    const std::string_view cleaned = cell == kovrin::missing_code ? "" : kovrin::trim_rating(strings[std::size_t(cell)]);
    const std::int32_t code = coded.codes[e];
    if (cleaned.empty() ? code != kovrin::missing_code : code < 1 || coded.scale[std::size_t(code - 1)] != cleaned)
      fail("code_strings", "cell " + std::to_string(e) + " coded " + std::to_string(code), args);
  }
}

// The bootstrap's sums: item summaries from any codes (as doubles: NaN missing,
// fractions and extremes refused), any dense values and layers, and streams that are
// mostly valid states; one thread and three give the same bits and the same refusals,
// and the group sums of all items in one group add each item once.
void run_bootstrap(Input& in) {
  const std::uint32_t q = in.count(4);
  const arma::mat codes = in.matrix(8, 4);
  const arma::mat dense = in.matrix(8, 3);
  const arma::vec factor = in.vector(8);
  const arma::vec layer = in.vector(8);
  const int counting = in.integer();
  const std::uint32_t n_layers = in.count(3);
  arma::mat streams(in.byte() < 240 ? 6 : 5, in.size(3));
  for (double& x : streams) x = in.byte() < 250 ? double(in.u32() % 4294944443u) : in.number();
  const auto args = "codes " + describe(codes) + ", dense " + describe(dense) + ", factor " + describe(factor) +
                    ", layer " + describe(layer) + ", q " + std::to_string(q) + ", counting " +
                    std::to_string(counting) + ", layers " + std::to_string(n_layers) + ", streams " +
                    describe(streams);
  const kovrin::TableView table(codes.memptr(), codes.n_rows, codes.n_cols);
  arma::mat single;
  const Outcome one = guarded("bootstrap_sums", args, [&] {
    single = kovrin::bootstrap_sums(dense, table, factor, layer, q, counting, n_layers, streams, 1, kovrin::never_stop);
  });
  arma::mat threaded;
  const Outcome three = guarded("bootstrap_sums", args, [&] {
    threaded = kovrin::bootstrap_sums(dense, table, factor, layer, q, counting, n_layers, streams, 3, kovrin::never_stop);
  });
  check_same("bootstrap_sums", three, arma::vectorise(threaded), one, arma::vectorise(single), args);
  arma::mat once;
  const Outcome grouped = guarded("jackknife_sums", args, [&] {
    once = kovrin::jackknife_sums(dense, table, factor, layer, q, counting, n_layers,
                                  arma::vec(codes.n_rows, arma::fill::ones), 1, kovrin::never_stop);
  });
  if (grouped.threw || dense.n_cols == 0) return;
  double total = 0;
  for (arma::uword i = 0; i < dense.n_rows; ++i) total += dense(i, 0);
  if (!same_bits(once(0, 0), total)) fail("jackknife_sums", "one group does not add each item once", args);
}

// A distribution's cdf at two points and its quantile of one probability: the cdf is
// a probability that does not fall as x rises, its tails add up to 1, and it takes
// the quantile back to p, to the precision the cdf's slope there allows.
void run_distribution(Input& in) {
  const std::uint32_t family = in.byte() % 4;
  const double df1 = in.number();
  const double df2 = in.number();
  const double x = in.number();
  const double y = in.number();
  const double p = in.byte() / 255.0;
  std::ostringstream args;
  args << "family " << family << ", df " << bits_text(df1) << " " << bits_text(df2) << ", x " << bits_text(x) << " "
       << bits_text(y) << ", p " << p;
  arma::vec lower;
  arma::vec upper;
  arma::vec quantile;
  guarded("distribution", args.str(), [&] {
    lower = kovrin::distributions::cdf_values(family, arma::vec{std::fmin(x, y), std::fmax(x, y)}, df1, df2, 1);
    upper = kovrin::distributions::cdf_values(family, arma::vec{std::fmin(x, y), std::fmax(x, y)}, df1, df2, 0);
    quantile = kovrin::distributions::quantile_values(family, arma::vec{p}, df1, df2);
  });
  if (std::isnan(lower[0]) || std::isnan(lower[1])) return;
  for (arma::uword i = 0; i < 2; ++i) {
    if (!(lower[i] >= 0 && lower[i] <= 1 && upper[i] >= 0 && upper[i] <= 1)) fail("distribution", "not a probability", args.str());
    if (std::fabs(lower[i] + upper[i] - 1) > 1e-12) fail("distribution", "tails do not add up to 1", args.str());
  }
  if (lower[0] > lower[1]) fail("distribution", "the cdf falls", args.str());
  const double q = quantile[0];
  // A subnormal quantile keeps too few digits to take back.
  if (!std::isfinite(q) || std::fabs(q) < std::numeric_limits<double>::min() || p == 0 || p == 1) return;
  const double back = kovrin::distributions::cdf_values(family, arma::vec{q}, df1, df2, 1)[0];
  // Between the cdf just below and just above q, widened by rounding.
  const double below = kovrin::distributions::cdf_values(family, arma::vec{std::nextafter(q, -inf)}, df1, df2, 1)[0];
  const double above = kovrin::distributions::cdf_values(family, arma::vec{std::nextafter(q, inf)}, df1, df2, 1)[0];
  // The beta's continued fraction loses about df * 1e-19 relative (see distributions.h).
  // The families without degrees of freedom ignore them, whatever they are.
  const double largest_df = std::fmax(std::isfinite(df1) ? df1 : 0, std::isfinite(df2) ? df2 : 0);
  const double slack = (1e-12 + 1e-19 * std::fmax(largest_df, 0.0)) * p + 1e-300;
  if (!(std::fmin(below, back) - slack <= p && p <= std::fmax(above, back) + slack)) {
    fail("distribution", "the quantile does not invert the cdf", args.str());
  }
}

struct Case {
  const char* name;
  void (*run)(Input&);
};

constexpr Case cases[] = {
    {"nominal", run_disagreement<0>},
    {"absolute", run_disagreement<1>},
    {"quadratic", run_disagreement<2>},
    {"hubert", run_disagreement<3>},
    {"select_disagreement", run_selection},
    {"mus_cohen_cpp", run_mus_cohen},
    {"mus_fleiss_cpp", run_mus_fleiss},
    {"muds_simple_cpp", run_muds},
    {"est_and_sd", run_est_and_sd},
    {"category_pass", run_weights},
    {"complete_pair_terms", run_complete_pairs},
    {"present_means", run_present_means},
    {"scan_ratings", run_scan},
    {"code_numbers", run_code_numbers},
    {"code_strings", run_code_strings},
    {"bootstrap_sums", run_bootstrap},
    {"distribution", run_distribution},
};
constexpr std::size_t n_cases = sizeof cases / sizeof cases[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  cases[in.byte() % n_cases].run(in);
  return 0;
}
