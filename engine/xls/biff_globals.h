#pragma once
// What the cell records of a BIFF stream need to know from the records before them: the BIFF version, the code
// page of 8-bit text, the shared strings, and which cell formats (XF) show dates.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "biff_records.h"
#include "biff_text.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

constexpr uint32_t kNoString = 0xFFFFFFFFu;  // an SST entry that is empty: no value to find

struct BiffGlobals {
  int version = 8;  // 2, 3, 4, 5 (Excel 5/95) or 8 (Excel 97 and later)
  CodePage codePage;
  std::vector<uint32_t> sst;  // SST index -> string id in the sink, or kNoString

  // Reads CODEPAGE, DATEMODE, FORMAT and XF; false for any other record.
  bool Handle(const Record& r, BookSink& sink);

  // What a cell of an XF index shows through: the book's id of its number format (the code is added to the book
  // when a cell first names the XF) and whether it shows a date or time. An index past the XF records gives General
  // and no date.
  struct XfShown {
    uint16_t format = 0;
    bool date = false;
  };
  XfShown Xf(uint16_t xf, BookSink& sink) {
    // Every number and text cell asks, so a known XF is one load; the table is made again after a FORMAT or XF.
    if (xf < xfShown_.size() && xfShown_[xf].known) return XfShown{xfShown_[xf].format, xfShown_[xf].date};
    return LearnXf(xf, sink);
  }
  // Whether a number format shows a date or time (BIFF2 cells name their format directly).
  bool IsDateFormat(uint16_t format) const;
  // The book's id of a number format by its index, for BIFF2 cells: the code is added to the book when a cell first
  // names it.
  uint16_t FormatId(uint16_t format, BookSink& sink);

  // The 8-bit string (a count of countBytes bytes, then the bytes) at pos, decoded with the code page.
  bool ByteString(ByteView data, size_t& pos, size_t countBytes, Text& out);

 private:
  XfShown LearnXf(uint16_t xf, BookSink& sink);

  struct KnownXf {
    uint16_t format = 0;
    bool date = false;
    bool known = false;
  };
  static_assert(sizeof(KnownXf) == 4, "an entry a power of two in size, indexed without a multiplication");
  std::vector<uint16_t> xfFormat_;                   // XF index -> format id
  std::unordered_map<uint16_t, bool> formatDate_;    // format id -> shows a date, for formats the file spells out
  std::unordered_map<uint16_t, Text> formatCode_;    // format id -> code, for formats the file spells out
  std::unordered_map<uint16_t, uint16_t> formatId_;  // format id -> the book's id, once asked for
  std::vector<KnownXf> xfShown_;                     // cache of Xf, by XF index
  bool codePageKnown_ = false;                       // a CODEPAGE record, or the first font's character set, seen
  uint16_t nextFormat_ = 0;                          // BIFF2-4 number formats by their order
  Text scratch_;
};

}  // namespace tavrin::engine::biff
