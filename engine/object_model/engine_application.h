#pragma once
// The engine's answer to creating "Excel.Application": instances that open workbook files with the engine's own
// readers and find as the spreadsheet application finds.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.h"
#include "engine/model/book.h"
#include "engine/open/open_book.h"
#include "search/book_search.h"
#include "search/xlapp.h"

namespace tavrin::engine {

class ReadAhead;

// What an instance shows when it becomes visible: the workbook it opened last, that workbook's active worksheet
// and the selected cell, as Worksheet.Activate and Range.Select left them (the sheet saved as active and A1 when
// nothing was activated or selected).
struct ShownWorkbook {
  std::shared_ptr<const Book> book;
  Text path;           // as given to Workbooks.Open
  int32_t sheet = -1;  // index into book->Sheets(); -1 when the workbook has no worksheet
  int32_t row = 1;     // the selected cell, 1-based
  int32_t column = 1;
};

// Shows a workbook to the user, who owns what is shown from then on; false when it could not be shown. The engine
// knows no widget toolkit, so the program installs the presenter.
using WorkbookPresenter = std::function<bool(const ShownWorkbook&)>;

class EngineFactory final : public xl::ApplicationFactory, public TargetReadAhead {
 public:
  explicit EngineFactory(const Limits& limits = Limits{});
  ~EngineFactory() override;

  std::unique_ptr<xl::Application> Create() override;

  // Why the latest failed Workbooks.Open of any instance failed, in English, for the command line.
  std::string LastOpenError() const;
  // The kind of that failure, for the window's messages.
  xl::OpenFailure LastOpenFailure() const override;
  // Why the workbook the latest Workbooks.Open gave may lack cells of its file (Book::Damage), in English; empty
  // when it read whole or that open failed. The window can tell the user from it that a workbook was only searched
  // as far as it could be read.
  std::string LastOpenDamage() const override;

  // Application.Visible = true on an instance of this factory hands its workbook to this presenter, read once more
  // with its formulas for the formula line. Without one (the command line), an instance made visible shows nothing.
  void SetPresenter(WorkbookPresenter presenter);

  // Where Workbooks.Open takes a book from before it reads the file: a source that answers for the paths it knows
  // (an index of stored cells, engine/index/) with a book or a failure, and with nullopt for the rest, which are
  // read as always.
  using BookSource = std::function<std::optional<OpenResult>(const std::filesystem::path& path)>;
  void SetBookSource(BookSource source);

  // Reads these workbooks (native path strings, base/native_path.h) ahead on up to `threads` worker threads, in
  // this order, so that a later
  // Workbooks.Open of the same path takes the book already read. The search itself stays sequential, so hits keep
  // their order. With a find, each book's worksheets are matched by the worker too, so that the same Find later
  // walks from hit to hit at once.
  void ReadAhead(const std::vector<std::string>& paths, unsigned threads,
                 const std::optional<xl::FindArgs>& find = std::nullopt);

  // The same for a run of the window, on every core; Forget drops what was queued and not yet opened.
  void Queue(const std::vector<Text>& paths, const xl::FindArgs& find) override;
  void Forget() override;

 private:
  std::shared_ptr<engine::ReadAhead> cache_;
  std::shared_ptr<WorkbookPresenter> presenter_;
  std::shared_ptr<BookSource> source_;
  Limits limits_;  // for the read of a workbook to be shown
};

}  // namespace tavrin::engine
