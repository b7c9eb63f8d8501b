#pragma once
// A search through the index: the application factory and read-ahead that a search run is given instead of the
// engine's own. Queue (which every run calls with its targets and its find before the first workbook) checks each
// target against the index, reads and stores those that are new or changed, and works out the candidate sheets of
// the keyword; then each Workbooks.Open is answered from the stored cells of the candidate sheets (the other
// sheets are there, empty), a stored failure gives its stored reason, and a path the index cannot answer for is
// read from disk by the engine as a scan reads it. The index narrows; the one search decides every hit.
#include <atomic>
#include <memory>
#include <string>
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
  void SetSubKeywords(const Text& sub, bool matchCase, bool width, bool trim);

  // What the latest Queue did with the index, for the status line.
  struct Use {
    size_t targets = 0, fromIndex = 0, readAnew = 0, candidates = 0;
  };
  Use LastUse() const { return use_; }

 private:
  struct Target;
  std::optional<OpenResult> Answer(const std::filesystem::path& path);

  IndexStore& store_;
  Limits limits_;
  EngineFactory engine_;
  SubKeywords sub_;
  std::unordered_map<std::string, std::shared_ptr<Target>> targets_;
  Use use_;
};

}  // namespace tavrin::engine::index
