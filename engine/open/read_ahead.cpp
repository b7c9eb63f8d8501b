#include "read_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/native_path.h"
#include "base/read_error.h"
#include "engine/find/find_hits.h"
#include "engine/open/freed_heap.h"
#include "engine/open/input_file.h"
#include "engine/open/read_estimate.h"
#include "engine/open/wake_list.h"

namespace tavrin::engine {

unsigned ReadAheadThreads() { return ReadAheadWorkers(); }

namespace {

// Blocks of a megabyte or more (the books' cell columns and string blocks, the inflated parts) are mapped on their
// own, so that freeing them gives the memory back at once. Left to itself glibc raises that threshold as large blocks
// are freed, and then keeps them in the arenas of the worker threads, which nearly doubles the peak of a folder of
// large workbooks; malloc_trim cost more than it gave back (bench/README.md, "Figures behind the code").
void MapLargeBlocksApart() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

// glibc grows a thread's heap a page at a time, each step an mprotect that takes the process's address-space lock,
// which the other workers' page faults then wait for: a folder of small books makes thousands of such calls
// (bench/README.md, "Figures behind the code"). Growing the heap once when a worker starts, and giving the pages back
// at once, leaves that much address space ready, so that later growth up to it needs no call; nothing of it stays
// resident.
void GrowHeapOnce() {
#if defined(__GLIBC__)
  constexpr size_t kBlock = (size_t{1} << 20) - 4096;  // below the mmap threshold, so from the thread's heap
  void* blocks[8];
  for (void*& b : blocks) b = std::malloc(kBlock);
  for (void* b : blocks) std::free(b);
#endif
}

}  // namespace

namespace {

// Files up to this size are fetched whole, in one read, and parsed from those bytes; larger ones are read by the
// worker that parses them (the size at which the reader also refuses junk by its ends before reading it all).
constexpr uint64_t kFetchWholeMax = uint64_t{2} << 20;

// Buffers of fetched files up to this size are kept for the next fetch, as many as books may be ahead: a folder of
// small workbooks then costs no fresh pages per file (a buffer made anew is faulted in page by page).
constexpr size_t kPooledMax = size_t{256} << 10;
constexpr size_t kPoolGrain = size_t{64} << 10;

// An open that takes longer than this was a round trip to another machine, not a look in the page cache (a few
// microseconds); once opens are slow more often than not (kSlowOpens more slow ones than fast, so that a thread
// preempted now and then on a busy machine does not count), the run fetches on threads of its own.
constexpr std::chrono::microseconds kSlowOpen(50);
constexpr int kSlowOpens = 8;

// How often a waiting Open asks whether to stop.
constexpr std::chrono::milliseconds kStopPoll(20);

// How long, in all, the book the search reads itself waits for the books read ahead to make room for it.
constexpr std::chrono::seconds kRoomWait(2);

// How long the end of a read-ahead waits for the threads inside a file system call before leaving them.
constexpr std::chrono::milliseconds kIoGrace(100);

OpenResult Stopped() {
  OpenResult result;
  result.error = "stopped";
  result.failure = xl::OpenFailure::Unreadable;
  return result;
}

}  // namespace

struct ReadAhead::Core : std::enable_shared_from_this<Core> {
  enum class State { Queued, Fetching, Fetched, Reading, Done };
  struct Entry {
    std::filesystem::path path;
    std::optional<xl::FindArgs> find;
    State state = State::Queued;
    bool dropped = false;   // passed by or taken over by Open; whoever holds it releases what it holds
    bool inQueue = true;    // not yet asked for, passed by or forgotten
    bool counted = false;   // one of the books started ahead
    uint64_t estimate = 0;  // what it is admitted by: as told from the file, or twice what it outgrew
    uint64_t told = 0;      // as told from the file
    uint64_t charge = 0;    // against the books' share: the estimate while parsed, then the book's own
    uint64_t raw = 0;       // against the raw share: the bytes fetched, until the book is admitted to be parsed
    std::unique_ptr<InputFile> file;   // open from its fetch to the end of its parse
    std::unique_ptr<uint8_t[]> bytes;  // the whole file, when fetched whole
    size_t size = 0, capacity = 0;
    OpenResult result;
  };
  // What is done with, freed by a worker so that the search does not wait for it (closing a file on a share is a
  // round trip too); its charge is given back once it is freed.
  struct Held {
    OpenResult result;
    std::unique_ptr<InputFile> file;
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t charge = 0;
  };
  struct Meter;

  explicit Core(const Limits& l)
      : limits(l), budget(l.readAheadBudget - l.readAheadBudget / kUnchargedShare), rawBudget(l.readAheadBudget / 8) {}

