// The search through the index against the engine's own, through the object model the search drives: the same
// cells found in every fixture workbook, for keywords that hit and that do not, with the books decoded ahead within
// a budget of one byte; what the index answered from; a workbook passed over; and a second open (the jump that
// shows a hit) reading the file itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/native_path.h"
#include "engine/index/index_update.h"
#include "engine/index/indexed_search.h"
#include "engine/index/sqlite_store.h"

namespace tavrin::engine::index {
namespace {

namespace fs = std::filesystem;

// Every cell a find of `what` visits in every worksheet of the workbook, in find order, with its sheet.
std::vector<std::string> Found(xl::ApplicationFactory& factory, const Text& path, const Text& what) {
  std::vector<std::string> out;
  auto app = factory.Create();
  auto book = app->GetWorkbooks()->Open(path);
  if (!book) return {"cannot open"};
  for (auto& sheet : app->Worksheets()) {
    auto whole = sheet->RangeOf(*sheet->Cells(1, 1), *sheet->Cells(sheet->RowsCount(), 256));
    xl::FindArgs args;
    args.what = what;
    auto first = whole->Find(args);
    if (!first) continue;
    const Text start = *first->Address();
    for (auto at = std::move(first);;) {
      Text text;
      at->ValueTextTo(text);
      out.push_back(ToUtf8(sheet->Name()) + "!" + ToUtf8(*at->Address()) + "=" + ToUtf8(text));
      at = whole->FindNext(*at);
      if (!at || *at->Address() == start) break;
    }
  }
  return out;
}

class IndexedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavrin-indexed-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "books");
    for (const auto& c : fs::directory_iterator(fs::path(TAVRIN_FIXTURES_DIR) / "cells")) {
      if (!c.is_directory()) continue;
      for (const auto& f : fs::directory_iterator(c.path())) {
        if (f.path().filename().string().starts_with("input")) {
          const fs::path to = dir_ / "books" / (c.path().filename().string() + f.path().extension().string());
          fs::copy_file(f.path(), to);
          paths_.push_back(TextOfNativePath(to.string()));
        }
      }
    }
    std::sort(paths_.begin(), paths_.end());
    store_ = OpenSqliteStore(dir_ / "index.sqlite");
  }
  void TearDown() override {
    store_.reset();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::vector<Text> paths_;
  std::unique_ptr<IndexStore> store_;
};

TEST_F(IndexedSearchTest, FindsWhatTheEngineFinds) {
  ASSERT_GT(paths_.size(), 10u);
  Limits tight;
  tight.readAheadBudget = 1;
  IndexedSearch indexed(*store_, tight);
  EngineFactory engine;
  for (const Text what : {u"*", u"a", u"1", u"日本", u"20?", u"no such text at all"}) {
    xl::FindArgs args;
    args.what = what;
    indexed.Queue(paths_, args);
    for (const Text& path : paths_) {
      EXPECT_EQ(Found(indexed, path, what), Found(engine, path, what)) << ToUtf8(path) << " " << ToUtf8(what);
    }
  }
  // The first Queue read and stored every file; the later ones answered from the index.
  const IndexedSearch::Use use = indexed.LastUse();
  EXPECT_EQ(use.targets, paths_.size());
  EXPECT_EQ(use.fromIndex, paths_.size());
  EXPECT_EQ(use.readAnew, 0u);
  EXPECT_EQ(use.candidates, 0u);
}

TEST_F(IndexedSearchTest, PassesOverOnlyWhatHoldsNoHitAndShowsTheFileItself) {
  UpdateIndex(
      *store_,
      [&] {
        std::vector<std::string> native;
        for (const Text& p : paths_) native.push_back(NativePathOf(p));
        return native;
      }(),
      UpdateOptions{});
  IndexedSearch indexed(*store_);
  xl::FindArgs args;
  args.what = u"no such text at all";
  indexed.Queue(paths_, args);
  size_t passed = 0;
  for (const Text& p : paths_) passed += indexed.PassedOver(p).has_value();
  EXPECT_GT(passed, paths_.size() / 2);
  // The same answer without the names, as a run that asks no sheet by name takes it.
  for (const Text& p : paths_) EXPECT_EQ(indexed.PassesOverNative(NativePathOf(p)), indexed.PassedOver(p).has_value());
  // A workbook opened twice: the second open (the jump) has every sheet's cells, read from the file.
  args.what = u"*";
  indexed.Queue(paths_, args);
  EXPECT_FALSE(indexed.PassedOver(paths_[0]));
  EngineFactory engine;
  const auto once = Found(indexed, paths_[0], u"*");
  EXPECT_EQ(Found(indexed, paths_[0], u"*"), once);
  EXPECT_EQ(once, Found(engine, paths_[0], u"*"));
}

