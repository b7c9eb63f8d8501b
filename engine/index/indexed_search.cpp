#include "indexed_search.h"

#include <unordered_set>

#include "base/native_path.h"
#include "engine/index/cell_store.h"
#include "engine/index/file_stamp.h"
#include "engine/index/grams.h"

namespace tavrin::engine::index {

// A target the index answers for: its entry as checked fresh, and the sheets the keyword may match.
struct IndexedSearch::Target {
  WorkbookEntry entry;
  std::vector<int32_t> candidates;
};

IndexedSearch::IndexedSearch(IndexStore& store, const Limits& limits)
    : store_(store), limits_(limits), engine_(limits) {
  engine_.SetBookSource([this](const std::filesystem::path& path) { return Answer(path); });
}

IndexedSearch::~IndexedSearch() { engine_.SetBookSource(nullptr); }

void IndexedSearch::SetSubKeywords(const Text& sub, bool matchCase, bool width, bool trim) {
  sub_ = SubKeywords{sub, matchCase, width, trim};
}

void IndexedSearch::Queue(const std::vector<Text>& paths, const xl::FindArgs& find) {
  targets_.clear();
  use_ = Use{};
  use_.targets = paths.size();
  // Every target's entry is checked against the file as it is now; the new and the changed are read and stored
  // first, so that every answer below comes from an entry of the file's present content.
  std::vector<std::string> keys, stale;
  std::unordered_map<std::string, WorkbookEntry> fresh;
  for (const Text& p : paths) {
    const std::string key = IndexKey(NativePathOf(p));
    keys.push_back(key);
    const std::optional<FileStamp> stamp = StampOf(key);
    if (!stamp) continue;  // no regular file: the scan's read says what it is
    std::optional<WorkbookEntry> entry = store_.Lookup(key);
    if (entry && IsFresh(entry->record, *stamp, key)) {
      fresh.emplace(key, std::move(*entry));
    } else {
      stale.push_back(key);
    }
  }
  use_.fromIndex = fresh.size();
  if (!stale.empty()) {
    UpdateOptions options;
    options.limits = limits_;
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
  for (auto& [key, entry] : fresh) {
    auto target = std::make_shared<Target>();
    if (auto it = bySheet.find(entry.id); it != bySheet.end()) target->candidates = std::move(it->second);
    target->entry = std::move(entry);
    targets_.emplace(key, std::move(target));
  }
}

void IndexedSearch::Forget() { targets_.clear(); }

std::optional<OpenResult> IndexedSearch::Answer(const std::filesystem::path& path) {
  const auto it = targets_.find(IndexKey(path.string()));
  if (it == targets_.end()) return std::nullopt;
  const Target& target = *it->second;
  const WorkbookRecord& r = target.entry.record;
  OpenResult result;
  if (r.failed) {
    result.error = r.error;
    result.failure = r.failure;
    return result;
  }
  try {
    // The candidate sheets hold their cells; every other sheet is there without any, since it has no hit.
    std::vector<std::string> cells;
    for (const int32_t sheet : target.candidates) {
      if (sheet < 0 || sheet > 0xFFFF) continue;
      if (cells.size() <= static_cast<size_t>(sheet)) cells.resize(static_cast<size_t>(sheet) + 1);
      cells[static_cast<size_t>(sheet)] = store_.LoadCells(SheetRef{target.entry.id, sheet});
    }
    result.book = DecodeBook(r.header, cells);
  } catch (const std::exception&) {
    return std::nullopt;  // a stored entry that does not decode: the file is read instead
  }
  return result;
}

}  // namespace tavrin::engine::index
