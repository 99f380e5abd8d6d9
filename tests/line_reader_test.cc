/*
 * Checks how LineReader splits text into lines of values, resolves escapes, quotes and
 * continuations, counts lines and refuses bad input. A text goes into a StringSource, which hands
 * it over in pieces of a chosen size, and a LineReader is called until it reports the end; helpers
 * gather the values, line counters or messages for comparison. The same text is often read in
 * several piece sizes and block scans, since the result must not depend on where a piece or block
 * ends. A refused line must be skipped before reading goes on, and a failed read cannot be
 * skipped.
 */
#include "loader/input/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "format/error.h"
#include "testsupport/error_of.h"
#include "testsupport/memory_io.h"
#include "testsupport/value_transcript.h"

namespace tab {
namespace {

using Lines = std::vector<std::vector<std::string>>;

struct Read {
  Lines lines;
  std::vector<long> counters;  // line counter after each line
};

Read read_all(const std::string& text, std::size_t piece = std::string::npos) {
  StringSource source(text, piece);
  LineReader reader(source, "input");
  Read r;
  while (reader.read_line()) {
    r.lines.push_back(testsupport::line_texts(reader));
    r.counters.push_back(reader.line_counter());
  }
  // One more count after the end, so counters is one longer than lines. It shows lines that gave
  // no values: for two comment lines there is no entry in lines and the counter stands at 2.
  r.counters.push_back(reader.line_counter());
  return r;
}

struct Case {
  const char* name;
  std::string text;
  Lines lines;
  std::vector<long> counters;
};

TEST(LineReader, TableOfInputs) {
  const std::vector<Case> cases = {
      {"quoted part with comma", "a,\"b,c\",d\n", {{"a", "b,c", "d"}}, {1, 1}},
      {"quotes inside a value", "ab\"c,d\"e\n", {{"abc,de"}}, {1, 1}},
      {"octal and hex", "\\101,\\x41,\\x4a,\\x4A\n", {{"A", "A", "J", "J"}}, {1, 1}},
      {"other escapes", "\\n\\r\\\\\\\"\\,\\q\n", {{"\n\r\\\",q"}}, {1, 1}},
      {"escaped backslashes before escape letters and digits",
       "\\\\n\\\\\\\\r\\\\101,\\\\\\101\n",
       {{"\\n\\\\r\\101", "\\A"}},
       {1, 1}},
      {"octal limits", "\\000x,\\377,\\040\n", {{"", "\xFF", " "}}, {1, 1}},
      {"zero byte ends the text", "a\\000b,c\n", {{"a", "c"}}, {1, 1}},
      {"continuation", "ab\\\ncd,e\n", {{"abcd", "e"}}, {2, 2}},
      {"continuation with CR", "ab\\\r\ncd\n", {{"abcd"}}, {2, 2}},
      {"CR LF line ends", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}, {1, 2, 2}},
      {"comments and blank lines", ";x\n\n\r\n;y,z\na\n", {{"a"}}, {5, 5}},
      {"semicolon inside a line", "a;b\n", {{"a;b"}}, {1, 1}},
      {"lone comma", ",\n", {{"", ""}}, {1, 1}},
      {"empty quoted value", "\"\"\n", {{""}}, {1, 1}},
      {"byte 0xFF is data",
       "a\xFF"
       "b\n",
       {{"a\xFF"
         "b"}},
       {1, 1}},
      {"last line without LF", "a\nb,c", {{"a"}, {"b", "c"}}, {1, 2, 2}},
      {"backslash at end of input", "ab\\", {{"ab"}}, {1, 1}},
      {"lone CR line ends",
       "&Name,&Phone\rAlice,111\rZed,222\r",
       {{"&Name", "&Phone"}, {"Alice", "111"}, {"Zed", "222"}},
       {1, 2, 3, 3}},
      {"CRs before LF are one line end", "a\r\r\nb\r\r\n", {{"a"}, {"b"}}, {1, 2, 2}},
      {"CRs without LF each end a line", "a\r\r\rb\n", {{"a"}, {"b"}}, {1, 4, 4}},
      {"lone CRs before the first line", "\r\ra\n", {{"a"}}, {3, 3}},
      {"comment ended by lone CR", ";c\ra\r", {{"a"}}, {2, 2}},
      {"continuation by lone CR", "ab\\\rcd\n", {{"abcd"}}, {2, 2}},
      {"continuation, then a lone CR ends the line", "ab\\\r\rcd\n", {{"ab"}, {"cd"}}, {2, 3, 3}},
      {"byte order mark before the first line", "\xEF\xBB\xBF;c\n&Name\n", {{"&Name"}}, {2, 2}},
      {"byte order mark only at the start",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {{"a"},
        {"\xEF\xBB\xBF"
         "b"}},
       {1, 2, 2}},
      {"part of a byte order mark is data", "\xEF\xBBx,\xEF\n", {{"\xEF\xBBx", "\xEF"}}, {1, 1}},
      {"first byte of a byte order mark alone", "\xEF", {{"\xEF"}}, {1, 1}},
      {"only comments", ";a\n;b", {}, {2}},
      {"empty input", "", {}, {0}},
  };
  for (const Case& c : cases) {
    // One- and two-byte pieces part a CR from its LF, a backslash from its escape and a byte order
    // mark in the middle.
    for (std::size_t piece : {std::string::npos, std::size_t{1}, std::size_t{2}}) {
      Read r = read_all(c.text, piece);
      EXPECT_EQ(r.lines, c.lines) << c.name << " piece " << piece;
      EXPECT_EQ(r.counters, c.counters) << c.name << " piece " << piece;
    }
  }
}

// Runs of ordinary bytes are taken in blocks: each mark must end the run
// wherever it lies in a block, also when the input comes in pieces.
TEST(LineReader, MarksAtEveryPlaceOfALongRun) {
  const std::string run(40, 'a');
  for (std::size_t k = 1; k < run.size(); ++k) {
    const std::string before = run.substr(0, k), after = run.substr(k);
    // A quote or an escaped ordinary letter ends the run of bytes but not the value: both parts
    // must be joined again without the quotes or the backslash.
    const std::vector<Case> cases = {
        {"comma", before + "," + after + "\n", {{before, after}}, {1, 1}},
        {"quotes", before + "\"" + after + "\"\n", {{run}}, {1, 1}},
        {"escape", before + "\\q" + after + "\n", {{before + "q" + after}}, {1, 1}},
        {"LF",
         before + "\n" + after + "\n",
         k == 0 ? Lines{{run}} : Lines{{before}, {after}},
         {1, 2, 2}},
        {"CR LF",
         before + "\r\n" + after + "\n",
         k == 0 ? Lines{{run}} : Lines{{before}, {after}},
         {1, 2, 2}},
    };
    for (const Case& c : cases) {
      for (std::size_t piece : {std::string::npos, std::size_t{7}, std::size_t{17}}) {
        Read r = read_all(c.text, piece);
        EXPECT_EQ(r.lines, c.lines) << c.name << " at " << k << " piece " << piece;
        EXPECT_EQ(r.counters, c.counters) << c.name << " at " << k;
      }
    }
  }
}

// Reads to the first error and gives its message. When fail is given, it is the source and text
// goes unread.
std::string error_of(const std::string& text, StringSource* fail = nullptr) {
  StringSource plain(text);
  ByteSource& source = fail ? static_cast<ByteSource&>(*fail) : plain;
  LineReader reader(source, "in.txt");
  return testsupport::error_of([&] {
    while (reader.read_line()) {
    }
  });
}

TEST(LineReader, FatalErrors) {
  EXPECT_EQ(error_of(";c\n;c\n\"a\nb\"\n"), "tabfill(3): unmatched \" marks");
  EXPECT_EQ(error_of("a\n\"b"), "tabfill(2): unmatched \" marks");
  const std::vector<std::pair<std::string, std::string>> bad_escapes = {
      {"a\nb\\xg1\n", "tabfill(2): \\xg1 is not a valid escape"},
      {"\\x4\n", "tabfill(1): \\x4 is not a valid escape"},
      {"ab\\x4", "tabfill(1): \\x4 is not a valid escape"},
      {"A\\1\nBC\nD\n", "tabfill(1): \\1 is not a valid escape"},
      {"A\\12\r\nB\n", "tabfill(1): \\12 is not a valid escape"},
      {"ab\\1", "tabfill(1): \\1 is not a valid escape"},
      {"\\8\n", "tabfill(1): \\8 is not a valid escape"},
      {"\\19a\n", "tabfill(1): \\19a is not a valid escape"},
      {"\\400\n", "tabfill(1): \\400 is not a valid escape"},
      {"\\0a7\n", "tabfill(1): \\0a7 is not a valid escape"},
      {"\"a\\\r\rb\"\n", "tabfill(2): unmatched \" marks"},
  };
  for (const auto& [text, message] : bad_escapes) EXPECT_EQ(error_of(text), message) << text;
  StringSource failing("a,b\nc", 3);
  // The source gives "a,b" and "\nc" and then fails in the middle of the second line; the counter
  // still stands at 1, as that line has not ended.
  failing.fail_at_end(EIO);
  EXPECT_EQ(error_of("", &failing), "tabfill(1): can't read in.txt: Input/output error");
}

// What a check run reads: after a refused line the reader skips what is
// left of it and goes on with the next line, whole and in one-byte pieces.
std::string read_on(const std::string& text, std::size_t piece) {
  StringSource source(text, piece);
  LineReader reader(source, "input");
  std::string out;
  for (;;) {
    try {
      if (!reader.read_line()) break;
      for (std::size_t i = 0; i < reader.value_count(); ++i)
        out += (i ? "|" : "") + std::string(reader.values()[i].text());
    } catch (const Error& e) {
      out += e.what();
      EXPECT_TRUE(reader.skip_bad_line());
    }
    out += " @" + std::to_string(reader.line_counter()) + "\n";
  }
  return out + "end @" + std::to_string(reader.line_counter());
}

TEST(LineReader, ReadsOnAfterABadLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"a\nb,c\n", "tabfill(1): unmatched \" marks @1\nb|c @2\nend @2"},
      {"a\\xg1,x\ny\n", "tabfill(1): \\xg1 is not a valid escape @1\ny @2\nend @2"},
      {"\\x4\nz\n", "tabfill(1): \\x4 is not a valid escape @1\nz @2\nend @2"},
      {"A\\12\r\nB\r\n", "tabfill(1): \\12 is not a valid escape @1\nB @2\nend @2"},
      // The rest of a bad line may hold quotes, escapes and a continuation.
      {"a\\19x,\"q,\\\"\\\nr\",s\nt\n", "tabfill(1): \\19x is not a valid escape @2\nt @3\nend @3"},
      {"ab\\1", "tabfill(1): \\1 is not a valid escape @1\nend @1"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_on(text, std::string::npos), expected) << text;
    EXPECT_EQ(read_on(text, 1), expected) << text << " (bytewise)";
  }
  // A read error cannot be read past.
  StringSource failing("a,b\nc", 3);
  // The first line is complete before the failure, so it still reads well; false from the skip
  // tells the caller to stop.
  failing.fail_at_end(EIO);
  LineReader reader(failing, "in.txt");
  ASSERT_TRUE(reader.read_line());
  EXPECT_THROW(reader.read_line(), Error);
  EXPECT_FALSE(reader.skip_bad_line());
}

