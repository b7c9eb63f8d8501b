#include "ods_content.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/formula/open_formula.h"
#include "engine/ods/iso_datetime.h"

namespace tavrin::engine {

namespace {

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

constexpr int64_t kRows = 1048576;
constexpr int64_t kColumns = 16384;
// The application keeps at most this many characters in a cell; text:s may not blow a cell up past it.
constexpr size_t kMaxCellChars = 32767;

// A repetition count; absent or unreadable means 1. Large values are kept (an empty row may repeat to the end of
// the sheet) but capped so that sums stay far from overflow.
int64_t Repeat(const char* value) {
  if (!value) return 1;
  int64_t n = 1;
  std::string_view s(value);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec == std::errc::result_out_of_range) return int64_t{1} << 40;
  if (ec != std::errc() || n < 1) return 1;
  return std::min<int64_t>(n, int64_t{1} << 40);
}

std::optional<double> Number(const char* value) {
  if (!value) return std::nullopt;
  std::string_view s(value);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The error code of an error cell's text as LibreOffice writes it ("#DIV/0!", "#N/A", ...).
std::optional<uint16_t> ErrorCode(const tavrin::Text& t) {
  static constexpr struct {
    std::u16string_view text;
    uint16_t code;
  } kErrors[] = {
      {u"#NULL!", 0},  {u"#DIV/0!", 7}, {u"#VALUE!", 15}, {u"#REF!", 23},
      {u"#NAME?", 29}, {u"#NUM!", 36},  {u"#N/A", 42},    {u"#GETTING_DATA", 43},
  };
  for (const auto& e : kErrors)
    if (t == e.text) return e.code;
  return std::nullopt;
}

// "TRUE" or "FALSE" in any case, the text that a logical result shows.
std::optional<bool> LogicalText(const tavrin::Text& t) {
  auto equals = [&](std::u16string_view word) {
    if (t.size() != word.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
      char16_t c = t[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equals(u"TRUE")) return true;
  if (equals(u"FALSE")) return false;
  return std::nullopt;
}

// A formula that is only =TRUE() or =FALSE() (in any formula namespace: "of:", "oooc:"), whose result LibreOffice
// may store as a plain 1 or 0 without a logical format.
bool IsLogicalFormula(const char* formula) {
  if (!formula) return false;
  std::string_view f(formula);
  const size_t eq = f.find('=');
  if (eq == std::string_view::npos) return false;
  f.remove_prefix(eq + 1);
  return f == "TRUE()" || f == "FALSE()" || f == "true()" || f == "false()";
}

// LibreOffice names the cache of an external sheet "'file:///path/book.ods'#Sheet".
bool IsExternalCacheName(std::string_view name) {
  return name.size() > 3 && name.front() == '\'' && name.find("'#") != std::string_view::npos;
}

bool Is(const XmlName& n, std::string_view uri, std::string_view local) { return n.local == local && n.uri == uri; }

}  // namespace

OdsContentHandler::OdsContentHandler(BookSink& sink, const Limits& limits)
    : sink_(sink), limits_(limits), keepFormulas_(sink.KeepsFormulas()) {}

void OdsContentHandler::StartElement(const XmlName& name, const char** attrs) {
  ++depth_;
  if (skipDepth_ >= 0) return;
  if (stylesDepth_ >= 0) {
    dataStyles_.Start(name, attrs);
    return;
  }
  if (name.uri == kOffice && (name.local == "automatic-styles" || name.local == "styles") && tableDepth_ < 0) {
    stylesDepth_ = depth_;
    return;
  }

  if (cellDepth_ >= 0) {
    // Inside a cell only its paragraphs count; notes, shapes, nested tables and ruby annotations are no value.
    if (name.uri == kText) {
      if (name.local == "p" || name.local == "h") {
        if (paragraphs_++ > 0 && !stringValueGiven_) text_.push_back(u'\n');
        ++paragraphDepth_;
      } else if (name.local == "s") {
        if (paragraphDepth_ > 0) AppendSpaces(Repeat(XmlStream::Attr(attrs, kText, "c")));
      } else if (name.local == "tab") {
        if (paragraphDepth_ > 0 && !stringValueGiven_) text_.push_back(u'\t');
      } else if (name.local == "line-break") {
        if (paragraphDepth_ > 0 && !stringValueGiven_) text_.push_back(u'\n');
      } else if (name.local == "note" || name.local == "ruby-text" || name.local == "tracked-changes") {
        Skip();
      }
      return;  // span, a, ruby-base and the like: their text joins the paragraph
    }
    Skip();  // office:annotation, draw:frame, table:table, ...
    return;
  }

  if (name.uri == kTable) {
    if (name.local == "table") {
      // Only the spreadsheet's own children are sheets: the tables of DDE link caches, shapes and cells are not.
      if (spreadsheetDepth_ >= 0 && tableDepth_ < 0 && depth_ == spreadsheetDepth_ + 1)
        StartTable(attrs);
      else
        Skip();
    } else if (tableDepth_ < 0) {
      if (name.local == "null-date" && spreadsheetDepth_ >= 0) {
        const char* v = XmlStream::Attr(attrs, kTable, "date-value");
        if (v && std::string_view(v).substr(0, 10) == "1904-01-01" && tableCount_ == 0) {
          date1904_ = true;
          sink_.SetDate1904(true);
        }
      }
    } else if (name.local == "table-row") {
      if (rowDepth_ < 0) {
        EnsureSheet();
        rowDepth_ = depth_;
        rowRepeat_ = Repeat(XmlStream::Attr(attrs, kTable, "number-rows-repeated"));
        column_ = 1;
        rowCells_.clear();
      }
    } else if (name.local == "table-cell") {
      if (rowDepth_ >= 0)
        StartCell(attrs);
      else
        Skip();
    } else if (name.local == "table-column") {
      // Columns come before the rows, in order, also inside column groups; a cell without a style of its own
      // has its column's.
      const int64_t n = Repeat(XmlStream::Attr(attrs, kTable, "number-columns-repeated"));
      if (const char* style = XmlStream::Attr(attrs, kTable, "default-cell-style-name"))
        columnStyles_.push_back({nextColumnOfStyles_, nextColumnOfStyles_ + n - 1, style});
      nextColumnOfStyles_ = std::min<int64_t>(nextColumnOfStyles_ + n, int64_t{1} << 40);
    } else if (name.local == "covered-table-cell") {
      // A cell hidden under a merged area holds its place; its content, if any, is no value the application
      // keeps (only the merged area's first cell has one), and LibreOffice drops it on export as well.
      if (rowDepth_ >= 0) column_ += Repeat(XmlStream::Attr(attrs, kTable, "number-columns-repeated"));
      Skip();
    } else if (name.local == "table-source") {
      // The cached copy of another file's sheet behind an external reference ('file:///...'#Sheet) is hidden
      // from the user and no sheet of this workbook.
      if (IsExternalCacheName(tableName_))
        DropTable();
      else
        Skip();
    } else if (name.local == "shapes" || name.local == "scenario" || name.local == "dde-source" ||
               name.local == "named-expressions") {
      Skip();
    }
    return;
  }
  if (name.uri == kOffice) {
    if (name.local == "spreadsheet") {
      if (spreadsheetDepth_ < 0) spreadsheetDepth_ = depth_;
      sawSpreadsheet_ = true;
    } else if (name.local == "annotation" || name.local == "forms" || name.local == "event-listeners") {
      Skip();
    }
    return;
  }
  // Shapes anchored to the sheet (draw:frame with text boxes) are no cells.
  if (tableDepth_ >= 0) Skip();
}

void OdsContentHandler::EndElement(const XmlName& name) {
  if (stylesDepth_ >= 0) {
    if (depth_ == stylesDepth_)
      stylesDepth_ = -1;
    else
      dataStyles_.End(name);
    --depth_;
    return;
  }
  if (skipDepth_ >= 0) {
    if (depth_ == skipDepth_) {
      skipDepth_ = -1;
      if (depth_ == tableDepth_) {  // a dropped table
        tableDepth_ = -1;
        sheet_ = -1;
      }
    }
    --depth_;
    return;
  }
  if (depth_ == cellDepth_) {
    EndCell();
  } else if (cellDepth_ >= 0) {
    if (Is(name, kText, "p") || Is(name, kText, "h")) --paragraphDepth_;
  } else if (depth_ == rowDepth_) {
    EndRow();
  } else if (depth_ == tableDepth_) {
    EnsureSheet();
    tableDepth_ = -1;
    sheet_ = -1;
  } else if (depth_ == spreadsheetDepth_) {
    spreadsheetDepth_ = -1;
  }
  --depth_;
}

void OdsContentHandler::CharacterData(std::string_view text) {
  if (stylesDepth_ >= 0 && skipDepth_ < 0) {
    dataStyles_.Text(text);
    return;
  }
  if (skipDepth_ >= 0 || cellDepth_ < 0 || paragraphDepth_ <= 0 || stringValueGiven_) return;
  AppendUtf8(text_, text);
}

void OdsContentHandler::StartTable(const char** attrs) {
  tableDepth_ = depth_;
  ++tableCount_;
  const char* name = XmlStream::Attr(attrs, kTable, "name");
  tableName_ = name ? name : "";
  sheet_ = -1;
  row_ = 1;
  columnStyles_.clear();
  nextColumnOfStyles_ = 1;
}

// The sheet is added at its first row, once the elements that may say the table is no sheet have passed.
void OdsContentHandler::EnsureSheet() {
  if (sheet_ >= 0) return;
  tavrin::Text sheetName = FromUtf8(tableName_);
  if (sheetName.empty()) sheetName = FromUtf8("Sheet" + std::to_string(tableCount_));
  sheet_ = sink_.AddSheet(sheetName, SheetKind::Worksheet);
}

void OdsContentHandler::DropTable() { skipDepth_ = tableDepth_; }

void OdsContentHandler::StartCell(const char** attrs) {
  cellDepth_ = depth_;
  cell_ = RowCell{};
  cell_.column = column_;
  cell_.repeat = Repeat(XmlStream::Attr(attrs, kTable, "number-columns-repeated"));
  cell_.kind = Value::None;
  stringValueGiven_ = false;
  logicalFormula_ = false;
  paragraphDepth_ = 0;
  paragraphs_ = 0;
  text_.clear();

  const char* style = XmlStream::Attr(attrs, kTable, "style-name");
  if (!style) {
    for (const ColumnStyle& c : columnStyles_) {
      if (c.first <= column_ && column_ <= c.last) style = c.style.c_str();
    }
  }
  cell_.format = style ? dataStyles_.FormatOfCellStyle(style, sink_) : 0;
  // Only a book read to be shown keeps formulas; a search's reads convert none.
  if (keepFormulas_) StartFormula(attrs);

  const char* type = XmlStream::Attr(attrs, kOffice, "value-type");
  const char* calcType = XmlStream::Attr(attrs, kCalcExt, "value-type");
  errorType_ = calcType && std::strcmp(calcType, "error") == 0;
  if (!type) return;
  const std::string_view t(type);
  if (t == "float" || t == "percentage" || t == "currency") {
    if (auto v = Number(XmlStream::Attr(attrs, kOffice, "value"))) {
      cell_.kind = Value::Number;
      cell_.number = *v;
      logicalFormula_ = IsLogicalFormula(XmlStream::Attr(attrs, kTable, "formula"));
    }
  } else if (t == "date") {
    const char* v = XmlStream::Attr(attrs, kOffice, "date-value");
    if (auto serial = v ? IsoDateToSerial(v, date1904_) : std::nullopt) {
      cell_.kind = Value::Date;
      cell_.number = *serial;
    }
  } else if (t == "time") {
    const char* v = XmlStream::Attr(attrs, kOffice, "time-value");
    if (auto days = v ? IsoDurationToDays(v) : std::nullopt) {
      cell_.kind = Value::Date;
      cell_.number = *days;
    }
  } else if (t == "boolean") {
    const char* v = XmlStream::Attr(attrs, kOffice, "boolean-value");
    if (v) {
      const std::string_view b(v);
      cell_.kind = Value::Boolean;
      cell_.flag = b == "true" || b == "1";
    }
  } else if (t == "string") {
    cell_.kind = Value::String;
    // An error result keeps an empty string-value beside the error's text; the text is the value.
    const char* v = errorType_ ? nullptr : XmlStream::Attr(attrs, kOffice, "string-value");
    if (v) {
      stringValueGiven_ = true;
      AppendUtf8(text_, v);
    }
  }
}

void OdsContentHandler::AppendSpaces(int64_t count) {
  if (stringValueGiven_) return;
  const size_t room = text_.size() < kMaxCellChars ? kMaxCellChars - text_.size() : 0;
  text_.append(static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(room))), u' ');
}

void OdsContentHandler::StartFormula(const char** attrs) {
  const char* text = XmlStream::Attr(attrs, kTable, "formula");
  if (!text) return;
  auto shown = formula::FromOpenFormula(text, &externalBooks_);
  if (!shown || shown->empty()) return;
  // The first cell of a matrix holds the formula of every cell it spans, as the application's array formula.
  const char* columns = XmlStream::Attr(attrs, kTable, "number-matrix-columns-spanned");
  const char* rows = XmlStream::Attr(attrs, kTable, "number-matrix-rows-spanned");
  if (columns || rows) {
    cell_.matrixColumns = static_cast<int32_t>(std::min<int64_t>(Repeat(columns), kColumns));
    cell_.matrixRows = static_cast<int32_t>(std::min<int64_t>(Repeat(rows), kRows));
  }
  formulas_.push_back(std::move(*shown));
  cell_.formula = static_cast<uint32_t>(formulas_.size());
}

void OdsContentHandler::EndCell() {
  cellDepth_ = -1;
  paragraphDepth_ = 0;
  column_ += cell_.repeat;
  // LibreOffice stores the result of a logical formula such as =TRUE() as the number 1 or 0 and shows it as TRUE
  // or FALSE; the application, which recalculates, sees a logical value.
  if (cell_.kind == Value::Number && (cell_.number == 0 || cell_.number == 1)) {
    const auto logical = LogicalText(text_);
    if (logicalFormula_ || (logical && *logical == (cell_.number == 1))) {
      cell_.kind = Value::Boolean;
      cell_.flag = cell_.number == 1;
    }
  }
  // A value whose attribute was missing or unreadable shows its text, as does a cell of no value type.
  if (cell_.kind == Value::None || cell_.kind == Value::String) {
    if (text_.empty()) return;
    if (errorType_) {
      if (auto code = ErrorCode(text_)) {
        cell_.kind = Value::Error;
        cell_.error = *code;
      }
    }
    if (cell_.kind != Value::Error) {
      cell_.kind = Value::String;
      cell_.stringId = sink_.AddString(text_);
    }
  }
  if (row_ <= kRows && cell_.column <= kColumns) {
    Write(row_, cell_);
    if (rowRepeat_ > 1) rowCells_.push_back(cell_);
  }
}

void OdsContentHandler::EndRow() {
  rowDepth_ = -1;
  const int64_t extra = std::min<int64_t>(rowRepeat_ - 1, kRows - row_);
  // Refuse a row repeated past the budget at once, before gigabytes of cells are made only to be thrown away.
  if (extra > 0 && !rowCells_.empty()) {
    uint64_t perRow = 0;
    for (const RowCell& cell : rowCells_)
      perRow += static_cast<uint64_t>(std::min<int64_t>(cell.column + cell.repeat - 1, kColumns) - cell.column + 1);
    if (perRow > 0 &&
        static_cast<uint64_t>(extra) > (limits_.maxCells - std::min(limits_.maxCells, cellsWritten_)) / perRow)
      throw ReadError(CountPassed("too many cells", limits_.maxCells), ReadFailure::TooLarge);
  }
  for (int64_t r = 1; r <= extra && !rowCells_.empty(); ++r)
    for (const RowCell& cell : rowCells_) Write(row_ + r, cell);
  rowCells_.clear();
  formulas_.clear();
  row_ += rowRepeat_;
  if (row_ > (int64_t{1} << 40)) row_ = int64_t{1} << 40;
}

void OdsContentHandler::Write(int64_t row, const RowCell& cell) {
  const int64_t last = std::min<int64_t>(cell.column + cell.repeat - 1, kColumns);
  for (int64_t c = cell.column; c <= last; ++c) {
    if (++cellsWritten_ > limits_.maxCells)
      throw ReadError(CountPassed("too many cells", limits_.maxCells), ReadFailure::TooLarge);
    const auto r = static_cast<int32_t>(row);
    const auto col = static_cast<int32_t>(c);
    switch (cell.kind) {
      case Value::Number: sink_.SetNumber(sheet_, r, col, cell.number, false, cell.format); break;
      case Value::Date: sink_.SetNumber(sheet_, r, col, cell.number, true, cell.format); break;
      case Value::Boolean: sink_.SetBoolean(sheet_, r, col, cell.flag); break;
      case Value::String: sink_.SetString(sheet_, r, col, cell.stringId, cell.format); break;
      case Value::Error: sink_.SetError(sheet_, r, col, cell.error); break;
      case Value::None: break;
    }
    if (cell.formula == 0) continue;
    if (cell.matrixRows > 0)
      sink_.SetArrayFormula(sheet_, r, col, r + cell.matrixRows - 1, col + cell.matrixColumns - 1,
                            formulas_[cell.formula - 1]);
    else
      sink_.SetFormula(sheet_, r, col, formulas_[cell.formula - 1]);
  }
}

}  // namespace tavrin::engine
