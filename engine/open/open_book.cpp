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

#include "base/kept_buffer.h"
#include "engine/html/html_reader.h"
#include "engine/ods/ods_reader.h"
#include "engine/opc/workbook_package.h"
#include "engine/open/input_file.h"
#include "engine/open/refused_early.h"
#include "engine/open/sniff_format.h"
#include "engine/xls/xls_reader.h"
#include "engine/xlsb/xlsb_reader.h"
#include "engine/xlsx/xlsx_reader.h"
#include "engine/xmlss/xmlss_reader.h"
#include "engine/zip/zip_archive.h"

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

// The window's kinds: the readers' and those of a path that is no readable file.
xl::OpenFailure FailureOf(ReadFailure kind) {
  switch (kind) {
    case ReadFailure::Damaged: return xl::OpenFailure::Damaged;
    case ReadFailure::NotWorkbook: return xl::OpenFailure::NotWorkbook;
    case ReadFailure::Encrypted: return xl::OpenFailure::Encrypted;
    case ReadFailure::Unsupported: return xl::OpenFailure::Unsupported;
    case ReadFailure::TooLarge: return xl::OpenFailure::TooLarge;
  }
  return xl::OpenFailure::Damaged;
}

// The result of a file that cannot be read.
OpenResult Failed(std::string reason, xl::OpenFailure failure) {
  OpenResult result;
  result.error = std::move(reason);
  result.failure = failure;
  return result;
}

void Read(ByteView bytes, Book& book, const Limits& limits) {
  switch (SniffFormat(bytes)) {
    case FileFormat::Empty: throw ReadError("the file is empty", ReadFailure::NotWorkbook);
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
        case ZipKind::Other: throw ReadError("a ZIP archive that holds no workbook", ReadFailure::NotWorkbook);
      }
      return;
    }
    case FileFormat::Compound: ReadCompoundWorkbook(bytes, book, limits); return;
    case FileFormat::RawBiff: ReadRawBiff(bytes, book, limits); return;
    case FileFormat::Xml: ReadXmlSpreadsheet(bytes, book, limits); return;
    case FileFormat::Html: ReadHtmlTables(bytes, book, limits); return;
    case FileFormat::Unknown: throw ReadError("not a workbook", ReadFailure::NotWorkbook);
  }
}

}  // namespace

OpenResult OpenBookBytes(ByteView bytes, const Limits& limits, const OpenOptions& options) {
  // Its own kind, so that the window can tell a file of no bytes from one of another kind.
  if (bytes.empty()) return Failed("the file is empty", xl::OpenFailure::Empty);
  OpenResult result;
  try {
    auto book = std::make_shared<Book>(limits, options.formulas);
    Read(bytes, *book, limits);
    book->Finish();
    result.book = std::move(book);
  } catch (const ReadError& e) {
    return Failed(e.what(), FailureOf(e.Kind()));
  } catch (const std::bad_alloc&) {
    return Failed("out of memory", xl::OpenFailure::TooLarge);
  } catch (const std::exception& e) {
    return Failed(std::string("cannot read the workbook: ") + e.what(), xl::OpenFailure::Damaged);
  }
  return result;
}

namespace {

// Files up to this size are read into the buffer their thread keeps.
constexpr size_t kKeptFileBuffer = size_t{2} << 20;

}  // namespace

OpenResult OpenBook(const std::filesystem::path& path, const Limits& limits, const OpenOptions& options) {
  using xl::OpenFailure;
  const InputFile in(path);
  switch (in.Why()) {
    case InputFile::Status::Open: break;
    case InputFile::Status::NotFound: return Failed("no such file", OpenFailure::NotFound);
    case InputFile::Status::NotAFile: return Failed("not a file", OpenFailure::NotAFile);
    case InputFile::Status::Unreadable: return Failed("cannot open the file", OpenFailure::Unreadable);
  }
  const std::optional<uint64_t> size = in.RegularFileSize();
  if (!size) return Failed("cannot read the file", OpenFailure::Unreadable);
  if (*size > limits.maxFileSize) {
    return Failed(SizePassed("the file is too large", limits.maxFileSize), OpenFailure::TooLarge);
  }
  // The file's bytes, which the book keeps nothing of: a small file goes into the buffer this thread keeps from one
  // book to the next, so that a folder of small workbooks costs no fresh pages per file, and no buffer is filled
  // with zeros before the file is read into it.
  auto n = static_cast<size_t>(*size);
  if (*size > kEarlyLookFrom) {
    const ReadAtFn readAt = [&in](uint64_t offset, void* buffer, size_t count) {
      return in.ReadAt(offset, buffer, count);
    };
    EarlyLook look = LookAtItsEnds(readAt, *size);
    if (look.refusal) return Failed(std::move(look.refusal->reason), look.refusal->failure);
    n = static_cast<size_t>(std::min<uint64_t>(n, look.reach));
  }
  std::optional<KeptBuffer<struct FileBytes>> bytes;
  try {
    bytes.emplace(n, kKeptFileBuffer);
  } catch (const std::bad_alloc&) {
    return Failed("out of memory", OpenFailure::TooLarge);
  }
  if (n > 0 && !in.ReadAt(0, bytes->data(), n)) return Failed("cannot read the file", OpenFailure::Unreadable);
  return OpenBookBytes(ByteView(bytes->data(), n), limits, options);
}

}  // namespace tavrin::engine
