// The published tables under inst/extdata, read as read.csv(na.strings = "") reads
// them and fitted by the core alone, give the bits R gives (extdata-fits.csv, which
// the R suite checks against R).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kovrin.h"

namespace {

using Row = std::vector<std::optional<std::string>>;

// One CSV line: fields quoted or not; an empty field is missing, as na.strings = "".
Row split_line(const std::string& line) {
  Row fields;
  std::string field;
  bool quoted = false;
  // The loop runs one step past the end and reads a made-up comma there, so the last field is
  // closed by the same branch as the others: "a,b" gives two fields, "a," gives "a" and a missing
  // one, and an empty line gives a single missing field.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ',';
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character. The extra step over its
      // second half keeps that half from closing the field, so "a""b" in quotes reads as a"b.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Quoting is not remembered once the field is read, so a quoted empty field is missing too.
      fields.push_back(field.empty() ? std::nullopt : std::optional<std::string>(field));
      field.clear();
    } else if (c != '\r') {
      // Carriage returns outside quotes are dropped, so files with CRLF line ends read like those
      // with LF.
      field += c;
    }
  }
  return fields;
}

// Fields are matched to names by position, and callers index a row by header position, so each row
// needs at least as many fields as the header.
struct Csv {
  std::vector<std::string> names;
  std::vector<Row> rows;
};

// ASSERT_TRUE cannot be used in a function that returns a value, so a file that does not open is
// recorded as a failure and reading goes on, giving one empty name and no rows.
Csv read_csv(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  Csv csv;
  std::string line;
  std::getline(in, line);
  for (const auto& name : split_line(line)) csv.names.push_back(name.value_or(""));
  while (std::getline(in, line)) csv.rows.push_back(split_line(line));
  return csv;
}

// A table coded as kovrin codes it: its codes, its scale's values (1..K for strings)
// and, for counts, the counts themselves.
struct Coded {
  // One row per item and one column per rater, with missing_code where there is no rating. The
  // test leaves it empty for tables of counts, which fill only values.
  arma::imat codes;
  arma::vec values;
  bool numeric = false;
};

// Missing cells do not count against a column, so a column without ratings is numeric; a single
// present cell that read_decimal refuses makes it text.
bool column_is_numeric(const Csv& csv, std::size_t j) {
  for (const Row& row : csv.rows) {
    if (row[j] && !kovrin::read_decimal(*row[j])) return false;
  }
  return true;
}

// The rows and raters with a rating, as the R binding drops the others.
arma::imat drop_unrated(const arma::imat& codes) {
  // Both index lists come from the full matrix. One pass is enough: a dropped row holds no
  // ratings, so dropping it cannot leave a kept column without one, and the same holds the other
  // way round.
  std::vector<arma::uword> rows, cols;
  for (arma::uword i = 0; i < codes.n_rows; ++i) {
    if (arma::any(codes.row(i) != kovrin::missing_code)) rows.push_back(i);
  }
  for (arma::uword j = 0; j < codes.n_cols; ++j) {
    if (arma::any(codes.col(j) != kovrin::missing_code)) cols.push_back(j);
  }
  return codes.submat(arma::uvec(rows), arma::uvec(cols));
}

