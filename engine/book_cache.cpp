#include "book_cache.h"

#include <algorithm>

namespace tavrin::engine {

BookCache::~BookCache() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BookCache::ReadAhead(const std::vector<std::string>& paths, unsigned threads) {
  std::lock_guard lock(mutex_);
  for (const std::string& p : paths) {
    auto entry = std::make_shared<Entry>();
    entry->path = std::filesystem::path(p);
    queue_.push_back(std::move(entry));
  }
  threads = std::max(1u, threads);
  window_ = std::max<size_t>(window_, size_t{2} * threads);
  while (workers_.size() < threads) workers_.emplace_back([this] { Work(); });
  changed_.notify_all();
}

void BookCache::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The next unstarted entry within the window at the front of the queue.
    std::shared_ptr<Entry> next;
    changed_.wait(lock, [&] {
      if (stopping_) return true;
      const size_t limit = std::min(window_, queue_.size());
      for (size_t i = 0; i < limit; ++i) {
        if (!queue_[i]->started) {
          next = queue_[i];
          return true;
        }
      }
      return false;
    });
    if (stopping_) return;
    next->started = true;
    lock.unlock();
    OpenResult result = OpenBook(next->path, limits_);
    lock.lock();
    next->result = std::move(result);
    next->done = true;
    changed_.notify_all();
  }
}

OpenResult BookCache::Open(const std::filesystem::path& path) {
  std::shared_ptr<Entry> entry;
  {
    std::unique_lock lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& e) { return e->path == path; });
    if (it != queue_.end()) {
      entry = *it;
      // Entries before this one were passed over by the run; drop them so the window moves on.
      queue_.erase(queue_.begin(), it + 1);
      changed_.notify_all();
      if (entry->started) {
        changed_.wait(lock, [&] { return entry->done; });
        return std::move(entry->result);
      }
    }
  }
  return OpenBook(path, limits_);
}

void BookCache::Forget() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void BookCache::NoteError(const std::string& error) {
  std::lock_guard lock(mutex_);
  lastError_ = error;
}

std::string BookCache::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace tavrin::engine
