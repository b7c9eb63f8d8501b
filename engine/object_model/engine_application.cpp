#include "engine_application.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>
#include <unordered_map>

#include "base/column_letters.h"
#include "base/native_path.h"
#include "base/prefetch.h"
#include "base/thread_exit.h"
#include "engine/find/find_hits.h"
#include "engine/find/sheet_find.h"
#include "engine/open/read_ahead.h"
#include "engine/open/sniff_format.h"
#include "search/columns.h"

namespace tavrin::engine {

namespace {

// A workbook that an instance opened, with what Activate and Select made of its window.
struct OpenedBook {
  std::shared_ptr<const Book> book;
  Text path;
  int32_t activeSheet = -1;  // the one saved as active until another is activated
  int32_t row = 1, column = 1;
  std::shared_ptr<FindHits> hits;  // the cells of the latest find in it, matched ahead or at its first Find
};

// What one application instance holds: the workbooks it opened, and the settings of its latest find, which
// FindNext reuses as the application's does.
struct AppState {
  std::shared_ptr<ReadAhead> cache;
  Limits limits;
  std::shared_ptr<WorkbookPresenter> presenter;
  std::shared_ptr<EngineFactory::BookSource> source;
  std::vector<OpenedBook> books;  // in the order of opening or activation; the last one is active
  std::optional<xl::FindArgs> lastFind;
  std::shared_ptr<FindHits> lastHits;  // of lastFind in the book it was last made in
  bool visible = false;
  bool quit = false;

  OpenedBook* Opened(const std::shared_ptr<const Book>& book) {
    for (auto it = books.rbegin(); it != books.rend(); ++it) {
      if (it->book == book) return &*it;
    }
    return nullptr;
  }

  // The hits of the latest find in a book: those matched ahead when they are of this find, else matched anew.
  FindHits& HitsIn(const std::shared_ptr<const Book>& book) {
    if (lastHits && lastHits->book() == book.get() && SameFind(lastHits->args(), *lastFind)) return *lastHits;
    OpenedBook* opened = Opened(book);
    if (opened && opened->hits && SameFind(opened->hits->args(), *lastFind)) {
      lastHits = opened->hits;
    } else {
      lastHits = std::make_shared<FindHits>(book, *lastFind);
      if (opened) opened->hits = lastHits;
    }
    return *lastHits;
  }
};

using State = std::shared_ptr<AppState>;

// Column letters ("A" to "XFD") to a column number; 0 when they name no column of the book.
int32_t ColumnOfLetters(const Text& letters, int32_t columnCount) {
  const int32_t n = tavrin::ColumnOfLetters(letters);
  return n <= columnCount ? n : 0;
}

// "$C$10"; built in a small buffer, since the search asks for the address of every cell it finds.
Text AbsoluteRef(int32_t row, int32_t column) {
  char16_t buf[32];
  char16_t* end = buf + sizeof buf / sizeof buf[0];
  char16_t* p = end;
  for (uint32_t r = row > 0 ? static_cast<uint32_t>(row) : 0; p == end || r > 0; r /= 10) {
    *--p = static_cast<char16_t>(u'0' + r % 10);
  }
  *--p = u'$';
  p = PutColumnLetters(column, p);
  *--p = u'$';
  return Text(p, static_cast<size_t>(end - p));
}

// Whether a file is of a kind whose readers keep formulas, by its first bytes (its content, as the open tells
// formats, not its name): a ZIP package (.xlsx, .xlsb, .ods) or a compound file (.xls).
bool HasFormulasRead(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() <= 0) return false;
  const FileFormat format = SniffFormat(ByteView(head, static_cast<size_t>(in.gcount())));
  return format == FileFormat::Zip || format == FileFormat::Compound;
}

// The instance, the book and the sheet that a worksheet and each of its ranges belong to, shared among them and
// counted without atomics: an instance and what it gives out are used on the one thread that made them (the
// window's, or the command line's run), as the application's objects are, and a search makes and drops a range for
// every column it measures and every step of its find.
struct SheetHome {
  State state;
  std::shared_ptr<const Book> book;
  int32_t sheet;
  uint32_t refs;
};

// Ctrl+Up: from a filled cell with a filled cell above, to the top of that block; otherwise to the nearest filled
// cell above, or row 1.
int32_t EndUpIn(const Book& book, int32_t sheet, int32_t row, int32_t column) {
  const auto& columns = book.Sheets()[sheet].columns;
  if (row <= 1 || column < 1 || static_cast<size_t>(column) > columns.size()) return 1;
  const engine::Column& col = columns[column - 1];
  // The search jumps up from the sheet's last row, below every cell: to the column's last cell, found without a
  // search through the column.
  if (col.empty()) return 1;
  if (col.back().row < row) return col.back().row;
  auto it = std::lower_bound(col.begin(), col.end(), row, [](const engine::Cell& c, int32_t r) { return c.row < r; });
  const bool filled = it != col.end() && it->row == row;
  if (it == col.begin()) return 1;
  auto above = it - 1;
  if (filled && above->row == row - 1) {
    while (above != col.begin() && (above - 1)->row == above->row - 1) --above;
    return above->row;
  }
  return above->row;
}

class SheetRef {
 public:
  SheetRef(State state, std::shared_ptr<const Book> book, int32_t sheet)
      : home_(new SheetHome{std::move(state), std::move(book), sheet, 1}) {}
  SheetRef(const SheetRef& other) : home_(other.home_) { ++home_->refs; }
  SheetRef& operator=(const SheetRef&) = delete;
  ~SheetRef() {
    if (--home_->refs == 0) delete home_;
  }
  SheetHome* operator->() const { return home_; }

