#include "sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace tavrin::engine::index {

namespace {

// "Tavr": the mark of an index file, and the version of its tables.
constexpr int kApplicationId = 0x54617672;
constexpr int kUserVersion = 1;

constexpr const char* kSchema[] = {
    "CREATE TABLE workbooks(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE, size INTEGER NOT NULL, "
    "mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, dev INTEGER NOT NULL, ino INTEGER NOT NULL, "
    "fingerprint BLOB NOT NULL, stored_ns INTEGER NOT NULL, failed INTEGER NOT NULL, error TEXT NOT NULL, "
    "failure INTEGER NOT NULL, header BLOB NOT NULL)",
    "CREATE TABLE sheets(id INTEGER PRIMARY KEY AUTOINCREMENT, workbook INTEGER NOT NULL, sheet INTEGER NOT NULL, "
    "cell_count INTEGER NOT NULL, cells BLOB NOT NULL, grams BLOB NOT NULL, UNIQUE(workbook, sheet))",
    "CREATE TABLE postings(gram INTEGER NOT NULL, first INTEGER NOT NULL, sheets BLOB NOT NULL, "
    "PRIMARY KEY(gram, first)) WITHOUT ROWID",
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return *this;
  }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::string_view blob) {
    sqlite3_bind_blob64(stmt_, i, blob.data(), blob.size(), SQLITE_STATIC);
    return *this;
  }
  Statement& BindText(int i, const std::string& text) {
    sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
  }
  void Run() {
    while (Step()) {
    }
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  [[noreturn]] void Fail() const { throw StoreError(std::string("the index cannot be used: ") + sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Sorted numbers as varint deltas: a sheet's grams, kept beside its cells, and the sheet ids of a posting.
template <typename T>
std::string PackSorted(const std::vector<T>& sorted) {
  std::string out;
  uint64_t last = 0;
  for (const T g : sorted) {
    PutVarint(out, static_cast<uint64_t>(g) - last);
    last = static_cast<uint64_t>(g);
  }
  return out;
}

std::vector<uint64_t> UnpackSorted(std::string_view packed) {
  std::vector<uint64_t> out;
  uint64_t v = 0, last = 0;
  int shift = 0;
  for (const char ch : packed) {
    const auto b = static_cast<uint8_t>(ch);
    v |= uint64_t{b & 0x7Fu} << shift;
    shift += 7;
    if (b < 0x80) {
      last += v;
      out.push_back(last);
      v = 0;
      shift = 0;
    }
    if (shift > 63) throw StoreError("a damaged index");
  }
  return out;
}

// The paths below a folder are those after "folder/" and before "folder0" ("0" follows "/").
std::pair<std::string, std::string> Below(const std::string& folder) {
  std::string from = folder;
  if (from.empty() || from.back() != '/') from.push_back('/');
  std::string to = from;
  to.back() = static_cast<char>('/' + 1);
  return {from, to};
}

class SqliteStore final : public IndexStore {
 public:
  SqliteStore(const std::filesystem::path& file, bool create) : file_(file) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
      sqlite3_close(db_);
      throw StoreError("cannot open the index: " + file.string() + ": " + why);
    }
    try {
      sqlite3_busy_timeout(db_, 60000);
      // A file this user may only read opens read-only: it is searched as it is, and takes no entry.
      readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
      Check();
      if (!readOnly_) {
        // The write-ahead log and its index stay beside the file when the last writer closes it, so that a user
        // who may read the index but not write in its folder (an index kept for others) can still read it. Only
        // for a file found to be an index: one refused is left as it was.
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        // With a limit, the last writer's close leaves the kept log empty, and a long session's log is bounded.
        Exec("PRAGMA journal_size_limit=67108864");
      }
      Exec("PRAGMA cache_size=-262144");
      Prepare();
    } catch (...) {
      stmts_ = {};
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteStore() override {
    stmts_ = {};
    sqlite3_close(db_);
  }

  std::optional<WorkbookEntry> Lookup(const std::string& path) override {
    Statement& s = stmts_.lookup->Reset().Bind(1, path);
    if (!s.Step()) return std::nullopt;
    WorkbookEntry e = EntryOf(s, 0);
    e.record.path = path;
    s.Reset();
    return e;
  }

  // Many paths of one folder are read in one walk of the folder's range of keys, which costs a fraction of a
  // lookup each; where the range holds far more entries than were asked for, each is looked up instead.
  std::vector<std::optional<WorkbookEntry>> LookupAll(const std::vector<std::string>& paths) override {
    std::vector<std::optional<WorkbookEntry>> out(paths.size());
    Exec("BEGIN");
    try {
      bool walked = false;
      if (paths.size() >= 64) walked = WalkRange(paths, out);
      if (!walked) {
        for (size_t i = 0; i < paths.size(); ++i) out[i] = Lookup(paths[i]);
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return out;
  }

  void Replace(const WorkbookRecord& r) override { ReplaceAll({r}); }

  void ReplaceAll(const std::vector<WorkbookRecord>& records) override {
    Exec("BEGIN IMMEDIATE");
    try {
      Added added;
      for (const WorkbookRecord& r : records) ReplaceLocked(r, added);
      AddPostingsLocked(added);
      CompactIfStaleLocked();
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  // The sheets a transaction added, with their grams, for the postings written at its end.
  using Added = std::vector<std::pair<int64_t, const std::vector<uint64_t>*>>;

  void ReplaceLocked(const WorkbookRecord& r, Added& added) {
    {
      DropLocked(r.path);
      stmts_.insertBook->Reset()
          .Bind(1, r.path)
          .Bind(2, static_cast<int64_t>(r.stamp.size))
          .Bind(3, r.stamp.modifiedNs)
          .Bind(4, r.stamp.changedNs)
          .Bind(5, static_cast<int64_t>(r.stamp.device))
          .Bind(6, static_cast<int64_t>(r.stamp.inode))
          .Bind(7, r.fingerprint)
          .Bind(8, r.storedNs)
          .Bind(9, r.failed ? 1 : 0)
          .BindText(10, r.error)
          .Bind(11, static_cast<int64_t>(r.failure))
          .Bind(12, r.header)
          .Run();
      const int64_t book = sqlite3_last_insert_rowid(db_);
      for (const StoredSheet& sheet : r.sheets) {
        if (sheet.cells.empty()) continue;
        const std::string packed = PackSorted(sheet.grams);
        stmts_.insertSheet->Reset()
            .Bind(1, book)
            .Bind(2, sheet.sheet)
            .Bind(3, static_cast<int64_t>(sheet.cellCount))
            .Bind(4, sheet.cells)
            .Bind(5, packed)
            .Run();
        added.emplace_back(sqlite3_last_insert_rowid(db_), &sheet.grams);
      }
    }
  }

 public:
  void MarkChecked(const std::vector<std::string>& paths, int64_t checkedNs) override {
    if (paths.empty()) return;
    Exec("BEGIN IMMEDIATE");
    try {
      Statement mark(db_, "UPDATE workbooks SET stored_ns = ?2 WHERE path = ?1 AND stored_ns < ?2");
      for (const std::string& p : paths) mark.Reset().Bind(1, p).Bind(2, checkedNs).Run();
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  uint64_t Forget(const std::vector<std::string>& paths) override {
    uint64_t dropped = 0;
    Exec("BEGIN IMMEDIATE");
    try {
      for (const std::string& p : paths) {
        if (DropLocked(p)) ++dropped;
        for (const std::string& below : PathsUnderLocked(p)) dropped += DropLocked(below) ? 1 : 0;
      }
      CompactIfStaleLocked();
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return dropped;
  }

  std::vector<std::string> PathsUnder(const std::string& folder) override { return PathsUnderLocked(folder); }

  std::vector<SheetRef> Candidates(const std::vector<uint64_t>& grams, const std::vector<int64_t>& workbooks) override {
    const std::unordered_set<int64_t> wanted(workbooks.begin(), workbooks.end());
    std::vector<SheetRef> out;
    // A read transaction, so that the postings and the sheets come from one state of the file.
    Exec("BEGIN");
    try {
      if (grams.empty()) {
        Statement& s = stmts_.allSheets->Reset();
        while (s.Step()) {
          if (wanted.count(s.Int(0))) out.push_back(SheetRef{s.Int(0), static_cast<int32_t>(s.Int(1))});
        }
      } else {
        std::vector<int64_t> ids = Postings(grams[0]), next, both;
        for (size_t i = 1; i < grams.size() && !ids.empty(); ++i) {
          next = Postings(grams[i]);
          both.clear();
          std::set_intersection(ids.begin(), ids.end(), next.begin(), next.end(), std::back_inserter(both));
          ids.swap(both);
        }
        for (const int64_t id : ids) {
          Statement& s = stmts_.sheetById->Reset().Bind(1, id);
          if (s.Step() && wanted.count(s.Int(0))) out.push_back(SheetRef{s.Int(0), static_cast<int32_t>(s.Int(1))});
          s.Reset();
        }
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    std::sort(out.begin(), out.end(), [](const SheetRef& a, const SheetRef& b) {
      return std::tie(a.workbook, a.sheet) < std::tie(b.workbook, b.sheet);
    });
    return out;
  }

  std::string LoadCells(const SheetRef& sheet) override {
    Statement& s = stmts_.loadCells->Reset().Bind(1, sheet.workbook).Bind(2, sheet.sheet);
    std::string cells = s.Step() ? s.Blob(0) : std::string();
    s.Reset();
    return cells;
  }

  std::string ReadOnlyReason() const override {
    return readOnly_ ? "the index is read-only: " + file_.string() : std::string();
  }

  IndexStatus Status() override {
    IndexStatus st;
    st.location = file_.string();
    Exec("BEGIN");
    try {
      Statement books(
          db_,
          "SELECT count(*), coalesce(sum(failed),0), coalesce(sum(size),0), coalesce(min(stored_ns),0) FROM workbooks");
      if (books.Step()) {
        st.workbooks = static_cast<uint64_t>(books.Int(0));
        st.failed = static_cast<uint64_t>(books.Int(1));
        st.workbookBytes = static_cast<uint64_t>(books.Int(2));
        st.oldestNs = books.Int(3);
      }
      Statement sheets(db_, "SELECT count(*), coalesce(sum(cell_count),0) FROM sheets");
      if (sheets.Step()) {
        st.sheets = static_cast<uint64_t>(sheets.Int(0));
        st.cells = static_cast<uint64_t>(sheets.Int(1));
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    std::error_code ec;
    for (const char* suffix : {"", "-wal"}) {
      const auto n = std::filesystem::file_size(file_.string() + suffix, ec);
      if (!ec) st.storeBytes += n;
    }
    return st;
  }

 private:
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError("the index cannot be used: " + file_.string() + ": " + why);
    }
  }

  // A new file gets the tables and the mark; any other must carry the mark, this version and these tables.
  void Check() {
    const std::string foreign = "not an index of this program: " + file_.string();
    int64_t id = 0, version = 0, objects = 0;
    try {
      Statement a(db_, "PRAGMA application_id");
      if (a.Step()) id = a.Int(0);
      Statement v(db_, "PRAGMA user_version");
      if (v.Step()) version = v.Int(0);
      Statement n(db_, "SELECT count(*) FROM sqlite_schema");
      if (n.Step()) objects = n.Int(0);
    } catch (const StoreError&) {
      // Read-only, a file in the write-ahead log's mode is read through its shared index beside it, which only a
      // user who may write in the folder can make when it is missing.
      if (const int code = sqlite3_errcode(db_); code == SQLITE_READONLY || code == SQLITE_CANTOPEN) {
        throw StoreError("the index cannot be read without its -shm file, which this user may not make: " +
                         file_.string());
      }
      throw StoreError(foreign);
    }
    if (id == 0 && version == 0 && objects == 0) {
      // Large pages: most of the file is sheets' cells, a few kilobytes to megabytes each, which small pages
      // chain through many overflow pages. (No effect on a file another process has just made.)
      Exec("PRAGMA page_size=16384");
      // Another process may be making the same new file: the one that gets the write lock first makes the tables.
      Exec("BEGIN IMMEDIATE");
      Statement again(db_, "SELECT count(*) FROM sqlite_schema");
      if (again.Step() && again.Int(0) == 0) {
        for (const char* sql : kSchema) Exec(sql);
        Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        Exec(("PRAGMA user_version=" + std::to_string(kUserVersion)).c_str());
        Exec("COMMIT");
        return;
      }
      again.Reset();
      Exec("COMMIT");
      Statement a(db_, "PRAGMA application_id");
      if (a.Step()) id = a.Int(0);
      Statement v(db_, "PRAGMA user_version");
      if (v.Step()) version = v.Int(0);
    }
    if (id != kApplicationId) throw StoreError(foreign);
    if (version != kUserVersion) throw StoreError("an index of another version of this program: " + file_.string());
    std::vector<std::string> tables;
    Statement s(db_, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid");
    while (s.Step()) tables.push_back(s.Blob(0));
    const bool same =
        tables.size() == std::size(kSchema) && std::equal(tables.begin(), tables.end(), std::begin(kSchema),
                                                          [](const std::string& a, const char* b) { return a == b; });
    if (!same) throw StoreError("a damaged index: " + file_.string());
  }

  void Prepare() {
    stmts_.lookup = std::make_unique<Statement>(
        db_,
        "SELECT id, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, error, failure, header "
        "FROM workbooks WHERE path = ?1");
    stmts_.range = std::make_unique<Statement>(
        db_,
        "SELECT path, id, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, error, failure, "
        "header FROM workbooks WHERE path >= ?1 AND path < ?2");
    stmts_.insertBook = std::make_unique<Statement>(
        db_,
        "INSERT INTO workbooks(path, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, error, "
        "failure, header) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    stmts_.insertSheet = std::make_unique<Statement>(
        db_, "INSERT INTO sheets(workbook, sheet, cell_count, cells, grams) VALUES(?1, ?2, ?3, ?4, ?5)");
    stmts_.insertPosting =
        std::make_unique<Statement>(db_, "INSERT INTO postings(gram, first, sheets) VALUES(?1, ?2, ?3)");
    stmts_.addDead = std::make_unique<Statement>(
        db_, "INSERT INTO meta(key, value) VALUES('dead', ?1) ON CONFLICT(key) DO UPDATE SET value = value + ?1");
    stmts_.bookId = std::make_unique<Statement>(db_, "SELECT id FROM workbooks WHERE path = ?1");
    stmts_.sheetsOf = std::make_unique<Statement>(db_, "SELECT count(*) FROM sheets WHERE workbook = ?1");
    stmts_.deleteSheets = std::make_unique<Statement>(db_, "DELETE FROM sheets WHERE workbook = ?1");
    stmts_.deleteBook = std::make_unique<Statement>(db_, "DELETE FROM workbooks WHERE id = ?1");
    stmts_.below =
        std::make_unique<Statement>(db_, "SELECT path FROM workbooks WHERE path >= ?1 AND path < ?2 ORDER BY path");
    stmts_.all = std::make_unique<Statement>(db_, "SELECT path FROM workbooks ORDER BY path");
    stmts_.postings = std::make_unique<Statement>(db_, "SELECT sheets FROM postings WHERE gram = ?1");
    stmts_.sheetById = std::make_unique<Statement>(db_, "SELECT workbook, sheet FROM sheets WHERE id = ?1");
    stmts_.allSheets = std::make_unique<Statement>(db_, "SELECT workbook, sheet FROM sheets");
    stmts_.loadCells = std::make_unique<Statement>(db_, "SELECT cells FROM sheets WHERE workbook = ?1 AND sheet = ?2");
  }

  // The entry of a row whose columns from `at` on are those of stmts_.lookup (the path left to the caller).
  static WorkbookEntry EntryOf(const Statement& s, int at) {
    WorkbookEntry e;
    e.id = s.Int(at + 0);
    WorkbookRecord& r = e.record;
    r.stamp = FileStamp{static_cast<uint64_t>(s.Int(at + 1)), s.Int(at + 2), s.Int(at + 3),
                        static_cast<uint64_t>(s.Int(at + 4)), static_cast<uint64_t>(s.Int(at + 5))};
    r.fingerprint = s.Blob(at + 6);
    r.storedNs = s.Int(at + 7);
    r.failed = s.Int(at + 8) != 0;
    r.error = s.Blob(at + 9);
    r.failure = static_cast<xl::OpenFailure>(s.Int(at + 10));
    r.header = s.Blob(at + 11);
    return e;
  }

  // The entries of paths below their common folder, in one walk of its range; false (out untouched) when the range
  // holds many more entries than paths, or the paths share no folder.
  bool WalkRange(const std::vector<std::string>& paths, std::vector<std::optional<WorkbookEntry>>& out) {
    std::string common = paths.front();
    for (const std::string& p : paths) {
      size_t n = 0;
      while (n < common.size() && n < p.size() && common[n] == p[n]) ++n;
      common.resize(n);
    }
    const size_t slash = common.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    common.resize(slash);
    std::unordered_map<std::string_view, size_t> wanted;
    wanted.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) wanted.emplace(paths[i], i);
    const auto [from, to] = Below(common);
    Statement& s = stmts_.range->Reset().Bind(1, from).Bind(2, to);
    std::vector<std::optional<WorkbookEntry>> found(paths.size());
    size_t rows = 0;
    while (s.Step()) {
      if (++rows > paths.size() * 4 + 256) {
        s.Reset();
        return false;
      }
      const std::string path = s.Blob(0);
      const auto it = wanted.find(path);
      if (it == wanted.end()) continue;
      found[it->second] = EntryOf(s, 1);
      found[it->second]->record.path = path;
    }
    s.Reset();
    out = std::move(found);
    return true;
  }

  // Drops a path's entry with its sheets and postings, inside the caller's transaction.
  bool DropLocked(const std::string& path) {
    Statement& b = stmts_.bookId->Reset().Bind(1, path);
    if (!b.Step()) return false;
    const int64_t book = b.Int(0);
    b.Reset();
    // The postings keep the ids of the sheets dropped, which no sheet is given again (AUTOINCREMENT): a search
    // passes them by, and once they are many the postings are written anew (CompactIfStaleLocked).
    Statement& s = stmts_.sheetsOf->Reset().Bind(1, book);
    const int64_t sheets = s.Step() ? s.Int(0) : 0;
    s.Reset();
    if (sheets > 0) stmts_.addDead->Reset().Bind(1, sheets).Run();
    stmts_.deleteSheets->Reset().Bind(1, book).Run();
    stmts_.deleteBook->Reset().Bind(1, book).Run();
    return true;
  }

  std::vector<std::string> PathsUnderLocked(const std::string& folder) {
    std::vector<std::string> out;
    if (folder.empty()) {
      Statement& s = stmts_.all->Reset();
      while (s.Step()) out.push_back(s.Blob(0));
      return out;
    }
    const auto [from, to] = Below(folder);
    Statement& s = stmts_.below->Reset().Bind(1, from).Bind(2, to);
    while (s.Step()) out.push_back(s.Blob(0));
    s.Reset();
    return out;
  }

  // The ids of the sheets that hold a gram, sorted: the union of its rows, one for each batch that held it.
  std::vector<int64_t> Postings(uint64_t gram) {
    std::vector<int64_t> ids;
    Statement& s = stmts_.postings->Reset().Bind(1, static_cast<int64_t>(gram));
    bool sorted = true;
    while (s.Step()) {
      const size_t before = ids.size();
      for (const uint64_t id : UnpackSorted(s.Blob(0))) ids.push_back(static_cast<int64_t>(id));
      if (before > 0 && ids.size() > before && ids[before] < ids[before - 1]) sorted = false;
    }
    if (!sorted) std::sort(ids.begin(), ids.end());
    return ids;
  }

  // One postings row per gram of a batch: the ids of the batch's sheets that hold it. A row per gram and sheet made
  // the postings millions of rows, each insert a descent of the tree and a page written again.
  void AddPostingsLocked(const Added& added) {
    // The sheets come in the order of their ids, so each gram's list is sorted as it is gathered; only the grams
    // are sorted, for the tree to be written in its order.
    std::unordered_map<uint64_t, std::vector<int64_t>> byGram;
    for (const auto& [id, grams] : added) {
      for (const uint64_t g : *grams) byGram[g].push_back(id);
    }
    std::vector<uint64_t> grams;
    grams.reserve(byGram.size());
    for (const auto& entry : byGram) grams.push_back(entry.first);
    std::sort(grams.begin(), grams.end());
    for (const uint64_t gram : grams) {
      const std::vector<int64_t>& ids = byGram[gram];
      const std::string packed = PackSorted(ids);
      stmts_.insertPosting->Reset().Bind(1, static_cast<int64_t>(gram)).Bind(2, ids.front()).Bind(3, packed).Run();
    }
  }

  // Once the sheets dropped since the postings were last written outnumber those alive, the postings are written
  // anew from the sheets' own grams, a thousand sheets to a row.
  void CompactIfStaleLocked() {
    Statement dead(db_,
                   "SELECT coalesce((SELECT value FROM meta WHERE key = 'dead'), 0), (SELECT count(*) FROM sheets)");
    if (!dead.Step() || dead.Int(0) <= std::max<int64_t>(dead.Int(1), 1024)) return;
    Exec("DELETE FROM postings");
    Exec("DELETE FROM meta WHERE key = 'dead'");
    Statement all(db_, "SELECT id, grams FROM sheets ORDER BY id");
    std::vector<int64_t> ids;
    std::vector<std::vector<uint64_t>> grams;
    auto write = [&] {
      Added added;
      for (size_t k = 0; k < grams.size(); ++k) added.emplace_back(ids[k], &grams[k]);
      AddPostingsLocked(added);
      ids.clear();
      grams.clear();
    };
    while (all.Step()) {
      ids.push_back(all.Int(0));
      grams.push_back(UnpackSorted(all.Blob(1)));
      if (grams.size() == 1024) write();
    }
    write();
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  struct Statements {
    std::unique_ptr<Statement> lookup, range, insertBook, insertSheet, insertPosting, addDead, bookId, sheetsOf,
        deleteSheets, deleteBook, below, all, postings, sheetById, allSheets, loadCells;
  } stmts_;
};

}  // namespace

std::filesystem::path DefaultIndexPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path base;
#ifdef _WIN32
  // Windows keeps a user's caches in the local application data folder.
  if (!(cache && *cache)) cache = std::getenv("LOCALAPPDATA");
#endif
  if (cache && *cache) {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "Tavrin" / "index.sqlite";
}

std::unique_ptr<IndexStore> OpenSqliteStore(const std::filesystem::path& file, bool create) {
  if (create) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  }
  return std::make_unique<SqliteStore>(file, create);
}

}  // namespace tavrin::engine::index
