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

#include "engine/input_file.h"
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
#if TAVRIN_HAVE_XLSX
        case ZipKind::Ooxml:
          if (main->error) throw *main->error;
          ReadXlsxArchive(zip, main->part, book);
          return;
#endif
#if TAVRIN_HAVE_ODS
        case ZipKind::Ods: ReadOdsArchive(zip, book, limits); return;
#endif
#if TAVRIN_HAVE_XLSB
        case ZipKind::Xlsb: ReadXlsbArchive(zip, book, limits); return;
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

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Peak bytes per byte, measured on the corpus: the inflated XML or BIFF12 of a package's parts is parsed in pieces
// and its strings and cells kept (large_strings.xlsx: 58 MB of parts, 240 MB at the peak); a compound file or a
// text file is held whole while its cells are made.
// BIFF12 parts are leaner to parse than XML (large_strings.xlsb: 111 MB of parts, 121 MB at the peak).
constexpr uint64_t kPerXmlByte = 4, kPerBinByte = 2, kPerFileByte = 6;

// The peak bytes of parsing the parts a reader opens, from their stated inflated sizes (not pictures, embedded objects or macros), or nullopt
// when the central directory cannot be read without inflating (ZIP64, damage).
std::optional<uint64_t> StatedPartBytes(const InputFile& in, uint64_t size, const Limits& limits) {
  // The end record is all but always in the last few bytes (after it only an archive comment, rarely long): the
  // last 4 KiB are looked at first, the whole reach of a comment only when it is not there. Looked for from the end
  // in both, so the same record is found.
  const auto findEnd = [&](uint64_t tailSize) -> std::optional<std::pair<uint64_t, uint64_t>> {
    const auto tail = std::make_unique_for_overwrite<uint8_t[]>(tailSize);
    if (!in.ReadAt(size - tailSize, tail.get(), tailSize)) return std::nullopt;
    for (size_t at = tailSize >= 22 ? tailSize - 22 + 1 : 0; at-- > 0;) {
      if (Le32(&tail[at]) == 0x06054b50) {
        return std::pair<uint64_t, uint64_t>{Le32(&tail[at + 12]), Le32(&tail[at + 16])};  // size, offset
      }
    }
    return std::nullopt;
  };
  constexpr uint64_t kFirstLook = 4096, kReach = 22 + 65535;
  std::optional<std::pair<uint64_t, uint64_t>> end = findEnd(std::min(size, kFirstLook));
  if (!end && size > kFirstLook) end = findEnd(std::min(size, kReach));
  if (end) {
    const auto [cdSize, cdOffset] = *end;
    if (cdOffset == 0xFFFFFFFF || cdSize > (uint64_t{64} << 20) || cdOffset + cdSize > size) return std::nullopt;
    const auto cdBytes = std::make_unique_for_overwrite<uint8_t[]>(cdSize);
    if (!in.ReadAt(cdOffset, cdBytes.get(), cdSize)) return std::nullopt;
    const std::span<const uint8_t> cd(cdBytes.get(), cdSize);
    uint64_t total = 0;
    for (size_t p = 0; p + 46 <= cd.size() && Le32(&cd[p]) == 0x02014b50;) {
      const uint64_t inflated = Le32(&cd[p + 24]);
      const size_t nameLength = Le16(&cd[p + 28]), next = p + 46 + nameLength + Le16(&cd[p + 30]) + Le16(&cd[p + 32]);
      if (next > cd.size() || inflated == 0xFFFFFFFF) return std::nullopt;
      const std::string_view name(reinterpret_cast<const char*>(&cd[p + 46]), nameLength);
      const bool read = (name.ends_with(".xml") || name.ends_with(".bin")) && name.find("/media/") == name.npos &&
                        name.find("/embeddings/") == name.npos && name.find("vbaProject") == name.npos;
      if (read) total += std::min(inflated, limits.maxInflatedMember) * (name.ends_with(".bin") ? kPerBinByte : kPerXmlByte);
      p = next;
    }
    return std::min(total, kPerXmlByte * limits.maxInflatedTotal);
  }
  return std::nullopt;
}

}  // namespace

uint64_t EstimateReadBytes(const std::filesystem::path& path, const Limits& limits) {
  const InputFile in(path);
  const std::optional<uint64_t> size = in.RegularFileSize();
  if (!size || *size == 0 || *size > limits.maxFileSize) return 0;  // refused without being read
  uint8_t head[4] = {};
  if (*size < 4 || !in.ReadAt(0, head, 4)) return *size * kPerFileByte;
  if (SniffFormat(ByteView(head, 4)) != FileFormat::Zip) return *size * kPerFileByte;
  const std::optional<uint64_t> parts = StatedPartBytes(in, *size, limits);
  // An archive whose directory says nothing useful may inflate as far as the bounds let it.
  return *size + parts.value_or(kPerXmlByte * std::min(limits.maxInflatedTotal, *size * limits.maxInflateRatio));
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
