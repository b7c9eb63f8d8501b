#include "folder_walk.h"

#include <algorithm>
#include <utility>

#include "bounded_call.h"
#include "search/folder_listing.h"

namespace tavrin::ui {

namespace {

// How long one wait for a listing may keep the window's events waiting: short enough that a paint or a click on
// the stop button is taken at once.
constexpr std::chrono::milliseconds kEventSlice{20};

}  // namespace

WindowFolderReader::WindowFolderReader(std::function<void()> processEvents, std::function<bool()> stopped,
                                       std::chrono::milliseconds limit)
    : processEvents_(std::move(processEvents)), stopped_(std::move(stopped)), limit_(limit) {}

std::vector<Text> WindowFolderReader::Files(const Text& folder, std::error_code& ec) {
  listed_.reset();
  std::optional<Folder> answer = Ask(folder, true);
  if (!answer) {
    ec = stopped_() ? std::make_error_code(std::errc::operation_canceled) : FolderNoAnswer();
    return {};
  }
  listed_ = folder;
  subfoldersListed_ = std::move(answer->subfolders);
  ec = answer->files.ec;
  return std::move(answer->files.names);
}

std::vector<Text> WindowFolderReader::Subfolders(const Text& folder, std::error_code& ec) {
  std::optional<Folder> answer;
  if (listed_ && *listed_ == folder) {
    answer.emplace();
    answer->subfolders = std::move(subfoldersListed_);
  } else {
    answer = Ask(folder, false);
  }
  listed_.reset();
  if (!answer) {
    ec = stopped_() ? std::make_error_code(std::errc::operation_canceled) : FolderNoAnswer();
    return {};
  }
  ec = answer->subfolders.ec;
  return std::move(answer->subfolders.names);
}

std::optional<WindowFolderReader::Folder> WindowFolderReader::Ask(const Text& folder, bool withFiles) {
  // The thread owns the folder's name and the answer: a listing given up on finishes when the file system lets
  // it, and its answer is dropped.
  PendingAnswer<Folder> asked([folder, withFiles] {
    Folder listed;
    if (withFiles) listed.files.names = ListFolderFiles(folder, listed.files.ec);
    listed.subfolders.names = ListSubfolders(folder, listed.subfolders.ec);
    return listed;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (std::optional<Folder> answer = asked.By(std::min(deadline, now + kEventSlice))) {
      processEvents_();
      return answer;
    }
    processEvents_();
    if (stopped_() || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace tavrin::ui
