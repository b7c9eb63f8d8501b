#include "cell_store.h"

#include <zstd.h>

#include <bit>
#include <cstring>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

namespace {

// The header's first byte; a header of another layout is refused rather than misread.
constexpr uint8_t kHeaderVersion = 1;
// zstd's fastest levels already keep a sheet's cells in a small part of the workbook's bytes; building the index
// is bounded by reading the files, not by this.
constexpr int kLevel = 1;

void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Texts are kept as their UTF-16 code units, so that even a lone surrogate of a damaged file comes back as it was.
void PutText(std::string& out, TextView text) {
  PutVarint(out, text.size());
  if constexpr (std::endian::native == std::endian::little) {
    // The units are already in the stored order: appended as they are (a resize would clear the room first).
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  } else {
    const size_t at = out.size();
    out.resize(at + text.size() * 2);
    char* w = out.data() + at;
    for (const char16_t c : text) {
      *w++ = static_cast<char>(c & 0xFF);
      *w++ = static_cast<char>(c >> 8);
    }
  }
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) Fail();
      const uint8_t b = static_cast<uint8_t>(*p_++);
      v |= uint64_t{b & 0x7Fu} << shift;
      if (b < 0x80) return v;
    }
    Fail();
  }
  uint8_t Byte() {
    if (p_ == end_) Fail();
    return static_cast<uint8_t>(*p_++);
  }
  double Double() {
    if (end_ - p_ < 8) Fail();
    double d;
    std::memcpy(&d, p_, 8);
    p_ += 8;
    return d;
  }
  TextView TextAt(Text& room) {
    const uint64_t n = Varint();
    if (n > static_cast<uint64_t>(end_ - p_) / 2) Fail();
    room.resize(n);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(room.data(), p_, n * 2);
      p_ += n * 2;
    } else {
      for (uint64_t i = 0; i < n; ++i) {
        room[i] = static_cast<char16_t>(static_cast<uint8_t>(p_[0]) | (static_cast<uint8_t>(p_[1]) << 8));
        p_ += 2;
      }
    }
    return room;
  }
  // Passes over a text without copying its units.
  void SkipText() {
    const uint64_t n = Varint();
    if (n > static_cast<uint64_t>(end_ - p_) / 2) Fail();
    p_ += n * 2;
  }
  bool AtEnd() const { return p_ == end_; }
  [[noreturn]] static void Fail() { throw StoreError("a stored workbook that does not decode"); }

 private:
  const char* p_;
  const char* end_;
};

// Each frame carries its checksum, so that a stored sheet damaged on disk is refused rather than decoded into
// other cells.
std::string Compress(const std::string& raw) {
  struct Context {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    std::string out;  // room for a frame, kept from sheet to sheet rather than allocated and cleared for each
    Context() {
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel);
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    }
    ~Context() { ZSTD_freeCCtx(cctx); }
  };
  thread_local Context context;
  std::string& out = context.out;
  const size_t bound = ZSTD_compressBound(raw.size());
  if (out.size() < bound) out.resize(bound);
  const size_t n = ZSTD_compress2(context.cctx, out.data(), out.size(), raw.data(), raw.size());
  if (ZSTD_isError(n)) throw StoreError("cannot compress a sheet's cells");
  return std::string(out.data(), n);
}

std::string Decompress(const std::string& frame) {
  const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  // A frame claims its size; a stored one never claims more than a sheet could hold.
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (uint64_t{1} << 36)) Reader::Fail();
  std::string out(size, '\0');
  const size_t n = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
  if (ZSTD_isError(n) || n != size) Reader::Fail();
  return out;
}

