#include "cell_writer.h"

#include <charconv>
#include <optional>

#include "engine/formula/moved_formula.h"
#include "ooxml_text.h"

namespace tavrin::engine {

uint32_t ParseUnsigned(std::string_view s, uint32_t fallback) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : fallback;
}

void CellWriter::StartRow(bool numbered, std::string_view r) {
  int32_t row = lastRow_ + 1;
  if (numbered)
    row = ParseRowNumber(r);  // 0 when it is no row of the sheet
  else
    rowsByPosition_ = true;
  row_ = row;
  if (row > 0) lastRow_ = row;
  lastColumn_ = 0;
}

// Every cell but the two kinds EndCell writes itself; cellRow_ is not 0.
void CellWriter::EndOtherCell(bool hasValue, std::string_view value, bool hasInline, TextView inlineText) {
  const int32_t sheet = c_.sheet;
  if (type_ == CellType::Inline || (hasInline && !hasValue)) {
    // An inline-string cell with neither <is> nor <v> is blank.
    if (hasInline) {
      if (!inlineText.empty()) c_.sink.SetText(sheet, cellRow_, cellColumn_, inlineText, c_.styles.Of(style_).format);
    } else if (hasValue) {
      SetText(value);
    }
    return;
  }
  if (!hasValue) return;  // a formula without a cached value, or a styled blank
  switch (type_) {
    case CellType::Shared: {
      const uint32_t index = ParseUnsigned(value, UINT32_MAX);
      if (index >= c_.strings.size()) return;
      const uint32_t id = c_.strings[index];
      if (id != kNoSharedString) c_.sink.SetString(sheet, cellRow_, cellColumn_, id, c_.styles.Of(style_).format);
      return;
    }
    case CellType::Boolean: {
      const std::optional<double> v = ParseNumber(value);
      if (v) {
        c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, *v != 0);
      } else if (value == "true" || value == "false") {
        c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, value == "true");
      }
      return;
    }
    case CellType::Error:
      if (const std::optional<uint16_t> code = ErrorCode(value)) {
        c_.sink.SetError(sheet, cellRow_, cellColumn_, *code);
      } else {
        SetText(value);
      }
      return;
    case CellType::FormulaString:
    case CellType::Inline: SetText(value); return;
    case CellType::Date:
      if (const std::optional<double> serial = IsoDateSerial(value, c_.date1904))
        c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *serial, true, c_.styles.Of(style_).format);
      return;
    case CellType::Number:
      if (const std::optional<double> v = ParseNumber(value)) {  // which tries a plain decimal first
        const CellStyle style = c_.styles.Of(style_);
        c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *v, style.isDate, style.format);
      }
      return;
  }
}

void CellWriter::SetFormula(std::string_view utf8, const FormulaTag& tag) {
  if (cellRow_ == 0) return;
  if (utf8.empty() && tag.kind != FormulaTag::Kind::Shared) return;
  text_.clear();
  AppendOoxmlText(text_, utf8);
  // The file keeps the prefixes of newer functions' names (_xlfn.), which the application does not show.
  std::optional<Text> shown;
  if (!text_.empty()) {
    shown = formula::MovedFormula(text_, 0, 0);
    if (!shown) return;
  }
  const TextView text = shown ? TextView(*shown) : TextView();
  switch (tag.kind) {
    case FormulaTag::Kind::Shared: c_.sink.SetSharedFormula(c_.sheet, cellRow_, cellColumn_, tag.group, text); return;
    case FormulaTag::Kind::Array: {
      // The range's last cell, from ref="A1:B2"; a range that does not read is the cell alone.
      int32_t lastRow = cellRow_, lastColumn = cellColumn_;
      const size_t colon = tag.ref.find(':');
      int32_t r = 0, c = 0;
      if (colon != std::string_view::npos && ParseCellRef(tag.ref.substr(colon + 1), r, c) == RefParse::Ok)
        lastRow = r, lastColumn = c;
      c_.sink.SetArrayFormula(c_.sheet, cellRow_, cellColumn_, lastRow, lastColumn, text);
      return;
    }
    case FormulaTag::Kind::Normal: c_.sink.SetFormula(c_.sheet, cellRow_, cellColumn_, text); return;
  }
}

void CellWriter::SetText(std::string_view utf8) {
  text_.clear();
  AppendOoxmlText(text_, utf8);
  if (!text_.empty()) c_.sink.SetText(c_.sheet, cellRow_, cellColumn_, text_, c_.styles.Of(style_).format);
}

}  // namespace tavrin::engine
