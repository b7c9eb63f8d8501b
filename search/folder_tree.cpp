#include "folder_tree.h"

#include <string>

#include "folder_listing.h"
#include "search_run.h"

namespace tavrin {

namespace {

// Its message is shown to the user among the run's failures, after "このフォルダを読み込めませんでした: ".
class WalkCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tavrin.folder_walk"; }
  std::string message(int) const override { return "時間内に応答がありませんでした"; }
};

void Walk(const Text& folder, bool recursive, bool withOwnFiles, FolderReader& reader,
          std::vector<FolderTreeStep>& out) {
  if (reader.Stopped() || (!withOwnFiles && !recursive)) return;
  std::error_code ec;
  const Text base = WithSeparator(folder);
  // One read of the folder gives both its workbooks and its subfolders.
  const FolderEntries entries = reader.List(folder, ec);
  if (ec) {
    // Told once, where its workbooks would have come; a folder that did not answer gave nothing to walk.
    out.push_back({folder, Text(), ec});
    if (ec == FolderNoAnswer()) return;
  }
  if (withOwnFiles) {
    for (const Text& name : entries.files) {
      if (IsWorkbookName(name)) out.push_back({base, name, {}});
    }
  }
  if (!recursive || reader.Stopped()) return;
  for (const Text& sub : entries.folders) Walk(base + sub, recursive, true, reader, out);
}

}  // namespace

FolderEntries FolderReader::List(const Text& folder, std::error_code& ec) { return ListFolder(folder, ec); }

std::error_code FolderNoAnswer() {
  static const WalkCategory category;
  return {1, category};
}

std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles) {
  FolderReader plain;
  return WalkFolderTree(folder, recursive, withOwnFiles, plain);
}

std::vector<FolderTreeStep> WalkFolderTree(const Text& folder, bool recursive, bool withOwnFiles,
                                           FolderReader& reader) {
  std::vector<FolderTreeStep> steps;
  Walk(folder, recursive, withOwnFiles, reader, steps);
  return steps;
}

}  // namespace tavrin