std::string EncodeSheet(const Book& book, const Sheet& sheet, uint64_t& count) {
  // One buffer per encoding thread, kept from sheet to sheet: grown once rather than for every sheet.
  thread_local std::string raw;
  raw.clear();
  PutVarint(raw, sheet.columns.size());
  for (const Column& column : sheet.columns) {
    PutVarint(raw, column.size());
    int32_t last = 0;
    for (const Cell& cell : column) {
      PutVarint(raw, static_cast<uint64_t>(cell.row - last));
      last = cell.row;
      raw.push_back(static_cast<char>(cell.kind));
      PutVarint(raw, cell.small);
      if (cell.kind == CellKind::String) {
        PutText(raw, book.String(cell.stringId));
      } else if (cell.kind == CellKind::Number || cell.kind == CellKind::Date) {
        char bytes[8];
        std::memcpy(bytes, &cell.number, 8);
        raw.append(bytes, 8);
      }
    }
    count += column.size();
  }
  return count == 0 ? std::string() : Compress(raw);
}

void DecodeSheet(const std::string& frame, int32_t sheet, Book& book, const std::vector<uint16_t>& formats) {
  const std::string raw = Decompress(frame);
  Reader in(raw);
  const uint64_t columns = in.Varint();
  if (columns > 16384) Reader::Fail();
  Text room;
  for (uint64_t c = 0; c < columns; ++c) {
    const int32_t column = static_cast<int32_t>(c + 1);
    const uint64_t cells = in.Varint();
    uint64_t row = 0;
    for (uint64_t i = 0; i < cells; ++i) {
      row += in.Varint();
      if (row > 1048576) Reader::Fail();
      const auto kind = static_cast<CellKind>(in.Byte());
      const uint64_t small = in.Varint();
      if (small > 0xFFFF) Reader::Fail();
      const uint16_t format = small < formats.size() ? formats[small] : 0;
      const auto r = static_cast<int32_t>(row);
      switch (kind) {
        case CellKind::String: book.SetString(sheet, r, column, book.AddString(in.TextAt(room)), format); break;
        case CellKind::Number: book.SetNumber(sheet, r, column, in.Double(), false, format); break;
        case CellKind::Date: book.SetNumber(sheet, r, column, in.Double(), true, format); break;
        case CellKind::Boolean: book.SetBoolean(sheet, r, column, small != 0); break;
        case CellKind::Error: book.SetError(sheet, r, column, static_cast<uint16_t>(small)); break;
        default: Reader::Fail();
      }
    }
  }
  if (!in.AtEnd()) Reader::Fail();
}

struct Header {
  int32_t rows = 0, columns = 0;
  bool date1904 = false;
  int64_t active = -1;
  Text damage;
  std::vector<Text> formats;
  std::vector<std::pair<Text, SheetKind>> sheets;
};

Header ReadHeader(const std::string& bytes) {
  Reader in(bytes);
  if (in.Byte() != kHeaderVersion) Reader::Fail();
  Header h;
  h.rows = static_cast<int32_t>(in.Varint());
  h.columns = static_cast<int32_t>(in.Varint());
  h.date1904 = in.Byte() != 0;
  h.active = static_cast<int64_t>(in.Varint()) - 1;
  Text room;
  h.damage = Text(in.TextAt(room));
  const uint64_t formats = in.Varint();
  if (formats > 0x10000) Reader::Fail();
  for (uint64_t i = 0; i < formats; ++i) h.formats.emplace_back(in.TextAt(room));
  const uint64_t sheets = in.Varint();
  if (sheets > bytes.size()) Reader::Fail();
  for (uint64_t i = 0; i < sheets; ++i) {
    Text name(in.TextAt(room));
    const uint8_t kind = in.Byte();
    if (kind > static_cast<uint8_t>(SheetKind::Macro)) Reader::Fail();
    h.sheets.emplace_back(std::move(name), static_cast<SheetKind>(kind));
  }
  if (!in.AtEnd()) Reader::Fail();
  return h;
}

}  // namespace

