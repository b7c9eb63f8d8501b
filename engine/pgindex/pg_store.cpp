#include "engine/pgindex/pg_store.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/pgindex/pg_jobs.h"
#include "engine/pgindex/pg_schema.h"

namespace tavrin::pgindex {
namespace {

using engine::index::IndexStatus;
using engine::index::IndexStore;
using engine::index::SheetRef;
using engine::index::StoreError;
using engine::index::WorkbookEntry;
using engine::index::WorkbookRecord;

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void AppendUnit(char16_t unit, std::string& out) {
  bool alone = unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF);
  AppendUtf8(alone ? char32_t(0xF0000) + unit : char32_t(unit), out);
}

// Whether PostgreSQL's text can hold the bytes: UTF-8 without NUL, as a path or a message of another encoding is
// not. Such a path is never stored, and so always read from disk.
bool IsStorableText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (c == 0 || n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

std::string GramsArray(const std::vector<uint64_t>& grams) {
  std::vector<std::string> texts;
  texts.reserve(grams.size());
  for (uint64_t g : grams) texts.push_back(GramText(g));
  return TextArrayLiteral(texts);
}

std::string IdArray(const std::vector<int64_t>& ids) {
  std::string out = "{";
  for (int64_t id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  return out + "}";
}

// bytea in the server's text output (hex: \x...), which the entries' lookups read alongside numbers.
std::string FromHex(std::string_view text) {
  std::string out;
  if (text.substr(0, 2) != "\\x") return out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 2; i + 1 < text.size(); i += 2) out += char(digit(text[i]) << 4 | digit(text[i + 1]));
  return out;
}

// A number in PostgreSQL's binary form: big-endian.
int64_t BigEndian(std::string_view raw) {
  uint64_t v = 0;
  for (char c : raw) v = v << 8 | static_cast<unsigned char>(c);
  return raw.size() == 4 ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
}

constexpr const char* kEntryColumns =
    "id, path, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, error, failure, header";

WorkbookEntry EntryOf(const PgResult& r, int row) {
  WorkbookEntry e;
  e.id = r.Int(row, 0);
  WorkbookRecord& w = e.record;
  w.path = std::string(r.Text(row, 1));
  w.stamp.size = uint64_t(r.Int(row, 2));
  w.stamp.modifiedNs = r.Int(row, 3);
  w.stamp.changedNs = r.Int(row, 4);
  w.stamp.device = uint64_t(r.Int(row, 5));
  w.stamp.inode = uint64_t(r.Int(row, 6));
  w.fingerprint = FromHex(r.Text(row, 7));
  w.storedNs = r.Int(row, 8);
  w.failed = r.Text(row, 9) == "t";
  w.error = std::string(r.Text(row, 10));
  w.failure = static_cast<xl::OpenFailure>(r.Int(row, 11));
  w.header = FromHex(r.Text(row, 12));
  return e;
}

class PgStore final : public IndexStore {
 public:
  bool SharedByOthers() const override { return true; }
  PgStore(const std::string& uri, Use use, std::string worker, std::function<void(const std::string&)> written)
      : uri_(uri), db_(uri), use_(use), worker_(std::move(worker)), written_(std::move(written)) {
    RequireSchema(db_);
  }
  ~PgStore() override {
    try {
      EndRead();
    } catch (...) {
    }
  }

  std::optional<WorkbookEntry> Lookup(const std::string& path) override {
    // A search's lookups open its snapshot; the first after its sheets were read starts the next search's.
    if (phase_ == Phase::Sheets || phase_ == Phase::Done) EndRead();
    if (!IsStorableText(path) || ::access(path.c_str(), R_OK) != 0) return std::nullopt;
    if (auto it = readHere_.find(path); it != readHere_.end()) {
      WorkbookEntry entry{it->second.id, it->second.record};
      entry.record.sheets.clear();
      return entry;
    }
    BeginRead();
    // A folder search looks up every workbook of a folder in turn: from the second lookup in a folder on, the
    // folder's entries come in one query rather than one each.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (!folder.empty() && ++lookupsIn_[folder] == 2) {
      PgResult r = db_.Exec(std::string("SELECT ") + kEntryColumns +
                                " FROM tavrin_workbooks WHERE starts_with(path, $1) AND strpos(substr(path, $2), "
                                "'/') = 0",
                            {PgParam::Text(folder), PgParam::Int(int64_t(folder.size()) + 1)});
      for (int i = 0; i < r.Rows(); ++i) {
        WorkbookEntry e = EntryOf(r, i);
        prefetched_.emplace(e.record.path, std::move(e));
      }
      prefetchedFolders_.insert(folder);
    }
    std::optional<WorkbookEntry> found;
    if (prefetchedFolders_.count(folder) != 0) {
      if (auto it = prefetched_.find(path); it != prefetched_.end()) found = it->second;
    } else {
      PgResult r = db_.Exec(std::string("SELECT ") + kEntryColumns + " FROM tavrin_workbooks WHERE path = $1",
                            {PgParam::Text(path)});
      if (r.Rows() != 0) found = EntryOf(r, 0);
    }
    if (found && lookupPlace_.emplace(found->id, lookupOrder_.size()).second) lookupOrder_.push_back(found->id);
    return found;
  }

  std::vector<std::optional<WorkbookEntry>> LookupAll(const std::vector<std::string>& paths) override {
    if (phase_ == Phase::Sheets || phase_ == Phase::Done) EndRead();
    std::vector<std::optional<WorkbookEntry>> out(paths.size());
    std::vector<std::string> asked;
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      if (!IsStorableText(path) || ::access(path.c_str(), R_OK) != 0) continue;
      if (auto it = readHere_.find(path); it != readHere_.end()) {
        out[i] = WorkbookEntry{it->second.id, it->second.record};
        out[i]->record.sheets.clear();
        continue;
      }
      asked.push_back(path);
    }
    BeginRead();
    std::unordered_map<std::string, WorkbookEntry> found;
    if (!asked.empty()) {
      PgResult r =
          db_.Exec(std::string("SELECT ") + kEntryColumns + " FROM tavrin_workbooks WHERE path = ANY($1::text[])",
                   {PgParam::Text(TextArrayLiteral(asked))});
      for (int i = 0; i < r.Rows(); ++i) {
        WorkbookEntry e = EntryOf(r, i);
        found.emplace(e.record.path, std::move(e));
      }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      if (out[i]) continue;
      auto it = found.find(paths[i]);
      if (it == found.end()) continue;
      out[i] = it->second;
      if (lookupPlace_.emplace(it->second.id, lookupOrder_.size()).second) lookupOrder_.push_back(it->second.id);
    }
    return out;
  }

