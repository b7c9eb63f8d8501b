// The window's reader of the subfolder walk on a plain tree: the same steps as the command line's walk, the
// window's events taken during the walk, and a stop that ends it. (A folder that does not answer:
// form1_hung_mount_test.cpp, on a FUSE mount of its own.)
#include "ui/folder_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::ui {
namespace {

namespace fs = std::filesystem;

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavrin_folder_walk_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    for (const char* file : {"top.xlsx", "b/b.xls", "A/a.xlsx", "A/c/c.xlsm", "A/c/note.txt", ".hidden/h.xlsx",
                             "Z/z.xlsx", "Z/y/x/deep.xlsx"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    fs::create_directories(root_ / "empty");
  }
  void TearDown() override { fs::remove_all(root_); }
  Text Root() const { return root_.u16string(); }
  fs::path root_;
};

std::vector<Text> Paths(const std::vector<FolderTreeStep>& steps) {
  std::vector<Text> out;
  for (const FolderTreeStep& s : steps) out.push_back(s.IsError() ? u"! " + s.folder : s.folder + s.name);
  return out;
}

TEST_F(FolderWalkTest, GivesTheCommandLinesStepsTakingTheWindowsEvents) {
  int events = 0;
  WindowFolderReader reader([&events] { ++events; }, [] { return false; });
  for (const bool withOwnFiles : {false, true}) {
    const std::vector<Text> plain = Paths(WalkFolderTree(Root(), true, withOwnFiles));
    EXPECT_EQ(Paths(WalkFolderTree(Root(), true, withOwnFiles, reader)), plain);
    EXPECT_EQ(plain.size(), withOwnFiles ? 6u : 5u);
  }
  // At least once for each folder it listed.
  EXPECT_GE(events, 9);
}

TEST_F(FolderWalkTest, AStopFromTheWindowsEventsEndsTheWalk) {
  bool stop = false;
  int events = 0;
  WindowFolderReader reader(
      [&] {
        if (++events == 2) stop = true;
      },
      [&stop] { return stop; });
  const std::vector<FolderTreeStep> steps = WalkFolderTree(Root(), true, false, reader);
  EXPECT_LT(steps.size(), WalkFolderTree(Root(), true, false).size());
  EXPECT_EQ(events, 2);  // nothing asked after the stop
}

}  // namespace
}  // namespace tavrin::ui