std::string transcript(const std::string& text, std::size_t piece,
                       LineReader::BlockScan scan = LineReader::BlockScan::kWidest) {
  StringSource source(text, piece);
  LineReader reader(source, "input", scan);
  // A low limit, so that random lines can hold more values than are kept.
  reader.set_value_limit(6);
  return testsupport::value_transcript(reader);
}

// Input handed over one byte at a time leaves the reader no run to scan
// and no escape whole in its buffer: every byte takes the bytewise path.
// Random texts of the reader's special bytes read the same either way and
// in pieces of any size, in the widest blocks the processor runs and in
// the build's own; the longer texts cross many 64-byte blocks of the
// AVX-512 decoder, with escapes, runs of backslashes and quote pairs at
// every place around their ends.
TEST(LineReader, FastPathsReadAsTheBytewisePath) {
  std::mt19937 random(14);
  // Pieces also combine into new marks: a lone backslash before \n makes an escaped backslash and
  // the letter n, and \x4 before abc makes \x4a and bc.
  const std::vector<std::string> pieces = {"\\\\",
                                           "\\",
                                           ",",
                                           "\"",
                                           "\\n",
                                           "\\r",
                                           "\\x4a",
                                           "\\x4",
                                           "\\xg",
                                           "\\101",
                                           "\\377",
                                           "\\400",
                                           "\\1",
                                           "\\000",
                                           "\n",
                                           "\r",
                                           "\r\n",
                                           "\\\n",
                                           "\\\r",
                                           "\\\r\r",
                                           ";",
                                           "\xEF\xBB\xBF",
                                           "\xFF",
                                           std::string(1, '\0'),
                                           "abc",
                                           std::string(40, 'p'),
                                           std::string(70, 'q')};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t count = random() % (round % 4 == 0 ? 300 : 30);
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::string bytewise = transcript(text, 1);
    ASSERT_EQ(transcript(text, std::string::npos), bytewise) << "round " << round;
    ASSERT_EQ(transcript(text, std::string::npos, LineReader::BlockScan::kPortable), bytewise)
        << "round " << round;
    ASSERT_EQ(transcript(text, 1 + random() % 200), bytewise) << "round " << round;
  }
  // Values at the value limit, with escapes and line ends on either side.
  const std::string big(LineReader::kMaxValueBytes - 2, 'v');
  // With big two bytes short of the limit, \x41 and \101 fill the value to exactly the limit, b is
  // the one byte kept past it and cd is dropped. The other texts put a continuation and a long
  // plain run at that place.
  for (const std::string& text :
       {big + "\\x41\\101bcd\n", big + "ab\\\ncdef,\"" + big + "\"xyz\n",
        big + "\\101\\x42" + std::string(200, 'c') + "," + big + big + "\n"}) {
    EXPECT_EQ(transcript(text, std::string::npos), transcript(text, 1));
    EXPECT_EQ(transcript(text, std::string::npos, LineReader::BlockScan::kPortable),
              transcript(text, 1));
  }
}