  void Replace(const WorkbookRecord& record) override {
    if (use_ == Use::Search) {
      // A search writes no entry: it asks the workers for one, and keeps what it read for itself until the
      // search is over, so that the file is not read a second time to be searched.
      if (IsStorableText(record.path)) AskWorkers({record.path});
      uint64_t bytes = record.header.size();
      for (const auto& sheet : record.sheets) bytes += sheet.cells.size() + sheet.grams.size() * sizeof(uint64_t);
      if (readHere_.count(record.path) != 0 || keptBytes_ + bytes > kKeepBytes) return;  // read again, then
      keptBytes_ += bytes;
      WorkbookEntry& kept = readHere_[record.path];
      kept.id = -int64_t(readHere_.size());
      kept.record = record;
      readHereIds_[kept.id] = record.path;
      return;
    }
    ReplaceAll({record});
  }

  // The update's and the workers' way: a batch of entries in one transaction, each whole.
  void ReplaceAll(const std::vector<WorkbookRecord>& records) override {
    if (use_ == Use::Search) {
      for (const WorkbookRecord& r : records) Replace(r);
      return;
    }
    EndRead();
    std::vector<std::string> written, paths;
    for (const WorkbookRecord& record : records) {
      if (IsStorableText(record.path)) paths.push_back(record.path);
    }
    std::sort(paths.begin(), paths.end());
    PgTransaction transaction(db_);
    // One writer of a path at a time, whether a worker or an update: the second waits for the first's entry and
    // replaces it, rather than failing on the path's uniqueness. Taken in the paths' order, so that two batches
    // never wait for each other.
    db_.Exec(
        "SELECT pg_advisory_xact_lock(hashtext(p)) FROM unnest($1::text[]) WITH ORDINALITY AS t (p, n) ORDER "
        "BY n",
        {PgParam::Text(TextArrayLiteral(paths))});
    for (const WorkbookRecord& record : records) {
      if (WriteEntry(record)) written.push_back(record.path);
    }
    transaction.Commit();
    if (written_) {
      for (const std::string& path : written) written_(path);
    }
  }

