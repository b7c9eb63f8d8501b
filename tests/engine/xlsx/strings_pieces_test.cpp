// The shared strings read in pieces on several threads must be exactly those of the part read whole, with the same
// indices: real parts cut into tiny pieces, and the parts that cannot be cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/model/book.h"
#include "engine/xlsx/strings_pieces.h"
#include "support/file_bytes.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Bytes;
using tavrin::testing::Slurp;

namespace fs = std::filesystem;

// Every index with its id and text, or the error; pieceSize 0 reads the part whole.
std::string Strings(const ZipArchive& zip, const std::string& part, size_t pieceSize, const Limits& limits = Limits{}) {
  Book book(limits);
  std::string out;
  try {
    const SharedStrings ids = pieceSize == 0 ? ReadSharedStrings(zip, part, book)
                                             : ReadSharedStringsInPieces(zip, part, book, {0, pieceSize, 3});
    for (size_t i = 0; i < ids.size(); ++i) {
      out += std::to_string(i) + "\t";
      // The id too: a read in pieces that fell back to the whole read would give the same texts under later ids.
      out += ids[i] == kNoSharedString ? "(empty)" : std::to_string(ids[i]) + "\t" + ToUtf8(book.String(ids[i]));
      out += "\n";
    }
  } catch (const ReadError& e) {
    out = std::string("error: ") + e.what();
  }
  return out;
}

TEST(StringsPieces, RealPartsCutIntoTinyPiecesGiveTheSameStrings) {
  int parts = 0;
  for (const auto& dir : fs::directory_iterator(fs::path(TAVRIN_FIXTURES_DIR) / "cells")) {
    const fs::path input = dir.path() / "input.xlsx";
    if (!fs::exists(input)) continue;
    const std::string bytes = Slurp(input);
    ZipArchive zip(Bytes(bytes), Limits{});
    if (!zip.Find("xl/sharedStrings.xml")) continue;
    ++parts;
    const std::string whole = Strings(zip, "xl/sharedStrings.xml", 0);
    for (const size_t piece : {1, 64, 300}) {
      EXPECT_EQ(Strings(zip, "xl/sharedStrings.xml", piece), whole) << input << " / " << piece;
    }
  }
  EXPECT_GT(parts, 2);
}

TEST(StringsPieces, ManyItemsWithAPrefixRunsAndEmptyStrings) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: xml += "<x:si><x:t>東京都 " + n + "</x:t></x:si>"; break;
      case 1:
        xml += "<x:si><x:r><x:t xml:space=\"preserve\">a&amp;b </x:t></x:r><x:r><x:t>" + n +
               "</x:t></x:r>"
               "<x:rPh sb=\"0\" eb=\"1\"><x:t>ヨミ</x:t></x:rPh></x:si>";
        break;
      case 2: xml += "<x:si><x:t/></x:si>"; break;
      default: xml += "<x:si>\n  <x:t>_x000D_" + n + "</x:t>\n</x:si>\n"; break;
    }
  }
  xml += "</x:sst>";
  const std::string bytes = tavrin::testing::ZipOf({{"s.xml", xml}});
  ZipArchive zip(Bytes(bytes), Limits{});
  const std::string whole = Strings(zip, "s.xml", 0);
  ASSERT_NE(whole.find("1999\t"), std::string::npos) << whole.substr(0, 200);
  for (const size_t piece : {1, 100, 4096}) EXPECT_EQ(Strings(zip, "s.xml", piece), whole) << piece;
}

TEST(StringsPieces, PartsThatCannotBeCutAreReadWhole) {
  const std::string head = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  const std::string tooLong = "<si><t>" + std::string(40000, 'a') + "</t></si>";
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"an item tag inside a comment", head + "<si><t>a</t></si><!-- <si><t>x</t></si> --><si><t>b</t></si></sst>"},
      {"an item tag inside CDATA", head + "<si><t>a</t></si><si><t><![CDATA[<si>]]></t></si><si><t>b</t></si></sst>"},
      {"an item tag in an extension",
       head + "<si><t>a</t></si><si><t>b</t></si><extLst><ext><si/></ext></extLst></sst>"},
      {"no items", "<sst/>"},
      {"a string longer than a cell", head + "<si><t>a</t></si>" + tooLong + "<si><t>b</t></si></sst>"},
      {"not well-formed", head + "<si><t>a</t></si><si><t>b</t></x></si></sst>"},
  };
  for (const auto& c : cases) {
    const std::string bytes = tavrin::testing::ZipOf({{"s.xml", c.xml}});
    ZipArchive zip(Bytes(bytes), Limits{});
    const std::string whole = Strings(zip, "s.xml", 0);
    for (const size_t piece : {1, 20}) EXPECT_EQ(Strings(zip, "s.xml", piece), whole) << c.what << " / " << piece;
  }
}

// A part of several inflated chunks, so that items straddle the chunks' ends and pieces, items longer than a piece,
// and more pieces than the window, whose buffers and batches are used again.
TEST(StringsPieces, ItemsAcrossInflatedChunksAndPiecesGiveTheSameStrings) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\">";
  uint32_t seed = 12345;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = i % 97 == 0 ? 30000 : (seed >> 16) % 300;
    if (i % 11 == 0) {
      xml += "<si><t/></si>";
    } else if (i % 7 == 0) {
      xml += "<si><r><rPr><b/></rPr><t>" + std::string(length, 'x') + "</t></r><r><t xml:space=\"preserve\"> &lt;" +
             std::to_string(i) + "&gt;</t></r><rPh sb=\"0\" eb=\"1\"><t>ヨミ</t></rPh></si>";
    } else {
      std::string text;
      for (size_t k = 0; k < length; ++k) text += k % 3 == 0 ? "東" : "a";
      xml += "<si><t>" + text + std::to_string(i) + "</t></si>";
    }
  }
  xml += "</sst>";
  ASSERT_GT(xml.size(), size_t{2} << 20);
  const std::string bytes = tavrin::testing::ZipOf({{"s.xml", xml}});
  ZipArchive zip(Bytes(bytes), Limits{});
  const std::string whole = Strings(zip, "s.xml", 0);
  ASSERT_NE(whole.find("5999\t"), std::string::npos);
  for (const size_t piece : {4096, 100000, 1 << 20}) EXPECT_EQ(Strings(zip, "s.xml", piece), whole) << piece;
}

// The pool is filled on a thread of its own: the book's limit met there is the error of the whole read.
TEST(StringsPieces, TheBooksLimitMetInPiecesGivesTheErrorOfTheWholeRead) {
  std::string xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < 2000; ++i) xml += "<si><t>string " + std::to_string(i) + "</t></si>";
  xml += "</sst>";
  const std::string bytes = tavrin::testing::ZipOf({{"s.xml", xml}});
  ZipArchive zip(Bytes(bytes), Limits{});
  Limits limits;
  limits.maxStringChars = 5000;
  const std::string whole = Strings(zip, "s.xml", 0, limits);
  ASSERT_EQ(whole.rfind("error: too much text", 0), 0u) << whole.substr(0, 100);
  for (const size_t piece : {64, 4096}) EXPECT_EQ(Strings(zip, "s.xml", piece, limits), whole) << piece;
}

}  // namespace
}  // namespace tavrin::engine
