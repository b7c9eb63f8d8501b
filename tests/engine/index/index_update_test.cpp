// What an update of a folder and a search of it let go of: the entries of files deleted from it, never those of
// files it does not list or below a folder it cannot read (which is told, with the system's words for why).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/index/forget_deleted.h"
#include "engine/index/index_update.h"
#include "engine/index/sqlite_store.h"

namespace tavrin::engine::index {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// A chain of subfolders whose last one has a path longer than the system takes: one that even root cannot list
// by its path, though its parent lists it. Made and removed relative to each parent.
class TooDeepFolder {
 public:
  explicit TooDeepFolder(const fs::path& parent) : path_(parent.string()) {
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && path_.size() <= PATH_MAX) {
      if (mkdirat(fd, kName.c_str(), 0755) != 0) break;
      const int next = openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY);
      fds_.push_back(fd);
      fd = next;
      path_ += "/" + kName;
    }
    if (fd >= 0) close(fd);
  }
  ~TooDeepFolder() {
    for (auto fd = fds_.rbegin(); fd != fds_.rend(); ++fd) {
      unlinkat(*fd, kName.c_str(), AT_REMOVEDIR);
      close(*fd);
    }
  }
  bool Made() const { return path_.size() > PATH_MAX; }
  const std::string& Path() const { return path_; }

 private:
  const std::string kName = std::string(200, 'd');
  std::string path_;
  std::vector<int> fds_;
};
#endif

WorkbookRecord Entry(const std::string& path) {
  WorkbookRecord r;
  r.path = path;
  r.stamp = FileStamp{1, 2, 3, 4, 5};
  r.failed = true;  // an entry of a file that could not be read: no sheets needed
  r.error = "no such file";
  return r;
}

std::set<std::string> Stored(IndexStore& store) {
  const auto all = store.PathsUnder("");
  return {all.begin(), all.end()};
}

class IndexUpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavrin-upkeep-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "books" / "sub");
    store_ = OpenSqliteStore(dir_ / "index.sqlite");
    books_ = (dir_ / "books").string();
  }
  void TearDown() override {
    store_.reset();
    fs::remove_all(dir_);
  }
  // An empty file under a workbook's name: it exists, and cannot be read as one.
  std::string Touch(const std::string& name) {
    const std::string path = books_ + "/" + name;
    std::ofstream(path, std::ios::binary).put('\0');
    return path;
  }
  fs::path dir_;
  std::string books_;
  std::unique_ptr<IndexStore> store_;
};

TEST_F(IndexUpkeepTest, ASearchDropsOnlyTheEntriesOfDeletedFilesInItsScope) {
  const std::string kept = Touch("kept.xlsx"), hidden = Touch(".hidden.xlsx");
  const std::string gone = books_ + "/gone.xlsx", goneBelow = books_ + "/sub/gone.xlsx";
  const std::string elsewhere = (dir_ / "other" / "gone.xlsx").string();
  for (const std::string& p : {kept, hidden, gone, goneBelow, elsewhere}) store_->Replace(Entry(p));
  // In turn: the folder alone, then with its subfolders.
  struct Case {
    bool recursive;
    size_t dropped;
    std::set<std::string> left;
  } cases[] = {
      {false, 1, {kept, hidden, goneBelow, elsewhere}},
      {true, 1, {kept, hidden, elsewhere}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForgetDeleted(*store_, books_, c.recursive, {kept}), c.dropped) << c.recursive;
    EXPECT_EQ(Stored(*store_), c.left) << c.recursive;
  }
}

#ifndef _WIN32
TEST_F(IndexUpkeepTest, AFolderThatCannotBeReadIsToldAndKeepsItsEntries) {
  const TooDeepFolder deep(books_ + "/sub");
  ASSERT_TRUE(deep.Made());
  const std::string below = deep.Path() + "/x.xlsx", gone = books_ + "/gone.xlsx";
  store_->Replace(Entry(below));
  store_->Replace(Entry(gone));
  const std::string kept = Touch("kept.xlsx");
  std::vector<std::pair<std::string, std::string>> told;
  UpdateOptions options;
  options.folderFailure = [&](const std::string& folder, const std::string& reason) {
    told.emplace_back(folder, reason);
  };
  const UpdateResult result = UpdateFolder(*store_, books_, true, options);
  EXPECT_EQ(result.stored, 1u);  // kept.xlsx, with its failure
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, deep.Path());
  EXPECT_EQ(told[0].second, std::error_code(ENAMETOOLONG, std::generic_category()).message());
  EXPECT_EQ(Stored(*store_), (std::set<std::string>{kept, below}));
  // A search's check of the folder keeps it too: the file system cannot say that it is gone.
  EXPECT_EQ(ForgetDeleted(*store_, books_, true, {kept}), 0u);
  EXPECT_EQ(Stored(*store_), (std::set<std::string>{kept, below}));
}
#endif

}  // namespace
}  // namespace tavrin::engine::index