  void Grow(Meter& meter, uint64_t bytes);
  bool GrowLocked(Meter& meter, uint64_t bytes);  // true: the freed pages are to be handed back
  void FetcherLoop();
  void WorkerLoop();
  // Opens and reads a book taken by a fetcher; called and returning with the lock held.
  // wake: workers to wake once the lock is let go.
  void Fetch(const std::shared_ptr<Entry>& e, std::unique_lock<std::mutex>& lock, bool selfServe = false,
             uint64_t reserved = 0, WakeList::Picked* wake = nullptr);
  // Parses a book admitted; called and returning with the lock held.
  void Parse(const std::shared_ptr<Entry>& e, std::unique_lock<std::mutex>& lock);
  // lock: the caller's, let go between thread starts; null keeps it held throughout.
  void QueueLocked(const std::vector<std::filesystem::path>& paths, unsigned threads,
                   const std::optional<xl::FindArgs>& find, std::unique_lock<std::mutex>* lock);
  bool StartThreadLocked(bool fetcher);
  void GrowFetchersLocked();
  bool NextWaitingLocked();
  void Charge(uint64_t bytes);
  void Release(uint64_t bytes);
  void ChargeRaw(uint64_t bytes);
  void ReleaseRaw(uint64_t bytes);
  void Discard(Held held);
  void DropLocked(Entry& e);
  void MakeRoomLocked();
  // Until `more` bytes fit beside the charges, other than `own` of the search's book; roomBy: how long it waits in all.
  void WaitForRoomLocked(std::unique_lock<std::mutex>& lock, uint64_t own, uint64_t more,
                         std::optional<std::chrono::steady_clock::time_point>& roomBy);
  // Lets go of the raw bytes fetched for the books after the gate's front, the last first, until `need` more
  // bytes fit in the budget or none are left; those books are then read from their files.
  void ShedRawLocked(uint64_t need, const Entry* keep = nullptr);
  // selfServe: called by a worker that takes the next book admitted itself, so that one fewer is woken for it.
  void AdmitLocked(bool selfServe = false);
  // Wakes the Open that waits for e, if one does.
  void Changed(const Entry& e) {
    if (awaited == &e) done.NotifyAll();
  }
  size_t AheadLocked(size_t atMost) const { return std::min(started, atMost); }
  // The books that may be started ahead: while the workers fetch for themselves (the files answer at once) what is
  // ahead is parsing, and a few books a worker keep them busy; more would only be held, each made in fresh memory
  // (bench/README.md, "Figures behind the code"). With fetchers, what is ahead is the file system's round trips.
  size_t AheadCapLocked() const { return fetchers > 0 ? kBooksAhead : kAheadPerWorker * std::max<size_t>(workers, 1); }
  // A book taken from the waiting ones is started; one that leaves the queue, or is queued again, no longer is.
  void StartLocked(Entry& e) {
    e.state = State::Fetching;
    if (e.inQueue && !e.counted) {
      e.counted = true;
      ++started;
    }
  }
  void UncountLocked(Entry& e) {
    if (e.counted) --started;
    e.counted = false;
  }
  std::vector<Held> TakeDiscarded();
  void FreeDiscarded(std::unique_lock<std::mutex>& lock);
  // Books of these charges were just freed: their pages are handed back if they could pass the budget.
  void NoteFreedLocked(std::unique_lock<std::mutex>& lock, uint64_t bytes);
  OpenResult ReadHere(std::unique_lock<std::mutex>& lock, const std::filesystem::path& path,
                      std::unique_ptr<InputFile> file, std::unique_ptr<uint8_t[]> bytes, size_t size,
                      uint64_t estimate);