  void MarkChecked(const std::vector<std::string>& paths, int64_t checkedNs) override {
    // A search writes no entry (its role may only read): the workers' and the updates' checks move the time.
    if (use_ == Use::Search || paths.empty()) return;
    std::vector<std::string> storable;
    for (const std::string& p : paths) {
      if (IsStorableText(p)) storable.push_back(p);
    }
    EndRead();
    db_.Exec("UPDATE tavrin_workbooks SET stored_ns = $2 WHERE path = ANY($1::text[]) AND stored_ns < $2",
             {PgParam::Text(TextArrayLiteral(storable)), PgParam::Int(checkedNs)});
  }

  uint64_t Forget(const std::vector<std::string>& paths) override {
    if (use_ == Use::Search) {
      // A search drops no entry either (its role may only read and queue): the workers, finding the file gone,
      // drop it. The search's snapshot stays as it began.
      std::vector<std::string> storable;
      for (const std::string& path : paths) {
        if (IsStorableText(path)) storable.push_back(path);
      }
      if (!storable.empty()) AskWorkers(storable);
      return 0;
    }
    EndRead();
    PgTransaction transaction(db_);
    uint64_t dropped = 0;
    for (const std::string& path : paths) {
      if (!IsStorableText(path)) continue;
      if (use_ == Use::Worker) FinishJob(db_, worker_, path);
      std::string folder = path.empty() || path.back() == '/' ? path : path + "/";
      dropped += db_.Exec("DELETE FROM tavrin_workbooks WHERE path = $1 OR starts_with(path, $2) RETURNING 1",
                          {PgParam::Text(path), PgParam::Text(folder)})
                     .Rows();
    }
    transaction.Commit();
    return dropped;
  }

  std::vector<std::string> PathsUnder(const std::string& folder) override {
    EndRead();
    std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    PgResult r = db_.Exec("SELECT path FROM tavrin_workbooks WHERE starts_with(path, $1) ORDER BY path",
                          {PgParam::Text(prefix)});
    std::vector<std::string> out;
    for (int i = 0; i < r.Rows(); ++i) out.emplace_back(r.Text(i, 0));
    return out;
  }

  std::vector<SheetRef> Candidates(const std::vector<uint64_t>& grams, const std::vector<int64_t>& all) override {
    // The workbooks this search read itself answer from what it read, by the same rule as the server's index.
    std::vector<SheetRef> out;
    std::vector<int64_t> workbooks;
    for (int64_t id : all) {
      if (id >= 0) {
        workbooks.push_back(id);
        continue;
      }
      auto it = readHereIds_.find(id);
      if (it == readHereIds_.end()) continue;
      for (const auto& sheet : readHere_.at(it->second).record.sheets) {
        if (std::includes(sheet.grams.begin(), sheet.grams.end(), grams.begin(), grams.end())) {
          out.push_back(SheetRef{id, sheet.sheet});
        }
      }
    }
    // The search is past its lookups, even with nothing to ask the server: its next lookup starts another.
    BeginRead();
    phase_ = Phase::Sheets;
    if (workbooks.empty()) return out;
    PgResult r = grams.empty()
                     ? db_.Exec(
                           "SELECT workbook_id, sheet FROM tavrin_sheets WHERE workbook_id = ANY($1::bigint[]) "
                           "ORDER BY workbook_id, sheet",
                           {PgParam::Text(IdArray(workbooks))})
                 : workbooks.size() <= kFewWorkbooks
                     ? db_.Exec(
                           "SELECT workbook_id, sheet FROM tavrin_sheets WHERE workbook_id = ANY($1::bigint[]) "
                           "AND grams @> $2::text[] ORDER BY workbook_id, sheet",
                           {PgParam::Text(IdArray(workbooks)), PgParam::Text(GramsArray(grams))})
                     // Many workbooks: the sheets that hold the grams come from the GIN index first, the targets
                     // kept among them after (ManyCandidates).
                     : ManyCandidates(IdArray(workbooks), GramsArray(grams));
    for (int i = 0; i < r.Rows(); ++i) {
      out.push_back(SheetRef{r.Int(i, 0), int32_t(r.Int(i, 1))});
      candidates_[out.back().workbook].push_back(out.back().sheet);
    }
    return out;
  }

