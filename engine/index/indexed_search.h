#pragma once
// A search through the index: the application factory and read-ahead that a search run is given instead of the
// engine's own. Queue (which every run calls with its targets and its find before the first workbook) checks each
// target against the index, reads and stores those that are new or changed, and works out the candidate sheets of
// the keyword; then each Workbooks.Open is answered from the stored cells of the candidate sheets (the other
// sheets are there, empty), a stored failure gives its stored reason, and a path the index cannot answer for is
// read from disk by the engine as a scan reads it. The index narrows; the one search decides every hit.
//
// For the window: open a store (OpenSqliteStore(DefaultIndexPath())), make one IndexedSearch of it and give it to
// a run as both SearchContext::factory and SearchContext::readAhead, after SetSubKeywords with the run's sub
// keywords and boxes; LastUse() tells the status line what the index did. Each target is answered from the index
// once, at the run's Workbooks.Open: a later open of it (the jump to a hit, which shows the workbook) reads the file
// itself, so that the workbook window shows every sheet as the file holds it. Updating a folder (index_update.h:
// UpdateFolder, with progress and cancel) runs on a thread of its own with a store of its own: a store is used
// from one thread at a time, and SQLite's WAL lets a search read while an update writes.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/index/grams.h"
#include "engine/index/index_store.h"
#include "engine/index/index_update.h"
#include "engine/object_model/engine_application.h"
#include "search/book_search.h"

namespace tavrin::engine::index {

class IndexedSearch final : public xl::ApplicationFactory, public TargetReadAhead {
 public:
  // The store must outlive this object.
  explicit IndexedSearch(IndexStore& store, const Limits& limits = Limits{});
  ~IndexedSearch() override;

  std::unique_ptr<xl::Application> Create() override { return engine_.Create(); }
  xl::OpenFailure LastOpenFailure() const override { return engine_.LastOpenFailure(); }
  std::string LastOpenDamage() const override { return engine_.LastOpenDamage(); }
  std::string LastOpenError() const { return engine_.LastOpenError(); }
  void SetPresenter(WorkbookPresenter presenter) { engine_.SetPresenter(std::move(presenter)); }

  // TargetReadAhead: the run's targets (in its order) and its find. Sub keywords narrow further when given
  // first by SetSubKeywords.
  void Queue(const std::vector<Text>& paths, const xl::FindArgs& find) override;
  void Forget() override;
  // The entries of files gone from a folder searched whole are dropped (forget_deleted.h); an index that cannot be
  // written keeps them, and they change no result.
  void FolderListed(const Text& folder, bool recursive, const std::vector<Text>& paths) override;
  void SetSubKeywords(const Text& sub, bool matchCase, bool width, bool trim);
  // Set from any thread to end the reading of new and changed files in Queue after the workbook being stored; the
  // files left unread are then read from disk by the search, as a scan reads them.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // For a target of the latest Queue that the index knows to hold no hit (no sheet holds the keyword's grams) and
  // to have been read whole: its worksheets' names in tab order, so that the run may pass it over without opening
  // it and still know its sheets. nullopt for any other path, which the run opens.
  std::optional<std::vector<Text>> PassedOver(const Text& path) override;

  // What the latest Queue did with the index, for the status line.
  struct Use {
    size_t targets = 0, fromIndex = 0, readAnew = 0, candidates = 0;
  };
  Use LastUse() const { return use_; }

 private:
  struct Target;
  std::optional<OpenResult> Answer(const std::filesystem::path& path);
  // The book of a fresh target: the header's sheets, the candidate sheets' cells, matched for the find.
  OpenResult Load(const Target& target);
  void StartLoaders();
  void StopLoaders();
  void LoadAhead();

  IndexStore& store_;
  Limits limits_;
  EngineFactory engine_;
  SubKeywords sub_;
  xl::FindArgs find_;
  std::unordered_map<std::string, std::shared_ptr<Target>> targets_;
  Use use_;
  const std::atomic<bool>* cancel_ = nullptr;
  // The candidate workbooks are decoded and matched ahead on worker threads, in the run's order, a few per worker
  // ahead of the search (as the read-ahead reads files), the store asked by one of them at a time.
  std::mutex storeMutex_;
  std::mutex mutex_;
  std::condition_variable work_;                // the loaders: room to load another
  std::condition_variable done_;                // the search: a book was loaded
  std::vector<std::shared_ptr<Target>> ahead_;  // the targets with candidates, in the run's order
  size_t next_ = 0;                             // the first of ahead_ that no worker has taken
  size_t claimed_ = 0;                          // ahead_ up to here were asked for (or passed by)
  size_t window_ = 0;                           // how many beyond claimed_ may be loaded
  uint64_t held_ = 0;  // the bytes of the books loaded and not yet asked for, within limits_.readAheadBudget
  bool stopping_ = false;
  std::vector<std::thread> loaders_;
};

}  // namespace tavrin::engine::index
