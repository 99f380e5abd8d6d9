/*
 * Builds a benchmark database and the text that belongs to it side by side, from one seed.
 * make_bench_data writes the structure records, then for each record draws values from a single
 * Random, packs them into a DataBody and writes the matching line, taking times, dates, flags and
 * choices back out of the packed bytes. Every draw moves the shared generator state, so adding,
 * dropping or reordering one changes all the data after it. Categories are gathered over all
 * records and stored after the last one.
 */
#include "bench/bench_data.h"

#include <array>
#include <cmath>
#include <string_view>

#include "format/bytes.h"
#include "format/error.h"
#include "format/value_text.h"
#include "testsupport/indexed_db_builder.h"

namespace tab::bench {

using testsupport::DataBody;
using testsupport::DbBuilder;
using testsupport::IndexedDbBuilder;
using testsupport::TestField;

// The state is a plain counter: it grows by an odd constant modulo 2^64, so it passes through all
// 2^64 values before it repeats. The shifts and multiplications scramble only the copy z, never
// the state.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Needs lo <= hi. Widening hi to 64 bits before adding 1 keeps the full 32-bit range from giving a
// divisor of 0. For between(4, 30) the divisor is 27, the remainder 0 to 26 and the result 4 to
// 30.
std::uint32_t Random::between(std::uint32_t lo, std::uint32_t hi) {
  return lo + static_cast<std::uint32_t>(next() % (std::uint64_t{hi} - lo + 1));
}

bool Random::chance(double p) {
  // The top 53 bits fit a double exactly and scale to [0, 1), so p = 0 is never true and p = 1
  // always is. One number is drawn whatever p is.
  return static_cast<double>(next() >> 11) * 0x1.0p-53 < p;
}

namespace {

// Field positions in bench_fields().
enum Field : std::size_t {
  // make_bench_data loops over stretches of this list: kName to kCategory as texts, kPrivate to
  // kBilling as flags, kHome to kOther as choices. A new field has to keep these stretches
  // unbroken and take the same place in bench_fields().
  kName,
  kCompany,
  kAddress,
  kCity,
  kPhone,
  kEmail,
  kComment,
  kDescription,
  kCategory,
  kCallTime,
  kClosingTime,
  kBirthday,
  kLastContact,
  kPrivate,
  kFavourite,
  kArchived,
  kBilling,
  kHome,
  kWork,
  kOther,
  kNote,
  // Set by hand, since five more fields without a name here follow kNote (20) in bench_fields().
  kFieldCount = 26
};

constexpr std::array<std::string_view, 48> kWords = {
    "the",     "order",    "arrived", "late",    "and",     "was",      "sent",    "back",
    "please",  "call",     "before",  "noon",    "meeting", "about",    "invoice", "number",
    "for",     "project",  "review",  "with",    "our",     "team",     "next",    "week",
    "samples", "delivery", "address", "changed", "office",  "closed",   "on",      "friday",
    "contact", "prefers",  "email",   "phone",   "quote",   "accepted", "price",   "list",
    "spare",   "parts",    "repair",  "service", "account", "balance",  "paid",    "in"};

// Words with letters above 0x7F, and one with 0xFF, which is always escaped.
constexpr std::array<std::string_view, 10> kEightBitWords = {
    "caf\xE9",        "M\xFCller", "Z\xFCrich", "S\xE3o Paulo", "na\xEFve",
    "\xC5ngstr\xF6m", "gar\xE7on", "se\xF1or",  "cr\xE8me",     "L\xFF"};

constexpr std::array<std::string_view, 12> kCategories = {
    "Work",   "Family",  "Friends", "Clients", "Suppliers", "Press",
    "Health", "Finance", "Travel",  "School",  "Sports",    "Neighbours"};

constexpr std::array<std::string_view, 12> kFirstNames = {
    "Ada",     "Grace", "Alan",    "Edsger",  "Barbara", "Donald",
    "Frances", "John",  "Ren\xE9", "Jos\xE9", "Zo\xEB",  "Bj\xF6rn"};
// One literal is split because a hex escape takes every hex digit after it: unsplit, the "a" would
// become part of the escape. The last two names bring an apostrophe and quotes into the name
// field.
constexpr std::array<std::string_view, 12> kLastNames = {"Byron",
                                                         "Hopper",
                                                         "Turing",
                                                         "Dijkstra",
                                                         "Liskov",
                                                         "Knuth",
                                                         "Allen",
                                                         "Backus",
                                                         "Dupr\xE9",
                                                         "Garc\xED"
                                                         "a",
                                                         "O'Neil",
                                                         "\"Red\" Miller"};

// Takes one draw. The view points into the array, so the array must outlive it; the word lists
// here are constants and do.
template <std::size_t N>
std::string_view pick(Random& r, const std::array<std::string_view, N>& words) {
  return words[r.next() % N];
}

// Lengths spread over [lo, hi] on a log scale: many short texts, a few long.
std::size_t spread_length(Random& r, std::size_t lo, std::size_t hi) {
  double u = static_cast<double>(r.next() >> 11) * 0x1.0p-53;
  // Computes lo * (hi / lo)^u with u in [0, 1), so lo must be above 0. With 10 and 300, u = 0.5
  // gives 10 * sqrt(30), cut to 54: about half of the lengths lie below that, the rest stretch up
  // towards 300.
  return static_cast<std::size_t>(static_cast<double>(lo) *
                                  std::pow(static_cast<double>(hi) / static_cast<double>(lo), u));
}

void quote_into(std::string& out, const EscapeTable& escapes, std::string_view text) {
  out.push_back(kQuote);
  // The cast maps bytes from 0x80 up to 128 to 255; a plain char may be negative. An empty text
  // still gets its two quotes.
  for (char c : text) out.append(escapes.piece(static_cast<std::uint8_t>(c)));
  out.push_back(kQuote);
}

// Keeps the category list as tabfill builds it from the loaded records:
// ";" + names in the order first met + ";", ";;" for none.
class Categories {
 public:
  // Splits the value at the separators and appends the names not yet listed. Starting from ";;",
  // "Work;Press" makes the list ";Work;" and then ";Work;Press;". An empty value leaves it as it
  // is.
  void add(std::string_view value) {
    std::size_t pos = 0;
    while (pos < value.size()) {
      std::size_t end = value.find(kCategorySeparator, pos);
      std::string pattern(1, kCategorySeparator);
      // With separators on both sides a name matches only as a whole, not inside a longer one. For
      // the last name end is npos, and substr stops at the end of the value.
      pattern.append(value.substr(pos, end - pos));
      pattern += kCategorySeparator;
      if (list_.find(pattern) == std::string::npos) {
        // The list already ends in a separator, so the pattern's own leading one is dropped.
        list_ = list_ == ";;" ? pattern : list_ + pattern.substr(1);
      }
      if (end == std::string_view::npos) break;
      pos = end + 1;
    }
  }
  // The CATEGORY body: the list without its outer separators, then a zero.
  std::string body() const { return list_.substr(1, list_.size() - 2) + '\0'; }

