#include "sheet_part.h"

#include <charconv>
#include <string>

#include "cell_values.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"
#include "ooxml_text.h"

namespace tavrin::engine {

namespace {

// Thrown at </sheetData> to stop the parse: what follows (merged cells, drawings, extensions) holds no values.
struct SheetDataDone {};

enum class CellType : uint8_t { Number, Shared, Boolean, Error, FormulaString, Inline, Date };

CellType TypeOf(const char* t) {
  switch (t[0]) {
    case 's': return t[1] == '\0' ? CellType::Shared : t[1] == 't' ? CellType::FormulaString : CellType::Number;
    case 'b': return CellType::Boolean;
    case 'e': return CellType::Error;
    case 'i': return CellType::Inline;
    case 'd': return CellType::Date;
    default: return CellType::Number;
  }
}

// Attribute names without a prefix arrive bare from the namespace-aware parser.
bool NameIs(const char* name, char c) { return name[0] == c && name[1] == '\0'; }

uint32_t ParseUnsigned(std::string_view s, uint32_t fallback) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : fallback;
}

class SheetHandler final : public XmlHandler {
 public:
  explicit SheetHandler(const SheetContext& context) : c_(context) {}

  void StartElement(const XmlName& name, const char** attrs) override {
    ++depth_;
    const std::string_view local = name.local;
    if (sheetDataDepth_ == 0) {
      if (local == "sheetData" && depth_ == 2) sheetDataDepth_ = depth_;
      return;
    }
    const int level = depth_ - sheetDataDepth_;
    if (level == 1) {
      if (local == "row") StartRow(attrs);
    } else if (level == 2) {
      if (local == "c") StartCell(attrs);
    } else if (level == 3) {
      if (local == "v") {
        collect_ = Collect::Value;
        hasValue_ = true;
        value_.clear();
      } else if (local == "is") {
        inInline_ = true;
        hasInline_ = true;
        inline_.clear();
      }
    } else if (inInline_) {
      // <is><t> or <is><r><t>; the <t> of a phonetic run <rPh> is left out.
      if (local == "rPh") {
        inPhonetic_ = true;
      } else if (local == "t" && !inPhonetic_) {
        collect_ = Collect::Inline;
      }
    }
  }

  void EndElement(const XmlName& name) override {
    const int level = depth_ - sheetDataDepth_;
    --depth_;
    if (sheetDataDepth_ == 0) return;
    if (level == 0) throw SheetDataDone{};
    if (level == 2) {
      if (name.local == "c") EndCell();
    } else if (level == 3) {
      collect_ = Collect::None;
      inInline_ = false;
    } else if (inInline_) {
      if (name.local == "rPh") inPhonetic_ = false;
      collect_ = Collect::None;
    }
  }

  void Text(std::string_view text) override {
    if (collect_ == Collect::Value) {
      value_.append(text);
    } else if (collect_ == Collect::Inline) {
      inline_.append(text);
    }
  }

 private:
  enum class Collect : uint8_t { None, Value, Inline };

  void StartRow(const char** attrs) {
    int32_t row = lastRow_ + 1;
    bool numbered = false;
    for (const char** a = attrs; a[0] != nullptr; a += 2) {
      if (NameIs(a[0], 'r')) {
        row = ParseRowNumber(a[1]);  // 0 when it is no row of the sheet
        numbered = true;
      }
    }
    if (!numbered) rowsByPosition_ = true;
    row_ = row;
    if (row > 0) lastRow_ = row;
    lastColumn_ = 0;
  }

  void StartCell(const char** attrs) {
    type_ = CellType::Number;
    style_ = 0;
    hasValue_ = false;
    hasInline_ = false;
    RefParse ref = RefParse::NotAReference;
    int32_t row = 0, column = 0;
    for (const char** a = attrs; a[0] != nullptr; a += 2) {
      const char* n = a[0];
      if (NameIs(n, 'r')) {
        ref = ParseCellRef(a[1], row, column);
      } else if (NameIs(n, 't')) {
        type_ = TypeOf(a[1]);
      } else if (NameIs(n, 's')) {
        style_ = ParseUnsigned(a[1], 0);
      }
    }
    // Without a usable reference the cell is the next one of its row.
    bool refOk = ref == RefParse::Ok;
    if (ref == RefParse::NotAReference) {
      row = row_;
      column = lastColumn_ + 1;
      refOk = row > 0 && column <= 16384;
    }
    // A cell beyond XFD1048576 is dropped, but it still moves the next unreferenced cell on.
    cellRow_ = refOk ? row : 0;
    cellColumn_ = refOk ? column : 0;
    lastColumn_ = refOk ? column : lastColumn_ + 1;
  }

