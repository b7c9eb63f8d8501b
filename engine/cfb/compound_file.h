#pragma once
// The OLE2 compound-file container: which workbook stream it holds and that stream's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/limits.h"

namespace tavrin::engine::cfb {

struct WorkbookStream {
  // The stream's bytes: within the file's own bytes where its sectors follow one another, as writers lay them out,
  // so that they are not copied; gathered into `gathered` where they do not.
  ByteView bytes;
  std::vector<uint8_t> gathered;
  bool namedWorkbook = false;  // "Workbook" (Excel 97 and later) rather than "Book" (Excel 5/95)

  WorkbookStream() = default;
  // A move keeps `gathered`'s buffer, so `bytes` stays valid; a copy would not.
  WorkbookStream(WorkbookStream&&) = default;
  WorkbookStream& operator=(WorkbookStream&&) = default;
  WorkbookStream(const WorkbookStream&) = delete;
  WorkbookStream& operator=(const WorkbookStream&) = delete;

  // The bytes in a buffer of the stream's own, to be changed in place (decrypted) without touching the file's.
  std::vector<uint8_t>& Own() {
    if (bytes.data() != gathered.data() || bytes.size() != gathered.size()) {
      gathered.assign(bytes.begin(), bytes.end());
      bytes = gathered;
    }
    return gathered;
  }
};

// One 128-byte entry of the directory, as the reader takes it (also by the look at a large file's ends before it
// is read, which must refuse exactly what the reader refuses).
inline constexpr size_t kDirEntrySize = 128;
struct DirEntry {
  std::u16string name;
  uint8_t type = 0;
  uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;  // no stream
  uint32_t start = 0xFFFFFFFE;                                         // end of chain
  uint64_t size = 0;
};
DirEntry ReadDirEntry(const uint8_t* entry, size_t sectorSize);

// The stream the reader takes from a directory whose first entry is the root: "Workbook", else "Book", among the
// root's children (case aside); encrypted when the root holds an encrypted OOXML package instead.
struct StreamChoice {
  int64_t stream = -1;  // the entry's index, or -1 for none
  bool namedWorkbook = false;
  bool encrypted = false;
};
StreamChoice ChooseWorkbookStream(const std::vector<DirEntry>& entries);

// Throws ReadError when the container cannot be opened, holds an encrypted OOXML package, or holds no workbook.
WorkbookStream ExtractWorkbookStream(ByteView file, const Limits& limits);

}  // namespace tavrin::engine::cfb
