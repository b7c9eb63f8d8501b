/*
 * Feeds XML text, built inline or loaded from fixtures, to ReadXmlSpreadsheet and compares the
 * resulting cells with an expected dump. The reader takes two dialects through the same entry
 * point: the 2003 Workbook format and flat OpenDocument. Most checks go through a one-call dump in
 * which a refusal is also text. Tests that need a flag, a raw number, a sheet count or the shown
 * text fill a Book themselves and query it after the read.
 */
#include "engine/xmlss/xmlss_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ods/read_helpers.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;
using testing::DumpOf;
using testing::ReadBytes;

// Shared fixtures, with one folder for each case under cells; the folder's name tells which format
// it holds.
const fs::path kFixtures = TAVRIN_FIXTURES_DIR;
// Fixtures kept beside this test, each with its expected dump in a file named after it.
const fs::path kOwn = fs::path(TAVRIN_TESTS_DIR) / "xmlss" / "fixtures";

// The dump has one line for each cell: sheet, address and value, separated by tabs. A refused
// input comes back as a string that starts with "error: ", so the tests below compare refusals in
// the same way as cells.
std::string Read(const std::string& xml) { return DumpOf(ReadXmlSpreadsheet, xml); }

// LibreOffice's exports (its flat ODS and its XML Spreadsheet 2003 filter) and the shared fixtures.
TEST(XmlSpreadsheetReader, ReadsTheFixturesAsTheirDumpsSay) {
  // Each pair is an input and the file that holds its expected dump.
  std::vector<std::pair<fs::path, fs::path>> cases = {
      {kOwn / "cases_libreoffice.fods", kOwn / "cases_libreoffice.fods.expected.txt"},
      // LibreOffice's 2003 XML filter writes text:s c="3" as four spaces, and has no sheet that reaches row 1048576.
      {kOwn / "cases_libreoffice.xml", kOwn / "cases_libreoffice.xml.expected.txt"},
  };
  // The iterator throws if the folder is missing, so a wrong fixtures path fails the test instead
  // of quietly leaving these cases out.
  for (const auto& dir : fs::directory_iterator(kFixtures / "cells")) {
    const std::string name = dir.path().filename().string();
    // Only folders with these two prefixes are in a format this reader takes; the others are
    // passed over.
    if (!name.starts_with("xml2003_") && !name.starts_with("fods_")) continue;
    // The stem ignores the extension, so input.xml and input.fods both match.
    for (const auto& file : fs::directory_iterator(dir.path()))
      if (file.path().stem() == "input") cases.emplace_back(file.path(), dir.path() / "expected.txt");
  }
  // The comparison is exact, down to the last line break. Directory order is unspecified, so the
  // input's path is printed to identify a failing case.
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(DumpOf(ReadXmlSpreadsheet, ReadBytes(input)), ReadBytes(expected)) << input;
}

// Leaves Workbook open, so each test must append the closing tag. The default namespace and the ss
// prefix are bound to the same URI, which makes Data and ss:Data the same element.
constexpr const char* kHead =
    "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
    "xmlns:html=\"http://www.w3.org/TR/REC-html40\">";

// ss:Index and ss:MergeAcross move the columns, Row ss:Index and ss:Span the rows, as the application writes them.
TEST(XmlSpreadsheetReader, PlacesCellsByIndexMergeAndSpan) {
  // In row 1, a spans A to C, so d lands in D; Index 6 puts f in F, the empty Cell uses up G, and
  // h lands in H. The second Row starts at 3 and its Span of 1 also covers 4, so the last Row is
  // row 5.
  const std::string xml = std::string(kHead) +
                          "<Worksheet ss:Name=\"S\"><Table>"
                          "<Row><Cell ss:MergeAcross=\"2\"><Data ss:Type=\"String\">a</Data></Cell>"
                          "<Cell><Data ss:Type=\"String\">d</Data></Cell>"
                          "<Cell ss:Index=\"6\"><Data ss:Type=\"String\">f</Data></Cell><Cell/>"
                          "<Cell><Data ss:Type=\"String\">h</Data></Cell></Row>"
                          "<Row ss:Index=\"3\" ss:Span=\"1\"/>"
                          "<Row><Cell><Data ss:Type=\"Number\">5</Data></Cell></Row>"
                          "</Table></Worksheet></Workbook>";
  // G1 has no line: an empty Cell moves the position but leaves nothing in the dump.
  EXPECT_EQ(Read(xml), "S\tA1\ta\nS\tD1\td\nS\tF1\tf\nS\tH1\th\nS\tA5\t5\n");
}

