// The kind of a failed open, which the window says in its own words: told by the reader that refused the file, with
// the English reason beside it unchanged, for each way a file fails. The files are made here, a few bytes each;
// the corpus's real failures are in the corpus sweep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/object_model/engine_application.h"
#include "engine/open/open_book.h"
#include "engine/open/read_estimate.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;
using tavrin::testing::ZipOf;
using xl::OpenFailure;

// A raw BIFF record: type, length, data.
std::string Record(uint16_t type, const std::string& data) {
  std::string r;
  for (uint16_t v : {type, static_cast<uint16_t>(data.size())}) {
    r.push_back(static_cast<char>(v & 0xFF));
    r.push_back(static_cast<char>(v >> 8));
  }
  return r + data;
}

// The head of an empty archive's end record, as a second disk of a split archive has it.
std::string SplitArchiveEnd() {
  std::string end("PK\x05\x06", 4);
  end += std::string("\x01\x00", 2);  // this disk: the second
  end += std::string(16, '\0');
  return end;
}

struct FailureCase {
  const char* name;
  std::string bytes;
  OpenFailure failure;
  std::string reason;
  std::function<void(Limits&)> bound = [](Limits&) {};
};

std::vector<FailureCase> Cases() {
  const std::string contentTypes = R"(<?xml version="1.0"?><Types/>)";
  const std::string odt = R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0">)"
                          "<office:body><office:text/></office:body></office:document-content>";
  return {
      {"empty", "", OpenFailure::Empty, "the file is empty"},
      {"text", "name,age\nAnn,3\n", OpenFailure::NotWorkbook, "not a workbook"},
      {"zip_of_other_files", ZipOf({{"notes.txt", "hello"}}), OpenFailure::NotWorkbook,
       "a ZIP archive that holds no workbook"},
      {"package_without_workbook", ZipOf({{"[Content_Types].xml", contentTypes}}), OpenFailure::NotWorkbook,
       "the package holds no workbook part"},
      {"xml_of_another_kind", "<?xml version=\"1.0\"?><catalog/>", OpenFailure::NotWorkbook,
       "an XML file that holds no workbook"},
      {"html_without_table", "<html><body><p>hello</p></body></html>", OpenFailure::NotWorkbook,
       "an HTML file that holds no table"},
      {"ods_of_text", ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", odt}}),
       OpenFailure::NotWorkbook, "an OpenDocument file that holds no spreadsheet"},
      // Worded "not a workbook", yet damage: the container was recognised.
      {"truncated_compound_file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(40, '\0'),
       OpenFailure::Damaged, "not a workbook: the compound file is damaged"},
      {"truncated_biff", Record(0x0809, "\x00"), OpenFailure::Damaged, "not a workbook: the BIFF stream is damaged"},
      {"damaged_zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'), OpenFailure::Damaged,
       "damaged ZIP archive: Not a zip archive"},
      {"damaged_relationships", ZipOf({{"[Content_Types].xml", contentTypes}, {"_rels/.rels", "<Relationships"}}),
       OpenFailure::Damaged, "damaged package relationships: malformed XML: unclosed token at line 1"},
      {"xlsb_record_size", ZipOf({{"xl/workbook.bin", "\x01\xFF\xFF\xFF\xFF"}}), OpenFailure::Damaged,
       "xl/workbook.bin: a record size longer than four bytes"},
      {"biff_with_password", Record(0x0009, std::string(4, '\0')) + Record(0x002F, std::string(6, '\0')),
       OpenFailure::Encrypted, "the workbook is encrypted (password protected)"},
      {"ods_with_password",
       ZipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
              {"content.xml", "ciphertext"},
              {"META-INF/manifest.xml", "<manifest><manifest:encryption-data/></manifest>"}}),
       OpenFailure::Encrypted, "the workbook is encrypted (password protected)"},
      {"excel4_workspace", Record(0x0409, std::string("\x00\x00\x00\x01", 4)), OpenFailure::Unsupported,
       "Excel 4 workbooks of several sheets are not supported"},
      {"split_archive", SplitArchiveEnd(), OpenFailure::Unsupported,
       "damaged ZIP archive: Multi-disk zip archives not supported"},
      {"file_past_the_size_bound", "<html><table><tr><td>1</td></tr></table></html>", OpenFailure::TooLarge,
       "the file is too large (more than 16 bytes)", [](Limits& l) { l.maxFileSize = 16; }},
      {"cells_past_the_bound", "<table><tr><td>1</td><td>2</td></tr></table>", OpenFailure::TooLarge,
       "too many cells (more than 1)", [](Limits& l) { l.maxCells = 1; }},
      {"part_that_inflates_too_far",
       ZipOf({{"[Content_Types].xml", contentTypes}, {"xl/workbook.xml", std::string(4096, ' ')}}),
       OpenFailure::TooLarge, "part xl/workbook.xml inflates too far (more than 1 KiB)",
       [](Limits& l) { l.maxInflatedMember = 1024; }},
      // The kind of the part's refusal survives the reason that names the part.
      {"relationships_past_the_bound",
       ZipOf({{"[Content_Types].xml", contentTypes}, {"_rels/.rels", std::string(100, ' ') + "<Relationships/>"}}),
       OpenFailure::TooLarge, "damaged package relationships: part _rels/.rels is too large (more than 64 bytes)",
       [](Limits& l) { l.maxRelationshipsPart = 64; }},
  };
}

