// The sheet, shared-string and style parts on small hand-written XML, one behaviour each, checked through the
// document model's dump.
#include <gtest/gtest.h>

#include <string>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/shared_strings_part.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/styles_part.h"

namespace tavrin::engine {
namespace {

// The namespaces of the transitional and the strict form of SpreadsheetML.
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kStrict[] = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// The rows go in unescaped and unchecked, so a test can pass broken markup through.
std::string Sheet(const std::string& sheetData, const char* ns = kMain) {
  return std::string("<worksheet xmlns=\"") + ns + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Runs the parts in the order they depend on each other: a cell of type s holds an index into the
// shared strings and its s attribute an index into the styles, so both tables exist before the
// sheet is parsed. An empty string for either part means the workbook has none. Finish comes
// before the dump.
std::string Dump(const std::string& sheetXml, const std::string& sstXml = "", const std::string& stylesXml = "",
                 bool date1904 = false) {
  Book book;
  book.SetDate1904(date1904);
  const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
  // The ids returned refer to strings stored in this book, so the sheet must be parsed into the
  // same one.
  const SharedStrings strings = sstXml.empty() ? SharedStrings{} : ParseSharedStrings(sstXml, book);
  const DateStyles styles = stylesXml.empty() ? DateStyles{} : DateStyles::Parse(stylesXml);
  ParseSheetPart(sheetXml, SheetContext{book, sheet, strings, styles, date1904});
  book.Finish();
  return DumpCells(book);
}

// The first row has no number and becomes row 1. The cell after C4 is D4; the row after 4 is 5 and
// starts again at column A. In row 7 the references "0" and "1" name no cell, so those cells are
// placed by position too, at A7 and B7.
TEST(SheetPart, CellsAndRowsWithoutReferencesFollowThePreviousOne) {
  EXPECT_EQ(
      Dump(Sheet("<row><c><v>1</v></c><c><v>2</v></c></row>"
                 "<row r=\"4\"><c r=\"C4\"><v>3</v></c><c><v>4</v></c></row>"
                 "<row><c><v>5</v></c></row>"
                 "<row r=\"7\"><c r=\"0\" t=\"str\"><v>bare</v></c><c r=\"1\" t=\"str\"><v>numbers</v></c></row>")),
      "S\tA1\t1\nS\tB1\t2\nS\tC4\t3\nS\tD4\t4\nS\tA5\t5\nS\tA7\tbare\nS\tB7\tnumbers\n");
}

// XFD is the last column and 1048576 the last row. What lies beyond is left out without an error,
// and the cells inside the grid stay.
TEST(SheetPart, CellsBeyondTheSheetAreDropped) {
  EXPECT_EQ(Dump(Sheet("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c r=\"XFE1\"><v>2</v></c></row>"
                       "<row r=\"1048577\"><c r=\"A1048577\"><v>3</v></c></row>")),
            "S\tXFD1\t1\n");
}

// B1, C1, G1 and H1 must leave no line at all in the dump. The error shows as 2007, which is 2000
// plus the code 7 of #DIV/0!. J1 comes out as a date without any style, because its type d already
// says so.
TEST(SheetPart, ValueTypes) {
  const std::string sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>共有</t></si><si><t></t></si></sst>";
  EXPECT_EQ(Dump(Sheet("<row r=\"1\">"
                       "<c r=\"A1\" t=\"s\"><v>\n0</v></c>"  // LibreOffice may break the line
                       "<c r=\"B1\" t=\"s\"><v>1</v></c>"    // an empty shared string is no value
                       "<c r=\"C1\" t=\"s\"><v>7</v></c>"    // nor an index past the table
                       "<c r=\"D1\" t=\"b\"><v>1</v></c>"
                       "<c r=\"E1\" t=\"e\"><v>#DIV/0!</v></c>"
                       "<c r=\"F1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                       "<c r=\"G1\"><f>1+1</f></c>"  // a formula without its cached value
                       "<c r=\"H1\" s=\"0\"/>"
                       "<c r=\"I1\" t=\"n\"><v>1.5</v></c>"
                       "<c r=\"J1\" t=\"d\"><v>2024-01-05T09:05:00</v></c>"
                       "</row>"),
                 sst),
            "S\tA1\t共有\nS\tD1\tTrue\nS\tE1\tError 2007\nS\tF1\tab\nS\tI1\t1.5\nS\tJ1\t2024/01/05 9:05:00\n");
}

// The phonetic run holds a t element like the others, so the reader has to know which parent it is
// in. The decoded carriage return and line feed are printed as \r\n by the dump, which keeps a
// cell on one line.
TEST(SheetPart, InlineStringsJoinRunsAndLeaveOutPhoneticRuns) {
  EXPECT_EQ(Dump(Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>太字</t></r><r><t xml:space=\"preserve\">と"
                       "普通</t></r><rPh sb=\"0\" eb=\"2\"><t>フトジ</t></rPh></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>a_x000D__x000A_b</t></is></c></row>")),
            "S\tA1\t太字と普通\nS\tB1\ta\\r\\nb\n");
}

// The blank cells follow a number and a string, and one is written with an end tag and the other
// self-closed, so a value left over from either kind of cell would show up as H4 or J4.
TEST(SheetPart, AnEmptyInlineStringCellIsBlankNotThePreviousValue) {
  // As Apache POI's test file 52348.xlsx has them: styled cells typed inlineStr with no <is> at all.
  EXPECT_EQ(Dump(Sheet("<row r=\"4\"><c r=\"G4\" t=\"n\"><v>1000.0</v></c><c r=\"H4\" t=\"inlineStr\"></c>"
                       "<c r=\"I4\" t=\"str\"><v>x</v></c><c r=\"J4\" t=\"inlineStr\"/></row>")),
            "S\tG4\t1000\nS\tI4\tx\n");
}

TEST(SheetPart, StrictNamespaceReadsTheSame) {
  const std::string data =
      "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"C2\"><v>3</v></c></row>";
  EXPECT_EQ(Dump(Sheet(data, kStrict)), Dump(Sheet(data, kMain)));
  // Equality alone would also hold if both forms were read as empty, so the content is stated as
  // well.
  EXPECT_EQ(Dump(Sheet(data, kStrict)), "S\tB2\tx\nS\tC2\t3\n");
}

// Reading has to stop at the end of sheetData: the tail has a cell Z9 that would appear in the
// dump, and it never closes extLst or worksheet, which a parser going on would refuse.
TEST(SheetPart, WhatFollowsSheetDataIsNotRead) {
  const std::string xml = std::string("<worksheet xmlns=\"") + kMain +
                          "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                          "<mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells><extLst><c r=\"Z9\"><v>9</v></c>";
  EXPECT_EQ(Dump(xml), "S\tA1\t1\n");  // not even the unclosed tail
}

TEST(SheetPart, MalformedSheetDataIsRefused) {
  Book book;
  const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings strings;
  const DateStyles styles;
  // The c element is closed while its v is still open; a mismatch inside sheetData throws instead
  // of giving the cells read so far.
  EXPECT_THROW(ParseSheetPart(Sheet("<row><c><v>1</c></row>"), SheetContext{book, sheet, strings, styles, false}),
               ReadError);
}

// The empty third item yields kNoSharedString but keeps its place, since cells refer to strings by
// position and dropping it would shift the later ones. In the last item _x005F_ decodes to an
// underscore and the rest stays literal, so the result is _x0041_ and not A.
TEST(SharedStrings, RunsJoinPhoneticsLeftOutEscapesDecoded) {
  Book book;
  const SharedStrings ids = ParseSharedStrings(
      std::string("<sst xmlns=\"") + kMain +
          "\"><si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh><phoneticPr fontId=\"1\"/></si>"
          "<si><r><rPr><b/></rPr><t>太字</t></r><r><t>普通</t></r></si>"
          "<si><t/></si>"
          "<si><t>_x005F_x0041_</t></si></sst>",
      book);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(book.String(ids[0]), u"漢字");
  EXPECT_EQ(book.String(ids[1]), u"太字普通");
  EXPECT_EQ(ids[2], kNoSharedString);
  EXPECT_EQ(book.String(ids[3]), u"_x0041_");
}

// The limit is 32767 characters: 32768 are refused, and substr(1) takes one off to land exactly on
// it.
TEST(SharedStrings, AStringLongerThanACellCanHoldIsRefused) {
  Book book;
  const std::string longText(32768, 'x');
  EXPECT_THROW(ParseSharedStrings("<sst><si><t>" + longText + "</t></si></sst>", book), ReadError);
  EXPECT_NO_THROW(ParseSharedStrings("<sst><si><t>" + longText.substr(1) + "</t></si></sst>", book));
}

// IsDate takes the position of an xf within cellXfs, here 0 to 6. The two entries of cellStyleXfs
// must not be counted, or each answer would move by two places. A numFmt in the file wins over the
// built-in meaning of its id, as 14 shows.
TEST(Styles, DateFormatsByBuiltinIdCustomCodeAndCellStyle) {
  const DateStyles styles = DateStyles::Parse(
      std::string("<styleSheet xmlns=\"") + kMain +
      "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/><numFmt numFmtId=\"14\" "
      "formatCode=\"0.0\"/></numFmts>"
      "<cellStyleXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"31\"/>"
      "<xf numFmtId=\"0\" xfId=\"1\" applyNumberFormat=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"47\"/></cellXfs>"
      "<dxfs><dxf><numFmt numFmtId=\"165\" formatCode=\"yyyy\"/></dxf></dxfs></styleSheet>");
  EXPECT_FALSE(styles.IsDate(0));
  EXPECT_TRUE(styles.IsDate(1));
  EXPECT_FALSE(styles.IsDate(2));  // a quoted d, and a dxf's format does not count
  EXPECT_TRUE(styles.IsDate(3));   // a Japanese built-in date
  EXPECT_FALSE(styles.IsDate(4));  // its own General, not its style's date: applyNumberFormat="0" says only
                                   // that it differs from the style's
  EXPECT_FALSE(styles.IsDate(5));  // a built-in id redefined as a number format
  // Built-in format 47 shows minutes and seconds, so time formats count as dates too.
  EXPECT_TRUE(styles.IsDate(6));
  // A position past the end of the table is not a date, and it is not an error either.
  EXPECT_FALSE(styles.IsDate(99));
}

}  // namespace
}  // namespace tavrin::engine
