#pragma once
// Where the index keeps its workbooks: the storage behind an interface of its own, so that the one embedded file
// (SQLite, sqlite_store.h) and a shared server (PostgreSQL) hold the same records, and everything the records mean
// (the cells' encoding, cell_store.h; the fold and the grams, grams.h; the file's stamp and fingerprint and when an
// entry is fresh, file_stamp.h) is worked out once, outside any store.
//
// A store holds, per workbook path: its stamp and fingerprint, when it was stored, and either the reason it could
// not be read (so that a search gives the scan's message for it) or its book's header and, per sheet in tab order,
// the sheet's cells (zstd) and its grams. A store only keeps and finds records; it decides no hit and no freshness.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/xlapp.h"

namespace tavrin::engine::index {

// What the file system says of a file, which a stored entry must match to be used without reading the file.
// Times in nanoseconds since the epoch; the change time moves on every write and rename, and no copy can set it.
struct FileStamp {
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// One sheet as stored: its place in the tab order (an index into the book's sheets, chart sheets included), its
// cells as cell_store.h encodes them (zstd), and the grams of its folded texts, sorted and unique (grams.h).
struct StoredSheet {
  int32_t sheet = 0;
  std::string cells;
  uint64_t cellCount = 0;
  std::vector<uint64_t> grams;
};

// One workbook as stored. A workbook that could not be read has `failed` set, the reason as the open gave it
// (`error`, English, and `failure`) and no header or sheets.
struct WorkbookRecord {
  std::string path;         // native path string, absolute and normal (the key)
  FileStamp stamp;          // taken before the file was read
  std::string fingerprint;  // file_stamp.h: Fingerprint
  int64_t storedNs = 0;     // when the stamp was taken, for the racy-entry rule (file_stamp.h: IsFresh)
  bool failed = false;
  std::string error;
  xl::OpenFailure failure = xl::OpenFailure::Unknown;
  std::string header;  // cell_store.h: the book's settings, formats, damage and sheets
  std::vector<StoredSheet> sheets;
};

// A stored workbook as a lookup gives it: everything but the sheets' cells and grams.
struct WorkbookEntry {
  int64_t id = 0;         // the store's own key, valid until the entry is replaced or forgotten
  WorkbookRecord record;  // with sheets empty
};

// A candidate sheet: the workbook's id and the sheet's place in its tab order.
struct SheetRef {
  int64_t workbook = 0;
  int32_t sheet = 0;
  bool operator==(const SheetRef&) const = default;
};

struct IndexStatus {
  uint64_t workbooks = 0, failed = 0, sheets = 0, cells = 0;
  uint64_t workbookBytes = 0;  // the files' sizes as stored
  uint64_t storeBytes = 0;     // what the store takes (the file, or the database's tables)
  int64_t oldestNs = 0;        // the stamp time of the oldest entry; 0 when empty
  std::string location;        // the file or the database, as the user would name it
};

// A store cannot be used (a damaged or foreign file, a server that refuses): what() says why, in English.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A batch of entries to be replaced together, with whatever a store works out of them before its transaction (the
// embedded store's postings), so that an update can have that worked out on one thread while the store writes the
// batch before it on another.
class PreparedBatch {
 public:
  virtual ~PreparedBatch() = default;
  std::vector<WorkbookRecord> records;
};

class IndexStore {
 public:
  virtual ~IndexStore() = default;

  // Whether others search this index too (a team's server). Then an update by someone who may not read a file, or
  // not reach it, leaves its entry as it is: it is the team's, kept for those who may, and a search checks each
  // user's right to read before it shows a hit. Only a file that is gone is dropped.
  virtual bool SharedByOthers() const { return false; }

  // The entry of a path, without its sheets' cells and grams; nullopt when the path is not stored.
  virtual std::optional<WorkbookEntry> Lookup(const std::string& path) = 0;
  // The entries of many paths at once, in their order, as of one state of the store: a search looks up every
  // target before its first, and one read transaction (or one round trip) for all costs far less than one each.
  virtual std::vector<std::optional<WorkbookEntry>> LookupAll(const std::vector<std::string>& paths) {
    std::vector<std::optional<WorkbookEntry>> out;
    out.reserve(paths.size());
    for (const std::string& p : paths) out.push_back(Lookup(p));
    return out;
  }
  // Replaces the path's entry by this one in one transaction: a crash or a kill leaves the old entry whole, and a
  // reader sees the old one or the new one, never a mix.
  virtual void Replace(const WorkbookRecord& record) = 0;
  // Replaces several entries, each whole as Replace does, in one transaction: the update's way, since a
  // transaction per workbook rewrote the postings' pages once for every workbook.
  virtual void ReplaceAll(const std::vector<WorkbookRecord>& records) {
    for (const WorkbookRecord& r : records) Replace(r);
  }
  // A batch for ReplacePrepared. Touches nothing of the store, so that it may be called from any thread while the
  // store is used by another.
  virtual std::unique_ptr<PreparedBatch> Prepare(std::vector<WorkbookRecord> records) const {
    auto batch = std::make_unique<PreparedBatch>();
    batch->records = std::move(records);
    return batch;
  }
  // ReplaceAll of a prepared batch's records.
  virtual void ReplacePrepared(const PreparedBatch& batch) { ReplaceAll(batch.records); }
  // Entries found fresh by their fingerprint (they were racy, file_stamp.h) at `checkedNs`: their stored time moves
  // there, so that the next check needs no fingerprint.
  virtual void MarkChecked(const std::vector<std::string>& paths, int64_t checkedNs) = 0;
  // Drops the entries of these paths, and of every path below one that names a folder (a prefix up to a "/").
  // Gives how many were dropped.
  virtual uint64_t Forget(const std::vector<std::string>& paths) = 0;
  // The paths stored below a folder (every path when `folder` is empty), for dropping deleted files.
  virtual std::vector<std::string> PathsUnder(const std::string& folder) = 0;
  // The entries of every path stored below a folder, as LookupAll gives them, with their paths: what a search
  // through the index reads while it lists the folder.
  virtual std::vector<WorkbookEntry> EntriesUnder(const std::string& folder) {
    std::vector<WorkbookEntry> out;
    for (std::optional<WorkbookEntry>& e : LookupAll(PathsUnder(folder))) {
      if (e) out.push_back(std::move(*e));
    }
    return out;
  }
  // The sheets of the given workbooks that hold every one of the grams, sorted by workbook and sheet. With no
  // grams, every stored sheet of those workbooks.
  virtual std::vector<SheetRef> Candidates(const std::vector<uint64_t>& grams,
                                           const std::vector<int64_t>& workbooks) = 0;
  // A stored sheet's cells, as Replace was given them; empty when there is no such sheet.
  virtual std::string LoadCells(const SheetRef& sheet) = 0;
  virtual IndexStatus Status() = 0;
  // Why this store takes no entry at all, not even for the search at hand (an index file this user may only
  // read), in English; empty when it takes them.
  virtual std::string ReadOnlyReason() const { return std::string(); }
};

}  // namespace tavrin::engine::index
