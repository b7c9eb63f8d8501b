#pragma once
// The formats hits are written in, by tavrin-find and by the window's saving of its results alike, so that both
// give the same bytes: tab-separated lines for the shell, CSV for the spreadsheet application, JSON Lines for
// scripts.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace tavrin {

enum class Format { Tsv, Csv, Json };

// "tsv", "csv" or "json"; false for anything else.
bool ParseFormat(std::string_view name, Format& format);

// One TSV field: backslash, tab, LF and CR as \\, \t, \n and \r, so that a cell stays one field of one line, and
// every other control character (C0, DEL, C1) as \xHH, so that none reaches a terminal.
std::string TsvField(TextView text);
void AppendTsvField(TextView text, std::string& out);
// One CSV field (RFC 4180): quoted, with quotes doubled, when it holds a comma, a quote, CR or LF.
std::string CsvField(TextView text);
// One JSON string: control characters escaped, every other character as it is in UTF-8.
std::string JsonString(TextView text);

// Turns hits into output text. The hits of a workbook come together and sheet by sheet, so the path is escaped
// once per workbook and the sheet name when it changes, not once per hit.
class HitFormatter {
 public:
  explicit HitFormatter(Format format) : format_(format) {}

  // What comes before the first hit: CSV's byte-order mark and header line, else nothing.
  std::string Header() const;
  // The workbook whose hits follow.
  void BeginBook(TextView path);
  // Appends one hit's line (or record) to out.
  void Hit(TextView sheet, int32_t column, int32_t row, TextView text, std::string& out);

 private:
  std::string Field(TextView text) const;

  Format format_;
  Text sheet_;
  std::string pathField_, sheetField_;
  bool haveSheet_ = false;
};

}  // namespace tavrin
