#include "xmlss_reader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/ods/ods_content.h"
#include "engine/xml/xml_stream.h"
#include "engine/xmlss/xml_transcode.h"
#include "engine/xmlss/xmlss_content.h"

namespace tavrin::engine {

namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// Chooses the parser by the root element and hands it every event, so that the file is parsed once.
class RootDispatch final : public XmlHandler {
 public:
  RootDispatch(BookSink& sink, const Limits& limits) : sink_(sink), limits_(limits) {}

  void StartElement(const XmlName& name, const char** attrs) override {
    if (!target_) {
      if (name.uri == kOfficeNs && name.local == "document") {
        sink_.SetRowCount(1048576);
        sink_.SetColumnCount(16384);
        ods_.emplace(sink_, limits_);
        target_ = &*ods_;
      } else if (name.local == "Workbook" && (name.uri == kSpreadsheetNs || name.uri.empty())) {
        sink_.SetRowCount(65536);
        sink_.SetColumnCount(256);
        xmlss_.emplace(sink_, limits_);
        target_ = &*xmlss_;
      } else {
        throw ReadError("an XML file that holds no workbook", ReadFailure::NotWorkbook);
      }
    }
    target_->StartElement(name, attrs);
  }
  void EndElement(const XmlName& name) override {
    if (target_) target_->EndElement(name);
  }
  void CharacterData(std::string_view text) override {
    if (target_) target_->CharacterData(text);
  }

  bool Chosen() const { return target_ != nullptr; }
  bool IsFlatOds() const { return ods_.has_value(); }
  bool SawSpreadsheet() const { return ods_ && ods_->SawSpreadsheet(); }

 private:
  BookSink& sink_;
  Limits limits_;
  std::optional<OdsContentHandler> ods_;
  std::optional<XmlssContentHandler> xmlss_;
  XmlHandler* target_ = nullptr;
};

}  // namespace

void ReadXmlSpreadsheet(ByteView file, BookSink& sink, const Limits& limits) {
  const std::optional<std::string> utf8 = TranscodeLegacyXml(file);
  if (utf8) file = ByteView(reinterpret_cast<const uint8_t*>(utf8->data()), utf8->size());
  RootDispatch dispatch(sink, limits);
  XmlStream xml(dispatch);
  constexpr size_t kChunk = size_t{1} << 20;
  for (size_t at = 0; at < file.size(); at += kChunk) {
    const size_t n = std::min(kChunk, file.size() - at);
    xml.Feed(reinterpret_cast<const char*>(file.data() + at), n);
  }
  xml.Finish();
  if (!dispatch.Chosen()) throw ReadError("an XML file that holds no workbook", ReadFailure::NotWorkbook);
  if (dispatch.IsFlatOds() && !dispatch.SawSpreadsheet())
    throw ReadError("an OpenDocument file that holds no spreadsheet", ReadFailure::NotWorkbook);
}

}  // namespace tavrin::engine
