#pragma once
// The engine's answer to creating "Excel.Application": instances that open workbook files with the engine's own
// readers and find as the spreadsheet application finds.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/model/limits.h"
#include "search/book_search.h"
#include "search/xlapp.h"

namespace tavrin::engine {

class BookCache;

class EngineFactory final : public xl::ApplicationFactory, public TargetReadAhead {
 public:
  explicit EngineFactory(const Limits& limits = Limits{});
  ~EngineFactory() override;

  std::unique_ptr<xl::Application> Create() override;

  // Why the latest failed Workbooks.Open of any instance failed, in English, for the command line.
  std::string LastOpenError() const;

  // Reads these workbooks ahead on up to `threads` worker threads, in this order, so that a later
  // Workbooks.Open of the same path takes the book already read. The search itself stays sequential, so hits keep
  // their order.
  void ReadAhead(const std::vector<std::string>& paths, unsigned threads);

  // The same for a run of the window, on every core; Forget drops what was queued and not yet opened.
  void Queue(const std::vector<Text>& paths) override;
  void Forget() override;

 private:
  std::shared_ptr<BookCache> cache_;
};

}  // namespace tavrin::engine
