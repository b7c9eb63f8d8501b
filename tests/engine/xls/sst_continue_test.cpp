// The shared-string table split over CONTINUE records at the places Excel splits it: inside the characters
// (where the next record repeats the flags byte, so the width may change), between strings (no flags byte), and
// inside the rich-text runs or phonetic data that follow the characters.
#include <gtest/gtest.h>

#include "biff_builder.h"
#include "engine/model/cell_dump.h"
#include "xls_test_support.h"

namespace tavrin::engine {
namespace {

using namespace testing;

struct SstCase {
  const char* name;
  std::vector<Bytes> records;  // the SST record's data after its two counts, then each CONTINUE's data
  uint32_t unique;
  std::string dump;  // of LABELSST 0, 1, 2 in A1, A2, A3
};

// Strings that each lie within the record, each longer than any before it: each is decoded
// whole, however the reader's room for them grows.
SstCase GrowingStrings() {
  const std::string digits = [] {
    std::string d;
    for (int i = 0; i < 300; ++i) d += static_cast<char>('0' + i % 10);
    return d;
  }();
  const std::u16string kanji(700, u'漢');
  std::string kanjiUtf8;
  for (size_t i = 0; i < kanji.size(); ++i) kanjiUtf8 += "漢";
  return {"StringsLongerThanAnyBefore",
          {Cat({U16(2), {0x00}, Ascii("ab"), U16(300), {0x00}, Ascii(digits), U16(700), {0x01}, Utf16(kanji)})},
          3,
          "S\tA1\tab\nS\tA2\t" + digits + "\nS\tA3\t" + kanjiUtf8 + "\n"};
}

std::vector<SstCase> Cases() {
  return {
      GrowingStrings(),
      {"CompressedRunsOnCompressed",
       {Cat({U16(6), {0x00}, Ascii("abc")}), Cat({{0x00}, Ascii("def")})},
       1,
       "S\tA1\tabcdef\n"},
      {"CompressedRunsOnWide",
       {Cat({U16(5), {0x00}, Ascii("abc")}), Cat({{0x01}, Utf16(u"あい")})},
       1,
       "S\tA1\tabcあい\n"},
      {"WideRunsOnCompressed",
       {Cat({U16(4), {0x01}, Utf16(u"漢字")}), Cat({{0x00}, Ascii("xy")})},
       1,
       "S\tA1\t漢字xy\n"},
      {"HeaderAloneThenCharacters", {Cat({U16(2), {0x01}}), Cat({{0x00}, Ascii("hi")})}, 1, "S\tA1\thi\n"},
      {"SplitBetweenStringsHasNoFlagsByte",
       {Cat({U16(2), {0x00}, Ascii("ab")}), Cat({U16(2), {0x01}, Utf16(u"かな")})},
       2,
       "S\tA1\tab\nS\tA2\tかな\n"},
      {"RichRunsAndPhoneticDataRunOn",
       // "abc" with one formatting run and 6 bytes of phonetic data; the run is cut after its first two bytes.
       {Cat({U16(3), {0x0C}, U16(1), U32(6), Ascii("abc"), U16(0)}),
        Cat({U16(1), Bytes{1, 2, 3, 4, 5, 6}, U16(1), {0x00}, Ascii("z")})},
       2,
       "S\tA1\tabc\nS\tA2\tz\n"},
      {"EmptyStringIsNoValue", {Cat({U16(0), {0x00}, U16(1), {0x00}, Ascii("x")})}, 2, "S\tA2\tx\n"},
      {"CountBeyondTheData", {Cat({U16(1), {0x00}, Ascii("q")})}, 100000, "S\tA1\tq\n"},
      {"StringCutShortKeepsItsStart", {Cat({U16(10), {0x00}, Ascii("part")})}, 1, "S\tA1\tpart\n"},
  };
}

class SstContinue : public ::testing::TestWithParam<SstCase> {};

TEST_P(SstContinue, StringsReadAcrossRecords) {
  const SstCase& c = GetParam();
  const Bytes file = OneSheetBook(
      [&](BiffStream& s) {
        s.Record(0x00FC, Cat({U32(c.unique), U32(c.unique), c.records[0]}));
        for (size_t i = 1; i < c.records.size(); ++i) s.Record(0x003C, c.records[i]);
      },
      [](BiffStream& s) {
        for (uint16_t i = 0; i < 3; ++i) s.Record(0x00FD, Cat({CellHead(i, 0), U32(i)}));
      });
  Book book;
  ReadXls(file, book);
  EXPECT_EQ(DumpCells(book), c.dump);
}

INSTANTIATE_TEST_SUITE_P(Split, SstContinue, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::engine
