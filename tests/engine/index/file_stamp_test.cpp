// When an entry stands for its file: equal stamps, and for an entry stored within a few seconds of the file's last
// change (when a second write may leave every figure of the stamp as it was) an equal fingerprint too; and the
// fingerprints themselves.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/index/file_stamp.h"
#include "support/zip_builder.h"

namespace tavrin::engine::index {
namespace {

namespace fs = std::filesystem;

fs::path Temp(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("tavrin-stamp-" + std::to_string(getpid()) + "-" + name);
  return p;
}

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(FileStamp, ARacyEntryIsCheckedByItsFingerprint) {
  const fs::path p = Temp("racy.xls");
  Write(p, "first content");
  const auto stamp = StampOf(p);
  ASSERT_TRUE(stamp);
  WorkbookRecord entry;
  entry.stamp = *stamp;
  entry.fingerprint = Fingerprint(p);
  entry.storedNs = std::max(stamp->modifiedNs, stamp->changedNs);  // stored at once: racy
  EXPECT_TRUE(IsRacy(entry));
  EXPECT_TRUE(IsFresh(entry, *stamp, p));
  // The same stamp (a coarse clock, the same size) over other bytes: only the fingerprint tells.
  Write(p, "other content");
  EXPECT_FALSE(IsFresh(entry, *stamp, p));
  // Stored long after the change, the stamp is trusted alone.
  entry.storedNs += kRacyNs;
  EXPECT_FALSE(IsRacy(entry));
  EXPECT_TRUE(IsFresh(entry, *stamp, p));
  // Any figure of the stamp differing is enough.
  FileStamp moved = *stamp;
  moved.inode += 1;
  EXPECT_FALSE(IsFresh(entry, moved, p));
  fs::remove(p);
}

TEST(FileStamp, RestampsOnlyWhatWasCheckedLongAfterItsChange) {
  WorkbookRecord racy;
  racy.path = "/a";
  racy.stamp.modifiedNs = 10'000'000'000;
  racy.storedNs = racy.stamp.modifiedNs + 1;
  Restamps soon;
  soon.checkedNs = racy.stamp.modifiedNs + kRacyNs - 1;
  soon.Note(racy);
  EXPECT_TRUE(soon.paths.empty());
  Restamps later;
  later.checkedNs = racy.stamp.modifiedNs + kRacyNs;
  later.Note(racy);
  EXPECT_EQ(later.paths, std::vector<std::string>{"/a"});
}

TEST(FileStamp, APackageIsFingerprintedByItsDirectory) {
  const fs::path a = Temp("a.xlsx"), b = Temp("b.xlsx"), c = Temp("c.xlsx");
  const std::string one = tavrin::testing::ZipOf({{"xl/workbook.xml", "<workbook/>"}});
  Write(a, one);
  Write(b, one);
  Write(c, tavrin::testing::ZipOf({{"xl/workbook.xml", "<workbook>x</workbook>"}}));
  EXPECT_EQ(Fingerprint(a).rfind("zip:", 0), 0u);
  EXPECT_EQ(Fingerprint(a), Fingerprint(b));
  EXPECT_NE(Fingerprint(a), Fingerprint(c));
  Write(a, "plain bytes");
  EXPECT_EQ(Fingerprint(a).rfind("sha256:", 0), 0u);
  EXPECT_EQ(Fingerprint(Temp("missing")), "");
  EXPECT_FALSE(StampOf(Temp("missing")));
  EXPECT_FALSE(StampOf(fs::temp_directory_path()));  // a folder is no file to index
  for (const fs::path& p : {a, b, c}) fs::remove(p);
}

}  // namespace
}  // namespace tavrin::engine::index
