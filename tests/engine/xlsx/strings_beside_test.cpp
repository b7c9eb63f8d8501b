// A shared-string table read beside the first sheet, its indices resolved as the strings come in, must give the
// book of the reads one after the other: the same cells, the same strings in the pool in the same order, the same
// error. Workbooks made here, since the cases are the ones no writer makes on purpose (counts stated wrong, indices
// out of range, parts that cannot be read in pieces), with the thresholds lowered so that small parts take the path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/opc/workbook_package.h"
#include "engine/xlsx/late_strings.h"
#include "engine/xlsx/sheet_pieces.h"
#include "engine/xlsx/xlsx_reader.h"
#include "engine/zip/zip_archive.h"
#include "support/corpus_manifest.h"
#include "support/file_bytes.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Bytes;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Workbook {
  std::string strings;  // the shared-string part, whole
  std::string sheet1;   // the rows of the first sheet
  std::string sheet2 =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>二枚目</t></is></c></row>";
};

std::string Sheet(const std::string& rows) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

std::string ZipOfWorkbook(const Workbook& w) {
  const std::string rel = std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
  return tavrin::testing::ZipOf({
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>"},
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
           "\"><sheets>"
           "<sheet name=\"一\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"二\" sheetId=\"2\" r:id=\"rId2\"/>"
           "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           rel +
           "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"" +
           rel +
           "sharedStrings\" Target=\"sharedStrings.xml\"/>"
           "<Relationship Id=\"rId4\" Type=\"" +
           rel + "styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       std::string("<styleSheet xmlns=\"") + kMain +
           "\"><numFmts count=\"1\">"
           "<numFmt numFmtId=\"164\" formatCode=\"&quot;¥&quot;#,##0\"/></numFmts><cellXfs count=\"2\">"
           "<xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", w.strings},
      {"xl/worksheets/sheet1.xml", Sheet(w.sheet1)},
      {"xl/worksheets/sheet2.xml", Sheet(w.sheet2)},
  });
}

// The book's cells and, unless told not to, its pool in order; or the error.
std::string Read(const std::string& bytes, bool beside, const Limits& limits = Limits{}, bool pool = true) {
  Book book(limits);
  try {
    ZipArchive zip(Bytes(bytes), limits);
    XlsxPieceOptions options;
    if (beside) {
      options.sheets = PieceOptions{0, 700, 3};
      options.strings = StringsPieceOptions{0, 500, 3};
    } else {
      options.sheets.from = UINT64_MAX;
      options.strings.from = UINT64_MAX;
    }
    ReadXlsxArchive(zip, FindWorkbookPart(zip, "xl/workbook.xml"), book, options);
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  book.Finish();
  std::string out = DumpCells(book);
  if (!pool) return out;
  out += "pool:\n";
  for (uint32_t id = 0; id < book.StringCount(); ++id)
    out += std::to_string(id) + "\t" + ToUtf8(book.String(id)) + "\n";
  return out;
}

// The first line where two dumps differ, with its number; empty when they are the same.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t line = 1, at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  const auto lineOf = [&](const std::string& s) {
    const size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t begin = from == std::string::npos || at == 0 ? 0 : from + 1;
    return s.substr(begin, s.find('\n', begin) - begin);
  };
  return "line " + std::to_string(line) + ": got \"" + lineOf(got) + "\", want \"" + lineOf(want) + "\"";
}

// A table of `items` strings (every seventh empty) stating `stated` as its count, or no count when stated < 0.
std::string Table(int items, long stated, const std::string& extra = "") {
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"") + kMain + "\" count=\"" +
                    std::to_string(items * 3) + "\"" +
                    (stated >= 0 ? " uniqueCount=\"" + std::to_string(stated) + "\"" : std::string()) + ">";
  for (int i = 0; i < items; ++i) {
    if (i == items / 2) xml += extra;
    xml += i % 7 == 3 ? std::string("<si><t/></si>") : "<si><t>文字列 " + std::to_string(i) + "</t></si>";
  }
  return xml + "</sst>";
}

// Rows naming indices all over the first `items` of a table, past them too, with numbers, a format, and strings of
// the sheet's own (inline and formula results) from row `ownFrom` on.
std::string Rows(int items, int ownFrom = 1 << 30) {
  std::string rows;
  for (int r = 1; r <= 400; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string((r * 37) % (items + 20)) +
            "</v></c><c r=\"B" + n + "\" s=\"1\"><v>" + n + "</v></c><c r=\"C" + n + "\" t=\"s\" s=\"1\"><v>" +
            std::to_string(r * 3 % items) + "</v></c>";
    if (r >= ownFrom && r % 5 == 0) {
      rows += "<c r=\"D" + n + "\" t=\"inlineStr\"><is><t>自前 " + n +
              "</t></is></c>"
              "<c r=\"E" +
              n + "\" t=\"str\"><f>A1</f><v>式 " + n + "</v></c>";
    }
    rows += "</row>";
  }
  return rows;
}