 private:
  SheetHome* home_;
};

class EngineRange final : public xl::Range {
 public:
  // `known`, when given, is the book's cell of a one-cell range, so that its value is read without looking it up.
  EngineRange(const SheetRef& home, CellRect rect, const engine::Cell* known = nullptr)
      : home_(home), rect_(rect), known_(known) {}

  int32_t Row() override { return alive() ? rect_.top : 0; }
  int32_t Column() override { return alive() ? rect_.left : 0; }

  std::unique_ptr<xl::Range> End(xl::Direction direction) override {
    if (!alive() || direction != xl::xlUp) return nullptr;
    return Cell(EndUp(rect_.top, rect_.left), rect_.left);
  }

  std::unique_ptr<xl::Range> Find(const xl::FindArgs& args) override {
    if (!alive() || args.lookIn != xl::xlValues || args.searchOrder != xl::xlByColumns ||
        args.searchDirection != xl::xlNext)
      return nullptr;  // the program never asks for any other find
    home_->state->lastFind = args;
    return Next(CellPos{rect_.top, rect_.left});
  }

  std::unique_ptr<xl::Range> FindNext(const xl::Range& after) override {
    const auto* cell = dynamic_cast<const EngineRange*>(&after);
    if (!alive() || !home_->state->lastFind || cell == nullptr || cell->book() != book() || cell->sheet() != sheet())
      return nullptr;
    return Next(CellPos{cell->rect_.top, cell->rect_.left});
  }

  std::optional<Text> Address() override {
    if (!alive()) return std::nullopt;
    Text a = AbsoluteRef(rect_.top, rect_.left);
    if (rect_.bottom != rect_.top || rect_.right != rect_.left) a += u":" + AbsoluteRef(rect_.bottom, rect_.right);
    return a;
  }

  Variant Value() override {
    if (!alive()) return Variant{};
    const engine::Cell* cell = TopLeft();
    return cell ? home_->book->ValueOf(*cell) : Variant{};
  }

  // A text cell's text is copied straight from the book's strings, with no value made of it on the way.
  void ValueTextTo(Text& out) override {
    const engine::Cell* cell = alive() ? TopLeft() : nullptr;
    if (cell == nullptr) {
      out.clear();
    } else if (cell->kind == CellKind::String) {
      out.assign(home_->book->String(cell->stringId));
    } else {
      out = home_->book->TextOf(*cell);
    }
  }

  // The search's read of every found cell: a text cell's text is the book's own, not copied at all.
  TextView ValueTextView(Text& scratch) override {
    const engine::Cell* cell = alive() ? TopLeft() : nullptr;
    if (cell != nullptr && cell->kind == CellKind::String) return home_->book->String(cell->stringId);
    ValueTextTo(scratch);
    return scratch;
  }

  // Ranges are made and dropped by the thousand per sheet (a cell of every searched column for its last row, one
  // per find step), so a thread keeps the room of a few for the next ones instead of going to the heap each time.
  static void* operator new(size_t size) {
    if (size == sizeof(EngineRange) && spare_.count > 0) return spare_.room[--spare_.count];
    return ::operator new(size);
  }
  static void operator delete(void* p, size_t size) {
    if (size == sizeof(EngineRange) && spare_.count < Spare::kKept) {
      if (!spare_.linked) AtThreadExit(spare_, Spare::Free);
      spare_.room[spare_.count++] = p;
      return;
    }
    ::operator delete(p);
  }

