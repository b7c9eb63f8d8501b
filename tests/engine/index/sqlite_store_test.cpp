// The embedded store: what it keeps and finds, one workbook replaced whole, folders forgotten by their prefix, the
// postings written anew once most of them are stale, and a file that is not one of its own refused untouched.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "engine/index/grams.h"
#include "engine/index/sqlite_store.h"
#include "support/file_bytes.h"

namespace tavrin::engine::index {
namespace {

namespace fs = std::filesystem;

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavrin-store-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

WorkbookRecord Record(const std::string& path, std::vector<std::vector<uint64_t>> sheetGrams) {
  WorkbookRecord r;
  r.path = path;
  r.stamp = FileStamp{123, 1'000'000'001, 2'000'000'002, 7, 42};
  r.fingerprint = std::string("zip:\0\1", 6);
  r.storedNs = 99;
  r.header = "header of " + path;
  for (size_t i = 0; i < sheetGrams.size(); ++i) {
    StoredSheet s;
    s.sheet = static_cast<int32_t>(i * 2);  // every other tab, as if charts stood between
    s.cells = "cells " + std::to_string(i) + " of " + path;
    s.cellCount = i + 1;
    s.grams = sheetGrams[i];
    r.sheets.push_back(s);
  }
  return r;
}

TEST_F(SqliteStoreTest, KeepsAndFindsWhatItIsGiven) {
  auto store = OpenSqliteStore(dir_ / "sub" / "index.sqlite");
  EXPECT_FALSE(store->Lookup("/a/x.xlsx"));
  store->Replace(Record("/a/x.xlsx", {{1, 2, 70000}, {2, 3}}));
  store->Replace(Record("/a/y.xls", {{2, 70000}}));
  WorkbookRecord failed = Record("/a/z.xls", {});
  failed.failed = true;
  failed.error = "the file is empty";
  failed.failure = xl::OpenFailure::Empty;
  failed.header.clear();
  store->Replace(failed);

  const auto x = store->Lookup("/a/x.xlsx");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->record.stamp, (FileStamp{123, 1'000'000'001, 2'000'000'002, 7, 42}));
  EXPECT_EQ(x->record.fingerprint, std::string("zip:\0\1", 6));
  EXPECT_EQ(x->record.storedNs, 99);
  EXPECT_EQ(x->record.header, "header of /a/x.xlsx");
  EXPECT_TRUE(x->record.sheets.empty());
  const auto z = store->Lookup("/a/z.xls");
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->record.failed);
  EXPECT_EQ(z->record.error, "the file is empty");
  EXPECT_EQ(z->record.failure, xl::OpenFailure::Empty);
  const auto y = store->Lookup("/a/y.xls");

  // Sheets holding every gram, among the workbooks asked about only.
  EXPECT_EQ(store->Candidates({2, 70000}, {x->id, y->id}), (std::vector<SheetRef>{{x->id, 0}, {y->id, 0}}));
  EXPECT_EQ(store->Candidates({2, 3}, {x->id, y->id}), (std::vector<SheetRef>{{x->id, 2}}));
  EXPECT_EQ(store->Candidates({2}, {y->id}), (std::vector<SheetRef>{{y->id, 0}}));
  EXPECT_TRUE(store->Candidates({5}, {x->id, y->id}).empty());
  EXPECT_EQ(store->Candidates({}, {x->id}), (std::vector<SheetRef>{{x->id, 0}, {x->id, 2}}));
  EXPECT_EQ(store->LoadCells({x->id, 2}), "cells 1 of /a/x.xlsx");
  EXPECT_EQ(store->LoadCells({x->id, 1}), "");

  const IndexStatus st = store->Status();
  EXPECT_EQ(st.workbooks, 3u);
  EXPECT_EQ(st.failed, 1u);
  EXPECT_EQ(st.sheets, 3u);
  EXPECT_EQ(st.cells, 1u + 2u + 1u);
  EXPECT_EQ(st.workbookBytes, 3u * 123u);
  EXPECT_EQ(st.oldestNs, 99);
}

TEST_F(SqliteStoreTest, AReplacedWorkbookKeepsNothingOfItsOldEntry) {
  auto store = OpenSqliteStore(dir_ / "index.sqlite");
  store->Replace(Record("/a/x.xlsx", {{1, 2}, {3}}));
  const int64_t old = store->Lookup("/a/x.xlsx")->id;
  store->Replace(Record("/a/x.xlsx", {{3}}));
  const auto now = store->Lookup("/a/x.xlsx");
  EXPECT_TRUE(store->Candidates({1}, {old, now->id}).empty());
  EXPECT_EQ(store->Candidates({3}, {old, now->id}), (std::vector<SheetRef>{{now->id, 0}}));
  EXPECT_EQ(store->Status().sheets, 1u);
}

