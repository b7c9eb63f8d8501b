#include "read_ahead.h"

#include "engine/open/read_estimate.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/native_path.h"
#include "base/read_error.h"
#include "engine/find/find_hits.h"

namespace tavrin::engine {

unsigned ReadAheadThreads() { return UsableCpus(); }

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

// A book given up was made of the worker's small blocks, which glibc keeps in the worker's arena once freed, so
// that the memory it was given up to save stayed taken (four books of 65,535 sheets of one part peaked at twice the
// budget). It is rare, so handing the free pages back here costs the ordinary run nothing.
void GiveBackFreed() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

// The estimate of a book trusts the sizes its package states, and a package may understate them, or name one part
// for many sheets: a book is charged what it really holds as it grows past its estimate. A book read ahead that
// outgrows the room left is given up and waits again at the gate, charged twice what it had grown to, unless it is
// alone; one that the search reads itself always goes on, its growth charged so that nothing starts beside it.
struct ReadAhead::Meter final : GrowthMeter {
  Meter(ReadAhead& owner, const std::shared_ptr<Entry>& entry, uint64_t& charge)
      : owner(owner), entry(entry.get()), charge(charge) {}
  void Grown(uint64_t bytes) override { owner.Grow(*this, bytes); }
  ReadAhead& owner;
  Entry* entry;             // the book read ahead, or nullptr for one the search reads itself
  uint64_t& charge;         // under the owner's lock
  uint64_t outgrownAt = 0;  // the bytes it had grown to when given up, or 0
};

void ReadAhead::Grow(Meter& meter, uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (meter.entry != nullptr && (meter.entry->dropped || searchOver_)) {
    meter.outgrownAt = bytes;  // nobody will ask for it, or the search needs the room: no use reading on
    throw ReadError("given up");
  }
  if (bytes <= meter.charge) return;
  const uint64_t more = bytes - meter.charge;
  const bool alone = charged_ == meter.charge;
  if (meter.entry != nullptr && !alone && charged_ + more > limits_.readAheadBudget) {
    meter.outgrownAt = bytes;
    throw ReadError("outgrew the room left");  // OpenBook gives it as the result, which the worker sets aside
  }
  meter.charge = bytes;
  Charge(more);
  // The book the search reads itself cannot wait: the books read ahead beside it make room for it, those being read
  // given up at their next report, those read let go, and all of them read again once there is room.
  if (meter.entry == nullptr && charged_ > limits_.readAheadBudget && !searchOver_) {
    searchOver_ = true;
    MakeRoomLocked();
  }
}

// The last books first, and no more than the room needs: each let go is read again, which the search will want
// later than the others.
void ReadAhead::MakeRoomLocked() {
  uint64_t over = charged_ - std::min(charged_, limits_.readAheadBudget);
  for (auto e = queue_.rbegin(); e != queue_.rend() && over > 0; ++e) {
    Entry& entry = **e;
    if (entry.dropped || entry.state != State::Done) continue;
    over -= std::min(over, entry.charge);
    Discard(std::move(entry.result), entry.charge);
    entry.result = OpenResult{};
    entry.charge = 0;
    entry.state = State::Queued;
    waiting_.push_front(*e);
  }
  work_.notify_all();
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& e : gate_) e->turn.notify_all();
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ReadAhead::Charge(uint64_t bytes) {
  charged_ += bytes;
  peak_ = std::max(peak_, charged_);
}

// Whoever releases calls AdmitLocked once its own charges are made, in the same hold of the lock: a book admitted
// between a release and the charge that follows it would be read beside it as if the room were free.
void ReadAhead::Release(uint64_t bytes) { charged_ -= std::min(charged_, bytes); }

// The books admitted and not yet asked for are the first of the queue: books are admitted in the run's order, and
// the queue loses its front as the search asks for them.
size_t ReadAhead::AheadLocked(size_t atMost) const {
  size_t ahead = 0;
  for (const std::shared_ptr<Entry>& e : queue_) {
    if (ahead == atMost || e->state == State::Queued || e->state == State::Estimating) break;
    if (!e->dropped) ++ahead;
  }
  return ahead;
}

void ReadAhead::AdmitLocked() {
  // The search takes the books in order and can use no more than a few per worker ahead of it: when it is slower
  // than the workers, more would only be held, each book made in fresh memory, and all of it handed back to the
  // system as the process ends. Fewer than four a worker left the workers waiting whenever the search was slowed
  // for a moment (bench/README.md, "Figures behind the code").
  size_t ahead = AheadLocked(aheadLimit_);
  while (!gate_.empty()) {
    Entry& e = *gate_.front();
    if (e.dropped) {
      // Its worker, when it looks again, finds it dropped and takes the next book.
      gate_.pop_front();
      e.turn.notify_one();
      continue;
    }
    if (searchOver_) return;  // whatever it would start would be given up at its first report
    if (!e.estimated || !(charged_ == 0 || charged_ + e.estimate <= limits_.readAheadBudget)) return;
    if (ahead >= aheadLimit_) return;
    ++ahead;
    e.state = State::Reading;
    e.charge = e.estimate;
    Charge(e.estimate);
    gate_.pop_front();
    e.turn.notify_one();  // its worker, if it waits
  }
}

void ReadAhead::Queue(const std::vector<std::string>& paths, unsigned threads,
                      const std::optional<xl::FindArgs>& find) {
  MapLargeBlocksApart();
  std::lock_guard lock(mutex_);
  for (const std::string& p : paths) {
    auto entry = std::make_shared<Entry>();
    entry->path = PathOf(TextOfNativePath(p));
    entry->find = find;
    waiting_.push_back(entry);
    queue_.push_back(std::move(entry));
  }
  if (paths.empty()) return;  // no worker is started for a run with nothing to read
  // No more workers than books: starting a thread costs its heap and its stack, which a run of one workbook, or
  // a folder of three, never uses.
  threads = static_cast<unsigned>(std::clamp<size_t>(paths.size(), 1, std::max(1u, threads)));
  // A worker that cannot be started (no memory for its stack, the process at its limit of threads) is done
  // without: Open reads a book no worker has started itself, so a run goes on even with none.
  try {
    while (workers_.size() < threads) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  aheadLimit_ = kAheadPerWorker * workers_.size();
  work_.notify_all();
}

void ReadAhead::Work() {
  GrowHeapOnce();
  std::unique_lock lock(mutex_);
  while (true) {
    std::shared_ptr<Entry> next;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      // Books done with are freed before the next is started, by a worker that is awake anyway: their memory is then
      // what the next books are made in. Left until much was held, a folder of medium workbooks kept every book it
      // had searched, more than doubling the peak, and each new one was made in fresh pages, faulted in and
      // zero-filled (bench/README.md, "Figures behind the code"). An idle worker is still woken for them only once much
      // is held (see Discard).
      if (!discarded_.empty()) return true;
      // The books not yet started, in the run's order; one that Open took over or passed by is skipped.
      while (!waiting_.empty() && (waiting_.front()->dropped || waiting_.front()->state != State::Queued)) {
        waiting_.pop_front();
      }
      if (waiting_.empty()) return false;
      next = waiting_.front();
      waiting_.pop_front();
      return true;
    });
    if (stopping_) return;
    if (!next) {
      FreeDiscarded(lock);
      continue;
    }

    // Into the gate: estimate the book beside the other workers, then wait until it is admitted in its turn.
    next->state = State::Estimating;
    gate_.push_back(next);
    lock.unlock();
    const uint64_t estimate = EstimateReadBytes(next->path, limits_);
    lock.lock();
    next->estimate = estimate;
    next->estimated = true;
    AdmitLocked();
    OpenResult result;
    bool read = false;
    while (!read) {
      while (!stopping_ && !next->dropped && next->state == State::Estimating) {
        if (!discarded_.empty()) {
          FreeDiscarded(lock);  // which may make the room waited for
          continue;
        }
        next->turn.wait(lock);
      }
      if (stopping_) return;
      if (next->state == State::Estimating) break;
      lock.unlock();
      Meter meter(*this, next, next->charge);
      Limits limits = limits_;
      limits.growth = &meter;  // only while it is read: the book keeps a copy it no longer uses
      result = OpenBook(next->path, limits);
      read = meter.outgrownAt == 0;
      if (read) break;
      result = OpenResult{};
      GiveBackFreed();
      lock.lock();
      Release(next->charge);
      next->charge = 0;
      if (next->dropped) break;
      // Back to the front of the gate: every book there comes after it in the run.
      next->estimate = std::max(next->estimate, 2 * meter.outgrownAt);
      next->state = State::Estimating;
      gate_.push_front(next);
      done_.notify_all();  // an Open waiting for it reads it itself
      AdmitLocked();
    }
    if (!read) {
      // Dropped before its turn: Open took it over and reads it itself, or the run passed it by.
      const auto at = std::find(gate_.begin(), gate_.end(), next);
      if (at != gate_.end()) gate_.erase(at);
      AdmitLocked();
      continue;
    }
    uint64_t footprint = result.book ? result.book->Footprint() : 0;
    if (result.book && next->find) {
      try {
        result.hits = std::make_shared<FindHits>(result.book, *next->find);
        result.hits->MatchAll();
        footprint += result.hits->Footprint();
      } catch (const std::bad_alloc&) {
        result.hits = nullptr;  // the search matches the book itself, and says so if memory is still short then
      }
    }
    lock.lock();
    Release(next->charge);
    if (next->dropped) {
      // Passed by while it was read: nobody will ask for it. The book is freed outside the lock.
      AdmitLocked();
      lock.unlock();
      result = OpenResult{};
      lock.lock();
      continue;
    }
    next->charge = footprint;
    Charge(footprint);
    AdmitLocked();
    next->result = std::move(result);
    next->state = State::Done;
    done_.notify_all();  // any Open waiting checks whether this is its book
  }
}