  std::string LoadCells(const SheetRef& sheet) override {
    if (sheet.workbook < 0) {
      auto it = readHereIds_.find(sheet.workbook);
      if (it == readHereIds_.end()) return {};
      for (const auto& s : readHere_.at(it->second).record.sheets) {
        if (s.sheet == sheet.sheet) return s.cells;
      }
      return {};
    }
    BeginRead();
    phase_ = Phase::Sheets;
    if (auto it = cells_.find({sheet.workbook, sheet.sheet}); it != cells_.end()) {
      std::string cells = std::move(it->second);
      cells_.erase(it);
      SnapshotDone();
      return cells;
    }
    // The search opens its workbooks in the order it looked them up: the candidate sheets of this workbook and of
    // the next few come in one query, rather than one query a sheet.
    std::string workbooks = "{", sheets = "{";
    auto add = [&](int64_t workbook, int32_t s) {
      if (workbooks.size() > 1) workbooks += ',', sheets += ',';
      workbooks += std::to_string(workbook);
      sheets += std::to_string(s);
    };
    add(sheet.workbook, sheet.sheet);
    size_t from = 0;
    if (auto at = lookupPlace_.find(sheet.workbook); at != lookupPlace_.end()) from = at->second;
    int fetched = 0;
    for (size_t i = from; i < lookupOrder_.size() && fetched < kCellsAhead; ++i) {
      auto it = candidates_.find(lookupOrder_[i]);
      if (it == candidates_.end()) continue;
      for (int32_t s : it->second) {
        if (it->first != sheet.workbook || s != sheet.sheet) add(it->first, s);
      }
      candidates_.erase(it);
      ++fetched;
    }
    if (auto it = candidates_.find(sheet.workbook); it != candidates_.end()) {
      for (int32_t s : it->second) {
        if (s != sheet.sheet) add(sheet.workbook, s);
      }
      candidates_.erase(it);
    }
    PgResult r = db_.Exec(
        "SELECT s.workbook_id, s.sheet, s.cells FROM unnest($1::bigint[], $2::int[]) AS w (workbook_id, sheet) "
        "JOIN tavrin_sheets s USING (workbook_id, sheet)",
        {PgParam::Text(workbooks + "}"), PgParam::Text(sheets + "}")}, /*binaryResult=*/true);
    std::string wanted;
    for (int i = 0; i < r.Rows(); ++i) {
      const int64_t w = BigEndian(r.Text(i, 0));
      const int32_t s = int32_t(BigEndian(r.Text(i, 1)));
      if (w == sheet.workbook && s == sheet.sheet) {
        wanted = std::string(r.Text(i, 2));
      } else {
        cells_[{w, s}] = std::string(r.Text(i, 2));
      }
    }
    SnapshotDone();
    return wanted;
  }

  IndexStatus Status() override {
    EndRead();
    PgResult r = db_.Exec(
        "SELECT (SELECT count(*) FROM tavrin_workbooks), (SELECT count(*) FROM tavrin_workbooks WHERE failed), "
        "(SELECT count(*) FROM tavrin_sheets), (SELECT coalesce(sum(cell_count), 0) FROM tavrin_sheets), "
        "(SELECT coalesce(sum(size), 0) FROM tavrin_workbooks), "
        "pg_total_relation_size('tavrin_workbooks') + pg_total_relation_size('tavrin_sheets'), "
        "(SELECT coalesce(min(stored_ns), 0) FROM tavrin_workbooks)");
    IndexStatus status;
    status.workbooks = uint64_t(r.Int(0, 0));
    status.failed = uint64_t(r.Int(0, 1));
    status.sheets = uint64_t(r.Int(0, 2));
    status.cells = uint64_t(r.Int(0, 3));
    status.workbookBytes = uint64_t(r.Int(0, 4));
    status.storeBytes = uint64_t(r.Int(0, 5));
    status.oldestNs = r.Int(0, 6);
    status.location = db_.Shown();
    return status;
  }

