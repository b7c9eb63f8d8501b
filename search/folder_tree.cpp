#include "folder_tree.h"

#include "folder_listing.h"
#include "search_run.h"

namespace tavrin {

namespace {

void Walk(const Text& folder, bool recursive, bool withOwnFiles, std::vector<FolderTreeStep>& out) {
  std::error_code ec;
  const Text base = WithSeparator(folder);
  bool reported = false;
  if (!withOwnFiles && !recursive) return;
  // One read of the folder gives both its workbooks and its subfolders.
  const FolderEntries entries = ListFolder(folder, ec);
  if (withOwnFiles) {
    if (ec) {
      out.push_back({folder, Text(), ec});
      reported = true;
    }
    for (const Text& name : entries.files) {
      if (IsWorkbookName(name)) out.push_back({base, name, {}});
    }
  }
  if (!recursive) return;
  if (ec && !reported) out.push_back({folder, Text(), ec});
  for (const Text& sub : entries.folders) Walk(base + sub, recursive, true, out);
}

}  // namespace

std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles) {
  std::vector<FolderTreeStep> steps;
  Walk(folder, recursive, withOwnFiles, steps);
  return steps;
}

}  // namespace tavrin
