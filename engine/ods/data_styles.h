#pragma once
// The data styles of an OpenDocument spreadsheet (number:number-style, number:date-style, ...) turned into the
// number-format codes of the application's language, so that an ODS cell shows its value through the same renderer
// as the cells of every other format. The cell styles (style:style of family table-cell) name their data style.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {

class OdsDataStyles {
 public:
  // The events of the elements inside office:automatic-styles or office:styles.
  void Start(const XmlName& name, const char** attrs);
  void End(const XmlName& name);
  void Text(std::string_view text);

  // The book's format id for a cell of this cell style; 0 (General) for a style without a data style. The code
  // is added to the book when a cell first names the style.
  uint16_t FormatOfCellStyle(std::string_view cellStyle, BookSink& sink);

  // The code of a data style, with the styles its maps apply, for tests; empty when it has none.
  tavrin::Text CodeOf(const std::string& dataStyle) const;

 private:
  struct DataStyle {
    tavrin::Text code;
    std::vector<std::pair<std::string, std::string>> maps;  // condition, applied style
  };

  void Literal(const tavrin::Text& text);

  std::map<std::string, DataStyle, std::less<>> data_;
  std::map<std::string, std::string, std::less<>> cellData_;  // cell style -> data style
  std::map<std::string, uint16_t, std::less<>> formatOfCell_;
  std::string current_;  // the data style being read, or empty
  std::string kind_;     // its element: number-style, date-style, ...
  bool japanese_ = false;
  bool elapsed_ = false;       // a time style that does not wrap at 24 hours
  bool firstTimeUnit_ = true;  // the elapsed unit is the first one
  int textDepth_ = 0;          // inside number:text or number:currency-symbol
  tavrin::Text text_;
};

}  // namespace tavrin::engine