// A store that refuses its writes after the first few (a full disk, a file another program locked): the update
// ends with the store's error, whether the refusal comes while batches wait for the writer or at the last one,
// never hanging and never telling the files stored.
class RefusingStore final : public IndexStore {
 public:
  RefusingStore(IndexStore& inner, int writes) : inner_(inner), left_(writes) {}
  std::optional<WorkbookEntry> Lookup(const std::string& path) override { return inner_.Lookup(path); }
  void Replace(const WorkbookRecord& record) override { ReplaceAll({record}); }
  void ReplaceAll(const std::vector<WorkbookRecord>& records) override {
    if (left_-- <= 0) throw StoreError("the disk is full");
    inner_.ReplaceAll(records);
    stored += records.size();
  }
  size_t stored = 0;
  void MarkChecked(const std::vector<std::string>& paths, int64_t checkedNs) override {
    inner_.MarkChecked(paths, checkedNs);
  }
  uint64_t Forget(const std::vector<std::string>& paths) override { return inner_.Forget(paths); }
  std::vector<std::string> PathsUnder(const std::string& folder) override { return inner_.PathsUnder(folder); }
  std::vector<SheetRef> Candidates(const std::vector<uint64_t>& grams, const std::vector<int64_t>& books) override {
    return inner_.Candidates(grams, books);
  }
  std::string LoadCells(const SheetRef& sheet) override { return inner_.LoadCells(sheet); }
  IndexStatus Status() override { return inner_.Status(); }

 private:
  IndexStore& inner_;
  int left_;
};

TEST_F(IndexedSearchTest, AStoreThatRefusesItsWritesEndsTheUpdateWithItsError) {
  // A batch is written once a second has passed since it began: the progress held back makes batches of a file or
  // two, which queue for the writer.
  const size_t listed = static_cast<size_t>(
      std::count_if(paths_.begin(), paths_.end(), [](const Text& p) { return p.find(u".xls") != Text::npos; }));
  for (const int writes : {0, 1, 3}) {
    store_.reset();
    fs::remove(dir_ / "index.sqlite");
    store_ = OpenSqliteStore(dir_ / "index.sqlite");
    RefusingStore refusing(*store_, writes);
    UpdateOptions options;
    options.threads = 2;
    size_t read = 0;
    options.progress = [&](const UpdateProgress& p) {
      if (p.read > read) std::this_thread::sleep_for(std::chrono::milliseconds(read < 6 ? 1100 : 0));
      read = p.read;
    };
    EXPECT_THROW(UpdateFolder(refusing, (dir_ / "books").string(), true, options), StoreError) << writes;
    // What was written stays whole: the next update keeps it and stores the rest.
    const UpdateResult next = UpdateFolder(*store_, (dir_ / "books").string(), true, UpdateOptions{});
    EXPECT_EQ(next.fresh, refusing.stored) << writes;
    EXPECT_EQ(store_->Status().workbooks, next.fresh + next.stored) << writes;
    EXPECT_EQ(next.fresh + next.stored + next.skipped, listed) << writes;
  }
}

