#pragma once
// The three stages that a large part is read in, each on threads of its own, so that inflating, parsing and putting
// what was parsed into the book overlap: the caller cuts pieces, the workers parse them side by side, and one
// replayer puts them into the book in the part's order. Each stage waits on a condition of its own, so that a new
// piece wakes one worker and not every thread of the pipeline. The sheets and the shared strings are read this way.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "piece_buffers.h"

namespace tavrin::engine {

// Piece: `std::string xml` and what parsing it gives; Clear() empties that and keeps its room for a later piece.
template <class Piece>
class PiecePipeline {
 public:
  // parse runs on a worker, replay on the replayer in the part's order; either gives false when the part must be
  // read whole instead. An exception from replay (the book's own limits, which the whole read would meet too) ends
  // the read with it; one from parse counts as false.
  using Step = std::function<bool(Piece&)>;

  // Threads that cannot be started (no memory for their stacks, or the process at its limit of threads) are done
  // without: fewer workers parse the pieces, and a pipeline left without its replayer or any worker fails its first
  // Add, so that the part is read whole on the calling thread.
  PiecePipeline(unsigned threads, PieceBuffers& buffers, Step parse, Step replay)
      : buffers_(buffers), parse_(std::move(parse)), replay_(std::move(replay)), window_(threads + 2) {
    spare_.reserve(kSparePieces);  // so that the replayer, which must not throw, never allocates for it
    try {
      replayer_ = std::thread([this] { Replay(); });
      workers_.reserve(threads);
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (!replayer_.joinable() || workers_.empty()) {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
  }

  ~PiecePipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    parsed_.notify_all();
    for (std::thread& t : workers_) t.join();
    if (replayer_.joinable()) replayer_.join();
  }

  PiecePipeline(const PiecePipeline&) = delete;
  PiecePipeline& operator=(const PiecePipeline&) = delete;

  // Queues a piece, which fill gives its XML and whatever else it needs, once fewer than the window are on their way.
  // False once a piece has asked for the part to be read whole; a replay's exception is thrown again here.
  template <class Fill>
  bool Add(Fill&& fill) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return inFlight_.size() < window_ || failed_ || error_; });
    if (!Going()) return false;
    std::shared_ptr<Slot> slot;
    if (!spare_.empty()) {
      slot = std::move(spare_.back());
      spare_.pop_back();
    } else {
      slot = std::make_shared<Slot>();
    }
    fill(slot->piece);
    inFlight_.push_back(slot);
    todo_.push_back(std::move(slot));
    work_.notify_one();
    return true;
  }

  // Waits until every piece is in the book; false as Add.
  bool Finish() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    spare_.clear();
    room_.wait(lock, [&] { return inFlight_.empty() || failed_ || error_; });
    return Going();
  }

 private:
  struct Slot {
    Piece piece;
    bool done = false;
    bool failed = false;
  };
  // Replayed pieces kept for the next ones: the caller takes one as soon as the replayer frees its room, so a few do.
  static constexpr size_t kSparePieces = 4;

  bool Going() {
    if (error_) std::rethrow_exception(error_);
    return !failed_;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
      if (stopping_) return;
      std::shared_ptr<Slot> slot = todo_.front();
      todo_.pop_front();
      lock.unlock();
      bool parsed = false;
      try {
        parsed = parse_(slot->piece);
      } catch (...) {
      }
      buffers_.Give(std::move(slot->piece.xml));
      lock.lock();
      slot->done = true;
      slot->failed = !parsed;
      if (!inFlight_.empty() && inFlight_.front() == slot) parsed_.notify_one();
    }
  }

  void Replay() {
    std::unique_lock lock(mutex_);
    while (true) {
      parsed_.wait(lock, [&] { return stopping_ || (!inFlight_.empty() && inFlight_.front()->done); });
      if (stopping_) return;
      std::shared_ptr<Slot> oldest = inFlight_.front();
      bool replayed = false;
      if (!oldest->failed) {
        lock.unlock();
        try {
          replayed = replay_(oldest->piece);
          if (replayed) oldest->piece.Clear();
        } catch (...) {
          lock.lock();
          error_ = std::current_exception();
          StopLocked();
          continue;
        }
        lock.lock();
      }
      if (!replayed) {
        failed_ = true;  // no piece after it reaches the book
        StopLocked();
        continue;
      }
      // The piece, emptied, and the room it took are kept for a later piece, so that it faults in no fresh pages.
      oldest->done = false;
      inFlight_.pop_front();
      if (!closing_ && spare_.size() < kSparePieces) spare_.push_back(std::move(oldest));
      room_.notify_one();
    }
  }

  void StopLocked() {
    inFlight_.clear();
    todo_.clear();
    room_.notify_one();
  }

  PieceBuffers& buffers_;
  const Step parse_, replay_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable work_;                // the workers': a piece to parse
  std::condition_variable parsed_;              // the replayer's: the oldest piece is parsed
  std::condition_variable room_;                // the caller's: room in the window, the last piece in, or a failure
  std::deque<std::shared_ptr<Slot>> inFlight_;  // in the part's order, until they are in the book
  std::deque<std::shared_ptr<Slot>> todo_;
  std::vector<std::shared_ptr<Slot>> spare_;  // replayed pieces, emptied but not freed
  bool stopping_ = false;
  bool closing_ = false;  // the last piece is in: replayed pieces are freed, not kept
  bool failed_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
  std::thread replayer_;
};

}  // namespace tavrin::engine
