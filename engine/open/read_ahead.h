#pragma once
// Workbooks read ahead on worker threads, waiting for the Workbooks.Open that asks for them, within a memory
// budget; and the reason of the latest failed open, with its kind.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/open/open_book.h"
#include "search/xlapp.h"

namespace tavrin::engine {

// The threads worth reading workbooks on: the CPUs this process may run on (its affinity mask, which a container
// or `taskset` narrows, where the hardware count would overstate it), at least 1. Told once per process.
unsigned ReadAheadThreads();

class ReadAhead {
 public:
  explicit ReadAhead(const Limits& limits) : limits_(limits) {}
  ~ReadAhead();

  // Queues paths (native path strings, base/native_path.h) to be read ahead by up to `threads` workers, in this
  // order. A book is started only when its
  // estimated peak fits in the budget beside the books read and not yet searched (and the one being searched), and
  // while fewer than kAheadPerWorker books per worker are started and not yet asked for; one that does not fit even
  // alone is read when nothing else is held.
  // With a find, a worker also matches every worksheet of each book it reads (the search then waits for no matching).
  void Queue(const std::vector<std::string>& paths, unsigned threads,
             const std::optional<xl::FindArgs>& find = std::nullopt);

  // The book of a path: the one read ahead if it is queued (waiting for it when it is being read), else read now.
  // The books queued before it are dropped: the run has passed them by.
  OpenResult Open(const std::filesystem::path& path);

  // Drops every queued book that no Open has claimed: unstarted ones are never read, books being read are let go
  // when done.
  void Forget();

  // The reason of a failed open and its kind, kept until the next failure.
  void NoteFailure(const OpenResult& failed);
  std::string LastError() const;
  xl::OpenFailure LastFailure() const;
  // The damage of the book the latest open gave (Book::Damage), empty after a failed open; kept until the next.
  void NoteOpened(const Book& book);
  std::string LastDamage() const;

  // The bytes held against the budget now and at most so far, for tests and benchmarks.
  uint64_t Charged() const;
  uint64_t PeakCharged() const;
  // The books started and not yet asked for (read, or being read), for tests.
  size_t Ahead() const;

  // Books started ahead of the search per worker, at most.
  static constexpr size_t kAheadPerWorker = 4;

 private:
  enum class State { Queued, Estimating, Reading, Done };
  struct Entry {
    std::filesystem::path path;
    std::optional<xl::FindArgs> find;
    State state = State::Queued;
    bool dropped = false;  // passed by or taken over by Open; whoever holds it releases its charge
    bool estimated = false;
    uint64_t estimate = 0;
    uint64_t charge = 0;  // bytes counted against the budget: the estimate while read, then the book's own
    OpenResult result;
    std::condition_variable turn;  // its worker: the book was admitted, or dropped, or there is garbage to free
  };
  // A book done with, freed by a worker so that the search does not wait for it; its charge is given back once it
  // is freed.
  struct Held {
    OpenResult result;
    uint64_t charge = 0;
  };
  // Charges a book's growth as it is read (see GrowthMeter).
  struct Meter;
  void Grow(Meter& meter, uint64_t bytes);
  void Work();
  void Charge(uint64_t bytes);
  void Release(uint64_t bytes);
  void Discard(OpenResult result, uint64_t charge);
  // Lets go of the books read ahead and not yet asked for, queued again in their order: the search's own book
  // needs their room.
  void MakeRoomLocked();
  // Starts the books at the front of the gate, in the run's order, as long as each is estimated and fits, and
  // fewer than aheadLimit_ are started and not yet asked for.
  void AdmitLocked();
  size_t AheadLocked(size_t atMost) const;
  // What was discarded, to be freed outside the lock; its charge is the caller's to give back.
  std::vector<Held> TakeDiscarded();
  // Frees what was discarded, with the lock let go meanwhile.
  void FreeDiscarded(std::unique_lock<std::mutex>& lock);

  Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable work_;                // workers: an entry to take
  std::condition_variable done_;                // Open: the entry it waits for is read
  std::deque<std::shared_ptr<Entry>> queue_;    // in the order of the run
  std::deque<std::shared_ptr<Entry>> waiting_;  // those of queue_ no worker has started, in the same order
  // The books being estimated or waiting for room, in the run's order: their workers estimate them side by side,
  // and they are admitted one after the other, so that books start in order and those admitted are always before
  // those that wait (the run needs them first).
  std::deque<std::shared_ptr<Entry>> gate_;
  bool stopping_ = false;
  uint64_t charged_ = 0, peak_ = 0;
  bool searchOver_ = false;   // the book the search reads itself has grown past the budget: the others give way
  size_t aheadLimit_ = 0;     // kAheadPerWorker for each worker
  uint64_t current_ = 0;      // the charge of the book handed out last, held until the next is asked for
  OpenResult currentResult_;  // that book, so that the last reference to it is let go here, not by the search
  std::vector<Held> discarded_;
  uint64_t discardedCharge_ = 0;
  std::vector<std::thread> workers_;
  std::string lastError_;
  std::string lastDamage_;
  xl::OpenFailure lastFailure_ = xl::OpenFailure::Unknown;
};

}  // namespace tavrin::engine
