#include "open_book.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/open/input_file.h"
#include "engine/open/sniff_format.h"
#include "engine/zip/zip_archive.h"
#include "engine/opc/workbook_package.h"
#include "engine/xlsx/xlsx_reader.h"
#include "engine/xlsb/xlsb_reader.h"
#include "engine/xls/xls_reader.h"
#include "engine/ods/ods_reader.h"
#include "engine/xmlss/xmlss_reader.h"
#include "engine/html/html_reader.h"
#include "base/kept_buffer.h"

namespace tavrin::engine {

namespace {

enum class ZipKind { Ooxml, Ods, Xlsb, Other };

// The package's main part as _rels/.rels names it (or xl/workbook.xml), found once: for the kind of the package and
// then for its reader; or why it cannot be found, which the reader reports.
struct MainPart {
  std::string part;
  std::optional<ReadError> error;
};

MainPart FindMainPart(const ZipArchive& zip) {
  try {
    return MainPart{FindWorkbookPart(zip, "xl/workbook.xml"), std::nullopt};
  } catch (const ReadError& e) {
    return MainPart{std::string(), e};
  }
}

ZipKind KindOfZip(const ZipArchive& zip, std::optional<MainPart>& main) {
  if (zip.Find("content.xml") && (zip.Find("mimetype") || zip.Find("META-INF/manifest.xml"))) return ZipKind::Ods;
  if (zip.Find("xl/workbook.bin")) return ZipKind::Xlsb;
  main = FindMainPart(zip);
  // A binary workbook part wherever it lives.
  if (!main->error && main->part.ends_with(".bin")) return ZipKind::Xlsb;
  if (zip.Find("[Content_Types].xml") || zip.Find("_rels/.rels")) return ZipKind::Ooxml;
  return ZipKind::Other;
}

void Read(ByteView bytes, Book& book, const Limits& limits) {
  switch (SniffFormat(bytes)) {
    case FileFormat::Empty: throw ReadError("the file is empty");
    case FileFormat::Zip: {
      const ZipArchive zip(bytes, limits);
      std::optional<MainPart> main;
      switch (KindOfZip(zip, main)) {
        case ZipKind::Ooxml:
          if (main->error) throw *main->error;
          ReadXlsxArchive(zip, main->part, book);
          return;
        case ZipKind::Ods: ReadOdsArchive(zip, book, limits); return;
        case ZipKind::Xlsb: ReadXlsbArchive(zip, book, limits); return;
        case ZipKind::Other: throw ReadError("a ZIP archive that holds no workbook");
      }
      return;
    }
    case FileFormat::Compound: ReadCompoundWorkbook(bytes, book, limits); return;
    case FileFormat::RawBiff: ReadRawBiff(bytes, book, limits); return;
    case FileFormat::Xml: ReadXmlSpreadsheet(bytes, book, limits); return;
    case FileFormat::Html: ReadHtmlTables(bytes, book, limits); return;
    case FileFormat::Unknown: throw ReadError("not a workbook");
  }
}

}  // namespace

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

namespace {

// Files up to this size are read into the buffer their thread keeps.
constexpr size_t kKeptFileBuffer = size_t{2} << 20;

}  // namespace

OpenResult OpenBook(const std::filesystem::path& path, const Limits& limits) {
  OpenResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = std::filesystem::exists(path, ec) ? "not a file" : "no such file";
    return result;
  }
  const InputFile in(path);
  if (!in.IsOpen()) {
    result.error = "cannot open the file";
    return result;
  }
  const std::optional<uint64_t> size = in.RegularFileSize();
  if (!size) {
    result.error = "cannot read the file";
    return result;
  }
  if (*size > limits.maxFileSize) {
    result.error = SizePassed("the file is too large", limits.maxFileSize);
    return result;
  }
  // The file's bytes, which the book keeps nothing of: a small file goes into the buffer this thread keeps from one
  // book to the next, so that a folder of small workbooks costs no fresh pages per file, and no buffer is filled
  // with zeros before the file is read into it.
  const auto n = static_cast<size_t>(*size);
  std::optional<KeptBuffer<struct FileBytes>> bytes;
  try {
    bytes.emplace(n, kKeptFileBuffer);
  } catch (const std::bad_alloc&) {
    result.error = "out of memory";
    return result;
  }
  if (n > 0 && !in.ReadAt(0, bytes->data(), n)) {
    result.error = "cannot read the file";
    return result;
  }
  return OpenBookBytes(ByteView(bytes->data(), n), limits);
}

}  // namespace tavrin::engine