  void EndCell() {
    if (cellRow_ == 0) return;
    const int32_t sheet = c_.sheet;
    if (type_ == CellType::Inline || (hasInline_ && !hasValue_)) {
      // An inline-string cell with neither <is> nor <v> is blank; value_ still holds the previous cell's text.
      if (hasInline_ || hasValue_) SetText(hasInline_ ? inline_ : value_);
      return;
    }
    if (!hasValue_) return;  // a formula without a cached value, or a styled blank
    switch (type_) {
      case CellType::Shared: {
        const uint32_t index = ParseUnsigned(value_, UINT32_MAX);
        if (index >= c_.strings.size()) return;
        const uint32_t id = c_.strings[index];
        if (id != kNoSharedString) c_.sink.SetString(sheet, cellRow_, cellColumn_, id, c_.styles.Of(style_).format);
        return;
      }
      case CellType::Boolean: {
        const std::optional<double> v = ParseNumber(value_);
        if (v) {
          c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, *v != 0);
        } else if (value_ == "true" || value_ == "false") {
          c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, value_ == "true");
        }
        return;
      }
      case CellType::Error:
        if (const std::optional<uint16_t> code = ErrorCode(value_)) {
          c_.sink.SetError(sheet, cellRow_, cellColumn_, *code);
        } else {
          SetText(value_);
        }
        return;
      case CellType::FormulaString:
      case CellType::Inline: SetText(value_); return;
      case CellType::Date:
        if (const std::optional<double> serial = IsoDateSerial(value_, c_.date1904))
          c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *serial, true, c_.styles.Of(style_).format);
        return;
      case CellType::Number:
        if (const std::optional<double> v = ParseNumber(value_)) {
          const CellStyle style = c_.styles.Of(style_);
          c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *v, style.isDate, style.format);
        }
        return;
    }
  }

  void SetText(std::string_view utf8) {
    text_.clear();
    AppendOoxmlText(text_, utf8);
    if (!text_.empty()) c_.sink.SetText(c_.sheet, cellRow_, cellColumn_, text_, c_.styles.Of(style_).format);
  }

 public:
  // A row without a number takes the one after the row before it, which a piece of the part does not know.
  bool RowsNumberedByPosition() const { return rowsByPosition_; }

 private:
  const SheetContext& c_;
  bool rowsByPosition_ = false;
  int depth_ = 0;
  int sheetDataDepth_ = 0;
  int32_t row_ = 0;
  int32_t lastRow_ = 0;
  int32_t lastColumn_ = 0;
  int32_t cellRow_ = 0;
  int32_t cellColumn_ = 0;
  uint32_t style_ = 0;
  CellType type_ = CellType::Number;
  Collect collect_ = Collect::None;
  bool hasValue_ = false;
  bool hasInline_ = false;
  bool inInline_ = false;
  bool inPhonetic_ = false;
  std::string value_;
  std::string inline_;
  tavrin::Text text_;
};

}  // namespace

// The scanner first; when it gives up, a fresh handler (the cells it wrote are written again, with the same values)
// and expat, which gives the exact error if the part is broken.
void ReadSheetPart(const ZipArchive& zip, std::string_view part, const SheetContext& context) {
  if (XmlScannerEnabled()) {
    SheetHandler handler(context);
    XmlScanner scanner(handler);
    bool done = false, gaveUp = false;
    zip.Stream(part, [&](const char* data, size_t size) {
      if (done || gaveUp) return;
      try {
        gaveUp = !scanner.Feed(data, size);
      } catch (const SheetDataDone&) {
        done = true;
      }
    });
    if (!done && !gaveUp) {
      try {
        gaveUp = !scanner.Finish();
      } catch (const SheetDataDone&) {
      }
    }
    if (!gaveUp) return;
  }
  SheetHandler handler(context);
  XmlStream stream(handler);
  bool done = false;
  // After </sheetData> the rest is only inflated, not parsed: the archive's check of the part's bytes comes at
  // its end, and a damaged part must not pass for a good one.
  zip.Stream(part, [&](const char* data, size_t size) {
    if (done) return;
    try {
      stream.Feed(data, size);
    } catch (const SheetDataDone&) {
      done = true;
    }
  });
  if (!done) {
    try {
      stream.Finish();
    } catch (const SheetDataDone&) {
    }
  }
}

bool ParseSheetPiece(std::string_view xml, const SheetContext& context) {
  if (XmlScannerEnabled()) {
    SheetHandler handler(context);
    XmlScanner scanner(handler);
    bool complete = false;
    try {
      complete = scanner.Feed(xml.data(), xml.size()) && scanner.Finish();
    } catch (const SheetDataDone&) {
      complete = true;
    }
    if (complete) return !handler.RowsNumberedByPosition();
  }
  SheetHandler handler(context);
  XmlStream stream(handler);
  try {
    stream.Feed(xml.data(), xml.size());
    stream.Finish();
  } catch (const SheetDataDone&) {
  }
  return !handler.RowsNumberedByPosition();
}

void ParseSheetPart(std::string_view xml, const SheetContext& context) { ParseSheetPiece(xml, context); }

}  // namespace tavrin::engine