 private:
  // Never shorter than these two separators, so the size() - 2 in body() can't wrap; with no
  // categories the body is the single zero byte.
  std::string list_ = ";;";
};

std::string person_name(Random& r) {
  std::string s(pick(r, kFirstNames));
  s += ' ';
  s += pick(r, kLastNames);
  return s;
}

// The digits go after the prefix s: n = 2 with "+" may give "+07". Each digit costs one draw.
std::string digits(Random& r, std::size_t n, std::string s = {}) {
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + r.between(0, 9)));
  return s;
}

// Draws up to three names and skips repeats, so Work, Press, Work gives "Work;Press", and no draws
// give an empty value.
std::string category_value(Random& r) {
  std::size_t n = r.between(0, 3);
  std::string v;
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view c = pick(r, kCategories);
    // A plain substring search is enough as long as no name in kCategories is part of another.
    if (v.find(c) != std::string::npos) continue;
    if (!v.empty()) v += ';';
    v += c;
  }
  return v;
}

}  // namespace

// Adds whole words until the length is reached, so the text can run over by the last word and what
// follows it. Any text that isn't empty ends in a space or a line end. A length of 0 gives an
// empty text without a draw.
std::string random_text(Random& r, std::size_t length, bool multiline) {
  std::string s;
  bool sentence_start = true;
  while (s.size() < length) {
    std::uint32_t roll = r.between(0, 999);
    // One roll out of 1000 settles the kind of word: 0 to 29 an 8-bit word, 30 to 59 a quoted one,
    // 60 a backslash and n, 61 a tab, the rest plain.
    std::string word(roll < 30 ? pick(r, kEightBitWords) : pick(r, kWords));
    // Has to come before the quotes are added, or word[0] would be the quote. Only a to z are
    // changed; 8-bit letters stay as they are.
    if (sentence_start && word[0] >= 'a' && word[0] <= 'z')
      word[0] = static_cast<char>(word[0] - 32);
    sentence_start = false;
    if (roll >= 30 && roll < 60) word = "\"" + word + "\"";
    if (roll == 60) word += "\\n";  // a literal backslash and n
    if (roll == 61) word += '\t';
    s += word;
    std::uint32_t end = r.between(0, 99);
    // Out of 100: 8 commas, 8 full stops and, when multiline, 3 LF and 1 CR LF line ends. Without
    // multiline those last 4 become spaces.
    if (end < 8) {
      s += ", ";
    } else if (end < 16) {
      s += ". ";
      sentence_start = true;
    } else if (multiline && end < 19) {
      s += ".\n";
      sentence_start = true;
    } else if (multiline && end == 19) {
      s += ".\r\n";
      sentence_start = true;
    } else {
      s += ' ';
    }
  }
  return s;
}

