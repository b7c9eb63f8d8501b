// The file list's rule, shared by the window and the command line: which names a folder shows, and in what order.
#include "search/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class FolderListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavrin_listing_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::u16string& name) { std::ofstream(dir_ / fs::path(name)) << "x"; }
  Text Dir() const { return dir_.u16string(); }
  fs::path dir_;
};

TEST_F(FolderListingTest, SortsIgnoringCaseTiesByCodePointAndLeavesOutHiddenAndLockFiles) {
  for (const char16_t* n : {u"b.xls", u"B.xls", u"a.xlsx", u"~$a.xlsx", u".~lock.a.xlsx#", u".hidden.xls", u"Ａ.xls",
                            u"c.txt", u"10.xls", u"9.xls"}) {
    Touch(n);
  }
  fs::create_directory(dir_ / "sub.xls");
  std::error_code ec;
  const std::vector<Text> names = ListFolderFiles(Dir(), ec);
  EXPECT_FALSE(ec);
  // "B" and "b" fold to the same key and then sort by code point, capital first; full-width Ａ folds to ａ, which
  // sorts after every ASCII name. Folders are not files.
  const std::vector<Text> expected = {u"10.xls", u"9.xls", u"a.xlsx", u"B.xls", u"b.xls", u"c.txt", u"Ａ.xls"};
  EXPECT_EQ(names, expected);
}

TEST_F(FolderListingTest, SubfoldersLeaveOutHiddenOnesAndLinks) {
  fs::create_directory(dir_ / "Zeta");
  fs::create_directory(dir_ / "alpha");
  fs::create_directory(dir_ / ".git");
  fs::create_directory_symlink(dir_ / "alpha", dir_ / "link");
  Touch(u"file.xls");
  std::error_code ec;
  const std::vector<Text> expected = {u"alpha", u"Zeta"};
  EXPECT_EQ(ListSubfolders(Dir(), ec), expected);
}

TEST_F(FolderListingTest, AFolderThatCannotBeReadSetsTheError) {
  std::error_code ec;
  EXPECT_TRUE(ListFolderFiles(Dir() + u"/missing", ec).empty());
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace tavrin
