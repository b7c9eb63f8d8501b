#include "open_book.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>
#include <vector>

#include "engine/zip/zip_archive.h"
#include "engine/opc/workbook_package.h"
#if TAVRIN_HAVE_XLSX
#include "engine/xlsx/xlsx_reader.h"
#endif
#if TAVRIN_HAVE_XLSB
#include "engine/xlsb/xlsb_reader.h"
#endif
#if TAVRIN_HAVE_XLS
#include "engine/xls/xls_reader.h"
#endif
#if TAVRIN_HAVE_ODS
#include "engine/ods/ods_reader.h"
#endif
#if TAVRIN_HAVE_XMLSS
#include "engine/xmlss/xmlss_reader.h"
#endif
#if TAVRIN_HAVE_HTML
#include "engine/html/html_reader.h"
#endif

namespace tavrin::engine {

namespace {

bool StartsWith(ByteView b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// The first bytes of a text file, lower-cased, without a byte-order mark and leading blanks.
std::string TextHead(ByteView head) {
  std::string_view s(reinterpret_cast<const char*>(head.data()), std::min<size_t>(head.size(), 4096));
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return lower;
}

enum class ZipKind { Ooxml, Ods, Xlsb, Other };

// Whether the package's main part, as _rels/.rels names it, is a binary workbook part wherever it lives.
bool MainPartIsBinary(const ZipArchive& zip) {
  try {
    return FindWorkbookPart(zip, "xl/workbook.xml").ends_with(".bin");
  } catch (const ReadError&) {
    return false;  // the reader of the package will say what is wrong with it
  }
}

ZipKind KindOfZip(const ZipArchive& zip) {
  if (zip.Find("content.xml") && (zip.Find("mimetype") || zip.Find("META-INF/manifest.xml"))) return ZipKind::Ods;
  if (zip.Find("xl/workbook.bin") || MainPartIsBinary(zip)) return ZipKind::Xlsb;
  if (zip.Find("[Content_Types].xml") || zip.Find("_rels/.rels")) return ZipKind::Ooxml;
  return ZipKind::Other;
}

void Read(ByteView bytes, Book& book, const Limits& limits) {
  switch (SniffFormat(bytes)) {
    case FileFormat::Empty: throw ReadError("the file is empty");
    case FileFormat::Zip: {
      ZipKind kind;
      {
        ZipArchive zip(bytes, limits);
        kind = KindOfZip(zip);
      }
      switch (kind) {
#if TAVRIN_HAVE_XLSX
        case ZipKind::Ooxml: ReadXlsx(bytes, book, limits); return;
#endif
#if TAVRIN_HAVE_ODS
        case ZipKind::Ods: ReadOds(bytes, book, limits); return;
#endif
#if TAVRIN_HAVE_XLSB
        case ZipKind::Xlsb: ReadXlsb(bytes, book, limits); return;
#else
        case ZipKind::Xlsb: throw ReadError("Excel binary workbooks (.xlsb) are not supported");
#endif
        case ZipKind::Other: throw ReadError("a ZIP archive that holds no workbook");
        default: throw ReadError("this kind of workbook is not supported yet");
      }
    }
#if TAVRIN_HAVE_XLS
    case FileFormat::Compound: ReadCompoundWorkbook(bytes, book, limits); return;
    case FileFormat::RawBiff: ReadRawBiff(bytes, book, limits); return;
#endif
#if TAVRIN_HAVE_XMLSS
    case FileFormat::Xml: ReadXmlSpreadsheet(bytes, book, limits); return;
#endif
#if TAVRIN_HAVE_HTML
    case FileFormat::Html: ReadHtmlTables(bytes, book, limits); return;
#endif
    case FileFormat::Unknown: throw ReadError("not a workbook");
    default: throw ReadError("this kind of workbook is not supported yet");
  }
}

}  // namespace

FileFormat SniffFormat(ByteView head) {
  if (head.empty()) return FileFormat::Empty;
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) return FileFormat::Zip;
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return FileFormat::Compound;
  // A bare BIFF2 to BIFF5/8 record stream starts with a BOF record: 0x0009, 0x0209, 0x0409 or 0x0809.
  if (head.size() >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08))
    return FileFormat::RawBiff;
  const std::string text = TextHead(head);
  if (text.starts_with("<?xml")) {
    if (text.find("<html") != std::string::npos) return FileFormat::Html;
    return FileFormat::Xml;
  }
  if (text.starts_with("<!doctype html") || text.starts_with("<html") || text.starts_with("<table") ||
      text.starts_with("<meta") || text.starts_with("<!--") || text.starts_with("<head") || text.starts_with("<body"))
    return FileFormat::Html;
  return FileFormat::Unknown;
}

OpenResult OpenBookBytes(ByteView bytes, const Limits& limits) {
  OpenResult result;
  try {
    auto book = std::make_shared<Book>(limits);
    Read(bytes, *book, limits);
    book->Finish();
    result.book = std::move(book);
  } catch (const ReadError& e) {
    result.error = e.what();
  } catch (const std::bad_alloc&) {
    result.error = "out of memory";
  } catch (const std::exception& e) {
    result.error = std::string("cannot read the workbook: ") + e.what();
  }
  return result;
}

OpenResult OpenBook(const std::filesystem::path& path, const Limits& limits) {
  OpenResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = std::filesystem::exists(path, ec) ? "not a file" : "no such file";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot open the file";
    return result;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    result.error = "cannot read the file";
    return result;
  }
  if (static_cast<uint64_t>(size) > limits.maxFileSize) {
    result.error = SizePassed("the file is too large", limits.maxFileSize);
    return result;
  }
  in.seekg(0);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    result.error = "out of memory";
    return result;
  }
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    result.error = "cannot read the file";
    return result;
  }
  return OpenBookBytes(bytes, limits);
}

}  // namespace tavrin::engine
