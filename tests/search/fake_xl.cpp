#include "fake_xl.h"

#include <algorithm>

#include "base/column_letters.h"
#include "base/value_text.h"
#include "search/columns.h"

namespace tavrin::fake {

std::string Narrow(const Text& text) { return ToUtf8(text); }

Text AbsoluteAddress(int32_t row, int32_t column) {
  const std::string digits = std::to_string(row);
  return u"$" + ColAlpha(static_cast<int16_t>(column)) + u"$" + Text(digits.begin(), digits.end());
}

namespace {

// The letters of a column of a BIFF-sized sheet, one or two of them, in either case; 0 for anything else.
int32_t LettersToColumn(const Text& letters) {
  const int32_t n = letters.size() <= 2 ? ColumnOfLetters(letters) : 0;
  return n <= 256 ? n : 0;
}

}  // namespace

Sheet& Sheet::Put(const Text& ref, Variant v) {
  size_t i = 0;
  while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z') ++i;
  const int32_t column = LettersToColumn(ref.substr(0, i));
  const int32_t row = std::stoi(ToUtf8(ref.substr(i)));
  cells[{column, row}] = std::move(v);
  return *this;
}

int Record::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

int Record::IndexOf(const std::string& call) const {
  const auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

void Factory::Note(std::string call) {
  record.calls.push_back(call);
  if (onCall) onCall(call);
}

namespace {

template <int Record::*Live>
struct Counted {
  explicit Counted(Factory& f) : factory(f) { ++(f.record.*Live); }
  ~Counted() { --(factory.record.*Live); }
  Counted(const Counted&) = delete;
  Factory& factory;
};

class FakeRange final : public xl::Range, Counted<&Record::liveRanges> {
 public:
  FakeRange(Factory& f, const Sheet& sheet, int32_t top, int32_t left, int32_t bottom, int32_t right)
      : Counted(f), top_(top), left_(left), bottom_(bottom), right_(right), sheet_(sheet) {}

  int32_t Row() override { return top_; }
  int32_t Column() override { return left_; }

  std::unique_ptr<xl::Range> End(xl::Direction direction) override {
    if (direction != xl::xlUp) return nullptr;
    int32_t row = 1;
    for (const auto& [key, value] : sheet_.cells) {
      if (key.first == left_ && key.second <= top_ && value.type != ValueType::Empty) row = std::max(row, key.second);
    }
    return Cell(row, left_);
  }

  std::unique_ptr<xl::Range> Find(const xl::FindArgs& args) override {
    factory.Note("Find " + Narrow(args.what));
    factory.record.finds.push_back(args);
    if (sheet_.onFind) sheet_.onFind();
    args_ = args;
    findNexts_ = 0;
    return After(top_, left_);
  }

  std::unique_ptr<xl::Range> FindNext(const xl::Range& after) override {
    factory.Note("FindNext");
    const auto& cell = static_cast<const FakeRange&>(after);
    const int calls = findNexts_++;
    if (calls > 10000) {
      factory.record.runaway = true;
      return nullptr;
    }
    if (factory.findNextFailsAfter >= 0 && calls >= factory.findNextFailsAfter) return nullptr;
    if (factory.findNextSticksAfter >= 0 && calls >= factory.findNextSticksAfter) return Cell(cell.top_, cell.left_);
    return After(cell.top_, cell.left_);
  }

  std::optional<Text> Address() override {
    if (factory.addressFails && addressRead_++ > 0) return std::nullopt;
    Text a = AbsoluteAddress(top_, left_);
    if (bottom_ != top_ || right_ != left_) a += u":" + AbsoluteAddress(bottom_, right_);
    return a;
  }

  Variant Value() override {
    const auto it = sheet_.cells.find({left_, top_});
    return it == sheet_.cells.end() ? Variant{} : it->second;
  }

  bool Select() override { return true; }

  std::unique_ptr<xl::Range> Cell(int32_t row, int32_t column) {
    return std::make_unique<FakeRange>(factory, sheet_, row, column, row, column);
  }

  int32_t top_, left_, bottom_, right_;

 private:
  bool Matches(const Variant& v) const {
    Text cell = ValueText(v);
    Text what = args_.what;
    if (!args_.matchCase) {
      cell = ToUpper(cell);
      what = ToUpper(what);
    }
    if (what.empty()) return false;
    return args_.lookAt == xl::xlWhole ? cell == what : cell.find(what) != Text::npos;
  }

  bool Inside(int32_t column, int32_t row) const {
    return column >= left_ && column <= right_ && row >= top_ && row <= bottom_;
  }

  // The first match after (row, column) in column order, wrapping around to the range's start.
  std::unique_ptr<xl::Range> After(int32_t row, int32_t column) {
    // From the cell after (row, column) to the end, then from the start up to it: a sheet of many hits is walked
    // once, not once per hit.
    const auto after = sheet_.cells.upper_bound({column, row});
    for (const auto& [from, to] : {std::pair{after, sheet_.cells.end()}, std::pair{sheet_.cells.begin(), after}}) {
      for (auto it = from; it != to; ++it) {
        const auto& [key, value] = *it;
        if (Inside(key.first, key.second) && Matches(value)) return Cell(key.second, key.first);
      }
    }
    return nullptr;
  }

  const Sheet& sheet_;
  xl::FindArgs args_;
  int findNexts_ = 0;
  int addressRead_ = 0;
};

class FakeWorksheet final : public xl::Worksheet, Counted<&Record::liveSheets> {
 public:
  FakeWorksheet(Factory& f, const Sheet& sheet) : Counted(f), sheet_(sheet) {}
  Text Name() override { return sheet_.name; }
  int32_t RowsCount() override { return sheet_.rows; }
  std::unique_ptr<xl::Range> Cells(int32_t row, int32_t column) override {
    if (row < 1 || row > sheet_.rows || column < 1 || column > 256) return nullptr;
    return std::make_unique<FakeRange>(factory, sheet_, row, column, row, column);
  }
  std::unique_ptr<xl::Range> Cells(int32_t row, const Text& letters) override {
    return Cells(row, LettersToColumn(letters));
  }
  std::unique_ptr<xl::Range> RangeOf(const xl::Range& a, const xl::Range& b) override {
    const auto& p = static_cast<const FakeRange&>(a);
    const auto& q = static_cast<const FakeRange&>(b);
    auto range = std::make_unique<FakeRange>(factory, sheet_, std::min(p.top_, q.top_), std::min(p.left_, q.left_),
                                             std::max(p.top_, q.top_), std::max(p.left_, q.left_));
    factory.Note("Range " + Narrow(*range->Address()));
    return range;
  }
  bool Activate() override { return true; }

 private:
  const Sheet& sheet_;
};

class FakeWorkbook final : public xl::Workbook, Counted<&Record::liveBooks> {
 public:
  FakeWorkbook(Factory& f, const Book& book) : Counted(f), book_(book) {}
  std::unique_ptr<xl::Worksheet> Worksheets(const Text& name) override {
    for (const Sheet& s : book_.sheets) {
      if (ToUpper(s.name) == ToUpper(name)) return std::make_unique<FakeWorksheet>(factory, s);
    }
    return nullptr;
  }
  bool Close() override {
    factory.Note("Close");
    return true;
  }
  const Book& book_;
};

class FakeApplication final : public xl::Application, public xl::Workbooks, Counted<&Record::liveApps> {
 public:
  explicit FakeApplication(Factory& f) : Counted(f) {}
  xl::Workbooks* GetWorkbooks() override { return this; }
  std::shared_ptr<xl::Workbook> Open(const Text& path) override {
    factory.Note("Open " + Narrow(path));
    const auto it = factory.files.find(path);
    const auto damaged = factory.damage.find(path);
    factory.lastDamage = it != factory.files.end() && damaged != factory.damage.end() ? damaged->second : "";
    if (it == factory.files.end()) {
      const auto why = factory.failures.find(path);
      factory.lastFailure = why == factory.failures.end() ? xl::OpenFailure::NotFound : why->second;
      return nullptr;
    }
    active_ = &it->second;
    return std::make_shared<FakeWorkbook>(factory, it->second);
  }
  std::vector<std::unique_ptr<xl::Worksheet>> Worksheets() override {
    std::vector<std::unique_ptr<xl::Worksheet>> out;
    if (active_) {
      for (const Sheet& s : active_->sheets) out.push_back(std::make_unique<FakeWorksheet>(factory, s));
    }
    return out;
  }
  bool SetVisible(bool visible) override {
    factory.Note(visible ? "Visible true" : "Visible false");
    return true;
  }
  bool Quit() override {
    factory.Note("Quit");
    return true;
  }

 private:
  const Book* active_ = nullptr;
};

}  // namespace

std::unique_ptr<xl::Application> Factory::Create() {
  Note("Create");
  if (createFails) return nullptr;
  return std::make_unique<FakeApplication>(*this);
}

}  // namespace tavrin::fake
