/*
 * Tests of readTextLine and wordsOf, run on temporary files written from strings. linesOf writes a
 * string to a tmpfile, then records each kind and text that readTextLine returns until End or
 * NulByte. One table of cases uses it to check newline styles, the keep bound and NUL handling
 * together. Separate tests check the LongLine::Stop option against the default, word splitting on
 * any blank, and an endless NUL device.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "textline.h"

namespace {

// One call's result: the kind readTextLine returned and the line it left, recorded even for End,
// whose text every case expects empty.
struct Got {
  TextLine kind;
  std::string text;
};

// Every line of text, read with keep, through the first End or NulByte.
std::vector<Got> linesOf(const std::string& text, std::size_t keep) {
  // The file is rewound after writing so the first read starts at byte 0; each later call
  // continues from where the previous one left the stream.
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  std::vector<Got> got;
  std::string line;
  for (;;) {
    const TextLine kind = readTextLine(f, line, keep);
    got.push_back({kind, line});
    // Stopping at NulByte means bytes after a NUL are never read, so "ab\nc\0d\nef\n" gives two
    // entries, not four.
    if (kind == TextLine::End || kind == TextLine::NulByte) break;
  }
  std::fclose(f);
  return got;
}

struct LineCase {
  const char* name;
  std::string text;
  std::size_t keep;
  std::vector<Got> lines;
};

// npos as keep places no bound on line length.
const std::size_t kAll = std::string::npos;

TEST(TextLine, LinesAsWritersEndThemAndBounds) {
  // With keep 3, "abcdef\n" yields Cut "abc" and the next call starts at "gh", while "abc\r\n" at
  // keep 3 is a full Read, because the \r\n is not counted against the bound.
  const LineCase cases[] = {
      {"unix", "ab\ncd\n", kAll, {{TextLine::Read, "ab"}, {TextLine::Read, "cd"}, {TextLine::End, ""}}},
      {"crlf", "ab\r\ncd\r\n", kAll, {{TextLine::Read, "ab"}, {TextLine::Read, "cd"}, {TextLine::End, ""}}},
      {"no final newline", "ab\ncd", kAll, {{TextLine::Read, "ab"}, {TextLine::Read, "cd"}, {TextLine::End, ""}}},
      {"carriage return before the end", "ab\r", kAll, {{TextLine::Read, "ab"}, {TextLine::End, ""}}},
      {"carriage return inside a line", "a\rb\n", kAll, {{TextLine::Read, "a\rb"}, {TextLine::End, ""}}},
      {"empty lines", "\n\r\n\n", kAll,
       {{TextLine::Read, ""}, {TextLine::Read, ""}, {TextLine::Read, ""}, {TextLine::End, ""}}},
      {"cut, the rest dropped", "abcdef\ngh\n", 3,
       {{TextLine::Cut, "abc"}, {TextLine::Read, "gh"}, {TextLine::End, ""}}},
      {"exactly the bound", "abc\r\nd\n", 3, {{TextLine::Read, "abc"}, {TextLine::Read, "d"}, {TextLine::End, ""}}},
      {"NUL in the second line", std::string("ab\nc\0d\nef\n", 11), kAll,
       {{TextLine::Read, "ab"}, {TextLine::NulByte, "c"}}},
      {"NUL past the bound", std::string("abcdef\0\n", 8), 2, {{TextLine::NulByte, "ab"}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Got> got = linesOf(c.text, c.keep);
    // A length mismatch ends the test here, before the loop indexes past the shorter vector.
    ASSERT_EQ(got.size(), c.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.lines[i].kind) << "line " << i;
      EXPECT_EQ(got[i].text, c.lines[i].text) << "line " << i;
    }
  }
}

// A line that may never end is left at the bound when asked: the reading
// stops one character past it instead of going on to a newline.
TEST(TextLine, LongLineStopsAtTheBoundWhenAsked) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string endless(1 << 20, 'y');
  std::fwrite(endless.data(), 1, endless.size(), f);
  std::rewind(f);
  std::string line;
  // With LongLine::Stop and keep 10, only 11 bytes of the 1 MiB line are consumed. Without it the
  // reader goes on to the end of the file, so ftell equals the file size.
  EXPECT_EQ(readTextLine(f, line, 10, LongLine::Stop), TextLine::Cut);
  EXPECT_EQ(line, std::string(10, 'y'));
  EXPECT_EQ(std::ftell(f), 11L);
  std::rewind(f);
  EXPECT_EQ(readTextLine(f, line, 10), TextLine::Cut);
  EXPECT_EQ(std::ftell(f), static_cast<long>(endless.size()));
  std::fclose(f);
}

TEST(TextLine, WordsAreSeparatedByAnyBlank) {
  EXPECT_EQ(wordsOf(" a.pdb\tb.pdb \r\v\fc d "), (std::vector<std::string>{"a.pdb", "b.pdb", "c", "d"}));
  EXPECT_TRUE(wordsOf(" \t\r").empty());
  EXPECT_TRUE(wordsOf("").empty());
}

// A device of endless NUL bytes stops at its first byte.
TEST(TextLine, DevZeroStopsAtOnce) {
  std::FILE* f = std::fopen("/dev/zero", "r");
  // Skipped where the device cannot be opened.
  if (f == nullptr) GTEST_SKIP() << "no /dev/zero here";
  std::string line;
  EXPECT_EQ(readTextLine(f, line, kAll), TextLine::NulByte);
  EXPECT_EQ(line, "");
  std::fclose(f);
}

}  // namespace
