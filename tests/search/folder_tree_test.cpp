// The subfolder walk over a reader of its own: the folders a share gives, one that does not answer, and a stop.
#include "search/folder_tree.h"

#include <gtest/gtest.h>

#include <map>

#include "search/search_run.h"

namespace tavrin {
namespace {

struct Folder {
  std::vector<Text> files, subfolders;
  std::error_code error;  // given by both listings
};

// Answers from a table; counts the questions, and stops once told to after that many.
class TableReader final : public FolderReader {
 public:
  explicit TableReader(std::map<Text, Folder> table) : table_(std::move(table)) {}
  std::vector<Text> Files(const Text& folder, std::error_code& ec) override {
    asked.push_back(u"files " + folder);
    ec = table_[folder].error;
    return table_[folder].files;
  }
  std::vector<Text> Subfolders(const Text& folder, std::error_code& ec) override {
    asked.push_back(u"subfolders " + folder);
    ec = table_[folder].error;
    return table_[folder].subfolders;
  }
  bool Stopped() override { return stopAfter >= 0 && static_cast<int>(asked.size()) >= stopAfter; }

  std::vector<Text> asked;
  int stopAfter = -1;

 private:
  std::map<Text, Folder> table_;
};

const Text kSep(1, kPathSep);
Text P(const Text& a) { return u"r" + kSep + a; }

std::map<Text, Folder> Tree() {
  return {{u"r", {{u"top.xlsx"}, {u"a", u"b", u"c"}, {}}},
          {P(u"a"), {{u"a.xlsx", u"note.txt"}, {}, {}}},
          {P(u"b"), {{}, {}, FolderNoAnswer()}},
          {P(u"c"), {{u"c.xls"}, {}, {}}}};
}

std::vector<Text> Named(const std::vector<FolderTreeStep>& steps) {
  std::vector<Text> out;
  for (const FolderTreeStep& s : steps) out.push_back(s.IsError() ? u"! " + s.folder : s.folder + s.name);
  return out;
}

TEST(FolderTreeTest, AFolderThatDoesNotAnswerIsToldOnceAndNotAskedForItsSubfolders) {
  TableReader reader(Tree());
  const std::vector<FolderTreeStep> steps = WalkFolderTree(u"r", true, false, reader);
  EXPECT_EQ(Named(steps), (std::vector<Text>{P(u"a") + kSep + u"a.xlsx", u"! " + P(u"b"), P(u"c") + kSep + u"c.xls"}));
  EXPECT_EQ(steps[1].error, FolderNoAnswer());
  EXPECT_EQ(reader.asked, (std::vector<Text>{u"subfolders r", u"files " + P(u"a"), u"subfolders " + P(u"a"),
                                             u"files " + P(u"b"), u"files " + P(u"c"), u"subfolders " + P(u"c")}));
  // Its message is the one the window's failure box shows.
  EXPECT_EQ(FolderNoAnswer().message(), "時間内に応答がありませんでした");
}

TEST(FolderTreeTest, AStopEndsTheWalkKeepingWhatWasFound) {
  for (const int stopAfter : {0, 1, 3, 4}) {
    TableReader reader(Tree());
    reader.stopAfter = stopAfter;
    const std::vector<FolderTreeStep> steps = WalkFolderTree(u"r", true, true, reader);
    EXPECT_EQ(static_cast<int>(reader.asked.size()), stopAfter) << stopAfter;
    const std::vector<Text> all = {P(u"") + u"top.xlsx", P(u"a") + kSep + u"a.xlsx"};
    const size_t kept = stopAfter < 1 ? 0 : stopAfter < 3 ? 1 : 2;
    EXPECT_EQ(Named(steps), std::vector<Text>(all.begin(), all.begin() + kept)) << stopAfter;
  }
}

}  // namespace
}  // namespace tavrin