// Rich text in Data joins its runs; a cell's Comment is no part of its value.
TEST(XmlSpreadsheetReader, JoinsRichTextAndLeavesCommentsOut) {
  // The inner xmlns makes HTML the default namespace within the first Data, so its B and Font runs
  // are not spreadsheet elements. The text between them, と, has to be kept in its place as well.
  const std::string xml =
      std::string(kHead) +
      "<Worksheet ss:Name=\"S\"><Table><Row><Cell><ss:Data ss:Type=\"String\" "
      "xmlns=\"http://www.w3.org/TR/REC-html40\"><B>太字</B>と<Font html:Color=\"#FF0000\">赤</Font></ss:Data>"
      "<Comment ss:Author=\"x\"><ss:Data><B>メモ</B></ss:Data></Comment></Cell>"
      "<Cell><Data ss:Type=\"String\">line1&#10;line2</Data></Cell></Row></Table></Worksheet></Workbook>";
  // The line feed written as &#10; appears in the dump as a backslash and an n, which keeps each
  // cell on one line.
  EXPECT_EQ(Read(xml), "S\tA1\t太字と赤\nS\tB1\tline1\\nline2\n");
}

// A Number cell is a date when its style's number format, or the format of a style it inherits, shows a date.
TEST(XmlSpreadsheetReader, NumbersWithDateStylesAreDates) {
  // The child style sets only a font, so its number format has to come from its parent d. The
  // style named loop is its own parent: following parents must still end, and must find no date
  // format.
  const std::string xml =
      std::string(kHead) +
      "<Styles><Style ss:ID=\"Default\"/><Style ss:ID=\"d\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
      "<Style ss:ID=\"child\" ss:Parent=\"d\"><Font/></Style>"
      "<Style ss:ID=\"t\"><NumberFormat ss:Format=\"h:mm:ss\"/></Style>"
      "<Style ss:ID=\"n\"><NumberFormat ss:Format=\"0.00E+00\"/></Style>"
      "<Style ss:ID=\"loop\" ss:Parent=\"loop\"/></Styles>"
      "<Worksheet ss:Name=\"S\"><Table><Row>"
      "<Cell ss:StyleID=\"d\"><Data ss:Type=\"Number\">45296</Data></Cell>"
      "<Cell ss:StyleID=\"child\"><Data ss:Type=\"Number\">45296</Data></Cell>"
      "<Cell ss:StyleID=\"t\"><Data ss:Type=\"Number\">0.5</Data></Cell>"
      "<Cell ss:StyleID=\"n\"><Data ss:Type=\"Number\">45296</Data></Cell>"
      "<Cell ss:StyleID=\"loop\"><Data ss:Type=\"Number\">1</Data></Cell>"
      "<Cell><Data ss:Type=\"DateTime\">2024-01-05T09:05:00.000</Data></Cell>"
      "</Row></Table></Worksheet></Workbook>";
  // 45296 is 2024/01/05 under d and child but stays a plain number under n, whose E belongs to an
  // exponent. F1 needs no style, because its type is already DateTime.
  EXPECT_EQ(Read(xml),
            "S\tA1\t2024/01/05\nS\tB1\t2024/01/05\nS\tC1\t12:00:00\nS\tD1\t45296\nS\tE1\t1\n"
            "S\tF1\t2024/01/05 9:05:00\n");
}

