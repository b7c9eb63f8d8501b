#include "ods_reader.h"

#include <string>
#include <string_view>

#include "engine/ods/ods_content.h"
#include "engine/xml/xml_stream.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

namespace {

// Whether the manifest gives any member encryption data. A password-protected package keeps its content.xml as
// ciphertext, which would otherwise surface as a puzzling "damaged XML" message.
bool IsEncrypted(const ZipArchive& zip) {
  const auto manifest = zip.Find("META-INF/manifest.xml");
  if (!manifest) return false;
  constexpr std::string_view kMark = "encryption-data";
  std::string window;  // the tail of the previous chunk, so that a mark split between chunks is still seen
  bool found = false;
  zip.Stream(*manifest, [&](const char* data, size_t size) {
    if (found) return;
    window.append(data, size);
    if (window.find(kMark) != std::string::npos)
      found = true;
    else if (window.size() > kMark.size())
      window.erase(0, window.size() - kMark.size());
  });
  return found;
}

}  // namespace

void ReadOds(ByteView file, BookSink& sink, const Limits& limits) {
  ZipArchive zip(file, limits);
  ReadOdsArchive(zip, sink, limits);
}

void ReadOdsArchive(const ZipArchive& zip, BookSink& sink, const Limits& limits) {
  if (IsEncrypted(zip)) throw ReadError("the workbook is encrypted (password protected)", ReadFailure::Encrypted);
  const auto content = zip.Find("content.xml");
  if (!content) throw ReadError("an OpenDocument file without content.xml", ReadFailure::NotWorkbook);

  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  OdsContentHandler handler(sink, limits);
  // The common data styles, which cells name as well as the content's own automatic ones, are in styles.xml.
  if (const auto styles = zip.Find("styles.xml")) {
    XmlStream stylesXml(handler);
    zip.Stream(*styles, [&](const char* data, size_t size) { stylesXml.Feed(data, size); });
    stylesXml.Finish();
  }
  XmlStream xml(handler);
  zip.Stream(*content, [&](const char* data, size_t size) { xml.Feed(data, size); });
  xml.Finish();
  if (!handler.SawSpreadsheet())
    throw ReadError("an OpenDocument file that holds no spreadsheet", ReadFailure::NotWorkbook);
}

}  // namespace tavrin::engine
