// Cell values as BIFF stores them: the RK forms, dates by their cell format, formula results, and the sheet
// records that decide which sheets there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "biff_builder.h"
#include "engine/model/cell_dump.h"
#include "engine/xls/biff_records.h"
#include "xls_test_support.h"

namespace tavrin::engine {
namespace {

using namespace testing;

struct RkCase {
  uint32_t rk;
  double value;
};

TEST(Rk, TheFourEncodings) {
  const RkCase cases[] = {
      {(1u << 2) | 0x02, 1.0},                          // integer
      {static_cast<uint32_t>(-7 << 2) | 0x02, -7.0},    // negative integer
      {(12345u << 2) | 0x03, 123.45},                   // integer / 100
      {static_cast<uint32_t>(-150 << 2) | 0x03, -1.5},  // negative integer / 100
      {0x3FF80000u, 1.5},                               // the high 30 bits of a double
      {0x3FF80000u | 0x01, 0.015},                      // that double / 100
      {0xC0240000u, -10.0},                             // negative double
      {0x00000000u, 0.0},
  };
  for (const RkCase& c : cases) EXPECT_DOUBLE_EQ(biff::DecodeRk(c.rk), c.value) << std::hex << c.rk;
}

std::string Dump(const Bytes& file) {
  Book book;
  ReadXls(file, book);
  return DumpCells(book);
}

Bytes Formula(uint16_t row, uint16_t col, const Bytes& value, uint16_t xf = 0) {
  return Cat({CellHead(row, col, xf), value, U16(0), U32(0), U16(0)});
}
Bytes Special(uint8_t kind, uint8_t v) { return Bytes{kind, 0, v, 0, 0, 0, 0xFF, 0xFF}; }
Bytes Num(double d) {
  Bytes b;
  PutDouble(b, d);
  return b;
}

TEST(Formula, CachedResults) {
  const Bytes file =
      OneSheetBook([](BiffStream&) {},
                   [](BiffStream& s) {
                     s.Record(0x0006, Formula(0, 0, Num(42)));
                     s.Record(0x0006, Formula(0, 1, Special(1, 1)));  // TRUE
                     s.Record(0x0006, Formula(0, 2, Special(2, 7)));  // #DIV/0!
                     s.Record(0x0006, Formula(0, 3, Special(3, 0)));  // the empty string: no value
                     s.Record(0x0006, Formula(0, 4, Special(0, 0)));  // text, in the STRING after SHRFMLA
                     s.Record(0x04BC, Bytes(10, 0));
                     s.Record(0x0207, Cat({U16(3), {0x01}, Utf16(u"結果ア")}));
                     s.Record(0x0006, Formula(1, 0, Special(0, 0)));  // text whose STRING is empty
                     s.Record(0x0207, Cat({U16(0), {0x00}}));
                     s.Record(0x0006, Formula(1, 1, Special(0, 0)));  // a STRING that does not follow belongs to nobody
                     s.Record(0x0203, Cat({CellHead(1, 2), Num(5)}));
                     s.Record(0x0207, Cat({U16(1), {0x00}, Ascii("x")}));
                   });
  EXPECT_EQ(Dump(file),
            "S\tA1\t42\nS\tB1\tTrue\nS\tC1\tError 2007\nS\tE1\t結果ア\n"
            "S\tC2\t5\n");
}

TEST(Cells, DatesByCellFormat) {
  const Bytes file = OneSheetBook(
      [](BiffStream& s) {
        s.Record(0x041E, Cat({U16(200), U16(8), {0x00}, Ascii("yyyy-mm-dd")}));
        s.Record(0x041E, Cat({U16(201), U16(5), {0x00}, Ascii("0.000")}));
        const uint16_t formats[] = {0, 14, 200, 201, 31};
        for (uint16_t f : formats) s.Record(0x00E0, Cat({U16(0), U16(f), Bytes(16, 0)}));
      },
      [](BiffStream& s) {
        for (uint16_t xf = 0; xf < 5; ++xf) s.Record(0x0203, Cat({CellHead(0, xf, xf), Num(45296)}));
        s.Record(0x027E, Cat({CellHead(1, 0, 1), U32((45296u << 2) | 2)}));
        // MULRK: two cells, the second of a date format
        s.Record(0x00BD, Cat({U16(2), U16(0), U16(0), U32((7u << 2) | 2), U16(1), U32((45297u << 2) | 2), U16(1)}));
      });
  EXPECT_EQ(Dump(file),
            "S\tA1\t45296\nS\tB1\t2024/01/05\nS\tC1\t2024/01/05\nS\tD1\t45296\nS\tE1\t2024/01/05\n"
            "S\tA2\t2024/01/05\nS\tA3\t7\nS\tB3\t2024/01/06\n");
}

TEST(Cells, LabelsBoolErrAndTheExcel5LabelInBiff8) {
  const Bytes file =
      OneSheetBook([](BiffStream&) {},
                   [](BiffStream& s) {
                     s.Record(0x0204, Cat({CellHead(0, 0), U16(2), {0x01}, Utf16(u"日本")}));
                     s.Record(0x0204, Cat({CellHead(0, 1), U16(7), Ascii("no flag")}));  // the Excel 5 layout
                     s.Record(0x0205, Cat({CellHead(0, 2), Bytes{0, 0}}));
                     s.Record(0x0205, Cat({CellHead(0, 3), Bytes{42, 1}}));
                     s.Record(0x0201, CellHead(0, 4));  // BLANK
                   });
  EXPECT_EQ(Dump(file), "S\tA1\t日本\nS\tB1\tno flag\nS\tC1\tFalse\nS\tD1\tError 2042\n");
}

// A text cell shows the text section of its XF's format whichever record holds it: LABELSST, LABEL (Excel 5/95
// and some BIFF8 writers), a formula's STRING result; a text cell of an XF without one shows the bare text.
TEST(Cells, TextCellsShowTheTextSectionOfTheirFormat) {
  const Bytes file = OneSheetBook(
      [](BiffStream& s) {
        s.Record(0x041E, Cat({U16(200), U16(4), {0x01}, Utf16(u"@\"様\"")}));
        s.Record(0x00E0, Cat({U16(0), U16(0), Bytes(16, 0)}));
        s.Record(0x00E0, Cat({U16(0), U16(200), Bytes(16, 0)}));
        s.Record(0x00FC, Cat({U32(1), U32(1), U16(2), {0x01}, Utf16(u"山田")}));  // SST
      },
      [](BiffStream& s) {
        s.Record(0x00FD, Cat({CellHead(0, 0, 1), U32(0)}));
        s.Record(0x0204, Cat({CellHead(0, 1, 1), U16(2), {0x01}, Utf16(u"佐藤")}));
        s.Record(0x0204, Cat({CellHead(0, 2, 1), U16(2), Ascii("Ab")}));  // the Excel 5 layout
        s.Record(0x0006, Formula(0, 3, Special(0, 0), 1));
        s.Record(0x0207, Cat({U16(2), {0x01}, Utf16(u"鈴木")}));
        s.Record(0x0204, Cat({CellHead(0, 4, 0), U16(2), {0x01}, Utf16(u"田中")}));
      });
  Book book;
  ReadXls(file, book);
  EXPECT_EQ(DumpCells(book, true), "S\tA1\t山田様\nS\tB1\t佐藤様\nS\tC1\tAb様\nS\tD1\t鈴木様\nS\tE1\t田中\n");
  EXPECT_EQ(DumpCells(book), "S\tA1\t山田\nS\tB1\t佐藤\nS\tC1\tAb\nS\tD1\t鈴木\nS\tE1\t田中\n");
}

TEST(Sheets, OrderKindsAndOffsets) {
  // Sheet substreams stored in the reverse of the tab order, a chart sheet and a macro sheet among them, and a
  // VB module that is no sheet.
  BiffStream s;
  s.Bof(0x0005);
  const size_t first = s.BoundSheet("First");
  s.BoundSheet("Chart", 0x02);
  s.BoundSheet("Module", 0x06);
  const size_t second = s.BoundSheet("Second");
  s.BoundSheet("Macro", 0x01);
  s.Eof();
  s.Patch32(second, static_cast<uint32_t>(s.Size()));
  s.Bof(0x0010);
  s.Record(0x0204, Cat({CellHead(0, 0), U16(1), {0x00}, Ascii("2")}));
  s.Eof();
  s.Patch32(first, static_cast<uint32_t>(s.Size()));
  s.Bof(0x0010);
  s.Record(0x0204, Cat({CellHead(0, 0), U16(1), {0x00}, Ascii("1")}));
  s.Eof();
  Book book;
  ReadXls(s.bytes, book);
  ASSERT_EQ(book.Sheets().size(), 4u);
  EXPECT_EQ(book.Sheets()[1].kind, SheetKind::Chart);
  EXPECT_EQ(book.Sheets()[3].kind, SheetKind::Macro);
  EXPECT_EQ(DumpCells(book), "First\tA1\t1\nSecond\tA1\t2\n");
}

TEST(Sheets, WrongOffsetFallsBackToTheOrderOfSubstreams) {
  BiffStream s;
  s.Bof(0x0005);
  const size_t a = s.BoundSheet("A");
  const size_t b = s.BoundSheet("B");
  s.Eof();
  s.Patch32(a, 3);  // no BOF there
  s.Patch32(b, 0xFFFFFF00u);
  s.Bof(0x0010);
  s.Record(0x0204, Cat({CellHead(0, 0), U16(1), {0x00}, Ascii("a")}));
  s.Eof();
  s.Bof(0x0010);
  s.Record(0x0204, Cat({CellHead(0, 0), U16(1), {0x00}, Ascii("b")}));
  s.Eof();
  EXPECT_EQ(Dump(s.bytes), "A\tA1\ta\nB\tA1\tb\n");
}

// DIMENSIONS lets the book make room for a sheet's cells ahead; it is only a statement of the file.
Bytes Dimensions(uint32_t endRow, uint16_t endColumn) {
  return Cat({U32(0), U32(endRow), U16(0), U16(endColumn), U16(0)});
}
Bytes Rk(uint16_t row, uint16_t col, int32_t v) {
  return Cat({CellHead(row, col), U32(static_cast<uint32_t>(v) << 2 | 2)});
}

TEST(Dimensions, CellsOutsideTheStatedRangeAreRead) {
  const Bytes file = OneSheetBook([](BiffStream&) {},
                                  [](BiffStream& s) {
                                    s.Record(0x0200, Dimensions(2, 1));
                                    for (uint16_t row = 0; row < 4; ++row) s.Record(0x027E, Rk(row, 0, row));
                                    s.Record(0x027E, Rk(1, 3, 7));
                                  });
  EXPECT_EQ(Dump(file), "S\tA1\t0\nS\tA2\t1\nS\tD2\t7\nS\tA3\t2\nS\tA4\t3\n");
}

struct RoomCase {
  const char* name;
  int sheets;
  uint16_t statedColumns;
};

// Each sheet states as many rows of its columns as the whole stream could hold, and fills all 256 columns in one
// MULRK: room made as stated for every sheet, or for every column, would be many times the file's size.
class DimensionsRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(DimensionsRoom, StaysWithinABoundOfTheFile) {
  const RoomCase& c = GetParam();
  BiffStream s;
  s.Bof(0x0005);
  for (int i = 0; i < 60; ++i) s.Record(0x00EF, Bytes(8000, 0));  // a record the reader skips, for the stream's size
  std::vector<size_t> offsets;
  for (int i = 0; i < c.sheets; ++i) offsets.push_back(s.BoundSheet("S" + std::to_string(i)));
  s.Eof();
  const size_t streamSize = s.Size() + static_cast<size_t>(c.sheets) * 1600;
  const auto rows = static_cast<uint32_t>(std::min<size_t>(65536, streamSize / 6 / c.statedColumns));
  for (size_t offset : offsets) {
    s.Patch32(offset, static_cast<uint32_t>(s.Size()));
    s.Bof(0x0010);
    s.Record(0x0200, Dimensions(rows, c.statedColumns));
    Bytes mulRk = Cat({U16(0), U16(0)});
    for (int col = 0; col < 256; ++col) mulRk = Cat({mulRk, U16(0), U32(1 << 2 | 2)});
    s.Record(0x00BD, Cat({mulRk, U16(255)}));
    s.Eof();
  }
  Book book;
  ReadXls(s.bytes, book);
  ASSERT_EQ(book.Sheets().size(), static_cast<size_t>(c.sheets));
  EXPECT_EQ(book.Sheets().back().columns.size(), 256u);
  EXPECT_LT(book.Footprint(), 4 * s.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Dimensions, DimensionsRoom,
                         ::testing::Values(RoomCase{"EverySheetStatesTheWholeStream", 20, 256},
                                           RoomCase{"OneColumnStatedAllFilled", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Refusals, EncryptedDamagedAndForeignStreams) {
  const Bytes encrypted = OneSheetBook(
      [](BiffStream& s) {
        s.Record(0x002F, Cat({U16(1), U16(1), U16(1)}));
      },
      [](BiffStream&) {});
  Book book;
  try {
    ReadXls(encrypted, book);
    ADD_FAILURE() << "an encrypted workbook was read";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "the workbook is encrypted (password protected)");
  }
  BiffStream noSheets;
  noSheets.Bof(0x0005);
  noSheets.Record(0x00E0, Bytes(100, 0));
  noSheets.bytes.resize(noSheets.bytes.size() - 50);  // a record longer than what is left
  Book other;
  EXPECT_THROW(ReadXls(noSheets.bytes, other), ReadError);
}

TEST(Truncation, EveryCutOfAWorkbookIsReadOrRefused) {
  const Bytes file = OneSheetBook(
      [](BiffStream& s) {
        s.Record(0x00FC, Cat({U32(2), U32(2), U16(3), {0x00}, Ascii("abc")}));
        s.Record(0x003C, Cat({U16(2), {0x01}, Utf16(u"かな")}));
      },
      [](BiffStream& s) {
        s.Record(0x00FD, Cat({CellHead(0, 0), U32(1)}));
        s.Record(0x00BD, Cat({U16(1), U16(0), U16(0), U32(6), U16(0), U32(10), U16(1)}));
        s.Record(0x0006, Formula(2, 0, Special(0, 0)));
        s.Record(0x0207, Cat({U16(3), {0x00}, Ascii("str")}));
      });
  for (size_t n = 0; n <= file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    Book book;
    try {
      ReadXls(cut, book);
    } catch (const ReadError&) {
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
