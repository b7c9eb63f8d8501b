#pragma once
// The spreadsheet body of an OpenDocument document, read as a stream of XML events: the content.xml of a packaged
// .ods, or the whole of a flat .fods (whose root is office:document). Only the body's tables are read; styles,
// settings and shapes are passed over.
#include <cstdint>
#include <string>
#include <vector>

#include "base/limits.h"
#include "data_styles.h"
#include "engine/formula/open_formula.h"
#include "engine/model/book_sink.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {

class OdsContentHandler final : public XmlHandler {
 public:
  OdsContentHandler(BookSink& sink, const Limits& limits);

  void StartElement(const XmlName& name, const char** attrs) override;
  void EndElement(const XmlName& name) override;
  void CharacterData(std::string_view text) override;

  // Whether an office:spreadsheet body was met: a text document or a drawing has none.
  bool SawSpreadsheet() const { return sawSpreadsheet_; }

 private:
  enum class Value : uint8_t { None, Number, Date, Boolean, String, Error };
  // A cell of the current row kept for the row's repetitions.
  struct RowCell {
    int64_t column;
    int64_t repeat;
    Value kind;
    bool flag;       // Boolean
    uint16_t error;  // Error
    uint32_t stringId;
    double number;
    uint16_t format;   // the book's id of the cell's number format
    uint32_t formula;  // 1 + the index of its formula's text in formulas_, or 0 (only a book that keeps formulas)
    int32_t matrixRows, matrixColumns;  // the range a matrix (array) formula spans from the cell; 0 for none
  };

  void Skip() { skipDepth_ = depth_; }
  void StartTable(const char** attrs);
  void EnsureSheet();
  void DropTable();
  void StartCell(const char** attrs);
  void StartFormula(const char** attrs);
  void EndCell();
  void EndRow();
  void Write(int64_t row, const RowCell& cell);
  void AppendSpaces(int64_t count);

  BookSink& sink_;
  Limits limits_;
  uint64_t cellsWritten_ = 0;

  // The data styles, and the cell style of each column (table:default-cell-style-name) of the current table.
  OdsDataStyles dataStyles_;
  int stylesDepth_ = -1;  // office:automatic-styles or office:styles
  struct ColumnStyle {
    int64_t first, last;
    std::string style;
  };
  std::vector<ColumnStyle> columnStyles_;
  int64_t nextColumnOfStyles_ = 1;

  int depth_ = 0;
  int skipDepth_ = -1;  // depth of the element whose subtree is passed over, or -1
  int spreadsheetDepth_ = -1;
  bool sawSpreadsheet_ = false;
  bool date1904_ = false;
  int32_t tableCount_ = 0;

  int tableDepth_ = -1;
  int32_t sheet_ = -1;  // -1 until the table's first row
  std::string tableName_;
  int64_t row_ = 1;  // the next row's number

  int rowDepth_ = -1;
  int64_t rowRepeat_ = 1;
  int64_t column_ = 1;  // the next cell's column
  std::vector<RowCell> rowCells_;

  int cellDepth_ = -1;
  RowCell cell_{};
  bool stringValueGiven_ = false;
  bool errorType_ = false;
  bool logicalFormula_ = false;
  bool keepFormulas_;           // the sink keeps formulas: asked once, not for every cell
  std::vector<Text> formulas_;  // the current row's formulas in the application's text
  formula::ExternalBooks externalBooks_;
  int paragraphDepth_ = 0;
  int paragraphs_ = 0;
  tavrin::Text text_;
};

}  // namespace tavrin::engine
