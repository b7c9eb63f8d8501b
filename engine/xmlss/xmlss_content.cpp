#include "xmlss_content.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "engine/ods/iso_datetime.h"
#include "engine/xmlss/date_format.h"

namespace tavrin::engine {

namespace {

constexpr std::string_view kExcelNs = "urn:schemas-microsoft-com:office:excel";
constexpr int64_t kRows = 65536;
constexpr int64_t kColumns = 256;

// Elements of the workbook's own namespace; some writers leave the namespace out altogether.
bool Ss(const XmlName& n) { return n.uri == kSpreadsheetNs || n.uri.empty(); }

// A positive integer attribute, or nullopt.
std::optional<int64_t> Positive(const char* value) {
  if (!value) return std::nullopt;
  std::string_view s(value);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || n < 1) return std::nullopt;
  return std::min<int64_t>(n, int64_t{1} << 40);
}

int64_t NonNegative(const char* value) {
  if (!value) return 0;
  std::string_view s(value);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || n < 0) return 0;
  return std::min<int64_t>(n, int64_t{1} << 40);
}

std::optional<double> Number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<uint16_t> ErrorCode(std::string_view s) {
  static constexpr struct {
    std::string_view text;
    uint16_t code;
  } kErrors[] = {
      {"#NULL!", 0},  {"#DIV/0!", 7}, {"#VALUE!", 15}, {"#REF!", 23},
      {"#NAME?", 29}, {"#NUM!", 36},  {"#N/A", 42},    {"#GETTING_DATA", 43},
  };
  for (const auto& e : kErrors)
    if (s == e.text) return e.code;
  return std::nullopt;
}

}  // namespace

XmlssContentHandler::XmlssContentHandler(BookSink& sink, const Limits& limits) : sink_(sink), limits_(limits) {}

void XmlssContentHandler::StartElement(const XmlName& name, const char** attrs) {
  ++depth_;
  if (skipDepth_ >= 0) return;
  if (dataDepth_ >= 0) return;  // markup inside Data (<Font>, <B>, ...): its text joins the value

  if (cellDepth_ >= 0) {
    if (Ss(name) && name.local == "Data") {
      dataDepth_ = depth_;
      data_.clear();
      const char* t = XmlStream::Attr(attrs, kSpreadsheetNs, "Type");
      if (!t) t = XmlStream::Attr(attrs, "Type");
      const std::string_view type = t ? t : "";
      type_ = type == "String"     ? DataType::String
              : type == "Number"   ? DataType::Number
              : type == "DateTime" ? DataType::DateTime
              : type == "Boolean"  ? DataType::Boolean
              : type == "Error"    ? DataType::Error
                                   : DataType::None;
    } else {
      Skip();  // Comment, PhoneticText, SmartTags: no part of the value
    }
    return;
  }

  if (name.uri == kExcelNs && name.local == "Date1904" && sheetCount_ == 0) {
    inDate1904_ = true;
    data_.clear();
    return;
  }
  if (name.uri == kExcelNs && name.local == "ExcelWorkbook") return;  // holds Date1904
  if (!Ss(name)) {
    Skip();  // WorksheetOptions, PivotTable, ... of other namespaces
    return;
  }

  const std::string_view local = name.local;
  if (local == "Style") {
    const char* id = XmlStream::Attr(attrs, "ID");
    styleId_ = id ? id : "";
    Style& style = styles_[styleId_];
    if (const char* parent = XmlStream::Attr(attrs, "Parent")) style.parent = parent;
  } else if (local == "NumberFormat") {
    if (!styleId_.empty()) {
      const char* format = XmlStream::Attr(attrs, "Format");
      Style& style = styles_[styleId_];
      style.format = format ? format : "General";
      style.hasFormat = true;
    }
  } else if (local == "Worksheet") {
    if (dateStyles_.empty() && !styles_.empty()) ResolveStyles();
    ++sheetCount_;
    const char* n = XmlStream::Attr(attrs, "Name");
    tavrin::Text sheetName = n ? FromUtf8(n) : tavrin::Text();
    if (sheetName.empty()) sheetName = FromUtf8("Sheet" + std::to_string(sheetCount_));
    sheet_ = sink_.AddSheet(sheetName, SheetKind::Worksheet);
    tableDepth_ = -1;
  } else if (local == "Table") {
    if (sheet_ >= 0 && tableDepth_ < 0) {
      tableDepth_ = depth_;
      nextRow_ = 1;
    } else {
      Skip();
    }
  } else if (local == "Row") {
    if (tableDepth_ < 0) return Skip();
    row_ = Positive(XmlStream::Attr(attrs, "Index")).value_or(nextRow_);
    nextRow_ = row_ + 1 + NonNegative(XmlStream::Attr(attrs, "Span"));
    nextColumn_ = 1;
  } else if (local == "Cell") {
    if (tableDepth_ < 0 || row_ < 1) return Skip();
    cellDepth_ = depth_;
    column_ = Positive(XmlStream::Attr(attrs, "Index")).value_or(nextColumn_);
    nextColumn_ = column_ + 1 + NonNegative(XmlStream::Attr(attrs, "MergeAcross"));
    const char* style = XmlStream::Attr(attrs, "StyleID");
    const StyleFormat format = FormatOfStyle(style ? style : "Default");
    cellDate_ = format.date;
    cellFormat_ = format.format;
    type_ = DataType::None;
    data_.clear();
  }
}