OpenResult ReadAhead::Open(const std::filesystem::path& path) {
  std::unique_lock lock(mutex_);
  // The book handed out before is done with: the search opens one workbook at a time.
  Discard(std::move(currentResult_), current_);
  currentResult_ = OpenResult{};
  current_ = 0;
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& e) { return e->path == path; });
  if (it != queue_.end()) {
    const std::shared_ptr<Entry> entry = *it;
    for (auto passed = queue_.begin(); passed != it; ++passed) {
      Entry& e = **passed;
      e.dropped = true;
      if (e.state == State::Done) Discard(std::move(e.result), e.charge);
      if (e.state == State::Estimating) e.turn.notify_one();
    }
    queue_.erase(queue_.begin(), it + 1);
    if (queue_.empty() && !discarded_.empty()) work_.notify_one();
    // A book read ahead that outgrew the room left goes back to the gate: then it is read here.
    if (entry->state == State::Reading) done_.wait(lock, [&] { return entry->state != State::Reading; });
    if (entry->state == State::Done) {
      current_ = entry->charge;  // stays charged while the search holds it
      currentResult_ = entry->result;
      AdmitLocked();  // past what was passed by
      return std::move(entry->result);
    }
    // Queued or at the gate: read here instead of waiting for room. The books after it are admitted only once its
    // own charge is made, below.
    entry->dropped = true;
    if (entry->state == State::Estimating) entry->turn.notify_one();
  }
  // Read here, for the run that waits: it does not wait for room, but its estimate is charged while it reads, so
  // that the workers start no book beside it as if nothing were held. Admitted books are always before the ones
  // that wait, so nothing this read needs is held up behind it. What was discarded is freed first, so that this
  // book is never charged beside books already done with; the estimate is made in the same hold of the lock that
  // charges it, or a worker could start a book beside it while nothing seemed held.
  std::vector<Held> freeing = TakeDiscarded();
  for (const Held& h : freeing) Release(h.charge);
  uint64_t charge = EstimateReadBytes(path, limits_);
  Charge(charge);
  AdmitLocked();
  lock.unlock();
  freeing.clear();
  Meter meter(*this, nullptr, charge);
  Limits limits = limits_;
  limits.growth = &meter;
  OpenResult result = OpenBook(path, limits);
  lock.lock();
  Release(charge);
  searchOver_ = false;
  current_ = result.book ? result.book->Footprint() : 0;
  Charge(current_);
  AdmitLocked();
  currentResult_ = result;
  return result;
}

