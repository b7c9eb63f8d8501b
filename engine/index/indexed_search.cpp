#include "indexed_search.h"

#include <unordered_set>

#include "base/native_path.h"
#include "engine/find/find_hits.h"
#include "engine/index/cell_store.h"
#include "engine/index/file_stamp.h"
#include "engine/index/forget_deleted.h"
#include "engine/open/read_ahead.h"

namespace tavrin::engine::index {

namespace {

// Books decoded ahead of the search per worker, at most.
constexpr size_t kAheadPerWorker = 4;

}  // namespace

// A target the index answers for: its entry as checked fresh, and the sheets the keyword may match; for one with
// candidates, its place among them and the book loaded ahead.
struct IndexedSearch::Target {
  WorkbookEntry entry;
  std::vector<int32_t> candidates;
  size_t order = 0;
  enum class State { Waiting, Loading, Done, Taken } state = State::Waiting;
  OpenResult loaded;
  uint64_t charge = 0;        // the book's bytes, counted in held_ until it is asked for
  bool failedToLoad = false;  // the stored entry did not decode: the file is read instead
};

IndexedSearch::IndexedSearch(IndexStore& store, const Limits& limits)
    : store_(store), limits_(limits), engine_(limits) {
  engine_.SetBookSource([this](const std::filesystem::path& path) { return Answer(path); });
}

IndexedSearch::~IndexedSearch() {
  if (prefetching_.joinable()) prefetching_.join();
  StopLoaders();
  engine_.SetBookSource(nullptr);
}

void IndexedSearch::SetSubKeywords(const Text& sub, bool matchCase, bool width, bool trim) {
  sub_ = SubKeywords{sub, matchCase, width, trim};
}

void IndexedSearch::Queue(const std::vector<Text>& paths, const xl::FindArgs& find) {
  std::vector<std::string> native;
  native.reserve(paths.size());
  for (const Text& p : paths) native.push_back(NativePathOf(p));
  QueueNative(native, find);
}

void IndexedSearch::QueueNative(const std::vector<std::string>& paths, const xl::FindArgs& find) {
  StopLoaders();
  targets_.clear();
  ahead_.clear();
  find_ = find;
  use_ = Use{};
  use_.targets = paths.size();
  // Every target's entry is checked against the file as it is now; the new and the changed are read and stored
  // first, so that every answer below comes from an entry of the file's present content.
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& p : paths) keys.push_back(IndexKey(p));
  std::vector<std::optional<FileStamp>> stamps;
  std::vector<std::optional<WorkbookEntry>> entries;
  if (usePrefetch_ && prefetchDone_) {
    // The entries were read during the listing: the files' stamps, taken now, are all that is left to wait for,
    // and this thread takes its part of them.
    entries = LookUp(keys);
    stamps = StampsOf(keys);
  } else {
    // The file system and the store (or the entries still being read ahead) are waited for side by side.
    std::thread stamping([&] { stamps = StampsOf(keys); });
    try {
      entries = LookUp(keys);
    } catch (...) {
      stamping.join();
      throw;
    }
    stamping.join();
  }
  // entries[i] is kept only where it stands for the file as it is now.
  Restamps restamps;
  std::vector<std::string> gone, stale;
  std::vector<size_t> staleAt;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::optional<FileStamp>& stamp = stamps[i];
    std::optional<WorkbookEntry>& entry = entries[i];
    if (!stamp) {
      // No regular file (any more): the scan's read says what it is, and its entry is dropped.
      if (entry) gone.push_back(keys[i]);
      entry.reset();
      continue;
    }
    if (entry && IsFresh(entry->record, *stamp, keys[i])) {
      restamps.Note(entry->record);
      ++use_.fromIndex;
    } else {
      entry.reset();
      stale.push_back(keys[i]);
      staleAt.push_back(i);
    }
  }
  // An index this user may only read is searched as it is: what changed is read from disk by the search itself.
  const bool readOnly = !store_.ReadOnlyReason().empty();
  try {
    if (!readOnly) {
      store_.MarkChecked(restamps.paths, restamps.checkedNs);
      if (!gone.empty()) store_.Forget(gone);
    }
  } catch (const StoreError&) {
    // An index that cannot be written is still read; those entries stay racy.
  }
  if (!stale.empty() && !readOnly) RefreshStale(stale, staleAt, entries);
  std::vector<int64_t> ids;
  for (const std::optional<WorkbookEntry>& entry : entries) {
    if (entry && !entry->record.failed) ids.push_back(entry->id);
  }
  const QueryGrams q = KeywordGrams(find, sub_);
  std::unordered_map<int64_t, std::vector<int32_t>> bySheet;
  for (const SheetRef& ref : store_.Candidates(q.all ? std::vector<uint64_t>() : q.grams, ids)) {
    bySheet[ref.workbook].push_back(ref.sheet);
    ++use_.candidates;
  }
  targets_.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!entries[i]) continue;
    auto target = std::make_shared<Target>();
    if (auto it = bySheet.find(entries[i]->id); it != bySheet.end()) target->candidates = std::move(it->second);
    target->entry = std::move(*entries[i]);
    // A path given twice is one target, as the first gave it.
    const auto [at, added] = targets_.emplace(std::move(keys[i]), target);
    if (!added) continue;
    if (!target->candidates.empty()) {
      target->order = ahead_.size();
      ahead_.push_back(std::move(target));
    }
  }
  StartLoaders();
}