void XmlssContentHandler::EndElement(const XmlName& name) {
  if (skipDepth_ >= 0) {
    if (depth_ == skipDepth_) skipDepth_ = -1;
    --depth_;
    return;
  }
  if (depth_ == dataDepth_) {
    dataDepth_ = -1;
  } else if (dataDepth_ >= 0) {
    // closing markup inside Data
  } else if (depth_ == cellDepth_) {
    cellDepth_ = -1;
    EndCell();
  } else if (depth_ == tableDepth_) {
    tableDepth_ = -1;
  } else if (inDate1904_ && name.local == "Date1904") {
    inDate1904_ = false;
    if (data_.find("False") == std::string::npos && data_.find("0") == std::string::npos) {
      date1904_ = true;
      sink_.SetDate1904(true);
    }
  } else if (Ss(name) && name.local == "Styles") {
    ResolveStyles();
  } else if (Ss(name) && name.local == "Worksheet") {
    sheet_ = -1;
  }
  --depth_;
}

void XmlssContentHandler::CharacterData(std::string_view text) {
  if (skipDepth_ >= 0) return;
  if (dataDepth_ >= 0 || inDate1904_) data_.append(text);
}

void XmlssContentHandler::ResolveStyles() {
  dateStyles_.clear();
  for (const auto& [id, style] : styles_) {
    // Follow the Parent chain to the nearest style that names a format; a loop or a missing parent ends it.
    const Style* s = &style;
    for (int hops = 0; s && !s->hasFormat && !s->parent.empty() && hops < 64; ++hops) {
      auto it = styles_.find(s->parent);
      s = it == styles_.end() ? nullptr : &it->second;
    }
    StyleFormat& f = dateStyles_[id];
    f.date = s && s->hasFormat && IsDateNumberFormat(s->format);
    if (s && s->hasFormat) {
      const std::string code = NumberFormatCode(s->format);
      if (!code.empty()) f.format = sink_.AddFormat(FromUtf8(code));
    }
  }
}

XmlssContentHandler::StyleFormat XmlssContentHandler::FormatOfStyle(std::string_view id) const {
  auto it = dateStyles_.find(id);
  return it != dateStyles_.end() ? it->second : StyleFormat{};
}

void XmlssContentHandler::EndCell() {
  if (type_ == DataType::None || row_ > kRows || column_ > kColumns) return;
  if (++cellsWritten_ > limits_.maxCells)
    throw ReadError(CountPassed("too many cells", limits_.maxCells), ReadFailure::TooLarge);
  const auto r = static_cast<int32_t>(row_);
  const auto c = static_cast<int32_t>(column_);
  switch (type_) {
    case DataType::Number:
      if (auto v = Number(data_)) return sink_.SetNumber(sheet_, r, c, *v, cellDate_, cellFormat_);
      break;
    case DataType::DateTime:
      if (auto v = IsoDateToSerial(data_, date1904_)) return sink_.SetNumber(sheet_, r, c, *v, true, cellFormat_);
      break;
    case DataType::Boolean: {
      const std::string_view b(data_);
      if (b == "1" || b == "0" || b == "true" || b == "false" || b == "TRUE" || b == "FALSE")
        return sink_.SetBoolean(sheet_, r, c, b == "1" || b == "true" || b == "TRUE");
      break;
    }
    case DataType::Error:
      if (auto code = ErrorCode(data_)) return sink_.SetError(sheet_, r, c, *code);
      break;
    default: break;
  }
  // Strings, and values of other types that do not read as their type, are shown as their text.
  if (data_.empty()) return;
  text_.clear();
  AppendUtf8(text_, data_);
  sink_.SetText(sheet_, r, c, text_, type_ == DataType::String ? cellFormat_ : uint16_t{0});
}

}  // namespace tavrin::engine
