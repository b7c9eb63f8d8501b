#include "engine/html/html_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ods/read_helpers.h"
#include "engine/open/open_book.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;
using testing::DumpOf;
using testing::ReadBytes;

const fs::path kCorpus = TAVRIN_CORPUS_DIR;
const fs::path kOwn = fs::path(TAVRIN_TESTS_DIR) / "html" / "fixtures";

std::string Read(const std::string& html) { return DumpOf(ReadHtmlTables, html); }

// LibreOffice's HTML export: text collapsed as a browser shows it ("a   b" is "a b"), <br> as LF, the hidden note
// element left out, dates and logicals as the text the page shows.
TEST(HtmlReader, ReadsLibreOfficesExport) {
  EXPECT_EQ(Read(ReadBytes(kOwn / "cases_libreoffice.html")), ReadBytes(kOwn / "cases_libreoffice.html.expected.txt"));
}

TEST(HtmlReader, ReadsAnHtmlPageUnderAnXlsNameFromTheCorpus) {
  const fs::path file = kCorpus / "docwire_docwire/tests/html_with_xls_ext.xls";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus absent";
  const OpenResult result = OpenBook(file);
  ASSERT_TRUE(result.book) << result.error;
  EXPECT_EQ(DumpCells(*result.book), "Sheet1\tA1\tHTML document saved with XLS extension.\n");
}

// A rowspan keeps its columns in the rows below; a colspan moves the next cell.
TEST(HtmlReader, PlacesCellsAroundColspanAndRowspan) {
  const std::string html =
      "<table><tr><td rowspan=2>A</td><td colspan=\"2\">B</td><td>D</td></tr>"
      "<tr><td>b2</td><td>c2</td><td rowspan='0'>d2</td></tr>"
      "<tr><th>a3</th><td colspan=abc>b3</td></tr></table>";
  EXPECT_EQ(Read(html),
            "Sheet1\tA1\tA\nSheet1\tB1\tB\nSheet1\tD1\tD\nSheet1\tB2\tb2\nSheet1\tC2\tc2\nSheet1\tD2\td2\n"
            "Sheet1\tA3\ta3\nSheet1\tB3\tb3\n");
}

TEST(HtmlReader, DecodesReferencesAndCollapsesWhitespace) {
  const std::string html =
      "<table><tr><td>  Tom &amp; Jerry &lt;3&gt; </td><td>&#12354;&#x3044;&#X3046;</td>"
      "<td>a&nbsp;&nbsp;b</td><td>x\n\t y<br>z<BR/>  w</td><td>&unknown; &amp &#150;</td>"
      "<td><p>one</p><p>two</p></td><td><b>bo</b><i>ld</i></td></tr></table>";
  EXPECT_EQ(Read(html),
            "Sheet1\tA1\tTom & Jerry <3>\nSheet1\tB1\tあいう\nSheet1\tC1\ta\u00A0\u00A0b\nSheet1\tD1\tx y\\nz\\nw\n"
            "Sheet1\tE1\t&unknown; & \u2013\nSheet1\tF1\tone\\ntwo\nSheet1\tG1\tbold\n");
}

// Plain numbers become numbers; what would lose its form as a number ("007", "1,234", codes of 16 digits,
// "12%") stays the text the page shows.
TEST(HtmlReader, OnlyPlainNumbersBecomeNumbers) {
  const std::string html =
      "<table><tr><td>42</td><td>-3.50</td><td>1e3</td><td>007</td><td>1,234</td><td>12%</td>"
      "<td>1234567890123456</td><td>+5</td><td>0.5</td><td>.5</td></tr></table>";
  EXPECT_EQ(Read(html),
            "Sheet1\tA1\t42\nSheet1\tB1\t-3.5\nSheet1\tC1\t1000\nSheet1\tD1\t007\nSheet1\tE1\t1,234\n"
            "Sheet1\tF1\t12%\nSheet1\tG1\t1234567890123456\nSheet1\tH1\t+5\nSheet1\tI1\t0.5\nSheet1\tJ1\t.5\n");
}

// Each top-level table is a sheet; a table inside a cell is part of that cell's text; scripts, styles and
// comments are no text.
TEST(HtmlReader, TablesAreSheetsAndNestedTablesJoinTheirCell) {
  const std::string html =
      "<html><head><title>t</title><style>td{}</style><script>var s='<table><td>no</td>';</script></head><body>"
      "<p>outside</p><table><tr><td>one</td></tr></table><!-- <table><td>no</td></table> -->"
      "<TABLE><TR><TD>outer<table><tr><td>in1</td><td>in2</td></tr><tr><td>in3</td></tr></table></TD>"
      "<TD>next</TD></TR></TABLE></body></html>";
  EXPECT_EQ(Read(html), "Sheet1\tA1\tone\nSheet2\tA1\touter\\nin1 in2\\nin3\nSheet2\tB1\tnext\n");
}