void IndexedSearch::Prefetch(const std::vector<std::string>& folders, bool recursive) {
  if (prefetching_.joinable()) prefetching_.join();
  prefetched_.clear();
  std::vector<std::string> roots;
  for (const std::string& folder : folders) roots.push_back(IndexKey(folder));
  prefetched_.reserve(4096);
  prefetchDone_ = false;
  usePrefetch_ = true;
  prefetching_ = std::thread([this, roots = std::move(roots), recursive] {
    try {
      for (const std::string& root : roots) {
        for (WorkbookEntry& entry : store_.EntriesUnder(root)) {
          // Without -r only the folder's own files: no "/" after the folder's.
          if (!recursive && entry.record.path.find('/', root.size() + 1) != std::string::npos) continue;
          std::string key = entry.record.path;
          prefetched_.emplace(std::move(key), std::move(entry));
        }
      }
    } catch (const std::exception&) {
      prefetched_.clear();  // Queue looks every entry up, and says what fails
    }
    prefetchDone_ = true;
  });
}

// The stored entries of the keys: those Prefetch read, and the rest looked up (all of them without a prefetch).
void IndexedSearch::WaitForPrefetch() {
  if (prefetching_.joinable()) prefetching_.join();
}

std::vector<std::optional<WorkbookEntry>> IndexedSearch::LookUp(const std::vector<std::string>& keys) {
  if (!usePrefetch_) return store_.LookupAll(keys);
  usePrefetch_ = false;
  WaitForPrefetch();
  std::vector<std::optional<WorkbookEntry>> entries(keys.size());
  std::vector<std::string> rest;
  std::vector<size_t> restAt;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto it = prefetched_.find(keys[i]);
    if (it != prefetched_.end()) {
      entries[i] = std::move(it->second);
      prefetched_.erase(it);  // a path given twice is looked up the second time
    } else {
      rest.push_back(keys[i]);
      restAt.push_back(i);
    }
  }
  prefetched_.clear();
  if (!rest.empty()) {
    std::vector<std::optional<WorkbookEntry>> found = store_.LookupAll(rest);
    for (size_t k = 0; k < rest.size(); ++k) entries[restAt[k]] = std::move(found[k]);
  }
  return entries;
}

// The new and changed targets are read and stored, then taken from the index as a fresh entry would be; those
// the index cannot take are left to the search, which reads them from disk.
void IndexedSearch::RefreshStale(const std::vector<std::string>& stale, const std::vector<size_t>& at,
                                 std::vector<std::optional<WorkbookEntry>>& entries) {
  UpdateOptions options;
  options.limits = limits_;
  options.cancel = cancel_;
  try {
    UpdateIndex(store_, stale, options);
  } catch (const StoreError&) {
    // An index that cannot be written: those files are read from disk by the search itself.
  }
  for (size_t k = 0; k < stale.size(); ++k) {
    const std::optional<FileStamp> stamp = StampOf(stale[k]);
    std::optional<WorkbookEntry> entry = stamp ? store_.Lookup(stale[k]) : std::nullopt;
    if (entry && IsFresh(entry->record, *stamp, stale[k])) {
      entries[at[k]] = std::move(entry);
      ++use_.readAnew;
    }
  }
}

std::optional<std::vector<Text>> IndexedSearch::PassedOver(const Text& path) {
  return PassedOverNative(NativePathOf(path));
}

const IndexedSearch::Target* IndexedSearch::PassableTarget(const std::string& path) const {
  // A path that is a key already (as a listing gives them) is found without being made one.
  auto it = targets_.find(path);
  if (it == targets_.end()) it = targets_.find(IndexKey(path));
  if (it == targets_.end()) return nullptr;
  const Target& target = *it->second;
  if (target.entry.record.failed || !target.candidates.empty() || target.state == Target::State::Taken) return nullptr;
  return &target;
}

