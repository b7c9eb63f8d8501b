#pragma once
// Workbooks read ahead on worker threads, waiting for the Workbooks.Open that asks for them, and the reason of the
// latest failed open.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/open_book.h"

namespace tavrin::engine {

class BookCache {
 public:
  explicit BookCache(const Limits& limits) : limits_(limits) {}
  ~BookCache();

  // Queues paths to be read ahead by up to `threads` workers; at most a few books per worker wait unclaimed, so that
  // reading ahead never holds the whole run in memory.
  void ReadAhead(const std::vector<std::string>& paths, unsigned threads);

  // The book of a path: the one read ahead if it is queued (waiting for it when it is being read), else read now.
  OpenResult Open(const std::filesystem::path& path);

  // Drops every queued book that no Open has claimed: unstarted ones are never read, books being read are let go
  // when done.
  void Forget();

  void NoteError(const std::string& error);
  std::string LastError() const;

 private:
  struct Entry {
    std::filesystem::path path;
    bool started = false;
    bool done = false;
    OpenResult result;
  };
  void Work();

  Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Entry>> queue_;  // in the order of the run
  size_t window_ = 4;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::string lastError_;
};

}  // namespace tavrin::engine