// The character set comes from a byte-order mark, a <meta>, or the bytes themselves.
TEST(HtmlReader, DecodesTheDeclaredOrSniffedCharset) {
  const struct {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"<meta charset=\"Shift_JIS\"><table><td>\x82\xa0\x83\x41</td></table>", "Sheet1\tA1\tあア\n"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\"><table><td>\xa4\xa2</td></table>",
       "Sheet1\tA1\tあ\n"},
      {"<table><td>\xe3\x81\x82</td></table>", "Sheet1\tA1\tあ\n"},  // undeclared, valid UTF-8
      {"<table><td>\x82\xa0</td></table>", "Sheet1\tA1\tあ\n"},      // undeclared, not UTF-8: Shift_JIS
      {"\xef\xbb\xbf<table><td>\xe3\x81\x82</td></table>", "Sheet1\tA1\tあ\n"},
      {std::string("\xff\xfe<\0t\0a\0b\0l\0e\0>\0<\0t\0d\0>\0\x42\x30<\0/\0t\0d\0>\0", 36), "Sheet1\tA1\tあ\n"},
      {"<meta charset=\"no-such-charset\"><table><td>\xe3\x81\x82</td></table>", "Sheet1\tA1\tあ\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.bytes), c.expected) << c.bytes;
}

// The application's own HTML export: worksheet names in its conditional comment, x:num holding the number
// behind a formatted text, x:str keeping a text that reads as a number.
TEST(HtmlReader, ReadsTheApplicationsOwnExportMarks) {
  const std::string html =
      "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head><!--[if gte mso 9]><xml>"
      "<x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet><x:Name>売上&amp;原価</x:Name></x:ExcelWorksheet>"
      "</x:ExcelWorksheets></x:ExcelWorkbook></xml><![endif]--></head><body><table>"
      "<tr><td x:num=\"1234.5\">1,234.50</td><td x:str>0123</td><td x:str=\"'42\">42</td><td x:num>7</td></tr>"
      "</table><table><tr><td>second</td></tr></table></body></html>";
  EXPECT_EQ(Read(html),
            "売上&原価\tA1\t1234.5\n売上&原価\tB1\t0123\n売上&原価\tC1\t42\n売上&原価\tD1\t7\n"
            "Sheet2\tA1\tsecond\n");
}

TEST(HtmlReader, RefusesAPageWithoutTables) {
  EXPECT_EQ(Read("<!DOCTYPE html><html><body><p>404 Not Found</p></body></html>"),
            "error: an HTML file that holds no table");
}

// Broken markup ends where the text ends; nothing loops or reads past it.
TEST(HtmlReader, ToleratesBrokenMarkup) {
  const char* cases[] = {
      "<table><tr><td>a<td>b<tr><td>c",  // unclosed cells and rows
      "<table><td title=\"x>y\">q</td><td x='unterminated>r</td></table>",
      "<table><td>a < b &#99999999999; &#xZZ; </td><td><!-- open comment",
      "<table><td><script>never closed",
      "<table><td rowspan=99999999 colspan=99999999>big</td><td>after</td></table>",
      "<table><td>a</td></table></table></td></tr><td>stray</td>",
      "<<<>>><table<td>",
  };
  for (const char* html : cases) {
    const std::string dump = Read(html);  // ends, whatever it finds (run under ASan to see it read nothing amiss)
    EXPECT_FALSE(dump.starts_with("error:")) << html;  // each has a table, so none is refused
  }
  EXPECT_EQ(Read("<table><tr><td>a<td>b<tr><td>c"), "Sheet1\tA1\ta\nSheet1\tB1\tb\nSheet1\tA2\tc\n");
  EXPECT_EQ(Read("<table><td rowspan=99999999 colspan=99999999>big</td><td>after</td></table>"),
            "Sheet1\tA1\tbig\nSheet1\tALM1\tafter\n");  // spans clamped as browsers clamp them (1000 columns)
}

}  // namespace
}  // namespace tavrin::engine

namespace tavrin::engine {
namespace {

// The corpus's HTML files: a page saved under an .xls name opens, a saved web page without a table is refused.
TEST(HtmlReader, CorpusSweep) {
  const auto rows = testing::ManifestRows(kCorpus, [](const testing::ManifestRow& r) { return r.kind == "HTML"; });
  if (rows.empty()) GTEST_SKIP() << "corpus absent";
  for (const auto& row : rows) {
    const OpenResult result = OpenBook(kCorpus / row.path);
    if (row.path.ends_with("test_invalid_lines.xlsx"))
      EXPECT_EQ(result.error, "an HTML file that holds no table");
    else
      EXPECT_TRUE(result.book) << row.path << ": " << result.error;
  }
}

}  // namespace
}  // namespace tavrin::engine