EncodedBook EncodeBook(const Book& book) {
  EncodedBook out;
  std::string& h = out.header;
  h.push_back(static_cast<char>(kHeaderVersion));
  PutVarint(h, static_cast<uint64_t>(book.RowCount()));
  PutVarint(h, static_cast<uint64_t>(book.ColumnCount()));
  h.push_back(book.Date1904() ? 1 : 0);
  PutVarint(h, static_cast<uint64_t>(int64_t{book.ActiveWorksheet()} + 1));
  PutText(h, FromUtf8(book.Damage()));
  PutVarint(h, book.FormatCount());
  for (uint16_t id = 0; id < book.FormatCount(); ++id) PutText(h, book.FormatCode(id));
  PutVarint(h, book.Sheets().size());
  for (const Sheet& sheet : book.Sheets()) {
    PutText(h, sheet.name);
    h.push_back(static_cast<char>(sheet.kind));
  }
  for (const Sheet& sheet : book.Sheets()) {
    uint64_t count = 0;
    out.sheets.push_back(EncodeSheet(book, sheet, count));
    out.cellCounts.push_back(count);
  }
  return out;
}

std::shared_ptr<const Book> DecodeBook(const std::string& header, const std::vector<std::string>& sheets) {
  const Header h = ReadHeader(header);
  auto book = std::make_shared<Book>();
  book->SetRowCount(h.rows);
  book->SetColumnCount(h.columns);
  book->SetDate1904(h.date1904);
  // The book's own ids of the stored format ids: equal codes share one, and 0 stays General.
  std::vector<uint16_t> formats(h.formats.size(), 0);
  for (size_t id = 1; id < h.formats.size(); ++id) formats[id] = book->AddFormat(h.formats[id]);
  for (const auto& [name, kind] : h.sheets) book->AddSheet(name, kind);
  if (h.active >= 0) book->SetActiveSheet(static_cast<int32_t>(h.active));
  if (!h.damage.empty()) book->NoteDamage(ToUtf8(h.damage));
  for (size_t i = 0; i < sheets.size() && i < h.sheets.size(); ++i) {
    if (!sheets[i].empty()) DecodeSheet(sheets[i], static_cast<int32_t>(i), *book, formats);
  }
  book->Finish();
  return book;
}

BookOutline OutlineOfHeader(const std::string& header) {
  Header h = ReadHeader(header);
  return BookOutline{std::move(h.sheets), ToUtf8(h.damage)};
}

namespace {

// ReadHeader's walk, with the settings and the formats' codes passed over, and the worksheets' names kept where
// `names` is given: a search through the index asks this of nearly every workbook it holds. False for a header
// that records a damage.
bool WalkToSheetNames(std::string_view header, std::vector<Text>* names) {
  Reader in(header);
  if (in.Byte() != kHeaderVersion) Reader::Fail();
  in.Varint();
  in.Varint();
  in.Byte();
  in.Varint();
  if (in.Varint() != 0) return false;
  const uint64_t formats = in.Varint();
  if (formats > 0x10000) Reader::Fail();
  for (uint64_t i = 0; i < formats; ++i) in.SkipText();
  const uint64_t sheets = in.Varint();
  if (sheets > header.size()) Reader::Fail();
  if (names) names->reserve(sheets);
  Text room;
  for (uint64_t i = 0; i < sheets; ++i) {
    if (names) {
      const TextView name = in.TextAt(room);
      const uint8_t kind = in.Byte();
      if (kind > static_cast<uint8_t>(SheetKind::Macro)) Reader::Fail();
      if (static_cast<SheetKind>(kind) == SheetKind::Worksheet) names->emplace_back(name);
    } else {
      in.SkipText();
      if (in.Byte() > static_cast<uint8_t>(SheetKind::Macro)) Reader::Fail();
    }
  }
  if (!in.AtEnd()) Reader::Fail();
  return true;
}

}  // namespace

std::optional<std::vector<Text>> WorksheetNamesOfHeader(std::string_view header) {
  std::vector<Text> names;
  if (!WalkToSheetNames(header, &names)) return std::nullopt;  // a damage: the open tells it
  return names;
}

bool IsUndamagedHeader(std::string_view header) { return WalkToSheetNames(header, nullptr); }

}  // namespace tavrin::engine::index
