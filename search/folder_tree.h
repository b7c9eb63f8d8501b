#pragma once
// The workbooks of a folder and of its subfolders, in the one order that both the command line's -r and the
// window's subfolder search take: a folder's own workbooks in list order, then each subfolder's, depth first, the
// subfolders in list order too. One walk for both, so that the two list the same hits in the same order.
#include <system_error>
#include <vector>

#include "base/text.h"

namespace tavrin {

// One step of the walk: a workbook (folder with its separator, and name), or, when error is set, a folder that
// could not be read, also part-way (folder is then that folder as it was named, name empty).
struct FolderTreeStep {
  Text folder, name;
  std::error_code error;
  bool IsError() const { return static_cast<bool>(error); }
};

// How the walk reads one folder. The plain reader asks the file system where it is called (the command line waits
// for a share as long as it takes); the window asks on a thread of its own with a time limit, keeping its events
// going meanwhile, so that a share that stops answering part-way neither freezes it nor holds the walk for good.
class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // ListFolderFiles and ListSubfolders (folder_listing.h), with their order and their part-way errors.
  virtual std::vector<Text> Files(const Text& folder, std::error_code& ec);
  virtual std::vector<Text> Subfolders(const Text& folder, std::error_code& ec);
  // Asked before each folder: true ends the walk, keeping the steps found until then.
  virtual bool Stopped() { return false; }
};

// The error of a folder that did not answer within the reader's time limit.
std::error_code FolderNoAnswer();

// The steps under folder, its own workbooks first unless withOwnFiles is false (the window takes those from its
// file list), and those of every subfolder when recursive. A folder that cannot be read is reported once, where its
// workbooks would have come, and the walk goes on with what it gave. Symbolic links to folders are not followed, so
// that a link to a parent cannot make the walk endless.
std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles = true);
std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles, FolderReader& reader);

}  // namespace tavrin
