/*
 * Turns a table of word positions into category codes and tallies. Each word is first cleaned and
 * matched against the missing codes, giving either a text id or a negative mark; the distinct
 * texts or the caller's categories then make the scale, and each word gets its code from it. Only
 * after that are the cells read, column by column, with one lookup per cell. The texts are views
 * of the caller's characters throughout, and are copied into strings only for the result.
 */
#include "coding/strings.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "coding/numbers.h"
#include "coding/sort_polled.h"
#include "items/table.h"

namespace kovrin {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The white space beyond ASCII, in UTF-8.
constexpr std::string_view wide_spaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The size test must come first: with a longer suffix the unsigned subtraction would wrap and
// substr would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The length in bytes of the white-space code point that opens text (at_start) or
// closes it, or 0.
std::size_t space_at(std::string_view text, bool at_start) {
  if (text.empty()) return 0;
  const auto edge = static_cast<unsigned char>(at_start ? text.front() : text.back());
  // In UTF-8 a byte below 0x80 is a whole code point, so the list of longer encodings matters only
  // for the other bytes.
  if (edge < 0x80) return ascii_space(edge) ? 1 : 0;
  for (const std::string_view space : wide_spaces) {
    if (at_start ? starts_with(text, space) : ends_with(text, space)) return space.size();
  }
  return 0;
}

// Distinct strings, each with its position in the order first met.
class Dictionary {
 public:
  explicit Dictionary(std::size_t size = 0) { ids_.reserve(size); }
  std::int32_t insert(std::string_view s) {
    // The id is the number of entries before the insertion, and emplace leaves a known string's id
    // alone, so entries_[id] is the string itself: "a", "b", "a" give 0, 1, 0.
    const auto [at, added] = ids_.emplace(s, std::int32_t(entries_.size()));
    if (added) entries_.push_back(s);
    return at->second;
  }
  // The position of s, or -1.
  std::int32_t find(std::string_view s) const {
    const auto at = ids_.find(s);
    return at == ids_.end() ? -1 : at->second;
  }
  const std::vector<std::string_view>& entries() const { return entries_; }

 private:
  std::unordered_map<std::string_view, std::int32_t> ids_;
  std::vector<std::string_view> entries_;
};

std::vector<std::string_view> scale_of(ScaleSource source, const std::vector<std::string_view>& texts,
                                       const std::vector<std::string_view>& categories, const MissingCodes& codes,
                                       StopPoll& poll) {
  switch (source) {
    case ScaleSource::sorted: {
      // The texts are already distinct, as sort_polled expects, and hold no missing code, since
      // words that match one are never inserted.
      std::vector<std::string_view> sorted = texts;
      sort_polled(sorted, poll);
      return sorted;
    }
    case ScaleSource::given:
    case ScaleSource::ordered:
      return categories;
    case ScaleSource::declared: {
      Dictionary levels;
      for (const std::string_view level : categories) {
        const std::string_view cleaned = trim_rating(level);
        // With the blank as missing code, the levels " a", "", "a", "b" leave the scale "a", "b".
        if (codes.find(cleaned) < 0) levels.insert(cleaned);
      }
      return levels.entries();
    }
  }
  throw std::invalid_argument("code_strings(): unknown source of the scale");
}

}  // namespace

const std::vector<std::string_view>& blank_only() {
  static const std::vector<std::string_view> blank = {""};
  return blank;
}

MissingCodes::MissingCodes(const std::vector<std::string_view>& codes) : n_codes_(codes.size()) {
  // emplace keeps the first position of codes that clean alike: "NA", " NA ", "." are stored as NA
  // at 0 and "." at 2, while size() stays 3. The keys view the caller's characters, which must
  // outlive this object.
  for (std::size_t c = 0; c < codes.size(); ++c) positions_.emplace(trim_rating(codes[c]), std::int32_t(c));
}

std::int32_t MissingCodes::find(std::string_view cleaned) const {
  const auto at = positions_.find(cleaned);
  return at == positions_.end() ? -1 : at->second;
}