std::vector<TestField> bench_fields() {
  using testsupport::category_field;
  using testsupport::choice_field;
  using testsupport::date_field;
  using testsupport::flag_field;
  using testsupport::note_field;
  using testsupport::text_field;
  using testsupport::time_field;
  // Works on its own copy of the field and replaces only the type; the rest stays as text_field
  // set it.
  auto typed = [](TestField f, std::uint8_t type) {
    f.type = type;
    return f;
  };
  // The order is that of the Field enum. The number after each name grows by 2 per field and by 4
  // after a date; the four flags share 30 and differ in their masks, the three choices share 32
  // and differ in their last number.
  std::vector<TestField> fs = {
      text_field("&Name", 0),
      typed(text_field("&Company", 2), 3),
      typed(text_field("&Address", 4), 4),
      typed(text_field("C&ity", 6), 5),
      typed(text_field("&Phone", 8), 13),
      typed(text_field("&Email", 10), 15),
      text_field("Co&mment", 12),
      text_field("&Description", 14),
      category_field("C&ategory", 16),
      time_field("Call &time", 18),
      time_field("Closing time", 20),
      date_field("&Birthday", 22),
      date_field("&Last contact", 26),
      flag_field("&Private", 30, 0x0001, 0),
      flag_field("&Favourite", 30, 0x0100),
      flag_field("A&rchived", 30, 0x8000),
      flag_field("Billing", 30, 0x0002),
      choice_field("&Home", 32, 1),
      choice_field("&Work", 32, 2),
      choice_field("&Other", 32, 3),
      note_field("&Note", 34),
      {11, 36, 0, 0, "Heading", {}},
      {12, 38, 0, 0, "Separator", {}},
      {14, 40, 0, 0, "Spacer", {}},
      {2, 42, static_cast<std::uint8_t>(kNoDataFlag | kIndirectFlag), 0, "Hidden", {}},
      {20, 44, 0, 0, "Plug-in data", {}},
  };
  return fs;
}

