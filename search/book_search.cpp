#include "book_search.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hit_test.h"

namespace tavrin {

namespace {

// The application objects of one call. Whatever way the search leaves, the destructor runs the close-down, so an
// instance is never left running: Quit, then Close, then the references from the innermost out.
class Session {
 public:
  Session(xl::ApplicationFactory& factory, const Text& path) : app_(factory.Create()) {
    if (!app_) return;
    if (xl::Workbooks* books = app_->GetWorkbooks()) book_ = books->Open(path);
    // The factory keeps the reason of its latest open only until the next one: read it at once.
    if (book_) {
      damage_ = factory.LastOpenDamage();
    } else {
      failure_ = factory.LastOpenFailure();
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { CloseDown(); }

  xl::Application* app() const { return app_.get(); }
  xl::Workbook* book() const { return book_.get(); }
  xl::OpenFailure failure() const { return failure_; }
  // Why the workbook may lack cells of its file; empty when it was read whole.
  const std::string& damage() const { return damage_; }

  // The worksheet being searched; kept here so that the close-down releases it before the workbook.
  std::unique_ptr<xl::Worksheet> sheet;
  std::vector<std::unique_ptr<xl::Worksheet>> sheets;

  void CloseDown() {
    if (closed_) return;
    closed_ = true;
    // Each step goes on whether the one before failed: a failed Quit still closes and releases.
    if (app_) app_->Quit();
    if (book_) book_->Close();
    sheet.reset();
    sheets.clear();
    book_.reset();
    app_.reset();
  }

 private:
  std::unique_ptr<xl::Application> app_;
  std::shared_ptr<xl::Workbook> book_;
  xl::OpenFailure failure_ = xl::OpenFailure::Unknown;
  std::string damage_;
  bool closed_ = false;
};

enum class SheetChoice { Search, Skip, NoneSelected };

// List3 decides: empty means every worksheet; otherwise a selected entry must equal the name exactly.
SheetChoice ChooseSheet(SearchWindow& window, const Text& name) {
  const int count = window.List3ListCount();
  if (count <= 0) return SheetChoice::Search;
  bool anySelected = false;
  bool named = false;
  for (int i = 0; i < count; ++i) {
    if (!window.List3Selected(i)) continue;
    anySelected = true;
    if (window.List3List(i) == name) named = true;
  }
  if (!anySelected) return SheetChoice::NoneSelected;
  return named ? SheetChoice::Search : SheetChoice::Skip;
}

int32_t ColumnOf(xl::Worksheet& sheet, const Text& letters) {
  const std::unique_ptr<xl::Range> cell = sheet.Cells(1, letters);
  return cell ? cell->Column() : 0;
}

// The greatest row that a jump upwards from the bottom of each searched column reaches; the ".xls" grid always
// spans whole columns.
int32_t LastRow(xl::Worksheet& sheet, int32_t firstColumn, int32_t lastColumn) {
  const int32_t rows = sheet.RowsCount();
  if (rows == kXlsRowCount) return firstColumn <= lastColumn ? kXlsRowCount : 0;
  return sheet.LastRowUp(rows, firstColumn, lastColumn);
}

enum class SheetEnd { Done, Stopped };

// Sheets listed in List3 and none selected: nothing of the workbook is searched, and the user is told.
BookEnd NoSheetChosen(SearchContext& ctx) {
  ctx.window.SetLabel7(Text());
  ctx.state.gAbort = 1;
  ctx.messages.Error(kMsgNoSheet);
  return BookEnd::NoSheet;
}

// A workbook known to hold no hit is not opened. Its search would show the working status and, at its first
// worksheet, the refusal of a sheet list without a selection; nothing else of it reaches the window.
BookEnd PassOver(const std::vector<Text>& names, SearchContext& ctx) {
  ctx.window.SetLabel7(kStatusWorking);
  ctx.window.Refresh();
  for (const Text& name : names) {
    ctx.window.DoEvents();
    if (ChooseSheet(ctx.window, name) == SheetChoice::NoneSelected) return NoSheetChosen(ctx);
  }
  return BookEnd::Searched;
}

// One chosen worksheet: its column range down to the last used row, the find and every find-next until the find
// wraps to its first cell, each found cell tested against the sub keywords.
SheetEnd SearchSheet(Session& session, const Text& name, SearchContext& ctx) {
  SearchWindow& window = ctx.window;
  session.sheet = session.book()->Worksheets(name);
  session.app()->SetVisible(false);
  if (!session.sheet) return SheetEnd::Done;
  xl::Worksheet& sheet = *session.sheet;

  const int32_t firstColumn = ColumnOf(sheet, window.GetText(TextBox::txtFstCol));
  const int32_t lastColumn = ColumnOf(sheet, window.GetText(TextBox::txtEndCol));
  const int32_t lastRow = LastRow(sheet, firstColumn, lastColumn);

  std::unique_ptr<xl::Range> range;
  {
    const std::unique_ptr<xl::Range> topLeft = sheet.Cells(1, firstColumn);
    const std::unique_ptr<xl::Range> bottomRight = sheet.Cells(lastRow, lastColumn);
    if (topLeft && bottomRight) range = sheet.RangeOf(*topLeft, *bottomRight);
  }
  if (!range) return SheetEnd::Done;

  std::unique_ptr<xl::Range> current = range->Find(FindArgsOf(window));
  if (!current) return SheetEnd::Done;
  const Text first = current->Address().value_or(Text());
  Text previous;
  const Text sheetName = sheet.Name();
  Text scratch;  // one buffer for the text of every found cell of the sheet that the book does not hold as text

  while (true) {
    const TextView cellText = current->ValueTextView(scratch);
    const Text sub = window.GetText(TextBox::txtKensakuSub);
    const bool hit = sub.empty() || SubKeywordTest(cellText, sub, window.chkHantei(Hantei::Case),
                                                   window.chkHantei(Hantei::Width), window.chkHantei(Hantei::Trim));
    if (hit) ctx.hits.AddHit(cellText, current->Column(), current->Row(), sheetName);

    window.DoEvents();
    if (ctx.state.gStop == 1) return SheetEnd::Stopped;

    std::unique_ptr<xl::Range> next = range->FindNext(*current);
    if (!next) break;
    const std::optional<Text> address = next->Address();
    // Back at the first cell means the find has wrapped; the same cell twice means it is stuck.
    if (!address || *address == first || *address == previous) break;
    previous = *address;
    current = std::move(next);
  }
  return SheetEnd::Done;
}

}  // namespace

xl::FindArgs FindArgsOf(SearchWindow& window) {
  const Text keyword = window.GetText(TextBox::txtKensakuMoji);
  const MatchSettings match = MatchOptions(window.chkHantei(Hantei::Exact), window.chkHantei(Hantei::Case),
                                           window.chkHantei(Hantei::Width), window.chkHantei(Hantei::Trim));
  xl::FindArgs args;
  args.what = match.trim ? Trim(keyword) : keyword;
  args.lookIn = xl::xlValues;
  args.lookAt = match.lookAt;
  args.searchOrder = xl::xlByColumns;
  args.searchDirection = xl::xlNext;
  args.matchCase = match.matchCase;
  args.matchByte = match.matchByte;
  return args;
}

BookEnd BookSearch(const Text& path, SearchContext& ctx) {
  if (ctx.readAhead) {
    if (const std::optional<std::vector<Text>> names = ctx.readAhead->PassedOver(path)) return PassOver(*names, ctx);
  }
  // The wait for a book being read keeps the window alive and ends with its stop: a share that stopped answering
  // must not hold the window. Only for this open: the wait refers to this run's context.
  struct WaitForBook {
    explicit WaitForBook(SearchContext& ctx) : ahead(ctx.readAhead) {
      if (ahead)
        ahead->WaitWith([&ctx] {
          ctx.window.DoEvents();
          return ctx.state.gStop == 1;
        });
    }
    ~WaitForBook() {
      if (ahead) ahead->WaitWith({});
    }
    TargetReadAhead* ahead;
  };
  std::optional<Session> opened;
  {
    const WaitForBook wait(ctx);
    opened.emplace(ctx.factory, path);
  }
  Session& session = *opened;
  if (!session.book() && ctx.state.gStop == 1) return BookEnd::Stopped;
  if (!session.book()) {
    if (ctx.failures) {
      const Text reason = SearchFailureReason(session.failure());
      ctx.failures->Report(path + u"\r\n" + reason, path, reason);
    } else {
      ctx.messages.Error(kMsgNoFile);
    }
    ctx.state.gAbort = 1;
    return BookEnd::NotOpened;
  }

  ctx.window.SetLabel7(kStatusWorking);
  ctx.window.Refresh();

  session.sheets = session.app()->Worksheets();
  for (const std::unique_ptr<xl::Worksheet>& each : session.sheets) {
    ctx.window.DoEvents();
    if (!each) continue;
    const Text name = each->Name();
    switch (ChooseSheet(ctx.window, name)) {
      case SheetChoice::NoneSelected: return NoSheetChosen(ctx);
      case SheetChoice::Skip: continue;
      case SheetChoice::Search: break;
    }
    // A stop leaves the worksheet to the close-down, which lets go of it after Quit and Close.
    if (SearchSheet(session, name, ctx) == SheetEnd::Stopped) return BookEnd::Stopped;
    session.sheet.reset();
  }
  // A workbook read past its damage was searched through every cell that could be read: its hits stand and count,
  // and the user is told once, after them, that some may be missing. The command line tells it its own way.
  if (ctx.failures && !session.damage().empty()) {
    ctx.failures->Report(path + u"\r\n" + kReasonDamagedPartly, path, kReasonDamagedPartly);
  }
  return BookEnd::Searched;
}

}  // namespace tavrin
