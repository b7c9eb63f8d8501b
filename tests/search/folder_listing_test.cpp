// The file list's rule, shared by the window and the command line: which names a folder shows, and in what order.
#include "search/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/native_path.h"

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

// Plain ASCII names and names that fold onto ASCII letters sort as one order: the Kelvin sign K folds to k and
// the long s ſ to s, so each sits beside the ASCII letter, after it (the tie goes by code point); "_" comes before
// every letter, as its code point does before the folded ones.
TEST(ListOrder, AsciiNamesAndNamesFoldingOntoAsciiSortAsOne) {
  struct Case {
    std::vector<Text> given, sorted;
  };
  const Case cases[] = {
      {{u"L.xls", u"\u212A.xls", u"k.xls", u"j.xls", u"K.xls"},
       {u"j.xls", u"K.xls", u"k.xls", u"\u212A.xls", u"L.xls"}},
      {{u"\u017Fa.xls", u"Sb.xls", u"sa.xls", u"_.xls", u"R.xls"},
       {u"_.xls", u"R.xls", u"sa.xls", u"\u017Fa.xls", u"Sb.xls"}},
  };
  for (const Case& c : cases) {
    std::vector<Text> names = c.given;
    SortListOrder(names);
    EXPECT_EQ(names, c.sorted);
  }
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

#ifndef _WIN32
// A name that is not UTF-8 once aborted the listing (and with it the window and the command line): it is listed,
// in order, with its bytes kept, as a file or as a subfolder.
TEST_F(FolderListingTest, NamesThatAreNotUtf8AreListedWithTheirBytes) {
  for (const char* n : {"bad\xFF.xlsx", "a.xls", "n\xFE.txt"}) std::ofstream(dir_ / n) << "x";
  fs::create_directory(dir_ / "sub\xE3\x81");
  std::error_code ec;
  const std::vector<Text> files = ListFolderFiles(Dir(), ec);
  EXPECT_FALSE(ec);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], u"a.xls");
  std::vector<std::string> bytes;
  for (const Text& name : files) bytes.push_back(NativePathOf(name));
  EXPECT_EQ(bytes, (std::vector<std::string>{"a.xls", "bad\xFF.xlsx", "n\xFE.txt"}));
  const std::vector<Text> folders = ListSubfolders(Dir(), ec);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(NativePathOf(folders[0]), "sub\xE3\x81");
  // The carried name opens the folder it came from.
  EXPECT_TRUE(ListFolderFiles(Dir() + u"/" + folders[0], ec).empty());
  EXPECT_FALSE(ec);
}

// Two names that differ only in bytes that are not UTF-8 show alike; they still come in one order every time.
TEST_F(FolderListingTest, NamesThatShowAlikeKeepOneOrder) {
  for (const char* n : {"x\xFE.xls", "x\xFF.xls", "x\xFD.xls"}) std::ofstream(dir_ / n) << "x";
  std::error_code ec;
  std::vector<std::string> bytes;
  for (const Text& name : ListFolderFiles(Dir(), ec)) bytes.push_back(NativePathOf(name));
  EXPECT_EQ(bytes, (std::vector<std::string>{"x\xFD.xls", "x\xFE.xls", "x\xFF.xls"}));
}
#endif

}  // namespace
}  // namespace tavrin