BenchData make_bench_data(const BenchDataOptions& options) {
  const std::vector<TestField> fields = bench_fields();
  static_assert(kFieldCount == 26);
  const EscapeTable escapes(false);
  Random r(options.seed);
  BenchData out;
  // Header bytes 14 and 15 are carried over unchanged by both programs.
  IndexedDbBuilder file(DbBuilder().header_byte(14, 0x5A).bytes());
  Categories categories;

  // Structure records: field definitions, a viewpoint table and a record of
  // the owning application.
  bool first_name = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    file.record(kTypeFieldDef, static_cast<std::uint16_t>(i), fields[i].body(), 0);
    const FieldDef def = fields[i].def();
    // These fields get a definition record but no column, so the record lines below must leave out
    // the same ones.
    if (def.no_data() || def.type() >= kFieldFirstAppDefined) continue;
    if (!first_name) out.text += kSeparator;
    first_name = false;
    quote_into(out.text, escapes, def.name());
  }
  out.text += '\n';
  file.record(kTypeViewpoint, 0, std::string_view("\xFF\xFF", 2), 0);
  file.record(20, 0, "plug-in state", 0);

  // Only the entries kName to kCategory are used. Each of them is set anew for every record, so
  // nothing carries over from the one before.
  std::array<std::string, kFieldCount> texts;
  // Counts notes, not records: if records 0 and 2 have a note and record 1 has none, they refer to
  // 0, kNoNote and 1.
  std::uint16_t next_note = 0;
  for (std::size_t n = 0; n < options.records; ++n) {
    texts[kName] = person_name(r);
    texts[kCompany] = r.chance(0.3) ? "" : random_text(r, r.between(4, 30), false);
    texts[kAddress] = std::to_string(r.between(1, 400)) + " " + random_text(r, 20, false);
    texts[kCity] = std::string(pick(r, kEightBitWords)) + " " + std::string(pick(r, kWords));
    texts[kPhone] =
        r.chance(0.1) ? "" : digits(r, 2, "+") + " " + digits(r, 3) + "-" + digits(r, 4);
    texts[kEmail] = r.chance(0.2) ? "" : std::string(pick(r, kWords)) + "@example.org";
    texts[kComment] = r.chance(0.4) ? "" : random_text(r, spread_length(r, 10, 300), false);
    // Makes up most of a typical record: never empty, with half of the lengths asked for under
    // about 1,670 bytes and the longest near 7,000.
    texts[kDescription] = random_text(r, spread_length(r, 400, 7000), true);
    texts[kCategory] = category_value(r);
    categories.add(texts[kCategory]);

    // With note_on_every_record set, the draw is skipped, so the same seed gives different data
    // from here on, not just more notes.
    const bool has_note = options.note_on_every_record || r.chance(0.5);
    std::string note;
    if (has_note) {
      note = random_text(r, spread_length(r, 100, 4000), true);
      file.record(kTypeNote, next_note, note);
    }

    DataBody body(fields);
    for (std::size_t f = kName; f <= kCategory; ++f) body.text(f, texts[f]);
    for (std::size_t f : {kCallTime, kClosingTime}) {
      // 1439 is 23 * 60 + 59, the last minute of a day.
      body.time(f, r.chance(0.7) ? static_cast<std::uint16_t>(r.between(0, 1439)) : kNoTime);
    }
    for (std::size_t f : {kBirthday, kLastContact}) {
      if (r.chance(0.8)) {
        body.date(f, static_cast<int>(r.between(1900, 2099)), static_cast<int>(r.between(1, 12)),
                  static_cast<int>(r.between(1, 31)));
      } else {
        body.no_date(f);
      }
    }
    for (std::size_t f = kPrivate; f <= kBilling; ++f) body.flag(f, r.chance(0.5));
    const std::uint32_t choice = r.between(0, 3);  // 0: none of the three
    // 1, 2 and 3 map to kHome, kWork and kOther: a choice of 2 gives kHome + 1.
    if (choice != 0) body.choice(kHome + choice - 1);
    body.note(kNote, has_note ? next_note : kNoNote);
    // The length is known only once the body is packed, and the record header counts towards the
    // limit. The note doesn't, as it has a record of its own.
    if (body.bytes().size() + kRecordHeaderSize > kMaxRecordLength) {
      throw Error("record " + std::to_string(n) + " too long");
    }
    file.record(kTypeData, static_cast<std::uint16_t>(n), body.bytes());

    // Its line, as tabspill writes it.
    const std::string& b = body.bytes();
    for (std::size_t f = kName; f <= kCategory; ++f) {
      quote_into(out.text, escapes, texts[f]);
      out.text += kSeparator;
    }
    for (std::size_t f : {kCallTime, kClosingTime}) {
      // Read back from the packed body, so the line shows what the record holds, also where no
      // time was set.
      out.text += time_text(*read_word(fields[f].def(), b));
      out.text += kSeparator;
    }
    for (std::size_t f : {kBirthday, kLastContact}) {
      out.text += date_text(*read_date(fields[f].def(), b));
      out.text += kSeparator;
    }
    for (std::size_t f = kPrivate; f <= kBilling; ++f) {
      out.text += *read_flag(fields[f].def(), b) ? '1' : '0';
      out.text += kSeparator;
    }
    for (std::size_t f = kHome; f <= kOther; ++f) {
      // At most one of the three columns is 1: kWork gives 0,1,0.
      out.text += *read_choice(fields[f].def(), b) ? '1' : '0';
      out.text += kSeparator;
    }
    // Without a note the string is still empty and the column is an empty pair of quotes.
    quote_into(out.text, escapes, note);
    out.text += ",,,\n";  // the three fields without a stored value

    if (has_note) {
      // Moves on only now, because the NOTE record and the reference in the DATA record must use
      // the same number.
      ++next_note;
      ++out.notes;
    }
  }
  // Has to wait until every record has added its categories.
  file.record(kTypeCategory, 0, categories.body());
  out.database = file.finish();
  out.index_entries = file.entries();
  return out;
}

}  // namespace tab::bench
