// The scanner and expat must read every workbook to the same cells: on the fixtures and on every Office Open XML
// workbook of the real-world corpus (skipped when it is absent), the dump with the scanner (its rows read straight
// from the bytes where it can, and through its events alone) is byte for byte the dump with expat alone, and a
// workbook one refuses the others refuse with the same reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/xlsx_reader.h"
#include "engine/xml/xml_scanner.h"
#include "support/corpus_manifest.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Dump(const std::string& bytes, bool scanner, bool direct = true) {
  SetXmlScannerEnabled(scanner);
  SetSheetRowsDirect(direct);
  std::string out;
  try {
    Book book;
    ReadXlsx(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
    book.Finish();
    // With the format each cell is shown through, so that the styles part is compared as well.
    out = DumpCells(book) + DumpCells(book, DumpField::FormatCode);
  } catch (const std::exception& e) {
    out = std::string("error: ") + e.what();
  }
  SetXmlScannerEnabled(true);
  SetSheetRowsDirect(true);
  return out;
}

// The first differing line of a dump against expat's.
void ExpectSameDump(const fs::path& file, const std::string& fast, const std::string& reference, const char* path) {
  if (fast == reference) return;
  size_t at = 0;
  while (at < fast.size() && at < reference.size() && fast[at] == reference[at]) ++at;
  const size_t line = static_cast<size_t>(std::count(fast.begin(), fast.begin() + static_cast<ptrdiff_t>(at), '\n'));
  const auto lineAt = [&](const std::string& s) {
    const size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t start = from == std::string::npos || at == 0 ? 0 : from + 1;
    return s.substr(start, s.find('\n', start) - start);
  };
  ADD_FAILURE() << file << ": the dumps differ at line " << line + 1 << "\n  " << path << ": " << lineAt(fast)
                << "\n  expat: " << lineAt(reference);
}

void ExpectSameDumps(const fs::path& file) {
  const std::string bytes = ReadBytes(file);
  const std::string reference = Dump(bytes, false);
  ExpectSameDump(file, Dump(bytes, true), reference, "scanner, rows direct");
  ExpectSameDump(file, Dump(bytes, true, false), reference, "scanner, events alone");
}

bool IsZip(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[2] = {};
  in.read(head, 2);
  return head[0] == 'P' && head[1] == 'K';
}

TEST(XmlPaths, FixturesReadTheSameWithTheScannerAndWithExpat) {
  int files = 0;
  for (const fs::path& root : {fs::path(TAVRIN_FIXTURES_DIR), fs::path(TAVRIN_FIXTURES_DIR) / ".." / "engine"}) {
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsZip(entry.path())) continue;
      ExpectSameDumps(entry.path());
      ++files;
    }
  }
  EXPECT_GT(files, 5);
}

TEST(XmlPaths, TheCorpusReadsTheSameWithTheScannerAndWithExpat) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const tavrin::testing::CorpusEntry& e : tavrin::testing::ReadCorpusManifest(corpus)) {
    if (e.subkind != "OOXML-xl" && e.subkind != "OOXML(nonstd path)") continue;
    ExpectSameDumps(corpus / e.path);
    ++files;
  }
  EXPECT_GT(files, 1000);
}

}  // namespace
}  // namespace tavrin::engine