Coded code_table(const Csv& csv, const std::string& items) {
  std::vector<std::size_t> raters;
  for (std::size_t j = 0; j < csv.names.size(); ++j) {
    if (csv.names[j] != items) raters.push_back(j);
  }
  const arma::uword n = csv.rows.size();
  bool numeric = true;
  // All raters share one scale, so one text column makes the whole table be coded as strings.
  for (std::size_t j : raters) numeric &= column_is_numeric(csv, j);
  Coded coded;
  coded.numeric = numeric;
  if (numeric) {
    arma::mat table(n, raters.size());
    for (arma::uword i = 0; i < n; ++i) {
      for (arma::uword c = 0; c < raters.size(); ++c) {
        // The dereference of read_decimal relies on column_is_numeric having accepted every
        // present cell of these columns.
        const auto& cell = csv.rows[i][raters[c]];
        table(i, c) = cell ? *kovrin::read_decimal(*cell) : arma::datum::nan;
      }
    }
    const kovrin::CodedNumbers numbers = kovrin::code_numbers(
        kovrin::TableView(table.memptr(), n, table.n_cols), std::nullopt, kovrin::never_stop);
    // With own_index set, the ratings themselves serve as codes and are taken from the table;
    // otherwise code_numbers supplies the codes.
    coded.codes = numbers.own_index ? arma::conv_to<arma::imat>::from(table) : numbers.codes;
    // NaN has no integer value, so whatever the conversion left in those cells is overwritten with
    // the missing code.
    if (numbers.own_index) coded.codes.elem(arma::find_nonfinite(table)).fill(kovrin::missing_code);
    coded.values = numbers.scale;
  } else {
    kovrin::WordTable words;
    // The strings are all stored before words takes any of them, since growing the vector could
    // move them and leave views into them dangling.
    std::vector<std::string> storage;
    for (arma::uword c = 0; c < raters.size(); ++c) {
      for (arma::uword i = 0; i < n; ++i) storage.push_back(csv.rows[i][raters[c]].value_or(""));
    }
    for (const std::string& s : storage) words.words.push_back(s);
    for (arma::uword c = 0; c < raters.size(); ++c) {
      for (arma::uword i = 0; i < n; ++i) {
        // Words were stored column by column, one per cell and without merging repeats, so the
        // cell of row i and rater c is word c * n + i: with 10 rows, row 3 of rater 2 is word 23.
        // A missing cell's placeholder word is never referred to.
        words.cells.push_back(csv.rows[i][raters[c]] ? std::int32_t(c * n + i) : kovrin::missing_code);
      }
    }
    words.n_rows = n;
    words.n_cols = raters.size();
    // The reader treats only empty fields as missing, so texts such as NA or a lone dot arrive
    // here as words and are passed on as missing markers.
    const std::vector<std::string_view> na{"", "NA", "N/A", "n/a", "."};
    const kovrin::CodedStrings strings =
        kovrin::code_strings(words, kovrin::ScaleSource::sorted, {}, na, kovrin::never_stop);
    coded.codes = strings.codes;
    coded.values = arma::regspace(1, double(strings.scale.size()));
  }
  // The scale needs no update afterwards, because the dropped rows and raters hold no ratings.
  coded.codes = drop_unrated(coded.codes);
  return coded;
}

const std::map<std::string, std::uint32_t> weighting_codes = {
    {"none", 0}, {"linear", 1}, {"quadratic", 2}, {"ordinal", 3},
    {"radical", 4}, {"ratio", 5}, {"circular", 6}, {"bipolar", 7}};

// Chooses the core routine and the matrix it gets: the scale's values as a single column where the
// chance term works from values, otherwise a weight matrix. An unknown name makes a map's at()
// throw, which fails the test.
kovrin::Fit fit_case(const std::string& coefficient, const std::string& weighting, const kovrin::Profiles& profiles,
                     const Coded& coded) {
  kovrin::PooledOptions options;
  // This branch has to return before weighting_matrix is reached, because "interval" and "nominal"
  // have no entry in weighting_codes.
  if (coefficient == "krippendorff_alpha") {
    const std::map<std::string, kovrin::PooledChance> metrics = {
        {"nominal", kovrin::PooledChance::coincidence_nominal},
        {"interval", kovrin::PooledChance::coincidence_interval},
        {"ratio", kovrin::PooledChance::coincidence_ratio},
        {"ordinal", kovrin::PooledChance::coincidence_ordinal}};
    options.chance = metrics.at(weighting);
    return kovrin::pooled_coefficient(profiles, arma::mat(coded.values), options,
                                      kovrin::never_stop);
  }
  // Fleiss' kappa under linear and quadratic weights finishes from the scale's values.
  if (coefficient == "fleiss_kappa" && (weighting == "linear" || weighting == "quadratic")) {
    options.chance = weighting == "linear" ? kovrin::PooledChance::fleiss_linear : kovrin::PooledChance::fleiss_quadratic;
    return kovrin::pooled_coefficient(profiles, arma::mat(coded.values), options, kovrin::never_stop);
  }
  const arma::mat w = kovrin::weighting_matrix(weighting_codes.at(weighting), coded.values);
  // These two are fitted from the table of codes, not from the profiles, so they cannot be used
  // for a table of counts, whose codes are empty.
  if (coefficient == "conger_kappa" || coefficient == "cohen_kappa") {
    return kovrin::cohen_kernel_fit(
        kovrin::TableView(coded.codes.memptr(), coded.codes.n_rows, coded.codes.n_cols), w, options,
        1, kovrin::never_stop);
  }
  const std::map<std::string, kovrin::PooledChance> chances = {
      {"percent_agreement", kovrin::PooledChance::none}, {"gwet_ac", kovrin::PooledChance::gwet},
      {"brennan_prediger", kovrin::PooledChance::uniform}, {"fleiss_kappa", kovrin::PooledChance::fleiss},
      {"scott_pi", kovrin::PooledChance::fleiss}};
  options.chance = chances.at(coefficient);
  return kovrin::pooled_coefficient(profiles, w, options, kovrin::never_stop);
}

