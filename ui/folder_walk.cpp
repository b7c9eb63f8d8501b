#include "folder_walk.h"

#include <algorithm>
#include <utility>

#include "bounded_call.h"
#include "search/folder_listing.h"

namespace tavrin::ui {

namespace {

struct Listing {
  std::vector<Text> names;
  std::error_code ec;
};

// How long one wait for a listing may keep the window's events waiting: short enough that a paint or a click on
// the stop button is taken at once.
constexpr std::chrono::milliseconds kEventSlice{20};

}  // namespace

WindowFolderReader::WindowFolderReader(std::function<void()> processEvents, std::function<bool()> stopped,
                                       std::chrono::milliseconds limit)
    : processEvents_(std::move(processEvents)), stopped_(std::move(stopped)), limit_(limit) {}

std::vector<Text> WindowFolderReader::Files(const Text& folder, std::error_code& ec) {
  return Ask(folder, &ListFolderFiles, ec);
}

std::vector<Text> WindowFolderReader::Subfolders(const Text& folder, std::error_code& ec) {
  return Ask(folder, &ListSubfolders, ec);
}

std::vector<Text> WindowFolderReader::Ask(const Text& folder, List list, std::error_code& ec) {
  // The thread owns the folder's name and the answer: a listing given up on finishes when the file system lets
  // it, and its answer is dropped.
  PendingAnswer<Listing> asked([folder, list] {
    Listing listing;
    listing.names = list(folder, listing.ec);
    return listing;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (std::optional<Listing> answer = asked.By(std::min(deadline, now + kEventSlice))) {
      processEvents_();
      ec = answer->ec;
      return std::move(answer->names);
    }
    processEvents_();
    if (stopped_()) {
      ec = std::make_error_code(std::errc::operation_canceled);
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ec = FolderNoAnswer();
      return {};
    }
  }
}

}  // namespace tavrin::ui