TEST(XmlSpreadsheetReader, ReadsBooleansErrorsAndKeepsUnreadableValuesAsText) {
  // The Error cell with a formula is read by its stored result. 12abc is not a whole number text,
  // so E1 keeps it as a string instead of a 12 cut from its front.
  const std::string xml = std::string(kHead) +
                          "<Worksheet ss:Name=\"S\"><Table><Row>"
                          "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell>"
                          "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell>"
                          "<Cell ss:Formula=\"=1/0\"><Data ss:Type=\"Error\">#DIV/0!</Data></Cell>"
                          "<Cell><Data ss:Type=\"Error\">#N/A</Data></Cell>"
                          "<Cell><Data ss:Type=\"Number\">12abc</Data></Cell>"
                          "<Cell><Data ss:Type=\"String\"></Data></Cell>"
                          "<Cell><Data ss:Type=\"Number\">1E+020</Data></Cell>"
                          "</Row></Table></Worksheet></Workbook>";
  // There is no F1: an empty String makes no cell, but it still takes its column, so the last
  // value is in G1. Its exponent 020 comes out as 20.
  EXPECT_EQ(Read(xml), "S\tA1\tTrue\nS\tB1\tFalse\nS\tC1\tError 2007\nS\tD1\tError 2042\nS\tE1\t12abc\nS\tG1\t1E+20\n");
}

// What the application's find and window meet: TRUE, FALSE and the error texts, #GETTING_DATA too, while the
// Value stays the boolean or the error's code.
TEST(XmlSpreadsheetReader, BooleansAndErrorsShowTheirTexts) {
  const std::string xml = std::string(kHead) +
                          "<Worksheet ss:Name=\"S\"><Table><Row>"
                          "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell>"
                          "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell>"
                          "<Cell><Data ss:Type=\"Error\">#REF!</Data></Cell>"
                          "<Cell><Data ss:Type=\"Error\">#GETTING_DATA</Data></Cell>"
                          "<Cell><Data ss:Type=\"Number\">1E-05</Data></Cell>"
                          "</Row></Table></Worksheet></Workbook>";
  // One Book is filled here and dumped twice, so both views come from the same read.
  Book book;
  ReadXmlSpreadsheet(testing::View(xml), book, Limits{});
  book.Finish();
  // The small number differs between the views too: shown as 0.00001, held as 1E-05.
  EXPECT_EQ(DumpCells(book, DumpField::Shown),
            "S\tA1\tTRUE\nS\tB1\tFALSE\nS\tC1\t#REF!\nS\tD1\t#GETTING_DATA\nS\tE1\t0.00001\n");
  EXPECT_EQ(DumpCells(book), "S\tA1\tTrue\nS\tB1\tFalse\nS\tC1\tError 2023\nS\tD1\tError 2043\nS\tE1\t1E-05\n");
}

TEST(XmlSpreadsheetReader, Date1904InTheWorkbookOptions) {
  // The Date1904 element lies in the Excel namespace, inside ExcelWorkbook, and stands ahead of
  // the sheet whose date depends on it.
  const std::string xml = std::string(kHead) +
                          "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><Date1904/></ExcelWorkbook>"
                          "<Worksheet ss:Name=\"S\"><Table><Row>"
                          "<Cell><Data ss:Type=\"DateTime\">1904-01-02T00:00:00.000</Data></Cell>"
                          "</Row></Table></Worksheet></Workbook>";
  Book book;
  ReadXmlSpreadsheet(testing::View(xml), book, Limits{});
  EXPECT_TRUE(book.Date1904());
  // ASSERT ends the test here when the cell is absent; the next line dereferences the same
  // pointer.
  ASSERT_NE(book.Find(0, 1, 1), nullptr);
  // Days count from 1904-01-01 as 0, so January 2 is 1. Counted in the 1900 system, the same date
  // would be 1463.
  EXPECT_DOUBLE_EQ(book.Find(0, 1, 1)->number, 1);
}

