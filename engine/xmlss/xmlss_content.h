#pragma once
// The Workbook element of an XML Spreadsheet 2003 file as a stream of XML events: styles first (for the number
// formats that make a number a date), then each Worksheet's Table of Rows and Cells.
#include <cstdint>
#include <map>
#include <string>

#include "base/limits.h"
#include "engine/model/book_sink.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {

inline constexpr std::string_view kSpreadsheetNs = "urn:schemas-microsoft-com:office:spreadsheet";

class XmlssContentHandler final : public XmlHandler {
 public:
  XmlssContentHandler(BookSink& sink, const Limits& limits);

  void StartElement(const XmlName& name, const char** attrs) override;
  void EndElement(const XmlName& name) override;
  void CharacterData(std::string_view text) override;

 private:
  enum class DataType : uint8_t { None, String, Number, DateTime, Boolean, Error };
  struct Style {
    std::string parent;
    std::string format;
    bool hasFormat = false;
  };

  void Skip() { skipDepth_ = depth_; }
  void ResolveStyles();
  struct StyleFormat {
    bool date = false;
    uint16_t format = 0;  // the book's id
  };
  StyleFormat FormatOfStyle(std::string_view id) const;
  void EndCell();

  BookSink& sink_;
  Limits limits_;
  uint64_t cellsWritten_ = 0;

  int depth_ = 0;
  int skipDepth_ = -1;
  bool date1904_ = false;
  bool inDate1904_ = false;

  // Styles by ss:ID while they are read, then whether each one's (inherited) format is a date format.
  std::map<std::string, Style, std::less<>> styles_;
  std::map<std::string, StyleFormat, std::less<>> dateStyles_;
  std::string styleId_;  // the Style being read

  int32_t sheet_ = -1;
  int32_t sheetCount_ = 0;
  int tableDepth_ = -1;
  int64_t nextRow_ = 1;
  int64_t row_ = 0;
  int64_t nextColumn_ = 1;

  int cellDepth_ = -1;
  int64_t column_ = 0;
  bool cellDate_ = false;
  uint16_t cellFormat_ = 0;
  int dataDepth_ = -1;
  DataType type_ = DataType::None;
  std::string data_;  // the Data element's text, UTF-8
  tavrin::Text text_;
};

}  // namespace tavrin::engine
