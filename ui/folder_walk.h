#pragma once
// The subfolder walk of a folder search as the window reads it: each folder is listed on a thread of its own while
// the window goes on processing its events, so that it paints and its stop button works; a folder that gives no
// answer within a time limit is told as not answering and the walk goes on with the rest, as the drive and folder
// lists give up on a volume that does not answer (bounded_call.h).
#include <chrono>
#include <functional>
#include <optional>

#include "search/folder_tree.h"

namespace tavrin::ui {

// Longer than the lists' limit: those show a late answer when it comes, while the walk must decide before the
// search starts, and a share's large folder can take seconds to list and still be sound.
inline constexpr std::chrono::milliseconds kFolderWalkAnswerLimit{5000};

class WindowFolderReader final : public FolderReader {
 public:
  // processEvents is called while a folder is being listed (and after each, since a fast walk of many folders
  // takes long too); stopped tells whether the user stopped the run.
  WindowFolderReader(std::function<void()> processEvents, std::function<bool()> stopped,
                     std::chrono::milliseconds limit = kFolderWalkAnswerLimit);

  std::vector<Text> Files(const Text& folder, std::error_code& ec) override;
  std::vector<Text> Subfolders(const Text& folder, std::error_code& ec) override;
  bool Stopped() override { return stopped_(); }

 private:
  struct Listing {
    std::vector<Text> names;
    std::error_code ec;
  };
  struct Folder {
    Listing files, subfolders;
  };
  // Lists both the files and the subfolders of folder on one thread, since the walk asks for the subfolders right
  // after the files: one wait per folder, and one thread.
  std::optional<Folder> Ask(const Text& folder, bool withFiles);

  std::optional<Text> listed_;  // the folder whose subfolders were listed with its files
  Listing subfoldersListed_;

  std::function<void()> processEvents_;
  std::function<bool()> stopped_;
  std::chrono::milliseconds limit_;
};

}  // namespace tavrin::ui
