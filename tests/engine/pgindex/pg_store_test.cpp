// The index's store on PostgreSQL: what Replace writes, Lookup, Candidates and LoadCells give back, that a gram of
// one or two characters (any code unit, a lone surrogate or NUL included) finds its sheet through the GIN index,
// and that a search reads one snapshot while a worker replaces entries under it.
#include "engine/pgindex/pg_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/index/grams.h"
#include "engine/pgindex/pg_jobs.h"
#include "engine/pgindex/pg_schema.h"
#include "support/pg_test_database.h"

namespace tavrin::pgindex {
namespace {

namespace fs = std::filesystem;
using engine::index::IndexStore;
using engine::index::PairGram;
using engine::index::SheetRef;
using engine::index::StoredSheet;
using engine::index::UnitGram;
using engine::index::WorkbookRecord;

class PgStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVRIN_REQUIRE_PG();
    database_.emplace();
    PgConnection db(database_->Uri());
    Migrate(db);
    folder_ = fs::temp_directory_path() / ("tavrin-pgstore-" + database_->Name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  // A file to stand for a workbook: the store looks only at whether the user may read it.
  std::string File(const std::string& name) {
    std::string path = (folder_ / name).string();
    std::ofstream(path) << name;
    return path;
  }
  static WorkbookRecord Record(const std::string& path, const std::string& tag,
                               std::vector<std::vector<uint64_t>> sheetGrams) {
    WorkbookRecord r;
    r.path = path;
    r.stamp = {12345, 1'700'000'000'123'456'789, 1'700'000'000'987'654'321, 0xFFFF'FFFF'FFFF'FFF0ull, 42};
    r.fingerprint = std::string("\x00\x01\xff", 3);
    r.storedNs = 1'700'000'100'000'000'000;
    r.header = "header of " + tag + std::string("\x00\xfe", 2);
    for (size_t i = 0; i < sheetGrams.size(); ++i) {
      r.sheets.push_back(StoredSheet{int32_t(i), "cells " + std::to_string(i) + " of " + tag + std::string(1, '\0'),
                                     i + 1, sheetGrams[i]});
    }
    return r;
  }
  std::optional<testing::PgTestDatabase> database_;
  fs::path folder_;
};

const uint64_t kTo = UnitGram(u'東'), kKyo = UnitGram(u'京'), kToKyo = PairGram(u'東', u'京');

TEST_F(PgStoreTest, KeepsWhatItIsGivenAndFindsSheetsByGrams) {
  auto store = OpenPgStore(database_->Uri(), Use::Update);
  std::string a = File("a.xlsx"), b = File("b.xlsx");
  const uint64_t lone = UnitGram(char16_t(0xD83D)), nul = UnitGram(0), quote = UnitGram(u'"');
  store->Replace(Record(a, "a", {{kTo, kKyo, kToKyo}, {kTo, lone, nul}}));
  store->Replace(Record(b, "b", {{kKyo, quote, PairGram(u'"', u'\\')}}));

  auto entry = store->Lookup(a);
  ASSERT_TRUE(entry);
  WorkbookRecord expected = Record(a, "a", {});
  EXPECT_EQ(entry->record.stamp, expected.stamp);
  EXPECT_EQ(entry->record.fingerprint, expected.fingerprint);
  EXPECT_EQ(entry->record.header, expected.header);
  EXPECT_EQ(entry->record.storedNs, expected.storedNs);
  EXPECT_FALSE(entry->record.failed);
  int64_t ia = entry->id, ib = store->Lookup(b)->id;
  EXPECT_FALSE(store->Lookup((folder_ / "none.xlsx").string()));
  // Many at once, in their order, as one lookup each would give them.
  auto all = store->LookupAll({b, (folder_ / "none.xlsx").string(), a, "\xff\xfe.xlsx"});
  ASSERT_EQ(all.size(), 4u);
  ASSERT_TRUE(all[0] && all[2]);
  EXPECT_EQ(all[0]->id, ib);
  EXPECT_EQ(all[2]->id, ia);
  EXPECT_EQ(all[2]->record.header, entry->record.header);
  EXPECT_FALSE(all[1] || all[3]);

  struct Case {
    std::vector<uint64_t> grams;
    std::vector<SheetRef> sheets;
  } cases[] = {
      {{kTo}, {{ia, 0}, {ia, 1}}},
      {{kKyo}, {{ia, 0}, {ib, 0}}},
      {{kToKyo}, {{ia, 0}}},
      {{kTo, kKyo}, {{ia, 0}}},
      {{lone}, {{ia, 1}}},
      {{nul}, {{ia, 1}}},
      {{quote, PairGram(u'"', u'\\')}, {{ib, 0}}},
      {{PairGram(u'京', u'東')}, {}},
      {{}, {{ia, 0}, {ia, 1}, {ib, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store->Candidates(c.grams, {ia, ib}), c.sheets) << c.grams.size();
  }
  EXPECT_EQ(store->Candidates({kKyo}, {ib}), (std::vector<SheetRef>{{ib, 0}}));
  EXPECT_EQ(store->LoadCells({ia, 1}), std::string("cells 1 of a") + '\0');
  EXPECT_EQ(store->LoadCells({ia, 7}), "");
  // The cells of several candidates come in one query: each still goes to its own sheet.
  ASSERT_EQ(store->Candidates({}, {ia, ib}).size(), 3u);
  EXPECT_EQ(store->LoadCells({ia, 1}), std::string("cells 1 of a") + '\0');
  EXPECT_EQ(store->LoadCells({ib, 0}), std::string("cells 0 of b") + '\0');
  EXPECT_EQ(store->LoadCells({ia, 0}), std::string("cells 0 of a") + '\0');
  EXPECT_EQ(store->LoadCells({ia, 0}), std::string("cells 0 of a") + '\0');  // asked again

  auto status = store->Status();
  EXPECT_EQ(status.workbooks, 2u);
  EXPECT_EQ(status.sheets, 3u);
  EXPECT_EQ(status.cells, 1u + 2u + 1u);
  EXPECT_EQ(status.location.find("postgresql://"), 0u);

  EXPECT_EQ(store->PathsUnder(folder_.string()), (std::vector<std::string>{a, b}));
  EXPECT_EQ(store->Forget({folder_.string()}), 2u);
  EXPECT_FALSE(store->Lookup(a));
  EXPECT_EQ(store->Status().sheets, 0u);
}

TEST_F(PgStoreTest, GramsOfOneAndTwoCharactersAreAnsweredByTheGinIndex) {
  PgConnection db(database_->Uri());
  db.Exec("SET enable_seqscan = off");
  PgResult plan = db.Exec("EXPLAIN SELECT workbook_id FROM tavrin_sheets WHERE grams @> $1::text[]",
                          {PgParam::Text(TextArrayLiteral(std::vector<std::string>{GramText(kTo)}))});
  std::string text;
  for (int i = 0; i < plan.Rows(); ++i) text += std::string(plan.Text(i, 0)) + "\n";
  EXPECT_NE(text.find("tavrin_sheets_grams"), std::string::npos) << text;
  // The text of a gram is its characters, readable by whoever looks at the table.
  EXPECT_EQ(GramText(kToKyo), "東京");
  EXPECT_EQ(GramText(kTo), "東");
  EXPECT_NE(GramText(UnitGram(0xD800)), GramText(UnitGram(0xDC00)));
}

// A worker replaces an entry between a search's lookup and its loading of the cells: the search still sees the
// entry it looked up, whole; the next search sees the new one.
TEST_F(PgStoreTest, ASearchReadsOneSnapshot) {
  std::string a = File("a.xlsx");
  auto writer = OpenPgStore(database_->Uri(), Use::Update);
  writer->Replace(Record(a, "old", {{kTo}}));
  auto search = OpenPgStore(database_->Uri(), Use::Search);
  auto entry = search->Lookup(a);
  ASSERT_TRUE(entry);
  writer->Replace(Record(a, "new", {{kKyo}, {kKyo}}));
  EXPECT_EQ(search->Candidates({kTo}, {entry->id}), (std::vector<SheetRef>{{entry->id, 0}}));
  EXPECT_EQ(search->LoadCells({entry->id, 0}), std::string("cells 0 of old") + '\0');
  auto next = search->Lookup(a);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->record.header, Record(a, "new", {}).header);
  EXPECT_EQ(search->Candidates({kKyo}, {next->id}).size(), 2u);
}

// A search that has read every candidate's cells holds no transaction open on the server until the next one; a
// connection the server closed meanwhile (a restart, an idle timeout) is made again by the next search.
TEST_F(PgStoreTest, ASearchLetsGoOfTheServerAndComesBackAfterTheConnectionIsLost) {
  std::string a = File("a.xlsx");
  OpenPgStore(database_->Uri(), Use::Update)->Replace(Record(a, "a", {{kTo}}));
  auto search = OpenPgStore(database_->Uri(), Use::Search);
  PgConnection db(database_->Uri());
  auto inTransaction = [&] {
    return db
        .Exec(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'idle in "
            "transaction'")
        .Int(0, 0);
  };
  auto entry = search->LookupAll({a})[0];
  ASSERT_TRUE(entry);
  EXPECT_EQ(inTransaction(), 1);
  ASSERT_EQ(search->Candidates({kTo}, {entry->id}).size(), 1u);
  EXPECT_EQ(search->LoadCells({entry->id, 0}), std::string("cells 0 of a") + '\0');
  EXPECT_EQ(inTransaction(), 0);
  db.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()");
  auto again = search->LookupAll({a})[0];
  ASSERT_TRUE(again);
  EXPECT_EQ(search->LoadCells({again->id, 0}), std::string("cells 0 of a") + '\0');
}

// A search writes no entry: what it read anew is queued for the workers, and answers that search from memory
// (the file is not read twice), until the next search.
TEST_F(PgStoreTest, ASearchQueuesWhatItReadAnewAndKeepsItForItself) {
  std::string a = File("a.xlsx"), b = File("b.xlsx");
  auto writer = OpenPgStore(database_->Uri(), Use::Update);
  writer->Replace(Record(b, "b", {{kTo}}));
  auto search = OpenPgStore(database_->Uri(), Use::Search);
  int64_t ib = search->Lookup(b)->id;
  EXPECT_FALSE(search->Lookup(a));
  search->Replace(Record(a, "a", {{kKyo}, {kTo, kKyo}}));
  auto kept = search->Lookup(a);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->record.header, Record(a, "a", {}).header);
  EXPECT_TRUE(kept->record.sheets.empty());
  EXPECT_EQ(search->Candidates({kTo}, {kept->id, ib}), (std::vector<SheetRef>{{kept->id, 1}, {ib, 0}}));
  EXPECT_EQ(search->LoadCells({kept->id, 1}), std::string("cells 1 of a") + '\0');
  EXPECT_EQ(search->LoadCells({ib, 0}), std::string("cells 0 of b") + '\0');
  PgConnection db(database_->Uri());
  EXPECT_EQ(CountJobs(db).waiting, 1);
  EXPECT_FALSE(writer->Lookup(a));
  EXPECT_FALSE(search->Lookup(a));  // the next search: nothing kept, and no entry until a worker makes one
}

TEST_F(PgStoreTest, AnotherSchemaVersionIsRefused) {
  PgConnection db(database_->Uri());
  db.Exec("UPDATE tavrin_schema SET version = 7");
  try {
    OpenPgStore(database_->Uri(), Use::Search);
    ADD_FAILURE() << "opened";
  } catch (const engine::index::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 7"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tavrin::pgindex