 private:
  // None: no search; Lookups, Sheets: a search's snapshot is open, in its lookups or reading its sheets; Done:
  // the search has read all it needs and its snapshot is closed.
  enum class Phase { None, Lookups, Sheets, Done };

  void BeginRead() {
    if (phase_ == Phase::Lookups || phase_ == Phase::Sheets) return;
    // A window keeps its store between searches, and the server may have closed the connection meanwhile: libpq
    // finds out at the first statement, which is then tried once more on a new connection.
    try {
      db_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    } catch (const PgError& e) {
      if (e.Failure() != PgFailure::Unreachable) throw;
      db_.Reconnect();
      db_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    phase_ = Phase::Lookups;
  }
  // Once every candidate's cells are read the search needs nothing more of its snapshot: the transaction ends
  // then, rather than stay open on the server until the next search; what was read ahead stays.
  void SnapshotDone() {
    if (phase_ != Phase::Sheets || !candidates_.empty() || !cells_.empty()) return;
    phase_ = Phase::Done;
    CommitRead();
  }
  void CommitRead() {
    try {
      db_.Exec("COMMIT");
    } catch (const PgError&) {
      // A connection the server closed took its transaction with it; the next search connects again.
    }
  }
  void EndRead() {
    readHere_.clear();
    readHereIds_.clear();
    keptBytes_ = 0;
    lookupsIn_.clear();
    lookupOrder_.clear();
    lookupPlace_.clear();
    prefetched_.clear();
    prefetchedFolders_.clear();
    candidates_.clear();
    cells_.clear();
    const bool open = phase_ == Phase::Lookups || phase_ == Phase::Sheets;
    phase_ = Phase::None;
    if (open) CommitRead();
  }
  // Within the caller's transaction, its path locked: replaces the entry of the record's path; false when it was not
  // written (a path or a reason that the server's text cannot hold, or a job another worker has taken over).
  bool WriteEntry(const WorkbookRecord& record) {
    if (!IsStorableText(record.path) || !IsStorableText(record.error)) return false;
    if (use_ == Use::Worker && !FinishJob(db_, worker_, record.path)) return false;  // another worker holds it
    db_.Exec("DELETE FROM tavrin_workbooks WHERE path = $1", {PgParam::Text(record.path)});
    const auto& s = record.stamp;
    PgResult id = db_.Exec(
        "INSERT INTO tavrin_workbooks (path, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, "
        "error, failure, header) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
        {PgParam::Text(record.path), PgParam::Int(int64_t(s.size)), PgParam::Int(s.modifiedNs),
         PgParam::Int(s.changedNs), PgParam::Int(int64_t(s.device)), PgParam::Int(int64_t(s.inode)),
         PgParam::Bytes(record.fingerprint), PgParam::Int(record.storedNs), PgParam::Text(record.failed ? "t" : "f"),
         PgParam::Text(record.error), PgParam::Int(static_cast<int64_t>(record.failure)),
         PgParam::Bytes(record.header)});
    std::string workbook(id.Text(0, 0));
    for (const auto& sheet : record.sheets) {
      db_.Exec("INSERT INTO tavrin_sheets (workbook_id, sheet, cell_count, cells, grams) VALUES ($1, $2, $3, $4, $5)",
               {PgParam::Text(workbook), PgParam::Int(sheet.sheet), PgParam::Int(int64_t(sheet.cellCount)),
                PgParam::Bytes(sheet.cells), PgParam::Text(GramsArray(sheet.grams))});
    }
    return true;
  }

  // Left to itself, the planner sees a small table (the grams are kept out of line) and tests every sheet's grams
  // in turn, reading each array from its out-of-line store: 113 ms for 3,000 sheets, against 0.1 ms through the
  // GIN index. Within the search's transaction alone, the index is made the only way.
  PgResult ManyCandidates(const std::string& ids, const std::string& grams) {
    db_.Exec("SET LOCAL enable_seqscan = off");
    PgResult r = db_.Exec(
        "WITH held AS MATERIALIZED (SELECT workbook_id, sheet FROM tavrin_sheets WHERE grams @> $2::text[]) SELECT "
        "workbook_id, sheet FROM held WHERE workbook_id = ANY($1::bigint[]) ORDER BY workbook_id, sheet",
        {PgParam::Text(ids), PgParam::Text(grams)});
    db_.Exec("SET LOCAL enable_seqscan = on");
    return r;
  }

  // The queue is written on a connection of its own, so that the search's snapshot stays as it began. Asking is
  // a courtesy to the team: a search that cannot (the searcher's role may not, the server went away) goes on,
  // and the crawler finds the file changed in its turn.
  void AskWorkers(const std::vector<std::string>& paths) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (!writer_) writer_.emplace(uri_);
        QueueJobs(*writer_, paths);
        return;
      } catch (const PgError& e) {
        writer_.reset();
        if (e.Failure() != PgFailure::Unreachable) return;
      }
    }
  }

  std::string uri_;
  PgConnection db_;
  std::optional<PgConnection> writer_;
  Use use_;
  std::string worker_;
  std::function<void(const std::string&)> written_;
  Phase phase_ = Phase::None;
  // What one snapshot has read ahead: the entries of folders looked up, the candidate sheets of each workbook, and
  // the cells of those fetched with another sheet of their workbook and not yet asked for.
  // The workbooks a search read itself (new or changed), with ids below zero, until the next search.
  std::unordered_map<std::string, WorkbookEntry> readHere_;
  std::unordered_map<int64_t, std::string> readHereIds_;
  uint64_t keptBytes_ = 0;
  static constexpr uint64_t kKeepBytes = uint64_t{256} << 20;  // beyond this, a file is read again to be searched
  static constexpr int kCellsAhead = 32;
  // Up to this many target workbooks, their sheets are looked up by key and their grams tested one by one.
  static constexpr size_t kFewWorkbooks = 64;  // workbooks whose candidate cells one query brings
  std::unordered_map<std::string, int> lookupsIn_;
  std::vector<int64_t> lookupOrder_;  // the entries in the order looked up
  std::unordered_map<int64_t, size_t> lookupPlace_;
  std::unordered_map<std::string, WorkbookEntry> prefetched_;
  std::unordered_set<std::string> prefetchedFolders_;
  std::unordered_map<int64_t, std::vector<int32_t>> candidates_;
  std::map<std::pair<int64_t, int32_t>, std::string> cells_;
};

}  // namespace

