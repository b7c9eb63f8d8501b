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
#include "support/file_bytes.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Bytes;
using tavrin::testing::Slurp;

namespace fs = std::filesystem;

// The dump of one worksheet part read whole, or in pieces of `pieceSize` bytes; with the count of strings in the pool
// when asked, which tells a read in pieces from one that fell back to the whole read (that adds its strings again).
std::string DumpPart(const ZipArchive& zip, const std::string& part, size_t pieceSize, bool countStrings = false) {
  Book book;
  book.AddSheet(u"S", SheetKind::Worksheet);
  const SharedStrings strings;
  const DateStyles styles;
  const SheetContext context{book, 0, strings, styles, false};
  if (pieceSize == 0) {
    ReadSheetPart(zip, part, context);
  } else {
    ReadSheetPartInPieces(zip, part, context, PieceOptions{0, pieceSize, 3});
  }
  book.Finish();
  return (countStrings ? "strings: " + std::to_string(book.StringCount()) + "\n" : std::string()) + DumpCells(book);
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
      if (name.rfind("xl/worksheets/", 0) != 0 || name.find("_rels") != std::string::npos) continue;
      ++parts;
      const std::string whole = DumpPart(zip, name, 0);
      for (size_t piece : {1, 64, 300})
        EXPECT_EQ(DumpPart(zip, name, piece), whole) << input << " " << name << " / " << piece;
    }
  }
  EXPECT_GT(parts, 5);
}

constexpr const char* kHead =
    "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<x:sheetData>";

TEST(SheetPieces, PartsThatCannotBeCutAreReadWhole) {
  const struct {
    const char* what;
    std::string rows;
  } cases[] = {
      {"rows numbered by position",
       "<x:row><x:c t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c></x:row>"
       "<x:row><x:c t=\"inlineStr\"><x:is><x:t>b</x:t></x:is></x:c></x:row>"},
      {"a row tag inside a comment",
       "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row><!-- <x:row r=\"9\"> -->"
       "<x:row r=\"2\"><x:c r=\"A2\"><x:v>2</x:v></x:c></x:row>"},
      {"a row tag inside CDATA",
       "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t><![CDATA[<x:row r=\"5\">]]>"
       "</x:t></x:is></x:c></x:row><x:row r=\"2\"><x:c r=\"B2\"><x:v>2</x:v></x:c></x:row>"},
      {"an empty sheet", ""},
  };
  for (const auto& c : cases) {
    const std::string bytes = ZipOf("sheet.xml", std::string(kHead) + c.rows + "</x:sheetData></x:worksheet>");
    ZipArchive zip(Bytes(bytes), Limits{});
    EXPECT_EQ(DumpPart(zip, "sheet.xml", 8), DumpPart(zip, "sheet.xml", 0)) << c.what;
  }
}

// A part of several inflated chunks, so that rows straddle the chunks' ends; a row longer than a chunk and than a
// piece, whose buffer is let go; and more pieces than the window, whose buffers and batches are used again.
TEST(SheetPieces, RowsAcrossInflatedChunksAndPiecesGiveTheSameCells) {
  std::string xml = kHead;
  for (int row = 1; row <= 12000; ++row) {
    const std::string r = std::to_string(row);
    xml += "<x:row r=\"" + r + "\" spans=\"1:3\">";
    if (row == 1500) {
      // Every column of one row: about 700 KB.
      for (int column = 1; column <= 16384; ++column)
        xml += "<x:c t=\"n\"><x:v>" + std::to_string(column) + "</x:v></x:c>";
    } else {
      xml += "<x:c r=\"A" + r + "\" t=\"inlineStr\"><x:is><x:t>東京都 " + std::string(row % 200, 'a') + r +
             "</x:t></x:is></x:c><x:c r=\"B" + r + "\"><x:v>" + r + ".5</x:v></x:c>";
      if (row % 3 == 0) xml += "<x:c r=\"D" + r + "\" t=\"b\"><x:v>1</x:v></x:c>";
    }
    xml += "</x:row>";
  }
  xml +=
      "</x:sheetData><x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></x:worksheet>";
  ASSERT_GT(xml.size(), size_t{2} << 20);
  const std::string bytes = ZipOf("sheet.xml", xml);
  ZipArchive zip(Bytes(bytes), Limits{});
  const std::string whole = DumpPart(zip, "sheet.xml", 0, true);
  ASSERT_NE(whole.find("16384"), std::string::npos);
  for (const size_t piece : {1000, 65536, 1 << 20}) EXPECT_EQ(DumpPart(zip, "sheet.xml", piece, true), whole) << piece;
}

TEST(SheetPieces, AMalformedPartGivesTheErrorOfTheWholeRead) {
  const std::string bytes =
      ZipOf("sheet.xml", std::string(kHead) + "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row><x:row r=\"2\">");
  ZipArchive zip(Bytes(bytes), Limits{});
  EXPECT_THROW(DumpPart(zip, "sheet.xml", 16), ReadError);
}

}  // namespace
}  // namespace tavrin::engine