void ReadAhead::Forget() {
  std::lock_guard lock(mutex_);
  for (const std::shared_ptr<Entry>& e : queue_) {
    e->dropped = true;  // one being read is let go by its worker, which releases its charge
    if (e->state == State::Done) Discard(std::move(e->result), e->charge);
    if (e->state == State::Estimating) e->turn.notify_one();
  }
  queue_.clear();
  waiting_.clear();
  // The run is over, and with it the book it searched last.
  Discard(std::move(currentResult_), current_);
  currentResult_ = OpenResult{};
  current_ = 0;
  AdmitLocked();                                // which takes the dropped books off the gate
  if (!discarded_.empty()) work_.notify_one();  // freed now, not when the next run starts
}

void ReadAhead::Discard(OpenResult result, uint64_t charge) {
  if (!result.book && !result.hits && charge == 0) return;
  discarded_.push_back(Held{std::move(result), charge});
  discardedCharge_ += charge;
  // The worker whose book is next at the gate frees what is discarded when it waits for room; the others do when
  // they finish a book, and are woken for it only once much is held, so that a folder of small books costs no
  // wake-up per book.
  if (!gate_.empty() && gate_.front()->estimated) gate_.front()->turn.notify_one();
  if (discardedCharge_ >= limits_.readAheadBudget / 8) work_.notify_one();
}

std::vector<ReadAhead::Held> ReadAhead::TakeDiscarded() {
  std::vector<Held> taken = std::move(discarded_);
  discarded_.clear();
  discardedCharge_ = 0;
  return taken;
}

void ReadAhead::FreeDiscarded(std::unique_lock<std::mutex>& lock) {
  if (discarded_.empty()) return;
  std::vector<Held> freeing = TakeDiscarded();
  uint64_t charge = 0;
  for (const Held& h : freeing) charge += h.charge;
  lock.unlock();
  freeing.clear();  // freeing a large book takes a while: not under the lock
  lock.lock();
  Release(charge);
  AdmitLocked();
}

void ReadAhead::NoteFailure(const OpenResult& failed) {
  std::lock_guard lock(mutex_);
  lastError_ = failed.error;
  lastFailure_ = failed.failure;
  lastDamage_.clear();
}

void ReadAhead::NoteOpened(const Book& book) {
  std::lock_guard lock(mutex_);
  lastDamage_ = book.Damage();
}

std::string ReadAhead::LastDamage() const {
  std::lock_guard lock(mutex_);
  return lastDamage_;
}

std::string ReadAhead::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

xl::OpenFailure ReadAhead::LastFailure() const {
  std::lock_guard lock(mutex_);
  return lastFailure_;
}

uint64_t ReadAhead::Charged() const {
  std::lock_guard lock(mutex_);
  return charged_;
}

size_t ReadAhead::Ahead() const {
  std::lock_guard lock(mutex_);
  return AheadLocked(queue_.size());
}

uint64_t ReadAhead::PeakCharged() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace tavrin::engine