// A quote that ends quoting with another right after it is a quote as CSV
// doubles it; the reader notes the line of the first, read whole or in
// pieces of any size (the quote pair cut by the end of a piece too).
TEST(LineReader, NotesTheFirstDoubledQuote) {
  const std::pair<std::string, long> cases[] = {
      {"\"Jos \"\"Pepe\"\"\"\n", 1},
      {"a\n\"\"\"\"\n", 2},
      {"x\n\"a\"\"b\"\n\"c\"\"d\"\n", 2},
      {"x\n\"a\\\n\"\"b\"\n", 3},
      {"x\r\"a\"\"\"", 2},
      // The empty value, quotes apart, a quote escaped.
      {"\"\"\n\"\",\"\"\n", 0},
      {"\"a\" \"b\"\n", 0},
      {"\"a\\\"\"\n", 0},
      {"a\"\"b\n", 0},
  };
  for (const auto& [text, line] : cases) {
    for (std::size_t piece : {std::string::npos, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      SCOPED_TRACE(text + " in pieces of " + std::to_string(piece));
      StringSource source(text, piece);
      LineReader reader(source, "in");
      while (reader.read_line()) {
      }
      EXPECT_EQ(reader.doubled_quote_line(), line);
    }
  }
  // The pair at every place around the ends of 64-byte blocks.
  for (std::size_t k = 0; k < 140; ++k) {
    for (LineReader::BlockScan scan :
         {LineReader::BlockScan::kWidest, LineReader::BlockScan::kPortable}) {
      SCOPED_TRACE(k);
      // Three bytes stand before the run, so the pair lies at offsets k + 3 and k + 4: k = 60 puts
      // its quotes at 63 and 64, on either side of the first 64-byte border, and k = 124 does so
      // at the second.
      StringSource source("x\n\"" + std::string(k, 'a') + "\"\"b\",c\n", std::string::npos);
      LineReader reader(source, "in", scan);
      while (reader.read_line()) {
      }
      EXPECT_EQ(reader.doubled_quote_line(), 2);
    }
  }
}

TEST(LineReader, ValuesBeyondLimitAreCountedNotKept) {
  StringSource source("a,b,c,d,e\nx\n");
  LineReader reader(source, "in");
  reader.set_value_limit(2);
  ASSERT_TRUE(reader.read_line());
  // The count tells of all five values, so a caller can see that there were too many, but with a
  // limit of 2 just values 0 and 1 may be looked at.
  EXPECT_EQ(reader.value_count(), 5u);
  EXPECT_EQ(reader.values()[1].text(), "b");
  ASSERT_TRUE(reader.read_line());
  // The count starts anew with each line, and nothing of the longer line before may show through.
  EXPECT_EQ(reader.value_count(), 1u);
  EXPECT_EQ(reader.values()[0].text(), "x");
}

TEST(LineReader, LongValueIsCappedOneBytePastTheLimit) {
  std::string big(LineReader::kMaxValueBytes + 1000, 'v');
  // The second value starts with an escape, so the cap is also tried on a value that had to be
  // decoded.
  StringSource source(big + ",\\x41" + big + "\n");
  LineReader reader(source, "in");
  ASSERT_TRUE(reader.read_line());
  // The byte past the limit lets a value that is too long be told by its size from one that just
  // fits.
  EXPECT_EQ(reader.values()[0].text().size(), LineReader::kMaxValueBytes + 1);
  EXPECT_EQ(reader.values()[1].text().size(), LineReader::kMaxValueBytes + 1);
  EXPECT_EQ(reader.values()[1].text()[0], 'A');
  EXPECT_TRUE(reader.values()[0].cut_short());
  EXPECT_TRUE(reader.values()[1].cut_short());
  EXPECT_TRUE(reader.line_cut_short());
}

}  // namespace
}  // namespace tab