std::string GramText(uint64_t gram) {
  // The inverse of grams.h's UnitGram and PairGram.
  std::string out;
  if (gram < 0x10000) {
    AppendUnit(char16_t(gram), out);
  } else {
    AppendUnit(char16_t((gram >> 16) - 1), out);
    AppendUnit(char16_t(gram & 0xFFFF), out);
  }
  return out;
}

std::vector<WorkbookEntry> EntriesAt(PgConnection& db, const std::string& path) {
  std::vector<WorkbookEntry> out;
  if (!IsStorableText(path)) return out;
  std::string folder = !path.empty() && path.back() == '/' ? path : path + "/";
  std::string columns = kEntryColumns;
  columns.replace(columns.find("header"), 6, "''::bytea");
  PgResult r = db.Exec("SELECT " + columns + " FROM tavrin_workbooks WHERE path = $1 OR starts_with(path, $2)",
                       {PgParam::Text(path), PgParam::Text(folder)});
  for (int i = 0; i < r.Rows(); ++i) out.push_back(EntryOf(r, i));
  return out;
}

std::unique_ptr<IndexStore> OpenPgStore(const std::string& uri, Use use, std::string worker,
                                        std::function<void(const std::string&)> written) {
  return std::make_unique<PgStore>(uri, use, std::move(worker), std::move(written));
}

}  // namespace tavrin::pgindex