TEST(StringsBeside, GivesTheBookOfTheReadsOneAfterTheOther) {
  const struct {
    const char* what;
    Workbook workbook;
  } cases[] = {
      {"the count stated right", {Table(300, 300), Rows(300)}},
      {"strings of the sheet's own, which wait for the whole table", {Table(300, 300), Rows(300, 150)}},
      {"strings of the sheet's own in rows that name only the table's first strings", {Table(3000, 3000), Rows(10, 1)}},
      {"a count stated too low: the sheet read again", {Table(300, 120), Rows(300, 200)}},
      {"a count stated too high", {Table(300, 900), Rows(300)}},
      {"no count stated: read one after the other", {Table(300, -1), Rows(300)}},
      {"a table the scanner gives up on: read whole, the sheet again",
       {Table(300, 300, "<!-- a comment -->"), Rows(300)}},
      {"a sheet that cannot be cut: read again", {Table(300, 300), Rows(300) + "<row><c t=\"s\"><v>5</v></c></row>"}},
      {"a malformed table", {Table(300, 300, "<si><t>broken</x></si>"), Rows(300)}},
      {"a malformed sheet", {Table(300, 300), Rows(300) + "<row r=\"401\"><c r=\"A401\"><v>1</v></row>"}},
  };
  for (const auto& c : cases) {
    const std::string bytes = ZipOfWorkbook(c.workbook);
    const std::string alone = Read(bytes, false);
    EXPECT_EQ(FirstDifference(Read(bytes, true), alone), "") << c.what;
    EXPECT_NE(alone.find(c.what == std::string("a malformed table") || c.what == std::string("a malformed sheet")
                             ? "error: "
                             : "文字列 "),
              std::string::npos)
        << c.what << "\n"
        << alone.substr(0, 300);
  }
}

// The book's limit met by the table's thread, or by the sheet's own strings after it, is the error of the reads one
// after the other.
TEST(StringsBeside, TheBooksLimitsGiveTheSameError) {
  const std::string bytes = ZipOfWorkbook({Table(300, 300), Rows(300, 1)});
  for (const uint64_t chars : {uint64_t{500}, uint64_t{2000}}) {
    Limits limits;
    limits.maxStringChars = chars;
    const std::string alone = Read(bytes, false, limits);
    ASSERT_EQ(alone.rfind("error: too much text", 0), 0u) << chars << "\n" << alone.substr(0, 200);
    EXPECT_EQ(FirstDifference(Read(bytes, true, limits), alone), "") << chars;
  }
}

// The table's thread played by hand, holding back its last strings: the sheet's replayer writes no cell that names
// a string not yet in and no string of the sheet's own before the whole table is in; then each index is resolved,
// an empty item's and one past the table's end dropped, as the read after the table does.
TEST(StringsBeside, TheSheetWaitsForTheStringsItNamesAndResolvesThemAtTheEnd) {
  std::string rows;
  for (int r = 1; r <= 8000; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r <= 5500 ? 0 : r % 5) + "</v></c>";
    if (r % 10 == 0) rows += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>自前 " + n + "</t></is></c>";
    rows += "</row>";
  }
  ASSERT_GT(rows.size(), size_t{300} << 10);
  const std::string bytes = tavrin::testing::ZipOf({{"sheet.xml", Sheet(rows)}});
  ZipArchive zip(Bytes(bytes), Limits{});
  const DateStyles styles;
  const auto dump = [](Book& book) {
    book.Finish();
    std::string out = DumpCells(book);
    for (uint32_t id = 0; id < book.StringCount(); ++id) out += ToUtf8(book.String(id)) + "\n";
    return out;
  };

  // The rows of the first inflated chunk name the first string only, and some hold strings of their own. Index 1 is
  // an empty item, 4 is past the end of the four items, though five were stated.
  Book after;
  after.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings table{after.AddString(u"一"), kNoSharedString, after.AddString(u"二"), after.AddString(u"三")};
  ReadSheetPart(zip, "sheet.xml", SheetContext{after, 0, table, styles, false});

  Book book;
  book.AddSheet(u"S", SheetKind::Worksheet);
  LateStrings late;
  late.ids = {book.AddString(u"一")};
  const SharedStrings indices{0, 1, 2, 3, 4};
  bool read = false;
  std::thread sheet([&] {
    read = ReadSheetPartBeside(zip, "sheet.xml", SheetContext{book, 0, indices, styles, false}, late,
                               PieceOptions{0, 200, 3});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard lock(late.mutex);
    EXPECT_EQ(book.StringCount(), 1u);
    late.ids.push_back(kNoSharedString);
    late.ids.push_back(book.AddString(u"二"));
  }
  late.grown.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard lock(late.mutex);
    EXPECT_EQ(book.StringCount(), 2u);
    late.ids.push_back(book.AddString(u"三"));
    late.done = true;
  }
  late.grown.notify_all();
  sheet.join();
  EXPECT_TRUE(read);
  EXPECT_EQ(FirstDifference(dump(book), dump(after)), "");
}

// Every Office Open XML workbook of the real-world corpus (skipped when it is absent) read with every part in tiny
// pieces, the strings beside the first sheet wherever the table states its count, gives the cells of the reads one
// after the other. The pool is left out: a piece that falls back to the whole read leaves strings in it unused.
TEST(StringsBeside, TheCorpusReadsTheSameInPiecesBesideItsStrings) {
  const std::filesystem::path corpus = TAVRIN_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const tavrin::testing::CorpusEntry& e : tavrin::testing::ReadCorpusManifest(corpus)) {
    if (e.subkind != "OOXML-xl" && e.subkind != "OOXML(nonstd path)") continue;
    const std::string bytes = tavrin::testing::Slurp(corpus / e.path);
    EXPECT_EQ(FirstDifference(Read(bytes, true, Limits{}, false), Read(bytes, false, Limits{}, false)), "") << e.path;
    ++files;
  }
  EXPECT_GT(files, 1000);
}

}  // namespace
}  // namespace tavrin::engine
