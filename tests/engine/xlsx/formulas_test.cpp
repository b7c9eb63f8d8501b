// The formulas of a sheet, kept only for a book that asks for them: every path through the rows (the direct reader,
// the events, expat, however the bytes are cut) gives each formula's text as the application shows it, XML decoded;
// a cell that only refers to a shared formula shows its group's first formula moved to it, and every cell of an
// array formula's range the braced formula. A book that does not keep formulas gets none and the same cells.
#include <gtest/gtest.h>

#include <string>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/open/open_book.h"
#include "engine/xlsx/shared_strings_part.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/sheet_pieces.h"
#include "engine/xlsx/styles_part.h"
#include "engine/xml/xml_scanner.h"
#include "engine/zip/zip_archive.h"
#include "support/file_bytes.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

enum class Path { Direct, Events, Expat };

struct Read {
  std::string cells;
  std::string formulas;  // "A1=...;" for each cell of A1:D3 that has one
};

std::string Utf8(TextView text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return out;
}

std::string FormulasOf(const Book& book) {
  std::string out;
  for (int32_t row = 1; row <= 3; ++row) {
    for (int32_t column = 1; column <= 4; ++column) {
      const TextView f = book.Formula(0, row, column);
      if (!f.empty())
        out += std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row) + "=" + Utf8(f) + ";";
    }
  }
  return out;
}

Read ReadSheet(const std::string& rows, bool prefixed, bool keep, Path path, size_t chunk) {
  SetXmlScannerEnabled(path != Path::Expat);
  SetSheetRowsDirect(path == Path::Direct);
  const std::string p = prefixed ? "x:" : "";
  const std::string xml = "<" + p + "worksheet xmlns" + (prefixed ? ":x" : "") + "=\"" + kMain + "\"><" + p +
                          "sheetData>" + rows + "</" + p + "sheetData></" + p + "worksheet>";
  Read out;
  Book book(Limits{}, keep);
  const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings strings;
  const DateStyles styles;
  ParseSheetPart(xml, SheetContext{book, sheet, strings, styles, false, book.KeepsFormulas()}, nullptr, chunk);
  book.Finish();
  out.cells = DumpCells(book);
  out.formulas = FormulasOf(book);
  SetXmlScannerEnabled(true);
  SetSheetRowsDirect(true);
  return out;
}

struct Case {
  const char* name;
  std::string rows;
  bool prefixed;
  std::string formulas;
};