  // As in the application, only a cell of the active sheet can be selected; the top-left cell of a larger range
  // becomes the active cell.
  bool Select() override {
    if (!alive()) return false;
    OpenedBook* opened = home_->state->Opened(home_->book);
    if (opened == nullptr || opened->activeSheet != home_->sheet) return false;
    opened->row = rect_.top;
    opened->column = rect_.left;
    return true;
  }

  const CellRect& rect() const { return rect_; }
  const std::shared_ptr<const Book>& book() const { return home_->book; }
  int32_t sheet() const { return home_->sheet; }

 private:
  bool alive() const { return !home_->state->quit; }

  const engine::Cell* TopLeft() const {
    return known_ ? known_ : home_->book->Find(home_->sheet, rect_.top, rect_.left);
  }

  // Trivially destructible, so that its first use in a thread allocates nothing (base/thread_exit.h): the room is
  // given back when the thread ends.
  struct Spare : ThreadExitEntry {
    static constexpr size_t kKept = 8;
    void* room[kKept];
    size_t count = 0;
    static void Free(ThreadExitEntry& e) {
      Spare& s = static_cast<Spare&>(e);
      while (s.count > 0) ::operator delete(s.room[--s.count]);
    }
  };
  static thread_local Spare spare_;

  std::unique_ptr<xl::Range> Cell(int32_t row, int32_t column) {
    return std::make_unique<EngineRange>(home_, CellRect{row, column, row, column});
  }

  std::unique_ptr<xl::Range> Next(CellPos after) {
    const engine::Cell* found = nullptr;
    auto hit = home_->state->HitsIn(home_->book).Next(home_->sheet, rect_, after, ReadAheadThreads(), &found);
    if (!hit) return nullptr;
    return std::make_unique<EngineRange>(home_, CellRect{hit->row, hit->column, hit->row, hit->column}, found);
  }

  int32_t EndUp(int32_t row, int32_t column) const { return EndUpIn(*home_->book, home_->sheet, row, column); }

  SheetRef home_;
  CellRect rect_;
  const engine::Cell* known_;
};

thread_local EngineRange::Spare EngineRange::spare_;

class EngineWorksheet final : public xl::Worksheet {
  static constexpr size_t kColumnsWarmed = 256;  // the window searches columns A to IV at most

 public:
  // The search measures each column from its last cell first: those are asked of the memory all at once, since
  // the book was read on another core.
  EngineWorksheet(State state, std::shared_ptr<const Book> book, int32_t sheet)
      : home_(std::move(state), std::move(book), sheet) {
    const auto& columns = home_->book->Sheets()[home_->sheet].columns;
    for (size_t c = 0; c < columns.size() && c < kColumnsWarmed; ++c) {
      if (!columns[c].empty()) Prefetch(&columns[c].back());
    }
  }

  Text Name() override { return home_->state->quit ? Text() : home_->book->Sheets()[home_->sheet].name; }
  int32_t RowsCount() override { return home_->state->quit ? 0 : home_->book->RowCount(); }

  std::unique_ptr<xl::Range> Cells(int32_t row, int32_t column) override {
    const Book& book = *home_->book;
    if (home_->state->quit || row < 1 || row > book.RowCount() || column < 1 || column > book.ColumnCount())
      return nullptr;
    return std::make_unique<EngineRange>(home_, CellRect{row, column, row, column});
  }

  // As Cells(row, c)->End(xlUp)->Row() for each column that Cells gives, without a range made for any.
  int32_t LastRowUp(int32_t row, int32_t firstColumn, int32_t lastColumn) override {
    const Book& book = *home_->book;
    if (home_->state->quit || row < 1 || row > book.RowCount()) return 0;
    int32_t last = 0;
    const int32_t to = std::min(lastColumn, book.ColumnCount());
    for (int32_t c = std::max(firstColumn, 1); c <= to; ++c) last = std::max(last, EndUpIn(book, home_->sheet, row, c));
    return last;
  }

  std::unique_ptr<xl::Range> Cells(int32_t row, const Text& columnLetters) override {
    const int32_t column = ColumnOfLetters(columnLetters, home_->book->ColumnCount());
    return column ? Cells(row, column) : nullptr;
  }

  std::unique_ptr<xl::Range> RangeOf(const xl::Range& cell1, const xl::Range& cell2) override {
    const auto* a = dynamic_cast<const EngineRange*>(&cell1);
    const auto* b = dynamic_cast<const EngineRange*>(&cell2);
    if (home_->state->quit || !a || !b || a->book() != home_->book || b->book() != home_->book ||
        a->sheet() != home_->sheet || b->sheet() != home_->sheet)
      return nullptr;
    CellRect r{std::min(a->rect().top, b->rect().top), std::min(a->rect().left, b->rect().left),
               std::max(a->rect().bottom, b->rect().bottom), std::max(a->rect().right, b->rect().right)};
    return std::make_unique<EngineRange>(home_, r);
  }