// Cells past the 2003 grid (65536 rows, 256 columns) are dropped, not wrapped.
TEST(XmlSpreadsheetReader, KeepsToThe2003Grid) {
  // Column 256 is IV, the last one, so the Cell after it falls on 257. Row 65537 is likewise one
  // past the end. Wrapped around the grid, either would turn up at A1.
  const std::string xml = std::string(kHead) +
                          "<Worksheet ss:Name=\"S\"><Table>"
                          "<Row><Cell ss:Index=\"256\"><Data ss:Type=\"String\">IV</Data></Cell>"
                          "<Cell><Data ss:Type=\"String\">beyond</Data></Cell></Row>"
                          "<Row ss:Index=\"65537\"><Cell><Data ss:Type=\"String\">below</Data></Cell></Row>"
                          "</Table></Worksheet></Workbook>";
  EXPECT_EQ(Read(xml), "S\tIV1\tIV\n");
}

// A 2003 XML file written by a Japanese tool in Shift_JIS, which the XML parser cannot take as it is.
TEST(XmlSpreadsheetReader, ReadsALegacyCharset) {
  // This document brings its own head, since kHead declares no encoding. In C++ a hex escape takes
  // in every hex digit that follows it, so text added right after one of these bytes must not
  // begin with 0-9 or a-f.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"\x83\x56\x81\x5b\x83\x67\">"
      "<Table><Row><Cell><Data ss:Type=\"String\">\x82\xa0\x88\x9f</Data></Cell></Row></Table></Worksheet>"
      "</Workbook>";
  // The sheet's name and the cell's text both come out as UTF-8, so the conversion covers
  // attributes as well as content.
  EXPECT_EQ(Read(xml), "シート\tA1\tあ亜\n");
  // The root here has no namespace either, yet the complaint is about the character set: the
  // encoding is judged before the content. The message repeats the declared name.
  EXPECT_EQ(Read("<?xml version=\"1.0\" encoding=\"x-no-such-set\"?><Workbook/>"),
            "error: an XML file in an unknown character set (x-no-such-set)");
}