TEST(XlsxFormulas, EveryPathKeepsTheFileText) {
  const Case cases[] = {
      {"formula then value",
       "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:C1)</f><v>3</v></c><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>2</v></c></row>",
       false, "A1=SUM(B1:C1);"},
      {"value then formula, no reference", "<row r=\"1\"><c><v>1</v><f>1+0</f></c><c><f>A1*2</f><v>2</v></c></row>",
       false, "A1=1+0;B1=A1*2;"},
      {"no cached value", "<row r=\"2\"><c r=\"B2\"><f>NOW()</f></c></row>", false, "B2=NOW();"},
      {"markup and references decoded",
       "<row r=\"1\"><c r=\"D1\" t=\"str\"><f>IF(A1&lt;2,\"&#26085;&amp;\",'S'!A1)</f><v>x</v></c></row>", false,
       "D1=IF(A1<2,\"\\u26085&\",'S'!A1);"},
      {"shared master and a cell that refers to it",
       "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:A3\" si=\"0\">B2*2</f><v>4</v></c></row>"
       "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>",
       false, "A2=B2*2;A3=B3*2;"},
      {"shared group moved across columns, absolute parts kept, off the grid is #REF!",
       "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:D1\" si=\"3\">A1+$A1+A$1+SUM(A:A)+\"A1\"+'S'!A1</f></c>"
       "<c r=\"C1\"><f t=\"shared\" si=\"3\"/></c></row>"
       "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:A3\" si=\"4\">A1-1</f></c>"
       "<c r=\"D2\"><f t=\"shared\" si=\"4\"/></c></row>"
       "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"9\"/></c></row>",
       false, "B1=A1+$A1+A$1+SUM(A:A)+\"A1\"+'S'!A1;C1=B1+$A1+B$1+SUM(B:B)+\"A1\"+'S'!B1;A2=A1-1;D2=D1-1;"},
      {"array formula over its range",
       "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">ROW(A1:A2)</f><v>1</v></c></row>", false,
       "A1={=ROW(A1:A2)};A2={=ROW(A1:A2)};"},
      {"newer functions shown without their prefix",
       "<row r=\"1\"><c r=\"A1\"><f>_xlfn.IFERROR(_xlfn._xlws.SORT(B1:B2),\"_xlfn.\")</f></c></row>", false,
       "A1=IFERROR(SORT(B1:B2),\"_xlfn.\");"},
      {"prefixed", "<x:row r=\"3\"><x:c r=\"C3\"><x:f>A3+B3</x:f><x:v>5</x:v></x:c></x:row>", true, "C3=A3+B3;"},
      {"empty formula element", "<row r=\"1\"><c r=\"A1\"><f></f><v>1</v></c></row>", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read reference = ReadSheet(c.rows, c.prefixed, true, Path::Expat, 0);
    EXPECT_EQ(reference.formulas, c.formulas);
    for (const Path path : {Path::Direct, Path::Events, Path::Expat}) {
      for (const size_t chunk : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(static_cast<int>(path) * 100 + static_cast<int>(chunk));
        const Read kept = ReadSheet(c.rows, c.prefixed, true, path, chunk);
        EXPECT_EQ(kept.formulas, c.formulas);
        EXPECT_EQ(kept.cells, reference.cells);
        // Without the option: no formula, and the very same cells.
        const Read plain = ReadSheet(c.rows, c.prefixed, false, path, chunk);
        EXPECT_EQ(plain.formulas, "");
        EXPECT_EQ(plain.cells, reference.cells);
      }
    }
  }
}

// An array formula whose range is the whole grid, stated in a few bytes, gives its text to a bounded number of cells
// instead of millions; the cell's value stays.
TEST(XlsxFormulas, AnArrayOverTheWholeGridIsBounded) {
  const std::string rows = "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:XFD1048576\">1</f><v>1</v></c></row>";
  const std::string xml =
      std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
  Book book(Limits{}, true);
  const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings strings;
  const DateStyles styles;
  ParseSheetPart(xml, SheetContext{book, sheet, strings, styles, false, true}, nullptr, 0);
  book.Finish();
  size_t count = 0;
  book.VisitFormulas([&](int32_t, int32_t, int32_t, TextView) { ++count; });
  EXPECT_GT(count, 1000u);
  EXPECT_LE(count, size_t{1} << 18);
  EXPECT_EQ(Text(book.Formula(0, 1, 1)), u"{=1}");
  EXPECT_NE(book.Find(0, 1, 1), nullptr);
}

// A sheet read in pieces on other threads carries its formulas to the book as a sheet read whole does, and none
// when the book keeps none.
TEST(XlsxFormulas, PiecesCarryTheFormulas) {
  std::string rows;
  for (int r = 1; r <= 3; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><f>A" + n + "*2</f><v>" +
            std::to_string(2 * r) + "</v></c><c r=\"C" + n + "\" t=\"str\"><f>\"&lt;\"&amp;A" + n + "</f><v>&lt;" + n +
            "</v></c></row>";
  }
  const std::string xml =
      std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
  const std::string bytes = tavrin::testing::ZipOf({{"xl/worksheets/sheet1.xml", xml}});
  const ZipArchive zip(tavrin::testing::Bytes(bytes), Limits{});
  const auto read = [&](bool keep, size_t pieceSize) {
    Book book(Limits{}, keep);
    book.AddSheet(u"S", SheetKind::Worksheet);
    const SharedStrings strings;
    const DateStyles styles;
    const SheetContext context{book, 0, strings, styles, false, book.KeepsFormulas()};
    if (pieceSize == 0)
      ReadSheetPart(zip, "xl/worksheets/sheet1.xml", context);
    else
      ReadSheetPartInPieces(zip, "xl/worksheets/sheet1.xml", context, PieceOptions{0, pieceSize, 3});
    book.Finish();
    return Read{DumpCells(book), FormulasOf(book)};
  };
  const Read whole = read(true, 0);
  EXPECT_EQ(whole.formulas, "B1=A1*2;C1=\"<\"&A1;B2=A2*2;C2=\"<\"&A2;B3=A3*2;C3=\"<\"&A3;");
  for (const size_t piece : {size_t{1}, size_t{64}, size_t{300}}) {
    SCOPED_TRACE(piece);
    const Read kept = read(true, piece);
    EXPECT_EQ(kept.formulas, whole.formulas);
    EXPECT_EQ(kept.cells, whole.cells);
    const Read plain = read(false, piece);
    EXPECT_EQ(plain.formulas, "");
    EXPECT_EQ(plain.cells, whole.cells);
  }
}

// The whole open of a file written by openpyxl: formulas only when asked for, and the cells alike either way.
TEST(XlsxFormulas, OpenKeepsFormulasOnlyWhenAsked) {
  const std::string path = std::string(TAVRIN_VIEWER_FIXTURES) + "/formulas.xlsx";
  const OpenResult plain = OpenBook(path);
  const OpenResult shown = OpenBook(path, Limits{}, OpenOptions{.formulas = true});
  ASSERT_TRUE(plain.book) << plain.error;
  ASSERT_TRUE(shown.book) << shown.error;
  EXPECT_FALSE(plain.book->KeepsFormulas());
  EXPECT_EQ(FormulasOf(*plain.book), "");
  EXPECT_EQ(Utf8(shown.book->Formula(0, 1, 3)), "SUM(A1:B1)*2");
  EXPECT_EQ(Utf8(shown.book->Formula(0, 2, 3)), "\\u35336\\u31639!A1+'\\u35336\\u31639'!B1");
  EXPECT_TRUE(shown.book->Formula(0, 1, 1).empty());
  EXPECT_EQ(DumpCells(*plain.book), DumpCells(*shown.book));
  EXPECT_LE(plain.book->Footprint(), shown.book->Footprint());
}

}  // namespace
}  // namespace tavrin::engine
