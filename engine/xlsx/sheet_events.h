#pragma once
// A worksheet's rows read from the events of a parser, expat's or the scanner's: the reference path, which reads
// every row the direct reader (sheet_rows.h) does not take, and the whole part when expat reads it.
#include <string>
#include <string_view>

#include "base/text.h"
#include "cell_writer.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"
#include "sheet_part.h"

namespace tavrin::engine {

class SheetEvents : public XmlHandler {
 public:
  // direct, when not null, reads the rows of <sheetData> where it can: it is told the depth of the rows.
  SheetEvents(CellWriter& cells, XmlDirect* direct, SheetPaths* paths)
      : cells_(cells), direct_(direct), paths_(paths) {}

  void StartElement(const XmlName& name, const char** attrs) override;
  // Stops the parse at </sheetData>: what follows (merged cells, drawings, extensions) holds no values.
  void EndElement(const XmlName& name) override;
  void CharacterData(std::string_view data) override;

 private:
  enum class Collect : uint8_t { None, Value, Inline, Formula };

  CellWriter& cells_;
  XmlDirect* const direct_;
  SheetPaths* const paths_;
  int depth_ = 0;
  int sheetDataDepth_ = 0;
  Collect collect_ = Collect::None;
  bool hasValue_ = false;
  bool hasInline_ = false;
  bool inInline_ = false;
  bool inPhonetic_ = false;
  std::string value_;
  std::string inline_;
  std::string formula_;  // the text of the cell's <f>, when the sink keeps formulas
  FormulaTag formulaTag_;
  tavrin::Text inline16_;
};

}  // namespace tavrin::engine
