#include "folder_tree.h"

#include "folder_listing.h"
#include "search_run.h"

namespace tavrin {

namespace {

void Walk(const Text& folder, bool recursive, bool withOwnFiles, std::vector<FolderTreeStep>& out) {
  std::error_code ec;
  const Text base = WithSeparator(folder);
  bool reported = false;
  if (withOwnFiles) {
    const std::vector<Text> files = ListFolderFiles(folder, ec);
    if (ec) {
      out.push_back({folder, Text(), ec});
      reported = true;
    }
    for (const Text& name : files) {
      if (IsWorkbookName(name)) out.push_back({base, name, {}});
    }
  }
  if (!recursive) return;
  const std::vector<Text> folders = ListSubfolders(folder, ec);
  if (ec && !reported) out.push_back({folder, Text(), ec});
  for (const Text& sub : folders) Walk(base + sub, recursive, true, out);
}

}  // namespace

std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles) {
  std::vector<FolderTreeStep> steps;
  Walk(folder, recursive, withOwnFiles, steps);
  return steps;
}

}  // namespace tavrin
