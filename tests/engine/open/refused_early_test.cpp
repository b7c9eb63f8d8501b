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

#include "engine/open/open_book.h"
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

std::optional<EarlyRefusal> EarlyOf(const std::vector<uint8_t>& file) {
  const ReadAtFn readAt = [&file](uint64_t offset, void* buffer, size_t n) {
    if (offset > file.size() || file.size() - offset < n) return false;
    std::memcpy(buffer, file.data() + offset, n);
    return true;
  };
  return RefusedByItsEnds(readAt, file.size());
}

// One file: what the early look says against what its reader makes of the whole file. Counts the files looked at.
void Check(const fs::path& path, int& looked) {
  const std::vector<uint8_t> file = Bytes(path);
  if (file.empty()) return;
  ++looked;
  const std::optional<EarlyRefusal> early = EarlyOf(file);
  const OpenResult read = OpenBookBytes(ByteView(file.data(), file.size()));
  const bool readWhole = read.book && read.book->Damage().empty();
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
}

}  // namespace
}  // namespace tavrin::engine
