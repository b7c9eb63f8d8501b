#pragma once
// Where a worksheet cell's meaning is decided: its type, style and value become one call of the book's sink. Both
// readers of a sheet's rows, the events of a parser (sheet_events.h) and the direct reader of the bytes
// (sheet_rows.h), only gather what a row and a cell hold, and write them here.
#include <cstdint>
#include <string_view>

#include "base/attributes.h"
#include "base/text.h"
#include "cell_values.h"
#include "sheet_part.h"

namespace tavrin::engine {

enum class CellType : uint8_t { Number, Shared, Boolean, Error, FormulaString, Inline, Date };

// The type a cell's t attribute names; anything else is a number.
inline CellType TypeOf(std::string_view t) {
  if (t.empty()) return CellType::Number;
  switch (t[0]) {
    case 's': return t.size() == 1 ? CellType::Shared : t[1] == 't' ? CellType::FormulaString : CellType::Number;
    case 'b': return CellType::Boolean;
    case 'e': return CellType::Error;
    case 'i': return CellType::Inline;
    case 'd': return CellType::Date;
    default: return CellType::Number;
  }
}

// A whole number with blanks around it allowed, or fallback.
uint32_t ParseUnsigned(std::string_view s, uint32_t fallback);

// What a cell's start tag says, gathered from its attributes one at a time.
struct CellStart {
  CellType type = CellType::Number;
  uint32_t style = 0;
  bool hasRef = false;
  std::string_view ref;

  // An attribute by its name as the parser gives it: a prefixed one is none of the cell's.
  void Take(std::string_view name, std::string_view value) {
    if (name.size() != 1) return;
    if (name[0] == 'r') {
      ref = value;
      hasRef = true;
    } else if (name[0] == 't') {
      type = TypeOf(value);
    } else if (name[0] == 's') {
      style = ParseUnsigned(value, 0);
    }
  }
};

// The attributes of an <f>: a shared formula's group (t="shared" si="0"), an array formula's range
// (t="array" ref="A1:B2").
struct FormulaTag {
  enum class Kind : uint8_t { Normal, Shared, Array } kind = Kind::Normal;
  uint32_t group = 0;
  std::string_view ref;

  void Take(std::string_view name, std::string_view value) {
    if (name == "t") {
      kind = value == "shared" ? Kind::Shared : value == "array" ? Kind::Array : Kind::Normal;
    } else if (name == "si") {
      group = ParseUnsigned(value, UINT32_MAX);
    } else if (name == "ref") {
      ref = value;
    }
  }
};

class CellWriter {
 public:
  explicit CellWriter(const SheetContext& context) : c_(context) {}

  // A <row>, numbered by its r attribute when it has one; without, it is the one after the row before.
  void StartRow(bool numbered, std::string_view r);

  // A <c> of the row begun last.
  void StartCell(const CellStart& tag) {
    RefParse parsed = RefParse::NotAReference;
    int32_t row = 0, column = 0;
    if (tag.hasRef) parsed = ParseCellRef(tag.ref, row, column);
    StartCellAt(tag.type, tag.style, parsed, row, column);
  }

  // The same with the reference read: row and column are those of an Ok one.
  TAVRIN_ALWAYS_INLINE void StartCellAt(CellType type, uint32_t style, RefParse parsed, int32_t row, int32_t column) {
    type_ = type;
    style_ = style;
    // Without a usable reference the cell is the next one of its row.
    bool refOk = parsed == RefParse::Ok;
    if (parsed == RefParse::NotAReference) {
      row = row_;
      column = lastColumn_ + 1;
      refOk = row > 0 && column <= 16384;
    }
    // A cell beyond XFD1048576 is dropped, but it still moves the next unreferenced cell on.
    cellRow_ = refOk ? row : 0;
    cellColumn_ = refOk ? column : 0;
    lastColumn_ = refOk ? column : lastColumn_ + 1;
  }

  // Whether a cell's <f> is read: only for a sink that keeps formulas.
  bool KeepsFormulas() const { return c_.formulas; }
  // The formula of the cell begun last: the text of its <f> (UTF-8, its XML decoded, empty for a cell that shares
  // the formula of its group's first cell) and its attributes, given before EndCell.
  void SetFormula(std::string_view utf8, const FormulaTag& tag);

  // Whether the cell begun last shows the text of its <is> (which the caller then gives EndCell decoded).
  bool UsesInlineText(bool hasValue, bool hasInline) const {
    return cellRow_ != 0 && hasInline && (type_ == CellType::Inline || !hasValue);
  }

  // Writes the cell begun last from what it held: the text of its <v> (UTF-8, its XML decoded) and the text of its
  // <is> (UTF-16, escapes decoded; read only when UsesInlineText). The two cells of nearly every sheet, inline text
  // and a plain decimal, are written here without a call and a choice among every type.
  TAVRIN_ALWAYS_INLINE void EndCell(bool hasValue, std::string_view value, bool hasInline, TextView inlineText) {
    if (cellRow_ == 0) return;
    if (type_ == CellType::Inline && hasInline) {
      if (!inlineText.empty())
        c_.sink.SetText(c_.sheet, cellRow_, cellColumn_, inlineText, c_.styles.Of(style_).format);
      return;
    }
    if (double plain = 0; type_ == CellType::Number && hasValue && ParsePlainDecimal(value, plain)) {
      const CellStyle cellStyle = c_.styles.Of(style_);
      c_.sink.SetNumber(c_.sheet, cellRow_, cellColumn_, plain, cellStyle.isDate, cellStyle.format);
      return;
    }
    EndOtherCell(hasValue, value, hasInline, inlineText);
  }

  // The row numbering so far, to go back to when a reader gives a row up for the other to read again.
  int32_t RowsSoFar() const { return lastRow_; }
  void RewindRows(int32_t rowsSoFar) { lastRow_ = rowsSoFar; }

  // A row without a number takes the one after the row before it, which a piece of the part does not know.
  bool RowsNumberedByPosition() const { return rowsByPosition_; }

 private:
  void EndOtherCell(bool hasValue, std::string_view value, bool hasInline, TextView inlineText);
  void SetText(std::string_view utf8);

  const SheetContext& c_;
  bool rowsByPosition_ = false;
  int32_t row_ = 0;
  int32_t lastRow_ = 0;
  int32_t lastColumn_ = 0;
  int32_t cellRow_ = 0;
  int32_t cellColumn_ = 0;
  uint32_t style_ = 0;
  CellType type_ = CellType::Number;
  tavrin::Text text_;
};

}  // namespace tavrin::engine
