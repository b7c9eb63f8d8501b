#pragma once
// Workbooks read ahead, waiting for the Workbooks.Open that asks for them, within a memory budget; and the reason of
// the latest failed open, with its kind.
//
// Two kinds of thread share the work. Fetchers open and read the files, many at once: on a file share every open
// and read is a round trip, and only many books in flight keep the network busy; they are started as the file
// system keeps them all waiting, up to kFetchers. Workers parse the books fetched, one per usable core. A fetcher
// opens a file once, tells its size on the descriptor and, when it is small enough, reads it whole in one read; the
// memory estimate is then told from the bytes read, and the worker parses them without opening the file again.
// Larger files are estimated by reading the archive's tail on the same descriptor and read by the worker.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/open/open_book.h"
#include "search/xlapp.h"

namespace tavrin::engine {

// The threads worth parsing workbooks on: the CPUs this process may run on (its affinity mask, which a container
// or `taskset` narrows, where the hardware count would overstate it), at least 1, and fewer under an address-space
// limit (base/limits.h, ReadAheadWorkers). Told once per process.
unsigned ReadAheadThreads();

class ReadAhead {
 public:
  explicit ReadAhead(const Limits& limits);
  // Threads still waiting in a file system call (a share that stopped answering) are not waited for: they own
  // what they touch and end on their own.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Queues paths (native path strings, base/native_path.h) to be read ahead, in this order, parsed by up to
  // `threads` workers. Books are fetched while fewer than kBooksAhead are started and not yet asked for; the raw
  // bytes fetched are held against an eighth of the budget, and a book is parsed only when its estimated peak fits
  // in the rest beside the books read and not yet searched (and the one being searched); one that does not fit
  // even alone is parsed when nothing else is held.
  // With a find, a worker also matches every worksheet of each book it reads (the search then waits for no matching).
  void Queue(const std::vector<std::string>& paths, unsigned threads,
             const std::optional<xl::FindArgs>& find = std::nullopt);

  // The book of a path: the one read ahead if it is queued (waiting for it when it is being read), else read now.
  // The books queued before it are dropped: the run has passed them by. While it waits, stopAsked (when given) is
  // asked every few tens of milliseconds, without the read-ahead's lock; once it answers true the wait ends with a
  // failure of kind Unreadable and the reason "stopped", and the book is let go whenever its read ends. A path never
  // queued, asked with a stop while nothing is queued (a search of one workbook), is queued and waited for the
  // same way; otherwise it is read on the caller's thread.
  OpenResult Open(const std::filesystem::path& path, const std::function<bool()>& stopAsked = {});
  // The stopAsked of every Open that is given none (Workbooks.Open has no room for one); empty: none.
  void WaitWith(std::function<bool()> stopAsked);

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

  // The bytes held against the budget now and at most so far (raw bytes read ahead included), for tests and
  // benchmarks.
  uint64_t Charged() const;
  uint64_t PeakCharged() const;
  // The books started and not yet asked for (being fetched, fetched, being parsed or parsed), for tests.
  size_t Ahead() const;
  // The fetcher threads started so far, for tests.
  size_t Fetchers() const;

  // Books started ahead of the search, at most, once fetchers are needed: twice the fetchers, so that one book
  // slow to come (the search takes them in order) leaves the others fetching on (bench/README.md, "Figures behind
  // the code").
  static constexpr size_t kBooksAhead = 256;
  // Books started ahead per worker while no fetcher is needed (the files answer at once).
  static constexpr size_t kAheadPerWorker = 4;
  // Fetcher threads, at most; a run starts with kFirstFetchers and adds one whenever all are waiting on the file
  // system while books wait to be fetched.
  static constexpr size_t kFetchers = 128;
  static constexpr size_t kFirstFetchers = 16;

  struct Core;  // what the threads share; each owns a reference, so that one left waiting outlives the ReadAhead

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tavrin::engine
