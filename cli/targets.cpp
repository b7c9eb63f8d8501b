#include "cli/targets.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/native_path.h"
#include "cli/catalogue.h"
#include "search/folder_tree.h"
#include "search/search_run.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;

// The reader of a walk whose first folder was listed already, to tell it from a file: that listing stands for the
// folder's own, so that a folder on a share is opened and read once before its first workbook.
class ListedFirst final : public FolderReader {
 public:
  ListedFirst(const Text& folder, FolderEntries entries) : folder_(folder), entries_(std::move(entries)) {}
  FolderEntries List(const Text& folder, std::error_code& ec) override {
    if (used_ || folder != folder_) return FolderReader::List(folder, ec);
    used_ = true;
    ec.clear();
    return std::move(entries_);
  }

 private:
  const Text folder_;
  FolderEntries entries_;
  bool used_ = false;
};

// The workbooks of a folder (with -r, also of its subfolders) in the order the window's subfolder search takes
// them. A folder that cannot be read, also part-way, is reported and the run goes on. The folder is never empty:
// the command line's paths reach here only when they name a directory, which "" does not.
void CollectFolder(const Text& folder, bool recursive, FolderReader& reader, std::vector<Item>& out) {
  for (const FolderTreeStep& step : WalkFolderTree(folder, recursive, true, reader)) {
    if (step.IsError())
      out.push_back({Text(), Text(), std::string(Tr("cannot read the folder")) + ": " + step.error.message(),
                     ToUtf8(step.folder)});
    else
      out.push_back({step.folder, step.name, {}, {}});
  }
}

// A path's workbooks when it names a folder; false when it does not. The folder is listed at once rather than looked
// at first (on a share each look is its round trips): a path that names no folder, or nothing, fails that open with
// nothing listed, and any other failure is told from a file by a look.
bool CollectIfFolder(const Text& path, bool recursive, std::vector<Item>& out) {
  std::error_code ec;
  FolderEntries entries = ListFolder(path, ec);
  if (!ec) {
    ListedFirst reader(path, std::move(entries));
    CollectFolder(path, recursive, reader, out);
    return true;
  }
  const bool nothing = entries.files.empty() && entries.folders.empty();
  if (nothing && (ec == std::errc::not_a_directory || ec == std::errc::no_such_file_or_directory)) return false;
  if (!fs::is_directory(PathOf(path), ec)) return false;
  FolderReader plain;
  CollectFolder(path, recursive, plain, out);
  return true;
}

}  // namespace

std::vector<Item> CollectItems(const std::vector<std::string>& paths, bool recursive) {
  std::vector<Item> items;
  for (const std::string& arg : paths) {
    // The argument's bytes as they are, whether UTF-8 or not (base/native_path.h).
    const Text path = TextOfNativePath(arg);
    const size_t before = items.size();
    if (!path.empty() && CollectIfFolder(path, recursive, items)) {
      // As in the window's folder mode, a folder that gives no workbook is an error, not a search without hits;
      // one that could not be read has already said so.
      if (items.size() == before)
        items.push_back({Text(), Text(), WindowMessage(kMsgNoWorkbookInFolder), ToUtf8(path)});
      continue;
    }
    // A file named on the command line is searched whatever its name; a missing one fails at its open.
    const size_t sep = path.rfind(kPathSep);
    if (sep == Text::npos)
      items.push_back({Text(), path, {}, {}});
    else
      items.push_back({path.substr(0, sep + 1), path.substr(sep + 1), {}, {}});
  }
  return items;
}

}  // namespace tavrin::cli
