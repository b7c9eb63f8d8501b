// A sheet read in pieces on several threads must give exactly the cells of the sheet read whole: real sheets cut
// into tiny pieces, and the parts that must not be cut at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/sheet_pieces.h"
#include "support/zip_builder.h"
#include "support/file_bytes.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Slurp;
using tavrin::testing::Bytes;

namespace fs = std::filesystem;

// The dump of one worksheet part read whole, or in pieces of `pieceSize` bytes.
std::string DumpPart(const ZipArchive& zip, const std::string& part, size_t pieceSize) {
  Book book;
  book.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings strings;
  const DateStyles styles;
  const SheetContext context{book, 0, strings, styles, false};
  // Size 0 selects the plain read, which the tests use as the reference. Both branches share the
  // setup and the dump, so a difference between two dumps comes from the reading alone.
  if (pieceSize == 0) {
    ReadSheetPart(zip, part, context);
  } else {
    ReadSheetPartInPieces(zip, part, context, PieceOptions{0, pieceSize, 3});
  }
  book.Finish();
  return DumpCells(book);
}

// An archive holding one sheet part, for the cases no writer makes on purpose.
std::string ZipOf(const std::string& name, const std::string& xml) { return tavrin::testing::ZipOf({{name, xml}}); }

TEST(SheetPieces, RealSheetsCutIntoTinyPiecesGiveTheSameCells) {
  int parts = 0;
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "cells";
  for (const auto& dir : fs::directory_iterator(root)) {
    const fs::path input = dir.path() / "input.xlsx";
    if (!fs::exists(input)) continue;
    const std::string bytes = Slurp(input);
    ZipArchive zip(Bytes(bytes), Limits{});
    for (const std::string& name : zip.Names()) {
      // rfind with position 0 matches only at the start of the name, so this keeps names beginning
      // with the folder; the _rels parts there hold relationships, not cells.
      if (name.rfind("xl/worksheets/", 0) != 0 || name.find("_rels") != std::string::npos) continue;
      ++parts;
      const std::string whole = DumpPart(zip, name, 0);
      // One byte is shorter than any row, so it asks for the finest cutting possible; the larger
      // sizes move the cuts to other places.
      for (size_t piece : {1, 64, 300}) EXPECT_EQ(DumpPart(zip, name, piece), whole) << input << " " << name << " / " << piece;
    }
  }
  // Without this the test would pass having compared nothing if the fixture folders held no
  // workbooks.
  EXPECT_GT(parts, 5);
}

// The x: prefix makes the row tags <x:row, so a search for a bare <row finds none. sheetData is
// left open here for the tests to add rows and, where wanted, the end tags.
constexpr const char* kHead =
    "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<x:sheetData>";

TEST(SheetPieces, PartsThatCannotBeCutAreReadWhole) {
  // A row without r takes its number from its place, so a piece starting at the second one could
  // not know that it is row 2. Inside a comment or CDATA, <x:row is only text, and a cut there
  // would start a row that does not exist.
  const struct {
    const char* what;
    std::string rows;
  } cases[] = {
      {"rows numbered by position", "<x:row><x:c t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c></x:row>"
                                    "<x:row><x:c t=\"inlineStr\"><x:is><x:t>b</x:t></x:is></x:c></x:row>"},
      {"a row tag inside a comment", "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row><!-- <x:row r=\"9\"> -->"
                                     "<x:row r=\"2\"><x:c r=\"A2\"><x:v>2</x:v></x:c></x:row>"},
      {"a row tag inside CDATA", "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t><![CDATA[<x:row r=\"5\">]]>"
                                 "</x:t></x:is></x:c></x:row><x:row r=\"2\"><x:c r=\"B2\"><x:v>2</x:v></x:c></x:row>"},
      {"an empty sheet", ""},
  };
  for (const auto& c : cases) {
    const std::string bytes = ZipOf("sheet.xml", std::string(kHead) + c.rows + "</x:sheetData></x:worksheet>");
    ZipArchive zip(Bytes(bytes), Limits{});
    EXPECT_EQ(DumpPart(zip, "sheet.xml", 8), DumpPart(zip, "sheet.xml", 0)) << c.what;
  }
}

TEST(SheetPieces, AMalformedPartGivesTheErrorOfTheWholeRead) {
  // Row 1 is complete and the text ends inside row 2, so a piece holding only row 1 could be read
  // without an error; the failure of the rest must still come out.
  const std::string bytes =
      ZipOf("sheet.xml", std::string(kHead) + "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row><x:row r=\"2\">");
  ZipArchive zip(Bytes(bytes), Limits{});
  // EXPECT_THROW sees only what is thrown on the calling thread, so an error met on another thread
  // has to be carried back to it.
  EXPECT_THROW(DumpPart(zip, "sheet.xml", 16), ReadError);
}

}  // namespace
}  // namespace tavrin::engine