  // The sheet becomes its workbook's active sheet, and that workbook the active one. A newly activated sheet
  // starts with A1 selected, as a sheet that was never looked at has it.
  bool Activate() override {
    if (home_->state->quit) return false;
    OpenedBook* opened = home_->state->Opened(home_->book);
    if (opened == nullptr) return false;  // its workbook was closed
    if (opened->activeSheet != home_->sheet) {
      opened->activeSheet = home_->sheet;
      opened->row = opened->column = 1;
    }
    auto& books = home_->state->books;
    const auto at = books.begin() + (opened - books.data());
    std::rotate(at, at + 1, books.end());
    return true;
  }

 private:
  SheetRef home_;
};

class EngineWorkbook final : public xl::Workbook {
 public:
  EngineWorkbook(State state, std::shared_ptr<const Book> book) : state_(std::move(state)), book_(std::move(book)) {}

  std::unique_ptr<xl::Worksheet> Worksheets(const Text& name) override {
    if (state_->quit) return nullptr;
    const int32_t found = IndexOf(name);
    if (found < 0) return nullptr;
    return std::make_unique<EngineWorksheet>(state_, book_, found);
  }

  bool Close() override {
    if (state_->quit) return false;  // the instance is gone, as after the application's Quit
    auto& books = state_->books;
    books.erase(std::remove_if(books.begin(), books.end(), [&](const OpenedBook& b) { return b.book == book_; }),
                books.end());
    return true;
  }

 private:
  // Books of a few sheets are walked in order, the name compared as it is before it is folded: the search looks up
  // the one sheet of most books by its own name, and making the index cost each such book more than its search.
  static constexpr size_t kWalkedSheets = 8;