TEST(XmlSpreadsheetReader, RefusesXmlThatHoldsNoWorkbook) {
  // This is well-formed XML with a foreign root, so the refusal rests on what the document holds
  // and not on a parse error.
  EXPECT_EQ(Read("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
            "error: an XML file that holds no workbook");
  // A flat OpenDocument text document has no spreadsheet body.
  EXPECT_EQ(Read("<?xml version=\"1.0\"?><office:document "
                 "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><office:body><office:text/>"
                 "</office:body></office:document>"),
            "error: an OpenDocument file that holds no spreadsheet");
  // Workbook is never closed. Only the prefix is compared, which leaves the rest of the message
  // free to change.
  EXPECT_TRUE(Read("<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">")
                  .starts_with("error: "));
}

// Leaves three elements open, document, body and spreadsheet, which each test closes in reverse
// order. It binds no calcext prefix, so a test that needs that one writes its own head.
constexpr const char* kFlatHead =
    "<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body><office:spreadsheet>";

// Empty repetitions cost nothing, and a value repeated beyond the budget is refused before it is made.
TEST(XmlSpreadsheetReader, FlatOdsRepetitionsAreBounded) {
  // Two billion rows of two billion columns make 4e18 positions, so a reader that visited each of
  // them would never finish. Both counts also exceed the sheet's 1048576 rows and 16384 columns,
  // and another row follows them.
  const std::string empty = std::string(kFlatHead) +
                            "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"2000000000\">"
                            "<table:table-cell table:number-columns-repeated=\"2000000000\"/></table:table-row>"
                            "<table:table-row><table:table-cell/></table:table-row></table:table>"
                            "</office:spreadsheet></office:body></office:document>";
  // An empty dump means neither a cell nor an error: oversized counts are accepted as long as they
  // repeat nothing.
  EXPECT_EQ(Read(empty), "");
  // One written cell stands for 1048576 x 16384, about 17 billion, filled cells.
  const std::string full = std::string(kFlatHead) +
                           "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
                           "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"string\">"
                           "<text:p>X</text:p></table:table-cell></table:table-row></table:table>"
                           "</office:spreadsheet></office:body></office:document>";
  // Only the cell budget is lowered, so the refusal can be matched with its exact number.
  Limits small;
  small.maxCells = 1000;
  EXPECT_EQ(DumpOf(ReadXmlSpreadsheet, full, small), "error: too many cells (more than 1,000)");
}

// An error cell of ODS, as LibreOffice writes it, is a string value of error type with its text: #GETTING_DATA is
// read as the error it is, as the others are, and each shows its text.
TEST(XmlSpreadsheetReader, FlatOdsErrorsShowTheirTexts) {
  // Both error cells carry an empty string-value, so their text has to be taken from the
  // paragraph. The type that marks them as errors is the calcext one; office:value-type says only
  // string.
  const std::string xml =
      "<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
      "<office:body><office:spreadsheet><table:table table:name=\"T\"><table:table-row>"
      "<table:table-cell table:formula=\"of:=#REF!\" office:value-type=\"string\" office:string-value=\"\" "
      "calcext:value-type=\"error\"><text:p>#REF!</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\">"
      "<text:p>#GETTING_DATA</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p>"
      "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document>";
  Book book;
  ReadXmlSpreadsheet(testing::View(xml), book, Limits{});
  book.Finish();
  // 2023 and 2043 are the codes the 2003 format's test expects for the same two texts, so both
  // dialects agree.
  EXPECT_EQ(DumpCells(book), "T\tA1\tError 2023\nT\tB1\tError 2043\nT\tC1\tTrue\n");
  EXPECT_EQ(DumpCells(book, DumpField::Shown), "T\tA1\t#REF!\nT\tB1\t#GETTING_DATA\nT\tC1\tTRUE\n");
}

// Tables in a cell or among the shapes are no sheets, and a text box's text is no cell text.
TEST(XmlSpreadsheetReader, FlatOdsIgnoresTablesInCellsAndShapes) {
  // The table named inner sits in the shapes ahead of the first row, and the text box comes before
  // the cell's own paragraph. A reader that took the first table row or the first paragraph it met
  // would pick up shape or box.
  const std::string xml =
      std::string(kFlatHead) +
      "<table:table table:name=\"T\"><table:shapes><draw:frame><table:table table:name=\"inner\">"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>shape</text:p></table:table-cell>"
      "</table:table-row></table:table></draw:frame></table:shapes>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><draw:frame><draw:text-box><text:p>box"
      "</text:p></draw:text-box></draw:frame><text:p>cell<text:tab/>x</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\" office:string-value=\"given\"><text:p>shown</text:p>"
      "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document>";
  // In B1 the string-value attribute wins over the paragraph, so the value is given, not shown.
  // The tab element in A1 becomes a tab character, which the dump writes as a backslash and a t.
  EXPECT_EQ(Read(xml), "T\tA1\tcell\\tx\nT\tB1\tgiven\n");
  // The cached result of a DDE link is kept in a nameless table outside the sheets.
  const std::string dde = std::string(kFlatHead) +
                          "<table:table table:name=\"T\"/><table:dde-links><table:dde-link><table:table>"
                          "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>cached</text:p>"
                          "</table:table-cell></table:table-row></table:table></table:dde-link></table:dde-links>"
                          "</office:spreadsheet></office:body></office:document>";
  Book book;
  ReadXmlSpreadsheet(testing::View(dde), book, Limits{});
  // The dump lists cells only and T has none, so the number of sheets is checked separately: it
  // shows that T is kept and that the link's table adds no second sheet.
  ASSERT_EQ(book.Sheets().size(), 1u);
  EXPECT_EQ(DumpCells(book), "");
}

}  // namespace
}  // namespace tavrin::engine