// A batch's postings are worked out from its sheets' places before its transaction (and, prepared, on another
// thread): with entries replaced within the batch, sheets without cells and failed workbooks between the others,
// and grams from the smallest to pairs of the highest units, every gram finds exactly the sheets that hold it.
TEST_F(SqliteStoreTest, ABatchFindsEachGramsSheets) {
  const uint64_t high = PairGram(0xFFFF, 0xFFFF);
  std::vector<WorkbookRecord> records;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::vector<uint64_t>> grams;
    for (int s = 0; s < 1 + i % 3; ++s) {
      std::vector<uint64_t> g{0, static_cast<uint64_t>(1 + i % 5), static_cast<uint64_t>(100 + s)};
      if (i % 7 == 0) g.push_back(high);
      grams.push_back(g);
    }
    WorkbookRecord r = Record("/b/" + std::to_string(i % 30) + ".xls", grams);  // the last ten replace earlier ones
    if (i % 4 == 1) r.sheets[0].cells.clear();                                  // not stored, nor its grams
    if (i % 9 == 2) {
      r.sheets.clear();
      r.failed = true;
    }
    records.push_back(r);
  }
  // What each path's entry holds: its last record's stored sheets.
  std::map<std::string, const WorkbookRecord*> last;
  for (const WorkbookRecord& r : records) last[r.path] = &r;
  for (const bool prepared : {false, true}) {
    auto store = OpenSqliteStore(dir_ / (prepared ? "prepared.sqlite" : "plain.sqlite"));
    if (prepared) {
      store->ReplacePrepared(*store->Prepare(records));
    } else {
      store->ReplaceAll(records);
    }
    std::vector<int64_t> ids;
    std::map<int64_t, const WorkbookRecord*> byId;
    for (const auto& [path, r] : last) {
      const auto entry = store->Lookup(path);
      ASSERT_TRUE(entry) << path;
      ids.push_back(entry->id);
      byId[entry->id] = r;
    }
    for (const uint64_t gram : {uint64_t{0}, uint64_t{1}, uint64_t{3}, uint64_t{5}, uint64_t{101}, high}) {
      std::vector<SheetRef> expected;
      for (const auto& [id, r] : byId) {
        for (const StoredSheet& s : r->sheets) {
          if (!s.cells.empty() && std::count(s.grams.begin(), s.grams.end(), gram)) expected.push_back({id, s.sheet});
        }
      }
      EXPECT_EQ(store->Candidates({gram}, ids), expected) << gram << (prepared ? " prepared" : "");
    }
  }
}

// Many paths at once, by a walk of their folder's range or, where it holds far more, one by one: the same entries.
TEST_F(SqliteStoreTest, LookupAllGivesWhatLookupGives) {
  auto store = OpenSqliteStore(dir_ / "index.sqlite");
  std::vector<WorkbookRecord> records;
  for (int i = 0; i < 600; ++i) records.push_back(Record("/d/many/" + std::to_string(i) + ".xls", {{1}}));
  for (int i = 0; i < 100; ++i) records.push_back(Record("/d/few/" + std::to_string(i) + ".xls", {{2}}));
  store->ReplaceAll(records);
  for (const std::string& folder : {std::string("/d/few/"), std::string("/d/")}) {
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) paths.push_back(folder + std::to_string(i) + ".xls");
    paths.push_back(folder + "missing.xls");
    paths.push_back("/elsewhere/x.xls");
    const auto all = store->LookupAll(paths);
    ASSERT_EQ(all.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      const auto one = store->Lookup(paths[i]);
      ASSERT_EQ(all[i].has_value(), one.has_value()) << paths[i];
      if (!one) continue;
      EXPECT_EQ(all[i]->id, one->id);
      EXPECT_EQ(all[i]->record.path, paths[i]);
      EXPECT_EQ(all[i]->record.header, one->record.header);
      EXPECT_EQ(all[i]->record.stamp, one->record.stamp);
    }
  }
  // Below /d/ the range holds 700 entries for 102 paths asked: looked up one by one, the same.
  std::vector<std::string> many;
  for (int i = 0; i < 70; ++i) many.push_back("/d/many/" + std::to_string(i) + ".xls");
  many.push_back("/d/few/1.xls");
  const auto found = store->LookupAll(many);
  for (size_t i = 0; i < many.size(); ++i) EXPECT_TRUE(found[i]) << many[i];
}