// The window's update of a folder: progress told, a cancel heeded, and what was stored before it whole; the next
// update takes up the rest.
TEST_F(IndexedSearchTest, AnUpdateCanBeCancelledAndTakenUpAgain) {
  std::atomic<bool> cancel{false};
  size_t told = 0;
  UpdateOptions options;
  options.threads = 1;
  options.cancel = &cancel;
  options.progress = [&](const UpdateProgress& p) {
    ++told;
    if (p.read >= 2) cancel = true;
  };
  const UpdateResult first = UpdateFolder(*store_, (dir_ / "books").string(), true, options);
  EXPECT_TRUE(first.cancelled);
  EXPECT_GT(told, 0u);
  EXPECT_LT(first.stored, paths_.size());
  cancel = false;
  options.progress = nullptr;
  const UpdateResult second = UpdateFolder(*store_, (dir_ / "books").string(), true, options);
  EXPECT_FALSE(second.cancelled);
  EXPECT_EQ(second.fresh, first.stored);
  // A folder's workbooks are the files whose names hold ".xls", as a search lists them.
  std::vector<Text> listed;
  for (const Text& p : paths_) {
    if (p.find(u".xls") != Text::npos) listed.push_back(p);
  }
  EXPECT_EQ(second.fresh + second.stored + second.skipped, listed.size());
  // A file gone from the folder leaves the index with the next update.
  fs::remove(NativePathOf(listed[0]));
  UpdateFolder(*store_, (dir_ / "books").string(), true, options);
  EXPECT_FALSE(store_->Lookup(NativePathOf(listed[0])));
  EXPECT_TRUE(store_->Lookup(NativePathOf(listed[1])));
}

// The key of a path: an absolute normal path is kept as it is; any other is made absolute and normal.
TEST(IndexKey, KeepsANormalPathAndNormalisesAnyOther) {
  const std::string cwd = fs::current_path().string();
  const struct {
    std::string path, key;
  } cases[] = {
      {"/a/b.xlsx", "/a/b.xlsx"},
      {"/a/.b/..c/b.xlsx", "/a/.b/..c/b.xlsx"},
      {"/a//b.xlsx", "/a/b.xlsx"},
      {"/a/./b.xlsx", "/a/b.xlsx"},
      {"/a/x/../b.xlsx", "/a/b.xlsx"},
      {"/a/b/", "/a/b"},
      {"/a/b/.", "/a/b"},
      {"/a/b/..", "/a"},
      {"/./a", "/a"},
      {"/", "/"},
      {"b.xlsx", cwd + "/b.xlsx"},
      {"./b.xlsx", cwd + "/b.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexKey(c.path), c.key) << c.path;
}

// The entries read ahead while a command line lists its folders stand in for the lookup only: each target's file is
// still checked when the search starts, so that a workbook changed after the read ahead is read anew, and a target
// outside the folders read ahead (a file named, a subfolder without -r) is looked up.
TEST_F(IndexedSearchTest, EntriesReadAheadOfTheListingAnswerAsTheLookupDoes) {
  const fs::path books = dir_ / "books";
  fs::create_directories(books / "sub");
  const fs::path below = books / "sub" / "below.xlsx";
  fs::copy_file(fs::path(NativePathOf(paths_[0])), below);
  std::vector<Text> all = paths_;
  all.push_back(TextOfNativePath(below.string()));
  std::vector<std::string> native;
  for (const Text& p : all) native.push_back(NativePathOf(p));
  UpdateIndex(*store_, native, UpdateOptions{});
  ASSERT_GT(paths_.size(), 8u);

  struct Case {
    std::vector<std::string> folders;
    bool recursive;
  };
  const Case cases[] = {
      {{books.string()}, true},
      {{books.string()}, false},              // the subfolder's entry is looked up
      {{NativePathOf(paths_[3])}, false},     // a file: nothing below it
      {{dir_.string() + "/./books/"}, true},  // a path to be made a key
      {{(books / "sub").string(), books.string()}, true},
  };
  EngineFactory engine;
  size_t changed = 1;
  for (const Case& c : cases) {
    const std::string what = c.folders.front() + (c.recursive ? " -r" : "");
    IndexedSearch indexed(*store_);
    indexed.Prefetch(c.folders, c.recursive);
    // Changed after the read ahead, before the search: the file as it is now counts.
    const fs::path target(NativePathOf(paths_[changed]));
    fs::copy_file(fs::path(NativePathOf(paths_[changed + 4])), target, fs::copy_options::overwrite_existing);
    xl::FindArgs args;
    args.what = u"*";
    indexed.QueueNative(native, args);
    const IndexedSearch::Use use = indexed.LastUse();
    EXPECT_EQ(use.fromIndex, all.size() - 1) << what;
    EXPECT_EQ(use.readAnew, 1u) << what;
    for (const Text& p : all) EXPECT_EQ(Found(indexed, p, u"*"), Found(engine, p, u"*")) << what << " " << ToUtf8(p);
    ++changed;
  }
}

}  // namespace
}  // namespace tavrin::engine::index
