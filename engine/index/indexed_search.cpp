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
  StopLoaders();
  engine_.SetBookSource(nullptr);
}

void IndexedSearch::SetSubKeywords(const Text& sub, bool matchCase, bool width, bool trim) {
  sub_ = SubKeywords{sub, matchCase, width, trim};
}

void IndexedSearch::Queue(const std::vector<Text>& paths, const xl::FindArgs& find) {
  StopLoaders();
  targets_.clear();
  ahead_.clear();
  find_ = find;
  use_ = Use{};
  use_.targets = paths.size();
  // Every target's entry is checked against the file as it is now; the new and the changed are read and stored
  // first, so that every answer below comes from an entry of the file's present content.
  std::vector<std::string> keys, stale;
  std::unordered_map<std::string, WorkbookEntry> fresh;
  for (const Text& p : paths) keys.push_back(IndexKey(NativePathOf(p)));
  // The file system and the store are asked side by side.
  std::vector<std::optional<FileStamp>> stamps;
  std::thread stamping([&] { stamps = StampsOf(keys); });
  std::vector<std::optional<WorkbookEntry>> entries;
  try {
    entries = store_.LookupAll(keys);
  } catch (...) {
    stamping.join();
    throw;
  }
  stamping.join();
  Restamps restamps;
  std::vector<std::string> gone;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::optional<FileStamp>& stamp = stamps[i];
    if (!stamp) {
      // No regular file (any more): the scan's read says what it is, and its entry is dropped.
      if (entries[i]) gone.push_back(keys[i]);
      continue;
    }
    if (entries[i] && IsFresh(entries[i]->record, *stamp, keys[i])) {
      restamps.Note(entries[i]->record);
      fresh.emplace(keys[i], std::move(*entries[i]));
    } else {
      stale.push_back(keys[i]);
    }
  }
  use_.fromIndex = fresh.size();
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
  if (!stale.empty() && !readOnly) {
    UpdateOptions options;
    options.limits = limits_;
    options.cancel = cancel_;
    try {
      UpdateIndex(store_, stale, options);
    } catch (const StoreError&) {
      // An index that cannot be written: those files are read from disk by the search itself.
    }
    for (const std::string& key : stale) {
      const std::optional<FileStamp> stamp = StampOf(key);
      std::optional<WorkbookEntry> entry = stamp ? store_.Lookup(key) : std::nullopt;
      if (entry && IsFresh(entry->record, *stamp, key)) {
        fresh.emplace(key, std::move(*entry));
        ++use_.readAnew;
      }
    }
  }
  std::vector<int64_t> ids;
  for (const auto& [key, entry] : fresh) {
    if (!entry.record.failed) ids.push_back(entry.id);
  }
  const QueryGrams q = KeywordGrams(find, sub_);
  std::unordered_map<int64_t, std::vector<int32_t>> bySheet;
  for (const SheetRef& ref : store_.Candidates(q.all ? std::vector<uint64_t>() : q.grams, ids)) {
    bySheet[ref.workbook].push_back(ref.sheet);
    ++use_.candidates;
  }
  for (const std::string& key : keys) {
    auto entry = fresh.find(key);
    if (entry == fresh.end() || targets_.count(key)) continue;
    auto target = std::make_shared<Target>();
    if (auto it = bySheet.find(entry->second.id); it != bySheet.end()) target->candidates = std::move(it->second);
    target->entry = std::move(entry->second);
    if (!target->candidates.empty()) {
      target->order = ahead_.size();
      ahead_.push_back(target);
    }
    targets_.emplace(key, std::move(target));
  }
  StartLoaders();
}

std::optional<std::vector<Text>> IndexedSearch::PassedOver(const Text& path) {
  const auto it = targets_.find(IndexKey(NativePathOf(path)));
  if (it == targets_.end()) return std::nullopt;
  const Target& target = *it->second;
  if (target.entry.record.failed || !target.candidates.empty() || target.state == Target::State::Taken)
    return std::nullopt;
  try {
    BookOutline outline = OutlineOfHeader(target.entry.record.header);
    if (!outline.damage.empty()) return std::nullopt;  // its open tells the damage
    std::vector<Text> names;
    for (auto& [name, kind] : outline.sheets) {
      if (kind == SheetKind::Worksheet) names.push_back(std::move(name));
    }
    return names;
  } catch (const StoreError&) {
    return std::nullopt;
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
  const size_t threads = std::min<size_t>(ReadAheadThreads(), ahead_.size());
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