TEST_F(SqliteStoreTest, MarkCheckedMovesTheStoredTimeOnlyForward) {
  auto store = OpenSqliteStore(dir_ / "index.sqlite");
  store->Replace(Record("/a.xls", {{1}}));
  store->MarkChecked({"/a.xls", "/none.xls"}, 500);
  EXPECT_EQ(store->Lookup("/a.xls")->record.storedNs, 500);
  store->MarkChecked({"/a.xls"}, 400);
  EXPECT_EQ(store->Lookup("/a.xls")->record.storedNs, 500);
}

TEST_F(SqliteStoreTest, ForgetsAFolderByItsPrefixOnly) {
  auto store = OpenSqliteStore(dir_ / "index.sqlite");
  for (const char* p : {"/a/b/1.xls", "/a/b/c/2.xls", "/a/bc/3.xls", "/a/b.xls"}) store->Replace(Record(p, {{1}}));
  EXPECT_EQ(store->PathsUnder("/a/b"), (std::vector<std::string>{"/a/b/1.xls", "/a/b/c/2.xls"}));
  EXPECT_EQ(store->Forget({"/a/b"}), 2u);
  EXPECT_EQ(store->PathsUnder(""), (std::vector<std::string>{"/a/b.xls", "/a/bc/3.xls"}));
  EXPECT_EQ(store->Forget({"/a/b.xls", "/nowhere"}), 1u);
}

// Replaced again and again, a workbook leaves stale postings behind until they are written anew; the answers stay
// those of the live sheets throughout.
TEST_F(SqliteStoreTest, StalePostingsNeverAnswer) {
  auto store = OpenSqliteStore(dir_ / "index.sqlite");
  store->Replace(Record("/keep.xls", {{1, 9}}));
  const int64_t keep = store->Lookup("/keep.xls")->id;
  for (int i = 0; i < 1500; ++i) {
    store->ReplaceAll({Record("/churn.xls", {{1, static_cast<uint64_t>(100 + i % 3)}})});
    const int64_t churn = store->Lookup("/churn.xls")->id;
    const auto found = store->Candidates({1, static_cast<uint64_t>(100 + i % 3)}, {keep, churn});
    ASSERT_EQ(found, (std::vector<SheetRef>{{churn, 0}})) << i;
    ASSERT_TRUE(store->Candidates({static_cast<uint64_t>(100 + (i + 1) % 3)}, {keep, churn}).empty()) << i;
  }
  EXPECT_EQ(store->Candidates({1}, {keep}), (std::vector<SheetRef>{{keep, 0}}));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "index.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM postings", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_LT(sqlite3_column_int64(st, 0), 1500 * 2);  // written anew on the way
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void Sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SqliteStoreTest, RefusesWhatIsNotItsOwnAndLeavesItAsItWas) {
  const fs::path junk = dir_ / "junk.sqlite";
  std::ofstream(junk, std::ios::binary) << std::string(8192, 'x');
  const fs::path other = dir_ / "other.sqlite";
  Sql(other, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES(1, 'mine')");
  const fs::path newer = dir_ / "newer.sqlite";
  OpenSqliteStore(newer).reset();
  Sql(newer, "PRAGMA user_version = 99");
  const fs::path altered = dir_ / "altered.sqlite";
  OpenSqliteStore(altered).reset();
  Sql(altered, "DROP TABLE meta");
  const fs::path cut = dir_ / "cut.sqlite";
  {
    auto store = OpenSqliteStore(cut);
    for (int i = 0; i < 50; ++i) store->Replace(Record("/f" + std::to_string(i), {{1, 2, 3}}));
  }
  fs::resize_file(cut, 4096 * 2);

  for (const fs::path& f : {junk, other, newer, altered}) {
    const std::string before = Bytes(f);
    EXPECT_THROW(OpenSqliteStore(f), StoreError) << f;
    EXPECT_EQ(Bytes(f), before) << f;
    EXPECT_FALSE(fs::exists(f.string() + "-wal")) << f;
  }
  // A file cut short may open, but what it cannot give is an error, never a crash or a wrong answer.
  try {
    auto store = OpenSqliteStore(cut);
    for (int i = 0; i < 50; ++i) store->Lookup("/f" + std::to_string(i));
    store->Candidates({1, 2}, {1, 2, 3});
  } catch (const StoreError&) {
  }
}

TEST_F(SqliteStoreTest, TheDefaultFileIsInTheUsersCache) {
  const char* was = std::getenv("XDG_CACHE_HOME");
  const std::string kept = was ? was : "";
  setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
  EXPECT_EQ(DefaultIndexPath(), fs::path("/somewhere/cache/Tavrin/index.sqlite"));
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(DefaultIndexPath(), dir_ / ".cache" / "Tavrin" / "index.sqlite");
  if (was) setenv("XDG_CACHE_HOME", kept.c_str(), 1);
}

}  // namespace
}  // namespace tavrin::engine::index
