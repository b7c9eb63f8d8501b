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
  if (reader.Stopped()) return;
  std::error_code ec;
  const Text base = WithSeparator(folder);
  bool reported = false;
  if (withOwnFiles) {
    const std::vector<Text> files = reader.Files(folder, ec);
    if (ec) {
      out.push_back({folder, Text(), ec});
      reported = true;
      // A folder that did not answer is not asked again for its subfolders: that would only wait as long again.
      if (ec == FolderNoAnswer()) return;
    }
    for (const Text& name : files) {
      if (IsWorkbookName(name)) out.push_back({base, name, {}});
    }
  }
  if (!recursive || reader.Stopped()) return;
  ec.clear();
  const std::vector<Text> folders = reader.Subfolders(folder, ec);
  if (ec && !reported) out.push_back({folder, Text(), ec});
  for (const Text& sub : folders) Walk(base + sub, recursive, true, reader, out);
}

}  // namespace

std::vector<Text> FolderReader::Files(const Text& folder, std::error_code& ec) { return ListFolderFiles(folder, ec); }

std::vector<Text> FolderReader::Subfolders(const Text& folder, std::error_code& ec) {
  return ListSubfolders(folder, ec);
}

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
