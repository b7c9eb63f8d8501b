#pragma once
// The tables of an HTML page, from its tags and text as a tolerant tokenizer meets them: cells are placed as a
// browser lays them out (colspan and rowspan move the columns), their text shown as a browser shows it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

class HtmlTables {
 public:
  HtmlTables(BookSink& sink, const Limits& limits);

  // Walks the whole page once; linear in its length.
  void Read(TextView page);
  int32_t TableCount() const { return tables_; }

 private:
  void CollectSheetNames(TextView comment);
  void StartTag(std::u16string_view name, TextView page, size_t attrsAt, size_t attrsEnd);
  void EndTag(std::u16string_view name);
  void AppendText(TextView text);
  void AppendChar(char16_t c);
  void BlockBreak();
  void StartRow();
  void StartCell(TextView page, size_t attrsAt, size_t attrsEnd);
  void EndCell();

  BookSink& sink_;
  Limits limits_;
  uint64_t cellsWritten_ = 0;
  int32_t tables_ = 0;
  std::vector<tavrin::Text> sheetNames_;  // from the application's own export, in table order

  int tableDepth_ = 0;  // nesting of <table>; 1 is a sheet
  int32_t sheet_ = -1;
  int64_t row_ = 0;  // the current row, 0 before the first
  bool rowOpen_ = false;
  int64_t column_ = 1;              // the next free column candidate
  std::vector<int64_t> busyUntil_;  // per column (index 0 = column 1): the last row a rowspan holds it

  bool cellOpen_ = false;
  int cellTableDepth_ = 0;
  int64_t cellRow_ = 0, cellColumn_ = 0;
  bool cellNumberGiven_ = false;  // x:num with a value
  bool cellText_ = false;         // x:str
  double cellNumber_ = 0;
  tavrin::Text text_;
  bool pendingSpace_ = false;
  bool pendingBreak_ = false;
};

}  // namespace tavrin::engine
