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

FolderEntries WindowFolderReader::List(const Text& folder, std::error_code& ec) {
  std::optional<Listing> answer = Ask(folder);
  if (!answer) {
    ec = stopped_() ? std::make_error_code(std::errc::operation_canceled) : FolderNoAnswer();
    return {};
  }
  ec = answer->ec;
  return std::move(answer->entries);
}

std::optional<WindowFolderReader::Listing> WindowFolderReader::Ask(const Text& folder) {
  // The thread owns the folder's name and the answer: a listing given up on finishes when the file system lets
  // it, and its answer is dropped.
  PendingAnswer<Listing> asked([folder] {
    Listing listed;
    listed.entries = ListFolder(folder, listed.ec);
    return listed;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (std::optional<Listing> answer = asked.By(std::min(deadline, now + kEventSlice))) {
      processEvents_();
      return answer;
    }
    processEvents_();
    if (stopped_() || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace tavrin::ui