  const Limits limits;
  // The raw bytes fetched count against the budget beside the books, and may take at most rawBudget of it, so
  // that fetching far ahead never crowds out the parsing of the books the search needs first. The charges keep
  // clear of the last part of the budget, which is what they do not see: what each book being read grew since its
  // last report, what the allocator gives beyond what a book counts, and the blocks it keeps freed until they are
  // handed back (with all of the budget charged, four books of 65,535 sheets peaked up to 3% over it).
  static constexpr uint64_t kUnchargedShare = 32;
  const uint64_t budget, rawBudget;
  mutable std::mutex mutex;
  WakeList work;                  // workers: a book admitted, or something to free
  std::condition_variable fetch;  // fetchers: a book to fetch
  WakeList done;                  // Open: a book changed state
  std::condition_variable room;   // the search's book past the budget: charges let go
  size_t roomWaiters = 0;
  std::condition_variable exited;              // the end of the read-ahead: a thread left or entered a file system call
  std::deque<std::shared_ptr<Entry>> queue;    // in the order of the run
  std::deque<std::shared_ptr<Entry>> waiting;  // those of queue no fetcher has started, in the same order
  // The books being fetched or waiting for room, in the order fetchers took them (the run's): admitted one after
  // the other, so that books are parsed in order and those admitted are always before those that wait.
  std::deque<std::shared_ptr<Entry>> gate;
  std::deque<std::shared_ptr<Entry>> ready;  // admitted, for the next free worker
  bool stopping = false;
  bool wakeOthers = false;  // the next worker to wake wakes every other idle one (see Open)
  uint64_t charged = 0, rawCharged = 0, peak = 0;
  bool searchOver = false;   // the book the search reads itself has grown past the budget: the others give way
  uint64_t current = 0;      // the charge of the book handed out last, held until the next is asked for
  OpenResult currentResult;  // that book, so that the last reference to it is let go here, not by the search
  std::vector<Held> discarded;
  uint64_t discardedCharge = 0;
  FreedHeap freed;  // the charges of the books freed since their pages were last handed back
  std::vector<std::pair<std::unique_ptr<uint8_t[]>, size_t>> pool;  // buffers for fetches, with their capacity
  size_t started = 0;  // the books started and not yet asked for (see StartLocked)
  size_t fetchers = 0, idleFetchers = 0, workers = 0, idleWorkers = 0, live = 0, inIo = 0;
  const Entry* awaited = nullptr;   // the book an Open waits for
  std::function<bool()> stopAsked;  // of the Opens given none (WaitWith); only the search's thread touches it
  std::atomic<int> slowOpens{0};    // slow opens less fast ones, at least 0
  std::vector<std::thread> threads;
  // What the latest open told, under a lock of its own: the search notes it for every book, and waiting for the
  // read-ahead's lock, which the workers take several times a book, cost it more than the note.
  mutable std::mutex notesMutex;
  std::string lastError;
  xl::OpenFailure lastFailure = xl::OpenFailure::Unknown;
  std::string lastDamage;
};

// The estimate of a book trusts the sizes its package states, and a package may understate them, or name one part
// for many sheets: a book is charged what it really holds as it grows past its estimate. A book read ahead that
// outgrows the room left is given up and waits again at the gate, charged twice what it had grown to, unless it is
// alone; one that the search reads itself always goes on, its growth charged so that nothing starts beside it, and
// waits at a report that takes it past the budget until the books beside it have made room.
struct ReadAhead::Core::Meter final : GrowthMeter {
  Meter(Core& owner, Entry* entry, uint64_t& charge) : owner(owner), entry(entry), charge(charge) {}
  void Grown(uint64_t bytes) override { owner.Grow(*this, bytes); }
  Core& owner;
  Entry* entry;             // the book read ahead, or nullptr for one the search reads itself
  uint64_t& charge;         // under the owner's lock
  uint64_t outgrownAt = 0;  // the bytes it had grown to when given up, or 0
  std::optional<std::chrono::steady_clock::time_point> roomBy;  // how long the search's book waits for room, in all
};

void ReadAhead::Core::Grow(Meter& meter, uint64_t bytes) {
  if (GrowLocked(meter, bytes))
    FreedHeap::GiveBack();  // the pages of the books freed before, now that it outgrows them
}

bool ReadAhead::Core::GrowLocked(Meter& meter, uint64_t bytes) {
  std::unique_lock lock(mutex);
  if (meter.entry != nullptr && (meter.entry->dropped || searchOver || stopping)) {
    meter.outgrownAt = bytes;  // nobody will ask for it, or the search needs the room: no use reading on
    throw ReadError("given up");
  }
  if (bytes <= meter.charge) return false;
  const uint64_t more = bytes - meter.charge;
  const bool alone = charged == meter.charge;
  // What the process holds beyond the charges takes the room too: the books read ahead give way to it.
  if (meter.entry != nullptr && !alone &&
      charged + rawCharged + more + freed.Unseen(charged + rawCharged, budget) > budget) {
    meter.outgrownAt = bytes;
    throw ReadError("outgrew the room left");  // OpenBook gives it as the result, which the worker sets aside
  }
  meter.charge = bytes;
  Charge(more);
  // The book the search reads itself does not wait at the gate: the books read ahead beside it make room for it,
  // those being read given up at their next report, those read let go, and all of them read again once there is room.
  if (meter.entry == nullptr && charged + rawCharged > budget) {
    searchOver = true;
    WaitForRoomLocked(lock, meter.charge, 0, meter.roomBy);
  }
  return freed.Claim(charged + rawCharged, budget);
}

// The last books first, and no more than the room needs: each let go is read again, which the search will want
// later than the others.
void ReadAhead::Core::MakeRoomLocked() {
  ShedRawLocked(0);
  uint64_t over = charged + rawCharged - std::min(charged + rawCharged, budget);
  for (auto e = queue.rbegin(); e != queue.rend() && over > 0; ++e) {
    Entry& entry = **e;
    if (entry.dropped || entry.state != State::Done) continue;
    over -= std::min(over, entry.charge);
    Discard(Held{std::move(entry.result), nullptr, nullptr, entry.charge});
    entry.result = OpenResult{};
    entry.charge = 0;
    entry.state = State::Queued;
    UncountLocked(entry);
    waiting.push_front(*e);
  }
  fetch.notify_all();
}

// Had the search's book read on while they made room, the books given up were still held beside it (four books of
// 65,535 sheets passed the budget by a twentieth of a book, in the charges and in the heap): it waits for them, freeing
// those read itself, but no longer than kRoomWait in all, since a book read from a share that stopped answering
// reports nothing until the share answers.
void ReadAhead::Core::WaitForRoomLocked(std::unique_lock<std::mutex>& lock, uint64_t own, uint64_t more,
                                        std::optional<std::chrono::steady_clock::time_point>& roomBy) {
  const auto now = std::chrono::steady_clock::now();
  if (!roomBy) roomBy = now + kRoomWait;
  while (charged + rawCharged + more > budget && charged > own && !stopping && now < *roomBy) {
    MakeRoomLocked();
    if (!discarded.empty()) {
      FreeDiscarded(lock);
      continue;
    }
    ++roomWaiters;
    const bool late = room.wait_until(lock, *roomBy) == std::cv_status::timeout;
    --roomWaiters;
    if (late) break;
  }
}

void ReadAhead::Core::ShedRawLocked(uint64_t need, const Entry* keep) {
  for (auto e = gate.rbegin(); e != gate.rend() && rawCharged > 0 && charged + rawCharged + need > budget; ++e) {
    Entry& entry = **e;
    if (&entry == keep || entry.state != State::Fetched || entry.raw == 0) continue;
    ReleaseRaw(entry.raw);
    entry.raw = 0;
    entry.bytes.reset();  // a buffer of at most kFetchWholeMax: freed at once, so that the room is real
    entry.size = 0;
  }
}

void ReadAhead::Core::Charge(uint64_t bytes) {
  charged += bytes;
  peak = std::max(peak, charged + rawCharged);
}

// Whoever releases calls AdmitLocked once its own charges are made, in the same hold of the lock: a book admitted
// between a release and the charge that follows it would be read beside it as if the room were free.
void ReadAhead::Core::Release(uint64_t bytes) {
  charged -= std::min(charged, bytes);
  if (roomWaiters > 0) room.notify_all();
}

void ReadAhead::Core::ChargeRaw(uint64_t bytes) {
  rawCharged += bytes;
  peak = std::max(peak, charged + rawCharged);
}

void ReadAhead::Core::ReleaseRaw(uint64_t bytes) { rawCharged -= std::min(rawCharged, bytes); }

void ReadAhead::Core::AdmitLocked(bool selfServe) {
  while (!gate.empty()) {
    Entry& e = *gate.front();
    if (e.dropped && e.state != State::Fetching) {
      gate.pop_front();  // what it held was let go when it was dropped
      continue;
    }
    if (searchOver) return;  // whatever it would start would be given up at its first report
    if (e.state != State::Fetched) return;
    // Its own raw bytes are part of its estimate; those of the books after it give way to it.
    if (charged != 0 && charged + e.estimate > budget) return;
    ShedRawLocked(e.estimate - std::min(e.estimate, e.raw), &e);
    // Bytes still being fetched for later books are let go once fetched (this is called again then).
    if (charged + rawCharged - e.raw + e.estimate > budget && charged + rawCharged != e.raw) return;
    // Its bytes, held so far against the raw share, are part of its estimate from now on.
    e.state = State::Reading;
    ReleaseRaw(e.raw);
    e.raw = 0;
    // One that does not fit even alone is charged the budget: nothing is admitted beside it, and what it really
    // grows to is charged as it goes.
    e.charge = std::min(e.estimate, budget - std::min(budget, charged));
    Charge(e.charge);
    ready.push_back(std::move(gate.front()));
    gate.pop_front();
    // The worker that fetched it parses it when it is the only one ready; any other is some other worker's.
    if (selfServe && ready.size() == 1) {
      selfServe = false;
    } else {
      work.NotifyOne();
    }
  }
}

void ReadAhead::Core::DropLocked(Entry& e) {
  e.dropped = true;
  switch (e.state) {
    case State::Done:
      Discard(Held{std::move(e.result), nullptr, nullptr, e.charge});
      e.result = OpenResult{};
      e.charge = 0;
      break;
    case State::Fetched:
      ReleaseRaw(e.raw);
      e.raw = 0;
      Discard(Held{OpenResult{}, std::move(e.file), std::move(e.bytes), 0});
      break;
    default: break;  // being fetched or parsed: its thread lets go of it; queued: nothing is held
  }
}

void ReadAhead::Core::Discard(Held held) {
  if (!held.result.book && !held.result.hits && !held.file && !held.bytes && held.charge == 0) return;
  discardedCharge += held.charge;
  discarded.push_back(std::move(held));
  // A book waiting for room is let in once this is freed; otherwise the workers free it when they finish a book,
  // and are woken for it only once much is held, so that a folder of small books costs no wake-up per book.
  const bool waitedFor = !gate.empty() && gate.front()->state == State::Fetched;
  if (waitedFor || discardedCharge >= limits.readAheadBudget / 8) work.NotifyOne();
}

std::vector<ReadAhead::Core::Held> ReadAhead::Core::TakeDiscarded() {
  std::vector<Held> taken = std::move(discarded);
  discarded.clear();
  discardedCharge = 0;
  return taken;
}

void ReadAhead::Core::FreeDiscarded(std::unique_lock<std::mutex>& lock) {
  if (discarded.empty()) return;
  std::vector<Held> freeing = TakeDiscarded();
  uint64_t charge = 0;
  for (const Held& h : freeing) charge += h.charge;
  lock.unlock();
  freeing.clear();  // freeing a large book takes a while: not under the lock
  lock.lock();
  // The emptied list keeps its room for the next books done with: the search discards one at each open, and
  // growing the list anew from nothing cost it an allocation for nearly every book of a folder of small ones.
  if (discarded.empty() && discarded.capacity() < freeing.capacity()) discarded.swap(freeing);
  NoteFreedLocked(lock, charge);
  Release(charge);
  AdmitLocked();
}

// Counted once they are freed, not before: a hand-back that another thread made between the count and the free
// would have found nothing to give back of them, and no other would have been made for them.
void ReadAhead::Core::NoteFreedLocked(std::unique_lock<std::mutex>& lock, uint64_t bytes) {
  freed.Freed(bytes);
  if (!freed.Claim(charged + rawCharged, budget)) return;
  lock.unlock();
  FreedHeap::GiveBack();
  lock.lock();
}

bool ReadAhead::Core::StartThreadLocked(bool fetcher) {
  // A thread that cannot be started (no memory for its stack, the process at its limit of threads) is done
  // without: Open reads a book no thread has started itself, so a run goes on even with none.
  try {
    threads.emplace_back([self = shared_from_this(), fetcher] {
      if (fetcher) {
        self->FetcherLoop();
      } else {
        self->WorkerLoop();
      }
    });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++live;
  ++(fetcher ? fetchers : workers);
  return true;
}

// One more fetcher whenever every one is waiting on the file system and books wait to be fetched: on a local disk
// a few keep up with the workers, on a share with milliseconds of latency it takes dozens.
void ReadAhead::Core::GrowFetchersLocked() {
  if (fetchers > 0 && idleFetchers == 0 && fetchers < FetcherThreads(kFetchers) && !stopping && NextWaitingLocked()) {
    StartThreadLocked(true);
  }
}

// Whether a book waits to be fetched, the ones Open took over or passed by set aside.
bool ReadAhead::Core::NextWaitingLocked() {
  while (!waiting.empty() && (waiting.front()->dropped || waiting.front()->state != State::Queued)) {
    waiting.pop_front();
  }
  return !waiting.empty();
}

void ReadAhead::Core::FetcherLoop() {
  std::unique_lock lock(mutex);
  while (true) {
    ++idleFetchers;
    fetch.wait(lock, [&] { return stopping || (NextWaitingLocked() && started < AheadCapLocked()); });
    --idleFetchers;
    if (stopping) break;
    std::shared_ptr<Entry> e = waiting.front();
    waiting.pop_front();
    StartLocked(*e);
    gate.push_back(e);
    if (idleFetchers > 0 && NextWaitingLocked() && started < AheadCapLocked()) fetch.notify_one();
    Fetch(e, lock);
  }
  --live;
  exited.notify_all();
}

// selfServe: a worker fetches the book it will parse, with `reserved` bytes of the raw share set aside when it took
// the book, so that it takes the lock no more than a worker of a run without fetchers must.
void ReadAhead::Core::Fetch(const std::shared_ptr<Entry>& e, std::unique_lock<std::mutex>& lock, bool selfServe,
                            uint64_t reserved, WakeList::Picked* wake) {
  ++inIo;
  lock.unlock();
  if (wake != nullptr) wake->Post();
  std::unique_ptr<InputFile> file;
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t raw = 0, estimate = 0, rawHere = selfServe ? reserved : 0;
  size_t size = 0, capacity = 0;
  try {
    const auto start = std::chrono::steady_clock::now();
    file = std::make_unique<InputFile>(e->path);
    const bool slow = std::chrono::steady_clock::now() - start > kSlowOpen;
    int was = slowOpens.load(std::memory_order_relaxed);
    while (!slowOpens.compare_exchange_weak(was, slow ? was + 1 : std::max(0, was - 1), std::memory_order_relaxed)) {
    }
    if (slow && was + 1 >= kSlowOpens) {
      std::lock_guard hold(mutex);
      while (fetchers < FetcherThreads(kFirstFetchers) && !stopping && StartThreadLocked(true)) {
      }
      fetch.notify_all();
    }
    const std::optional<uint64_t> fileSize = file->RegularFileSize();
    if (fileSize && *fileSize > 0 && *fileSize <= kFetchWholeMax && selfServe) {
      if (*fileSize <= reserved) {
        raw = *fileSize;
        bytes = std::make_unique_for_overwrite<uint8_t[]>(raw);  // freed by the same thread, the next made in it
        if (slow) file->WillRead(raw);
        if (file->ReadAt(0, bytes.get(), raw)) {
          size = static_cast<size_t>(raw);
        } else {
          bytes.reset();
        }
      }
    } else if (fileSize && *fileSize > 0 && *fileSize <= kFetchWholeMax) {
      {
        std::lock_guard hold(mutex);
        // Only into room the books leave: bytes fetched while the books already fill the budget would add to
        // whatever they outgrow it by. Without room the file is read by the worker that parses it.
        if (!e->dropped && rawCharged + *fileSize <= rawBudget && charged + rawCharged + *fileSize <= budget) {
          raw = rawHere = *fileSize;
          ChargeRaw(raw);
          for (auto b = pool.rbegin(); b != pool.rend(); ++b) {
            if (b->second < raw) continue;
            bytes = std::move(b->first);
            capacity = b->second;
            pool.erase(std::next(b).base());
            break;
          }
        }
      }
      if (raw > 0) {
        if (!bytes) {
          capacity = raw <= kPooledMax ? (raw + kPoolGrain - 1) / kPoolGrain * kPoolGrain : raw;
          bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        }
        if (slow) file->WillRead(raw);  // a round trip to a share, not a look in the page cache
        if (file->ReadAt(0, bytes.get(), raw)) {
          size = static_cast<size_t>(raw);
        } else {
          bytes.reset();  // the worker reads it again, and reports what fails then
        }
      }
    }
    if (file->IsOpen()) {
      estimate = bytes ? EstimateReadBytes(ByteView(bytes.get(), size), limits) : EstimateReadBytes(*file, limits);
    }
    // Read whole, the file is done with: closed here, where a close that is a round trip (a share flushes on
    // close) waits beside the other fetches, not on a worker that could be parsing.
    if (bytes) file.reset();
  } catch (const std::bad_alloc&) {
    bytes.reset();
    estimate = 4 * limits.maxInflatedTotal;  // as large as the bounds let it be: read when nothing else is held
  }
  lock.lock();
  --inIo;
  exited.notify_all();
  if (!bytes) raw = 0;
  ReleaseRaw(rawHere - raw);  // what was set aside and not kept
  e->file = std::move(file);
  e->bytes = std::move(bytes);
  e->size = size;
  e->capacity = capacity;
  e->raw = raw;
  e->estimate = e->told = estimate;
  e->state = State::Fetched;
  if (e->dropped) DropLocked(*e);
  AdmitLocked(selfServe);
  Changed(*e);
}

void ReadAhead::Core::WorkerLoop() {
  GrowHeapOnce();
  std::unique_lock lock(mutex);
  while (true) {
    // Books done with are freed before the next is started, by a worker that is awake anyway: their memory is then
    // what the next books are made in. Left until much was held, a folder of medium workbooks kept every book it
    // had searched, more than doubling the peak, and each new one was made in fresh pages, faulted in and
    // zero-filled (bench/README.md, "Figures behind the code"). An idle worker is still woken for them only once much
    // is held (see Discard).
    // A worker with nothing to parse while the next book is still being fetched: the file system is what the run
    // waits for, and more books in flight are what it needs.
    if (ready.empty() && discarded.empty() && !gate.empty() && gate.front()->state == State::Fetching) {
      GrowFetchersLocked();
    }
    // While the file system answers at once (no fetcher started), the workers fetch the books themselves: a book
    // handed from thread to thread costs more than its open and read from the page cache.
    const auto canFetch = [&] { return fetchers == 0 && NextWaitingLocked() && started < AheadCapLocked(); };
    ++idleWorkers;
    work.Wait(lock, [&] { return stopping || !discarded.empty() || !ready.empty() || canFetch(); });
    --idleWorkers;
    if (stopping) break;
    // The search woke this worker alone, for it to wake the others idle: each wake-up is a system call, and the
    // search's thread is the one every book passes through.
    WakeList::Picked others;
    if (wakeOthers) {
      wakeOthers = false;
      work.PickAll(others);
    }
    if (ready.empty() && discarded.empty()) {
      std::shared_ptr<Entry> next = waiting.front();
      waiting.pop_front();
      StartLocked(*next);
      gate.push_back(next);
      const uint64_t room = std::min({kFetchWholeMax, rawBudget - std::min(rawBudget, rawCharged),
                                      budget - std::min(budget, charged + rawCharged)});
      ChargeRaw(room);
      Fetch(next, lock, true, room, &others);
      continue;
    }
    others.Post();
    if (ready.empty()) {
      FreeDiscarded(lock);
      continue;
    }
    std::shared_ptr<Entry> e = std::move(ready.front());
    ready.pop_front();
    if (e->dropped) {
      // Taken over by Open, or passed by, after it was admitted.
      Release(e->charge);
      e->charge = 0;
      Discard(Held{OpenResult{}, std::move(e->file), std::move(e->bytes), 0});
      AdmitLocked();
      continue;
    }
    Parse(e, lock);
  }
  --live;
  exited.notify_all();
}

void ReadAhead::Core::Parse(const std::shared_ptr<Entry>& e, std::unique_lock<std::mutex>& lock) {
  // Only this worker touches the entry's file and bytes while it is Reading.
  const bool fromFile = !e->bytes;
  if (fromFile) ++inIo;
  lock.unlock();
  Meter meter(*this, e.get(), e->charge);
  Limits bounds = limits;
  bounds.growth = &meter;  // only while it is read: the book keeps a copy it no longer uses
  OpenResult result = e->bytes  ? OpenBookBytes(ByteView(e->bytes.get(), e->size), bounds)
                      : e->file ? OpenBook(*e->file, bounds)
                                : OpenBook(e->path, bounds);
  std::unique_ptr<uint8_t[]> spent = std::move(e->bytes);  // the book keeps nothing of them
  const auto recycle = [&] {
    if (spent && e->capacity > 0 && e->capacity <= kPooledMax && pool.size() < kBooksAhead) {
      pool.emplace_back(std::move(spent), e->capacity);
    }
  };
  const bool read = meter.outgrownAt == 0;
  if (!read) {
    // Made of the worker's small blocks, which its arena would keep: the room it was given up to save is handed
    // back at once (four books of 65,535 sheets of one part peaked at twice the budget). It is rare, so this costs
    // the ordinary run nothing.
    result = OpenResult{};
    FreedHeap::GiveBack();
    lock.lock();
    if (fromFile) --inIo;
    recycle();
    Release(e->charge);
    e->charge = 0;
    if (e->dropped) {
      Discard(Held{OpenResult{}, std::move(e->file), nullptr, 0});
    } else {
      // Back to the front of the gate, read from its file when admitted again: every book there comes after it.
      e->estimate = std::max(e->estimate, 2 * meter.outgrownAt);
      e->state = State::Fetched;
      gate.push_front(e);
      Changed(*e);  // an Open waiting for it reads it itself
    }
    AdmitLocked();
    return;
  }
  e->file.reset();  // closed by this worker, which is past its own book's wait on the file system anyway
  uint64_t footprint = result.book ? result.book->Footprint() : 0;
  if (result.book && e->find) {
    try {
      result.hits = std::make_shared<FindHits>(result.book, *e->find);
      result.hits->MatchAll();
      footprint += result.hits->Footprint();
    } catch (const std::bad_alloc&) {
      result.hits = nullptr;  // the search matches the book itself, and says so if memory is still short then
    }
  }
  lock.lock();
  if (fromFile) --inIo;
  exited.notify_all();
  recycle();
  Release(e->charge);
  e->charge = 0;
  if (e->dropped) {
    // Passed by while it was read: nobody will ask for it. The book is freed outside the lock.
    Discard(Held{std::move(result), nullptr, nullptr, 0});
    AdmitLocked();
    return;
  }
  e->charge = footprint;
  Charge(footprint);
  AdmitLocked();
  e->result = std::move(result);
  e->state = State::Done;
  Changed(*e);
}

// The book the run waits for, read on its thread: it does not wait for room, but its estimate is charged while it
// reads, so that no book is admitted beside it as if nothing were held. Admitted books are always before the ones
// that wait, so nothing this read needs is held up behind it. What was discarded is freed first, so that this book
// is never charged beside books already done with; their charges are let go in the same hold of the lock that
// charges the estimate, or a worker could start a book beside it while nothing seemed held.
OpenResult ReadAhead::Core::ReadHere(std::unique_lock<std::mutex>& lock, const std::filesystem::path& path,
                                     std::unique_ptr<InputFile> file, std::unique_ptr<uint8_t[]> bytes, size_t size,
                                     uint64_t estimate) {
  std::vector<Held> freeing = TakeDiscarded();
  if (!freeing.empty()) {
    // Their charges are held until they are freed: let go before, they were room that the books read ahead grew
    // into while the pages were still taken (four books of 65,535 sheets passed the budget by a tenth so).
    uint64_t freeingCharge = 0;
    for (const Held& h : freeing) freeingCharge += h.charge;
    lock.unlock();
    freeing.clear();
    lock.lock();
    NoteFreedLocked(lock, freeingCharge);
    Release(freeingCharge);
  }
  uint64_t charge = estimate;
  ShedRawLocked(charge);
  Meter meter(*this, nullptr, charge);
  if (charged + rawCharged + charge > budget) {
    // Past the budget beside the books read ahead from the start: it waits for them before it starts, or its first
    // report passed the budget by all it grew until then.
    searchOver = true;
    WaitForRoomLocked(lock, 0, charge, meter.roomBy);
  }
  Charge(charge);
  AdmitLocked();
  lock.unlock();
  Limits bounds = limits;
  bounds.growth = &meter;
  OpenResult result = bytes  ? OpenBookBytes(ByteView(bytes.get(), size), bounds)
                      : file ? OpenBook(*file, bounds)
                             : OpenBook(path, bounds);
  bytes.reset();
  file.reset();
  lock.lock();
  Release(charge);
  searchOver = false;
  current = result.book ? result.book->Footprint() : 0;
  Charge(current);
  AdmitLocked();
  currentResult = result;
  return result;
}

ReadAhead::ReadAhead(const Limits& limits) : core_(std::make_shared<Core>(limits)) {}

ReadAhead::~ReadAhead() {
  Core& c = *core_;
  std::vector<std::thread> threads;
  bool allLeft = false;
  {
    std::unique_lock lock(c.mutex);
    c.stopping = true;
    c.work.NotifyAll();
    c.fetch.notify_all();
    // Every thread that is not inside a file system call leaves at once (a book being parsed gives up at its next
    // report of growth); one inside such a call is given a moment, then left to finish on its own.
    c.exited.wait(lock, [&] { return c.live <= c.inIo; });
    if (c.live > 0) c.exited.wait_for(lock, kIoGrace, [&] { return c.live == 0; });
    allLeft = c.live == 0;
    threads = std::move(c.threads);
  }
  for (std::thread& t : threads) {
    if (allLeft) {
      t.join();
    } else {
      t.detach();  // it holds the core, which outlives it
    }
  }
}

void ReadAhead::Queue(const std::vector<std::string>& paths, unsigned threads,
                      const std::optional<xl::FindArgs>& find) {
  MapLargeBlocksApart();
  std::vector<std::filesystem::path> native;
  native.reserve(paths.size());
  // Taken as they are: the way through Text and back was a good part of what the search's thread did on a folder of
  // thousands of small books before any could start.
  for (const std::string& p : paths) native.push_back(PathOfNative(p));
  std::unique_lock lock(core_->mutex);
  core_->QueueLocked(native, threads, find, &lock);
}

void ReadAhead::Core::QueueLocked(const std::vector<std::filesystem::path>& paths, unsigned threads,
                                  const std::optional<xl::FindArgs>& find, std::unique_lock<std::mutex>* lock) {
  for (const std::filesystem::path& p : paths) {
    auto entry = std::make_shared<Entry>();
    entry->path = p;
    entry->find = find;
    waiting.push_back(entry);
    queue.push_back(std::move(entry));
  }
  if (paths.empty()) return;  // no thread is started for a run with nothing to read
  // No more threads than books: starting a thread costs its heap and its stack, which a run of one workbook, or
  // a folder of three, never uses.
  const size_t wanted = std::clamp<size_t>(paths.size(), 1, std::max(1u, threads));
  work.NotifyAll();
  fetch.notify_all();
  // The lock is let go after each start (where the caller allows it), so that the first workers fetch while the
  // others are made: a start is a system call and a stack mapped under the process's address-space lock, tens of
  // microseconds each on a busy machine, and a folder of medium books is done in a few milliseconds.
  while (workers < wanted && StartThreadLocked(false)) {
    if (lock == nullptr) continue;
    lock->unlock();
    lock->lock();
  }
}

OpenResult ReadAhead::Open(const std::filesystem::path& path, const std::function<bool()>& stopAsked) {
  Core& c = *core_;
  using State = Core::State;
  // A thread woken for the room this open makes is woken once the lock is let go, so that it does not wake only to
  // wait for the lock the search still holds (the search is what a folder of small books waits for).
  struct Wake {
    std::condition_variable* cv = nullptr;
    void Now() {
      if (cv != nullptr) cv->notify_one();
      cv = nullptr;
    }
    ~Wake() { Now(); }
  } wakeFetcher;
  WakeList::Picked wakeWorkers;
  std::unique_lock lock(c.mutex);
  // The book handed out before is done with: the search opens one workbook at a time.
  c.Discard(Core::Held{std::move(c.currentResult), nullptr, nullptr, c.current});
  c.currentResult = OpenResult{};
  c.current = 0;
  const std::function<bool()>& stopNow = stopAsked ? stopAsked : c.stopAsked;
  auto it = std::find_if(c.queue.begin(), c.queue.end(), [&](const auto& e) { return e->path == path; });
  if (it == c.queue.end() && stopNow && c.queue.empty()) {
    // Never queued, and a stop to be asked while it waits: queued now, so that its open and read happen on a thread
    // of the read-ahead's and the wait below asks the stop, as for any book of a run (a single workbook on a share
    // that stopped answering). Only with nothing else queued, so that no book of a run is passed by or waits behind.
    c.QueueLocked({path}, ReadAheadThreads(), std::nullopt, nullptr);
    it = c.queue.begin();
  }
  if (it == c.queue.end()) {
    // Never queued: read here, opened without the lock (on a share an open is a round trip).
    lock.unlock();
    std::unique_ptr<InputFile> file = std::make_unique<InputFile>(path);
    const uint64_t estimate = EstimateReadBytes(*file, c.limits);
    lock.lock();
    return c.ReadHere(lock, path, std::move(file), nullptr, 0, estimate);
  }
  const std::shared_ptr<Core::Entry> entry = *it;
  for (auto passed = c.queue.begin(); passed != it; ++passed) c.DropLocked(**passed);
  for (auto left = c.queue.begin(); left != it + 1; ++left) {
    (*left)->inQueue = false;
    c.UncountLocked(**left);
  }
  c.queue.erase(c.queue.begin(), it + 1);
  // The books passed by no longer count as ahead.
  if (c.idleFetchers > 0) wakeFetcher.cv = &c.fetch;
  // Idle workers are woken together once half the books ahead are taken, not one for each book taken: a worker that
  // ends a book takes the next itself without sleeping, and a wake-up for each book cost the search its CPU (the
  // woken worker preempts it) and the lock, on a folder of tiny books more than the reading. The search wakes one,
  // which wakes the others: a wake-up each from the search was a good part of its time on such a folder.
  if (c.fetchers == 0 && c.idleWorkers > 0 && c.started <= c.AheadCapLocked() / 2 && c.work.Waiting() > 0) {
    c.work.PickOne(wakeWorkers);
    c.wakeOthers = c.work.Waiting() > 0;
  }
  if (c.queue.empty() && !c.discarded.empty()) c.work.NotifyOne();
  // Waits while it is fetched or parsed by a worker; a book fetched and not yet admitted is read here instead of
  // waiting for room, and one no fetcher can take (none could be started) is read here from the start.
  while (entry->state != State::Done && entry->state != State::Fetched &&
         !(entry->state == State::Queued && c.fetchers == 0 && c.workers == 0)) {
    if (entry->state == State::Queued || entry->state == State::Fetching) c.GrowFetchersLocked();
    // This open waits: whoever is to fetch or parse its book is woken now, not when it returns.
    wakeFetcher.Now();
    wakeWorkers.Post();
    c.awaited = entry.get();
    if (!stopNow) {
      c.done.WaitOnce(lock);
      continue;
    }
    if (c.done.WaitFor(lock, kStopPoll)) continue;
    c.awaited = nullptr;
    lock.unlock();
    const bool stop = stopNow();
    lock.lock();
    if (stop && entry->state != State::Done && entry->state != State::Fetched) {
      // Left to whoever reads it: it lets go of the book when its read ends, however long the share takes.
      c.DropLocked(*entry);
      return Stopped();
    }
  }
  c.awaited = nullptr;
  if (entry->state == State::Done) {
    c.current = entry->charge;  // stays charged while the search holds it
    c.currentResult = entry->result;
    c.AdmitLocked();  // past what was passed by
    return std::move(entry->result);
  }
  entry->dropped = true;  // taken over: the gate lets it go
  std::unique_ptr<InputFile> file = std::move(entry->file);
  std::unique_ptr<uint8_t[]> bytes = std::move(entry->bytes);
  c.ReleaseRaw(entry->raw);
  entry->raw = 0;
  // Charged as told, not as doubled at the gate: its growth is charged as it goes, and the books ahead give way.
  uint64_t estimate = entry->told;
  if (entry->state == State::Queued) {
    // No fetcher: opened here.
    file = std::make_unique<InputFile>(path);
    estimate = EstimateReadBytes(*file, c.limits);
  }
  return c.ReadHere(lock, path, std::move(file), std::move(bytes), entry->size, estimate);
}

void ReadAhead::WaitWith(std::function<bool()> stopAsked) { core_->stopAsked = std::move(stopAsked); }

void ReadAhead::Forget() {
  Core& c = *core_;
  std::lock_guard lock(c.mutex);
  for (const std::shared_ptr<Core::Entry>& e : c.queue) {
    c.DropLocked(*e);
    e->inQueue = false;
    c.UncountLocked(*e);
  }
  c.queue.clear();
  c.waiting.clear();
  // The run is over, and with it the book it searched last.
  c.Discard(Core::Held{std::move(c.currentResult), nullptr, nullptr, c.current});
  c.currentResult = OpenResult{};
  c.current = 0;
  c.AdmitLocked();                               // which takes the dropped books off the gate
  if (!c.discarded.empty()) c.work.NotifyOne();  // freed now, not when the next run starts
}

void ReadAhead::NoteFailure(const OpenResult& failed) {
  std::lock_guard lock(core_->notesMutex);
  core_->lastError = failed.error;
  core_->lastFailure = failed.failure;
  core_->lastDamage.clear();
}

void ReadAhead::NoteOpened(const Book& book) {
  std::lock_guard lock(core_->notesMutex);
  core_->lastDamage = book.Damage();
}

std::string ReadAhead::LastDamage() const {
  std::lock_guard lock(core_->notesMutex);
  return core_->lastDamage;
}

std::string ReadAhead::LastError() const {
  std::lock_guard lock(core_->notesMutex);
  return core_->lastError;
}

xl::OpenFailure ReadAhead::LastFailure() const {
  std::lock_guard lock(core_->notesMutex);
  return core_->lastFailure;
}

uint64_t ReadAhead::Charged() const {
  std::lock_guard lock(core_->mutex);
  return core_->charged + core_->rawCharged;
}

size_t ReadAhead::Ahead() const {
  std::lock_guard lock(core_->mutex);
  return core_->AheadLocked(core_->queue.size());
}

size_t ReadAhead::Fetchers() const {
  std::lock_guard lock(core_->mutex);
  return core_->fetchers;
}

uint64_t ReadAhead::PeakCharged() const {
  std::lock_guard lock(core_->mutex);
  return core_->peak;
}

}  // namespace tavrin::engine