// Marks between leading spaces go too, so that a cleaned string cleans to itself.
std::string_view trim_rating(std::string_view text) {
  // Each round drops one mark or one space, so any mixture of them goes. The loop for the end
  // knows only spaces, so a mark there stays.
  for (;;) {
    const std::size_t n = starts_with(text, byte_order_mark) ? byte_order_mark.size() : space_at(text, true);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (const std::size_t n = space_at(text, false)) text.remove_suffix(n);
  return text;
}

CodedStrings code_strings(const WordTable& table, ScaleSource source, const std::vector<std::string_view>& categories,
                          const std::vector<std::string_view>& missing_codes, StopCheck stop) {
  // Multiplied as doubles so that a wrapped integer product can't pass for a match; the cell loop
  // relies on this size for its indexing.
  if (double(table.cells.size()) != double(table.n_rows) * double(table.n_cols)) {
    throw std::invalid_argument("code_strings(): the table needs one cell per row and column");
  }
  const bool cleaned = source != ScaleSource::ordered;
  // Ordered levels get an empty set of codes, so find gives -1 for every word and even a blank is
  // an ordinary text.
  const MissingCodes codes(cleaned ? missing_codes : std::vector<std::string_view>());
  // Each word's text among the distinct cleaned ones, or -1 - c for missing code c.
  StopPoll poll(std::move(stop));
  // Made at its largest size: a rehash of millions of texts is one step no check splits.
  Dictionary texts(table.words.size());
  std::vector<std::int32_t> text_of_word(table.words.size());
  for (std::size_t w = 0; w < table.words.size(); ++w) {
    poll(1);
    const std::string_view text = cleaned ? trim_rating(table.words[w]) : table.words[w];
    const std::int32_t code = codes.find(text);
    // The sign tells the two cases apart: code 0 becomes -1 and code 2 becomes -3, while text ids
    // start at 0.
    text_of_word[w] = code < 0 ? texts.insert(text) : -1 - code;
  }
  const std::vector<std::string_view> scale = scale_of(source, texts.entries(), categories, codes, poll);
  Dictionary positions(scale.size());
  for (const std::string_view category : scale) {
    poll(1);
    positions.insert(category);
  }
  // A word's code: 1..K, missing_code for a missing code, 0 off the scale.
  std::vector<std::int32_t> code_of_word(table.words.size(), missing_code);
  for (std::size_t w = 0; w < table.words.size(); ++w) {
    poll(1);
    if (text_of_word[w] < 0) continue;
    // find gives -1 for a text off the scale, which the added 1 turns into 0; on the scale "a",
    // "b", the text "b" gets 2.
    code_of_word[w] = positions.find(texts.entries()[std::size_t(text_of_word[w])]) + 1;
  }

  CodedStrings out;
  out.codes.set_size(table.n_rows, table.n_cols);
  out.per_item.zeros(table.n_rows);
  out.per_rater.zeros(table.n_cols);
  std::vector<double> counts(scale.size(), 0.0);
  std::vector<std::int32_t> outside;  // text ids
  std::vector<double> by_code(codes.size(), 0.0);
  double present = 0;
  const auto n_words = std::int64_t(table.words.size());
  for (arma::uword j = 0; j < table.n_cols; ++j) {
    const std::int32_t* cells = table.cells.data() + j * table.n_rows;
    // Within this loop the name hides the MissingCodes object above.
    std::int32_t* codes = out.codes.colptr(j);
    std::int32_t rated = 0;
    poll.blocks(table.n_rows, 1, [&](arma::uword begin, arma::uword end) {
      for (arma::uword i = begin; i < end; ++i) {
        const std::int32_t cell = cells[i];
        // Set before any test, because set_size leaves the matrix uninitialised and the branches
        // for missing and off-scale ratings write no code.
        codes[i] = missing_code;
        if (cell == missing_code) continue;
        if (cell < 0 || cell >= n_words) throw std::invalid_argument("code_strings(): a cell outside the words");
        const std::int32_t code = code_of_word[std::size_t(cell)];
        if (code == missing_code) {
          // Undoes the mark: -3 gives -1 + 3 = 2, the position of the missing code.
          ++by_code[std::size_t(-1 - text_of_word[std::size_t(cell)])];
        } else if (code == 0) {
          const std::int32_t text = text_of_word[std::size_t(cell)];
          // The search is linear but over at most outside_kept ids, and is skipped once the list
          // is full. Comparing text ids makes words that clean alike count as one.
          if (outside.size() < outside_kept && std::find(outside.begin(), outside.end(), text) == outside.end()) {
            outside.push_back(text);
          }
        } else {
          codes[i] = code;
          ++counts[std::size_t(code - 1)];
          ++out.per_item[i];
          ++rated;
        }
      }
    });
    out.per_rater[j] = rated;
    present += rated;
  }
  // Everything not on the scale is in this difference: empty cells, missing codes and off-scale
  // ratings alike.
  out.missing = double(table.n_rows) * double(table.n_cols) - present;
  out.missing_by_code = std::move(by_code);
  for (const std::string_view category : scale) out.scale.emplace_back(category);
  for (const std::int32_t text : outside) out.outside.emplace_back(texts.entries()[std::size_t(text)]);
  const arma::vec all_counts(counts);
  // Taken from all_counts, not out.counts, which stays empty when no rating is present; in that
  // case every declared level is listed as unused.
  if (source == ScaleSource::declared || source == ScaleSource::ordered) out.unused = arma::find(all_counts == 0);
  if (present > 0) out.counts = all_counts;
  return out;
}

}  // namespace kovrin
