// The early refusal of a large file by its ends, held against the readers on every real file there is: it may
// refuse no file that a reader reads whole, and a compound file it refuses gets the reader's own reason. It looks at
// files of any size alike (only large ones are sent to it), so the small corpus and fixture files test it too. The
// crafted junk of 2 GiB is tests/hostile's (make_odd_files.py).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/open/open_book.h"
#include "engine/open/read_estimate.h"
#include "engine/open/refused_early.h"
#include "engine/open/sniff_format.h"
#include "support/corpus_manifest.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

EarlyLook EarlyOf(const std::vector<uint8_t>& file) {
  const ReadAtFn readAt = [&file](uint64_t offset, void* buffer, size_t n) {
    if (offset > file.size() || file.size() - offset < n) return false;
    std::memcpy(buffer, file.data() + offset, n);
    return true;
  };
  return LookAtItsEnds(readAt, file.size());
}

// What a book reads as, cell by cell, for comparing two reads of one file.
std::vector<std::string> CellsOf(const OpenResult& read) {
  std::vector<std::string> out{read.error, read.book ? read.book->Damage() : std::string()};
  if (!read.book) return out;
  const Book& book = *read.book;
  for (const Sheet& sheet : book.Sheets()) {
    out.push_back(ToUtf8(sheet.name));
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
      for (const Cell& cell : sheet.columns[c]) {
        out.push_back(std::to_string(c) + ":" + std::to_string(cell.row) + " " + ToUtf8(book.ShownText(cell)));
      }
    }
  }
  return out;
}

// One file: what the early look says against what its reader makes of the whole file. Counts the files looked at.
int shortened = 0;  // files whose reach is less than their size, read both ways

void Check(const fs::path& path, int& looked) {
  const std::vector<uint8_t> file = Bytes(path);
  if (file.empty()) return;
  ++looked;
  const EarlyLook look = EarlyOf(file);
  const std::optional<EarlyRefusal>& early = look.refusal;
  const OpenResult read = OpenBookBytes(ByteView(file.data(), file.size()));
  const bool readWhole = read.book && read.book->Damage().empty();
  EXPECT_LE(look.reach, file.size()) << path;
  // What the reader cannot reach changes nothing when it is left unread.
  if (!early && look.reach < file.size()) {
    ++shortened;
    EXPECT_EQ(CellsOf(OpenBookBytes(ByteView(file.data(), static_cast<size_t>(look.reach)))), CellsOf(read)) << path;
  }
  if (!early) return;
  EXPECT_FALSE(readWhole) << path << " reads whole, but is refused early: " << early->reason;
  if (SniffFormat(ByteView(file.data(), file.size())) == FileFormat::Compound) {
    EXPECT_EQ(read.error, early->reason) << path;
    EXPECT_EQ(read.failure, early->failure) << path;
  }
}

TEST(RefusedEarly, NoFixtureThatIsReadIsRefused) {
  int looked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TAVRIN_FIXTURES_DIR)) {
    if (entry.is_regular_file()) Check(entry.path(), looked);
  }
  EXPECT_GT(looked, 100);
}

TEST(RefusedEarly, NoCorpusFileThatIsReadIsRefusedAndCompoundFilesGetTheReadersReason) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  const std::vector<testing::CorpusEntry> entries = testing::ReadCorpusManifest(corpus);
  if (entries.empty()) GTEST_SKIP() << "no corpus at " << corpus;
  int looked = 0;
  for (const testing::CorpusEntry& e : entries) Check(corpus / e.path, looked);
  EXPECT_GT(looked, 2000);
  RecordProperty("shortened", shortened);
}

// A sound compound file with 3 MiB of junk appended (as a copy that went wrong leaves it) reads as it did before,
// from only the sectors its FAT can link.
TEST(RefusedEarly, AfterWhatTheFatLinksNothingIsRead) {
  const fs::path sound = fs::path(TAVRIN_FIXTURES_DIR) / "cells" / "xls_biff8_basic" / "input.xls";
  if (!fs::exists(sound)) GTEST_SKIP() << "no fixture " << sound;
  std::vector<uint8_t> file = Bytes(sound);
  const size_t original = file.size();
  file.resize(original + (size_t{3} << 20), 0);
  const EarlyLook look = EarlyOf(file);
  EXPECT_FALSE(look.refusal);
  // At most the sectors that the file's one FAT sector links: none of the junk past them.
  EXPECT_LE(look.reach, (128 + 1) * 512u);
  const std::vector<std::string> whole = CellsOf(OpenBookBytes(ByteView(file.data(), file.size())));
  EXPECT_EQ(CellsOf(OpenBookBytes(ByteView(file.data(), static_cast<size_t>(look.reach)))), whole);
  EXPECT_GT(whole.size(), 3u);
}

// The same files of just under 2 GiB on disk (sparse: they take no disk), through the open and the read-ahead's
// estimate: junk costs the read-ahead nothing and is refused, and the sound workbook with junk appended is read as
// the workbook alone is, its estimate what its FAT can link.
TEST(RefusedEarly, LargeFilesOnDiskAreOpenedAndEstimatedByWhatIsRead) {
  const fs::path sound = fs::path(TAVRIN_FIXTURES_DIR) / "cells" / "xls_biff8_basic" / "input.xls";
  if (!fs::exists(sound)) GTEST_SKIP() << "no fixture " << sound;
  const fs::path dir = fs::path(::testing::TempDir()) / "refused_early_large";
  fs::remove_all(dir);
  fs::create_directories(dir);
  constexpr uint64_t kSize = (uint64_t{2} << 30) - 4096;
  const fs::path appended = dir / "appended.xls", junk = dir / "junk.xls";
  fs::copy_file(sound, appended, fs::copy_options::overwrite_existing);
  fs::resize_file(appended, kSize);
  std::ofstream(junk, std::ios::binary) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  fs::resize_file(junk, kSize);

  EXPECT_EQ(EstimateReadBytes(junk, Limits{}), 0u);
  const OpenResult refused = OpenBook(junk);
  EXPECT_EQ(refused.error, "not a workbook: the compound file is damaged");

  EXPECT_LT(EstimateReadBytes(appended, Limits{}), uint64_t{1} << 20);
  EXPECT_EQ(CellsOf(OpenBook(appended)), CellsOf(OpenBook(sound)));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::engine
