// The command line's paths as the run's steps: a folder's workbooks in the file list's order and with one
// separator, -r's subfolders after them, a folder without a workbook as a message in its place, and a file named
// on the line taken whatever its name.
#include "cli/targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/catalogue.h"
#include "search/search_run.h"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;

// Each step as one line: "folder|name" for a workbook, "! about: message" for a message.
std::vector<std::string> Steps(const std::vector<std::string>& paths, bool recursive) {
  std::vector<std::string> lines;
  for (const Item& item : CollectItems(paths, recursive)) {
    if (item.IsMessage())
      lines.push_back("! " + item.about + ": " + item.message);
    else
      lines.push_back(ToUtf8(item.folder) + "|" + ToUtf8(item.name));
  }
  return lines;
}

TEST(CollectItems, FoldersFilesAndMessagesInTheRunsOrder) {
  UseLanguage(Language::English, "");
  const fs::path root = fs::temp_directory_path() /
                        ("tavrin-cli-targets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(root);
  for (const char* folder : {"sub1", "Sub0", "empty", "sub1/deeper"}) fs::create_directories(root / folder);
  for (const char* file : {"b.xlsx", "A.xls", "c.XLSM", "notes.txt", "~$A.xls", "sub1/d.xls", "Sub0/e.xls",
                           "empty/readme.txt", "sub1/deeper/f.xlsb"}) {
    std::ofstream(root / file) << "x";
  }
  fs::create_directory_symlink(root / "Sub0", root / "linked");
  fs::create_symlink(root / "A.xls", root / "linked.txt");
  const std::string sep = ToUtf8(Text(1, kPathSep));
  const std::string top = ToUtf8(root.u16string());
  const std::string in = top + sep;
  const std::string none = WindowMessage(kMsgNoWorkbookInFolder);
  const struct {
    std::vector<std::string> paths;
    bool recursive;
    std::vector<std::string> steps;
  } cases[] = {
      // Workbook names by the file list's rule and order (case ignored); lock files and other names left out.
      {{top}, false, {in + "|A.xls", in + "|b.xlsx", in + "|c.XLSM"}},
      // A folder written with its separator gets no second one.
      {{in}, false, {in + "|A.xls", in + "|b.xlsx", in + "|c.XLSM"}},
      // -r: the folder's own workbooks first, then each subfolder's, depth first, in list order; a subfolder
      // without a workbook says nothing.
      {{top},
       true,
       {in + "|A.xls", in + "|b.xlsx", in + "|c.XLSM", in + "Sub0" + sep + "|e.xls", in + "sub1" + sep + "|d.xls",
        in + "sub1" + sep + "deeper" + sep + "|f.xlsb"}},
      // A folder named on the line that gives no workbook is a message where its workbooks would stand.
      {{top + sep + "sub1" + sep + "deeper", top + sep + "empty", top + sep + "Sub0"},
       false,
       {in + "sub1" + sep + "deeper" + sep + "|f.xlsb", "! " + top + sep + "empty: " + none,
        in + "Sub0" + sep + "|e.xls"}},
      // A file is searched whatever its name, also one that is missing or one under a file; the empty path is no
      // folder.
      {{in + "notes.txt", "book.xls", in + "missing.xls", in + "notes.txt" + sep + "x.xls", ""},
       false,
       {in + "|notes.txt", "|book.xls", in + "|missing.xls", in + "notes.txt" + sep + "|x.xls", "|"}},
      // A link to a folder named on the line is that folder; a link to a file, that file.
      {{top + sep + "linked", top + sep + "linked.txt"}, false, {in + "linked" + sep + "|e.xls", in + "|linked.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.front());
    EXPECT_EQ(Steps(c.paths, c.recursive), c.steps);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavrin::cli