  // The first worksheet whose name equals `name` ignoring case, as the application looks sheets up; -1 for none.
  int32_t IndexOf(const Text& name) {
    const auto& sheets = book_->Sheets();
    if (sheets.size() > kWalkedSheets) {
      if (!byName_) IndexWorksheets();
      const auto found = byName_->find(CaseFold(name));
      return found == byName_->end() ? -1 : found->second;
    }
    std::optional<Text> folded;
    for (size_t i = 0; i < sheets.size(); ++i) {
      if (sheets[i].kind != SheetKind::Worksheet) continue;
      if (sheets[i].name == name) return static_cast<int32_t>(i);
      if (!folded) folded = CaseFold(name);
      if (CaseFold(sheets[i].name) == *folded) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // The worksheets by their case-folded names (the application looks sheets up ignoring case), made at the first
  // lookup: the search looks up every sheet of the book by name, and a walk over all names for each made a book of
  // many sheets quadratic (65,535 sheets took minutes).
  void IndexWorksheets() {
    const auto& sheets = book_->Sheets();
    byName_.emplace();
    byName_->reserve(sheets.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
      // Of two names that differ only in case the first is the one found, as a walk in order finds it.
      if (sheets[i].kind == SheetKind::Worksheet) byName_->emplace(CaseFold(sheets[i].name), static_cast<int32_t>(i));
    }
  }

  State state_;
  std::shared_ptr<const Book> book_;
  std::optional<std::unordered_map<Text, int32_t>> byName_;
};

class EngineApplication final : public xl::Application, private xl::Workbooks {
 public:
  EngineApplication(std::shared_ptr<ReadAhead> cache, std::shared_ptr<WorkbookPresenter> presenter,
                    std::shared_ptr<EngineFactory::BookSource> source, const Limits& limits)
      : state_(std::make_shared<AppState>()) {
    state_->cache = std::move(cache);
    state_->source = std::move(source);
    state_->limits = limits;
    state_->presenter = std::move(presenter);
  }
  ~EngineApplication() override { state_->quit = true; }

  xl::Workbooks* GetWorkbooks() override { return state_->quit ? nullptr : this; }

  std::vector<std::unique_ptr<xl::Worksheet>> Worksheets() override {
    std::vector<std::unique_ptr<xl::Worksheet>> out;
    if (state_->quit || state_->books.empty()) return out;
    const auto& book = state_->books.back().book;
    for (size_t i = 0; i < book->Sheets().size(); ++i) {
      if (book->Sheets()[i].kind == SheetKind::Worksheet)
        out.push_back(std::make_unique<EngineWorksheet>(state_, book, static_cast<int32_t>(i)));
    }
    return out;
  }

  // Becoming visible shows the active workbook once; what is shown belongs to the user from then on, so hiding
  // the instance again takes nothing away.
  bool SetVisible(bool visible) override {
    if (state_->quit) return false;
    if (visible && !state_->visible && !state_->books.empty() && state_->presenter && *state_->presenter) {
      const OpenedBook& active = state_->books.back();
      ShownWorkbook shown{active.book, active.path, active.activeSheet, active.row, active.column, {}};
      if (!active.book->KeepsFormulas() && HasFormulasRead(PathOf(active.path))) {
        shown.readFormulas = [was = active.book, path = active.path, limits = state_->limits] {
          return WithFormulas(was, path, limits);
        };
      }
      if (!(*state_->presenter)(shown)) return false;
    }
    state_->visible = visible;
    return true;
  }

  // The book the window shows the formulas of: the file read again, this time with its formulas, which the
  // search's reads never keep. Only the formats whose readers keep formulas (.xlsx and its kin, .xlsb, .ods, .xls)
  // are read again, so a file of any other kind is not read twice. Where that read fails or gives other sheets (the
  // file changed since), nothing: the book opened stays shown, with values only.
  static std::shared_ptr<const Book> WithFormulas(const std::shared_ptr<const Book>& was, const Text& path,
                                                  const Limits& limits) {
    OpenResult again = OpenBook(PathOf(path), limits, OpenOptions{.formulas = true});
    if (!again.book) return nullptr;
    const std::vector<Sheet>& before = was->Sheets();
    const std::vector<Sheet>& now = again.book->Sheets();
    const bool same = before.size() == now.size() &&
                      std::equal(before.begin(), before.end(), now.begin(),
                                 [](auto& a, auto& b) { return a.name == b.name && a.kind == b.kind; });
    return same ? again.book : nullptr;
  }

  bool Quit() override {
    if (state_->quit) return false;
    state_->quit = true;
    state_->books.clear();
    return true;
  }

 private:
  std::shared_ptr<xl::Workbook> Open(const Text& filename) override {
    if (state_->quit) return nullptr;
    const std::filesystem::path path = PathOf(filename);
    std::optional<OpenResult> given;
    if (state_->source && *state_->source) given = (*state_->source)(path);
    OpenResult opened = given ? std::move(*given) : state_->cache->Open(path);
    if (!opened.book) {
      state_->cache->NoteFailure(opened);
      return nullptr;
    }
    state_->cache->NoteOpened(*opened.book);
    state_->books.push_back(OpenedBook{opened.book, filename, opened.book->ActiveWorksheet(), 1, 1, opened.hits});
    return std::make_shared<EngineWorkbook>(state_, opened.book);
  }

  State state_;
};

}  // namespace

EngineFactory::EngineFactory(const Limits& limits)
    : cache_(std::make_shared<engine::ReadAhead>(limits)),
      presenter_(std::make_shared<WorkbookPresenter>()),
      source_(std::make_shared<BookSource>()),
      limits_(limits) {}

EngineFactory::~EngineFactory() = default;

std::unique_ptr<xl::Application> EngineFactory::Create() {
  return std::make_unique<EngineApplication>(cache_, presenter_, source_, limits_);
}

std::string EngineFactory::LastOpenError() const { return cache_->LastError(); }

xl::OpenFailure EngineFactory::LastOpenFailure() const { return cache_->LastFailure(); }

std::string EngineFactory::LastOpenDamage() const { return cache_->LastDamage(); }

void EngineFactory::SetPresenter(WorkbookPresenter presenter) { *presenter_ = std::move(presenter); }

void EngineFactory::SetBookSource(BookSource source) { *source_ = std::move(source); }

void EngineFactory::ReadAhead(const std::vector<std::string>& paths, unsigned threads,
                              const std::optional<xl::FindArgs>& find) {
  cache_->Queue(paths, threads, find);
}

void EngineFactory::Queue(const std::vector<Text>& paths, const xl::FindArgs& find) {
  std::vector<std::string> native;
  native.reserve(paths.size());
  for (const Text& p : paths) native.push_back(NativePathOf(p));
  cache_->Queue(native, ReadAheadThreads(), find);
}

void EngineFactory::Forget() { cache_->Forget(); }

void EngineFactory::WaitWith(std::function<bool()> stopAsked) { cache_->WaitWith(std::move(stopAsked)); }

}  // namespace tavrin::engine