std::optional<std::vector<Text>> IndexedSearch::PassedOverNative(const std::string& path) {
  const Target* target = PassableTarget(path);
  if (!target) return std::nullopt;
  try {
    // A damaged book is not passed over: its open tells the damage.
    return WorksheetNamesOfHeader(target->entry.record.header);
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

bool IndexedSearch::PassesOverNative(const std::string& path) {
  const Target* target = PassableTarget(path);
  try {
    return target && IsUndamagedHeader(target->entry.record.header);
  } catch (const StoreError&) {
    return false;
  }
}

void IndexedSearch::FolderListed(const Text& folder, bool recursive, const std::vector<Text>& paths) {
  std::vector<std::string> native;
  native.reserve(paths.size());
  for (const Text& p : paths) native.push_back(NativePathOf(p));
  try {
    const std::lock_guard<std::mutex> lock(storeMutex_);
    ForgetDeleted(store_, NativePathOf(folder), recursive, native);
  } catch (const StoreError&) {
    // An index that cannot be written keeps them.
  }
}

void IndexedSearch::Forget() {
  StopLoaders();
  targets_.clear();
  ahead_.clear();
}

void IndexedSearch::StartLoaders() {
  next_ = claimed_ = 0;
  held_ = 0;
  stopping_ = false;
  if (ahead_.empty()) return;
  // No more workers than it takes to fill the window ahead: a selective keyword leaves a few candidates among
  // thousands of targets, and each worker started costs the search's thread more than one book takes to decode.
  const size_t wanted = (ahead_.size() + kAheadPerWorker - 1) / kAheadPerWorker;
  const size_t threads = std::min<size_t>(ReadAheadThreads(), wanted);
  window_ = kAheadPerWorker * threads;
  for (size_t i = 0; i < threads; ++i) loaders_.emplace_back([this] { LoadAhead(); });
}

void IndexedSearch::StopLoaders() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  done_.notify_all();
  for (auto& t : loaders_) t.join();
  loaders_.clear();
}

void IndexedSearch::LoadAhead() {
  const size_t window = window_;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // Within the read-ahead's memory budget, as books read from files are: one more is loaded only while those
    // held fit (a book larger than the whole budget is loaded when nothing else is held).
    work_.wait(lock, [&] {
      return stopping_ ||
             (next_ < ahead_.size() && next_ < claimed_ + window && (held_ == 0 || held_ < limits_.readAheadBudget));
    });
    if (stopping_) return;
    const std::shared_ptr<Target> target = ahead_[next_++];
    if (target->state != Target::State::Waiting) continue;
    target->state = Target::State::Loading;
    lock.unlock();
    OpenResult loaded;
    bool failed = false;
    try {
      loaded = Load(*target);
    } catch (const std::exception&) {
      failed = true;
    }
    lock.lock();
    if (loaded.book) {
      target->charge = loaded.book->Footprint() + (loaded.hits ? loaded.hits->Footprint() : 0);
      held_ += target->charge;
    }
    target->loaded = std::move(loaded);
    target->failedToLoad = failed;
    target->state = Target::State::Done;
    done_.notify_all();  // only the search waits here
  }
}

OpenResult IndexedSearch::Load(const Target& target) {
  // The candidate sheets hold their cells; every other sheet is there without any, since it has no hit.
  std::vector<std::string> cells;
  for (const int32_t sheet : target.candidates) {
    if (sheet < 0 || sheet > 0xFFFF) continue;
    if (cells.size() <= static_cast<size_t>(sheet)) cells.resize(static_cast<size_t>(sheet) + 1);
    std::lock_guard<std::mutex> lock(storeMutex_);
    cells[static_cast<size_t>(sheet)] = store_.LoadCells(SheetRef{target.entry.id, sheet});
  }
  OpenResult result;
  result.book = DecodeBook(target.entry.record.header, cells);
  result.hits = std::make_shared<FindHits>(result.book, find_);
  result.hits->MatchAll();
  return result;
}

std::optional<OpenResult> IndexedSearch::Answer(const std::filesystem::path& path) {
  const auto it = targets_.find(IndexKey(path.string()));
  if (it == targets_.end()) return std::nullopt;
  Target& target = *it->second;
  const WorkbookRecord& r = target.entry.record;
  OpenResult result;
  if (r.failed) {
    if (target.state == Target::State::Taken) return std::nullopt;
    target.state = Target::State::Taken;
    result.error = r.error;
    result.failure = r.failure;
    return result;
  }
  try {
    if (target.candidates.empty()) {
      if (target.state == Target::State::Taken) return std::nullopt;
      target.state = Target::State::Taken;
      result.book = DecodeBook(r.header, {});
      return result;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The books before this one were passed by; the workers may go on past it.
    if (target.order + 1 > claimed_) {
      // The books loaded for the targets passed by are let go, with their room in the budget.
      for (size_t k = claimed_; k < target.order; ++k) {
        Target& passed = *ahead_[k];
        if (passed.state != Target::State::Done) continue;
        passed.state = Target::State::Taken;
        passed.loaded = OpenResult{};
        held_ -= std::min(held_, passed.charge);
      }
      claimed_ = target.order + 1;
      work_.notify_all();  // room for more ahead
    }
    if (target.state == Target::State::Waiting) {
      target.state = Target::State::Loading;
      lock.unlock();
      result = Load(target);
      lock.lock();
      target.state = Target::State::Taken;
      return result;
    }
    done_.wait(lock, [&] { return target.state == Target::State::Done || target.state == Target::State::Taken; });
    // Asked for again (the workbook opened to be shown), or not decoded: the file itself, as it is now.
    if (target.state == Target::State::Taken || target.failedToLoad) {
      target.state = Target::State::Taken;
      return std::nullopt;
    }
    target.state = Target::State::Taken;
    result = std::move(target.loaded);
    target.loaded = OpenResult{};
    held_ -= std::min(held_, target.charge);
    work_.notify_all();  // room again within the budget
    return result;
  } catch (const std::exception&) {
    return std::nullopt;  // a stored entry that does not decode: the file is read instead
  }
}

}  // namespace tavrin::engine::index