// strtod reads hexadecimal floats, such as 0x1.8p+1 for 3, without decimal rounding.
double from_hex(const std::string& text) { return text == "NA" ? arma::datum::nan : std::strtod(text.c_str(), nullptr); }

// NaN equals nothing, itself included, so an expected NaN needs its own check. Other values must
// be equal with no tolerance.
void expect_bits(double actual, const std::string& expected, const std::string& what) {
  const double e = from_hex(expected);
  if (std::isnan(e)) {
    EXPECT_TRUE(std::isnan(actual)) << what;
  } else {
    EXPECT_EQ(actual, e) << what << ": " << std::hexfloat << actual << " against " << e;
  }
}

// Each row of the fits table is one case: file, item column, coefficient, weighting, then
// estimate, standard error, lower and upper limit and p-value. Only the item column may be empty;
// an undefined result must be written as NA, since the other fields are dereferenced unchecked.
TEST(Extdata, TheCoreAloneGivesRsBits) {
  const std::string extdata = KOVRIN_EXTDATA;
  const Csv fits = read_csv(KOVRIN_FITS);
  ASSERT_FALSE(fits.rows.empty());
  for (const Row& row : fits.rows) {
    const std::string file = *row[0];
    const std::string items = row[1].value_or("");
    const std::string coefficient = *row[2];
    const std::string weighting = *row[3];
    const std::string what = file + " " + coefficient + " " + weighting;
    const Csv data = read_csv(extdata + "/" + file);
    kovrin::Profiles profiles;
    Coded coded;
    if (items == "counts") {
      // Here every column is a category and none names the items, so each cell must be present and
      // numeric.
      arma::mat counts(data.rows.size(), data.names.size());
      for (arma::uword i = 0; i < counts.n_rows; ++i) {
        for (arma::uword j = 0; j < counts.n_cols; ++j) counts(i, j) = *kovrin::read_decimal(*data.rows[i][j]);
      }
      profiles =
          kovrin::count_profiles(kovrin::TableView(counts.memptr(), counts.n_rows, counts.n_cols),
                                 false, kovrin::never_stop);
      // Categories take their column position as value, so four columns give 1, 2, 3, 4.
      coded.values = arma::regspace(1, double(counts.n_cols));
    } else {
      coded = code_table(data, items);
      profiles = kovrin::table_profiles(
          kovrin::TableView(coded.codes.memptr(), coded.codes.n_rows, coded.codes.n_cols),
          std::uint32_t(coded.values.n_elem), false, 1, kovrin::never_stop);
    }
    const kovrin::Fit fit = fit_case(coefficient, weighting, profiles, coded);
    expect_bits(fit.inference.estimate, *row[4], what + " estimate");
    expect_bits(fit.inference.se, *row[5], what + " se");
    expect_bits(fit.inference.interval.lower, *row[6], what + " lower");
    expect_bits(fit.inference.interval.upper, *row[7], what + " upper");
    expect_bits(fit.inference.p_value, *row[8], what + " p-value");
  }
}

}  // namespace