fs::path Folder(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("open_failure_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

fs::path Write(const fs::path& dir, const FailureCase& c) {
  const fs::path path = dir / (std::string(c.name) + ".xls");
  std::ofstream(path, std::ios::binary) << c.bytes;
  return path;
}

TEST(OpenFailure, EachWayAFileFailsHasItsKind) {
  const fs::path dir = Folder("cases");
  for (const FailureCase& c : Cases()) {
    Limits limits;
    c.bound(limits);
    const OpenResult opened = OpenBook(Write(dir, c), limits);
    EXPECT_FALSE(opened.book) << c.name;
    EXPECT_EQ(opened.failure, c.failure) << c.name;
    EXPECT_EQ(opened.error, c.reason) << c.name;
  }
}

TEST(OpenFailure, PathsThatAreNoReadableFile) {
  const fs::path dir = Folder("paths");
  const OpenResult missing = OpenBook(dir / "none.xlsx");
  EXPECT_EQ(missing.failure, OpenFailure::NotFound);
  EXPECT_EQ(missing.error, "no such file");
  const OpenResult folder = OpenBook(dir);
  EXPECT_EQ(folder.failure, OpenFailure::NotAFile);
  EXPECT_EQ(folder.error, "not a file");
}

// A FIFO blocked the open until a writer came, forever on the command line; a device could be acted on by its open.
// Each is refused by its type, by the estimate of what it costs as by the open, without waiting.
TEST(OpenFailure, WhatIsNoRegularFileIsRefusedUnopened) {
#if defined(__unix__)
  const fs::path fifo = Folder("fifo") / "pipe.xlsx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(EstimateReadBytes(path), 0u);
    const OpenResult opened = OpenBook(path);
    EXPECT_FALSE(opened.book);
    EXPECT_EQ(opened.failure, OpenFailure::NotAFile);
    EXPECT_EQ(opened.error, "not a file");
  }
#else
  GTEST_SKIP() << "no FIFO is made here";
#endif
}

// A file of junk just under the bound on a file's size is refused by its first bytes (or a ZIP by its last), with
// the reason the whole file would get, before the rest is read. Sparse, it takes no disk.
TEST(OpenFailure, LargeJunkIsRefusedByItsEnds) {
  const fs::path dir = Folder("junk");
  const std::string localHeader("PK\x03\x04\x14\0\0\0\x08\0", 10);
  for (const auto& [head, reason] : {std::pair<std::string, std::string>{"", "not a workbook"},
                                     {localHeader, "damaged ZIP archive: Not a zip archive"}}) {
    SCOPED_TRACE(reason);
    for (const uint64_t size : {uint64_t{100'000}, (uint64_t{2} << 30) - 4096}) {
      const fs::path path = dir / ("junk" + std::to_string(size) + std::to_string(head.size()) + ".xlsx");
      std::ofstream(path, std::ios::binary) << head;
      fs::resize_file(path, size);
      const OpenResult opened = OpenBook(path);
      EXPECT_EQ(opened.error, reason) << size;
      EXPECT_EQ(opened.failure, head.empty() ? OpenFailure::NotWorkbook : OpenFailure::Damaged);
      fs::remove(path);
    }
  }
}

TEST(OpenFailure, AFileThatCannotBeOpened) {
#if defined(__unix__)
  const fs::path locked = Folder("locked") / "locked.xlsx";
  std::ofstream(locked) << "x";
  fs::permissions(locked, fs::perms::none);
  if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "the user reads files whatever their permissions";
  const OpenResult unreadable = OpenBook(locked);
  EXPECT_EQ(unreadable.failure, OpenFailure::Unreadable);
  EXPECT_EQ(unreadable.error, "cannot open the file");
#else
  GTEST_SKIP() << "no file is made unreadable here";
#endif
}

TEST(OpenFailure, AWorkbookThatOpensHasNone) {
  const fs::path dir = Folder("sound");
  const FailureCase sound{"sound", "<table><tr><td>1</td></tr></table>", OpenFailure::Unknown, ""};
  const OpenResult opened = OpenBook(Write(dir, sound));
  ASSERT_TRUE(opened.book) << opened.error;
  EXPECT_EQ(opened.failure, OpenFailure::Unknown);
  EXPECT_EQ(opened.error, "");
}

// The factory keeps the kind of the latest failure, whether the book was read ahead by a worker or at the open.
TEST(OpenFailure, TheFactoryKeepsTheKindOfTheLatestFailure) {
  const fs::path dir = Folder("factory");
  std::vector<std::string> paths;
  std::vector<OpenFailure> kinds;
  for (const FailureCase& c : Cases()) {
    if (c.failure == OpenFailure::TooLarge) continue;  // the factory reads with the default bounds
    paths.push_back(Write(dir, c).string());
    kinds.push_back(c.failure);
  }
  for (const bool ahead : {false, true}) {
    EngineFactory factory;
    if (ahead) factory.ReadAhead(paths, 4);
    auto app = factory.Create();
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_FALSE(app->GetWorkbooks()->Open(FromUtf8(paths[i]))) << paths[i];
      EXPECT_EQ(factory.LastOpenFailure(), kinds[i]) << paths[i] << (ahead ? " read ahead" : "");
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
