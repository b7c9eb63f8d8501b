#include "compound_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/read_error.h"

// The compound file is read here rather than by a general library because writers of .xls files leave allocation
// tables that disagree with the header (a wrong count of mini-FAT sectors, a FAT sector count that the DIFAT does
// not fill, free sectors named as the end of a chain) and the application opens those files. So every chain is
// followed as far as it is sound — inside the file, through allocated sectors, without a loop — and what it gives is
// read; only a stream that cannot be reached at all is refused.
namespace tavrin::engine::cfb {

namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = kDirEntrySize;
enum : uint8_t { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

class CompoundFile {
 public:
  explicit CompoundFile(ByteView file) : file_(file) {
    if (file.size() < kHeaderSize) throw ReadError("not a workbook: the compound file is damaged");
    const uint8_t* h = file.data();
    const uint16_t sectorShift = U16(h + 30), miniShift = U16(h + 32);
    // Version 3 files use 512-byte sectors, version 4 files 4096-byte ones; other shifts no writer uses.
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
      throw ReadError("not a workbook: the compound file is damaged");
    sectorSize_ = size_t{1} << sectorShift;
    sectorCount_ = file.size() <= sectorSize_ ? 0 : (file.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    // A 4096-byte-sector file keeps its first sector at 4096, the header padded; a short last sector is read as
    // far as the file goes.
    miniCutoff_ = U32(h + 56);
    ReadFat(h);
    ReadDirectory(U32(h + 48));
    if (entries_.empty() || entries_[0].type != kTypeRoot)
      throw ReadError("not a workbook: the compound file is damaged");
    miniFat_ = ChainTable(U32(h + 60));
    miniStream_ = StreamBytes(entries_[0].start, entries_[0].size, false);
  }

  const std::vector<DirEntry>& Entries() const { return entries_; }
  const DirEntry& Entry(uint32_t i) const { return entries_[i]; }

  // A stream's bytes where the file holds them in order (each sector read right after the one before), as
  // StreamBytes would gather them; nullopt where they are not, or where the stream lives in the mini stream.
  std::optional<ByteView> StreamInPlace(uint32_t i) const {
    const DirEntry& e = entries_[i];
    if (e.size < miniCutoff_) return std::nullopt;
    const uint64_t want = std::min<uint64_t>(e.size, file_.size());
    const uint8_t* first = nullptr;
    uint64_t got = 0;
    for (uint32_t s : Chain(e.start, fat_, sectorCount_)) {
      if (got >= want) break;
      size_t length = 0;
      const uint8_t* p = Sector(s, length);
      if (!p) break;
      if (!first)
        first = p;
      else if (p != first + got)
        return std::nullopt;
      got += std::min<uint64_t>(length, want - got);
    }
    if (!first) return ByteView();
    return ByteView(first, static_cast<size_t>(got));
  }

  std::vector<uint8_t> Stream(uint32_t i) const {
    const DirEntry& e = entries_[i];
    return StreamBytes(e.start, e.size, e.size < miniCutoff_);
  }

 private:
  const uint8_t* Sector(uint32_t s, size_t& length) const {
    const uint64_t at = (uint64_t{s} + 1) * sectorSize_;
    if (s >= sectorCount_ || at >= file_.size()) return nullptr;
    length = std::min<uint64_t>(sectorSize_, file_.size() - at);
    return file_.data() + at;
  }

  // The FAT sectors the header's DIFAT and the DIFAT chain name, each read as far as the file holds it.
  void ReadFat(const uint8_t* h) {
    std::vector<uint32_t> fatSectors;
    for (size_t i = 0; i < 109; ++i) {
      const uint32_t s = U32(h + 76 + 4 * i);
      if (s <= kMaxRegSect) fatSectors.push_back(s);
    }
    std::vector<bool> seen(sectorCount_, false);
    uint32_t difat = U32(h + 68);
    const size_t perSector = sectorSize_ / 4 - 1;
    while (difat <= kMaxRegSect && difat < sectorCount_ && !seen[difat]) {
      seen[difat] = true;
      size_t length = 0;
      const uint8_t* p = Sector(difat, length);
      if (!p || length < sectorSize_) break;
      for (size_t i = 0; i < perSector; ++i) {
        const uint32_t s = U32(p + 4 * i);
        if (s <= kMaxRegSect) fatSectors.push_back(s);
      }
      difat = U32(p + 4 * perSector);
    }
    // No file has more FAT sectors than sectors; more names can only repeat or point outside.
    if (fatSectors.size() > sectorCount_) fatSectors.resize(sectorCount_);
    fat_.reserve(std::min<size_t>(fatSectors.size() * (sectorSize_ / 4), sectorCount_ + sectorSize_));
    for (uint32_t s : fatSectors) {
      size_t length = 0;
      const uint8_t* p = Sector(s, length);
      if (!p) break;  // the table ends where its sectors leave the file
      for (size_t i = 0; i + 4 <= length; i += 4) fat_.push_back(U32(p + i));
    }
  }

  // The sectors of a chain in order, stopping where it stops being sound: a link outside the table or the file, a
  // free or special sector, or one already visited (a loop).
  std::vector<uint32_t> Chain(uint32_t start, const std::vector<uint32_t>& table, size_t limit) const {
    std::vector<uint32_t> chain;
    std::vector<bool> seen(std::min(table.size(), limit), false);
    for (uint32_t s = start; s <= kMaxRegSect && s < seen.size() && !seen[s]; s = table[s]) {
      seen[s] = true;
      chain.push_back(s);
    }
    return chain;
  }

  // A table of 32-bit links (the mini FAT) held in a chain of regular sectors.
  std::vector<uint32_t> ChainTable(uint32_t start) const {
    std::vector<uint32_t> table;
    for (uint32_t s : Chain(start, fat_, sectorCount_)) {
      size_t length = 0;
      const uint8_t* p = Sector(s, length);
      if (!p) break;
      for (size_t i = 0; i + 4 <= length; i += 4) table.push_back(U32(p + i));
    }
    return table;
  }

  void ReadDirectory(uint32_t start) {
    for (uint32_t s : Chain(start, fat_, sectorCount_)) {
      size_t length = 0;
      const uint8_t* p = Sector(s, length);
      if (!p) break;
      for (size_t at = 0; at + kEntrySize <= length; at += kEntrySize) {
        entries_.push_back(ReadDirEntry(p + at, sectorSize_));
      }
    }
  }

  // A stream's bytes: its chain of regular or mini sectors, cut at its stated size, or shorter when the chain stops
  // being sound before.
  std::vector<uint8_t> StreamBytes(uint32_t start, uint64_t size, bool mini) const {
    std::vector<uint8_t> out;
    // A stream's sectors are distinct sectors of the file, so it cannot be larger than the file; reserved once, so
    // that the bytes are copied once and not again at every doubling.
    const uint64_t want = std::min<uint64_t>(size, file_.size());
    out.reserve(static_cast<size_t>(want));
    if (mini) {
      constexpr size_t kMini = 64;
      for (uint32_t s : Chain(start, miniFat_, miniStream_.size() / kMini + 1)) {
        if (out.size() >= want) break;
        const uint64_t at = uint64_t{s} * kMini;
        if (at >= miniStream_.size()) break;
        const size_t n = std::min<uint64_t>({kMini, miniStream_.size() - at, want - out.size()});
        out.insert(out.end(), miniStream_.begin() + at, miniStream_.begin() + at + n);
      }
      return out;
    }
    for (uint32_t s : Chain(start, fat_, sectorCount_)) {
      if (out.size() >= want) break;
      size_t length = 0;
      const uint8_t* p = Sector(s, length);
      if (!p) break;
      const size_t n = std::min<uint64_t>(length, want - out.size());
      out.insert(out.end(), p, p + n);
    }
    return out;
  }

  ByteView file_;
  size_t sectorSize_ = 512;
  size_t sectorCount_ = 0;
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_, miniFat_;
  std::vector<DirEntry> entries_;
  std::vector<uint8_t> miniStream_;
};

}  // namespace

DirEntry ReadDirEntry(const uint8_t* e, size_t sectorSize) {
  DirEntry d;
  const uint16_t nameBytes = std::min<uint16_t>(U16(e + 64), 64);
  for (size_t i = 0; i + 1 < nameBytes; i += 2) {
    const char16_t c = static_cast<char16_t>(U16(e + i));
    if (c == 0) break;
    d.name.push_back(c);
  }
  d.type = e[66];
  d.left = U32(e + 68);
  d.right = U32(e + 72);
  d.child = U32(e + 76);
  d.start = U32(e + 116);
  // Version 3 files may leave garbage in the high half of the size; their streams are below 4 GiB.
  d.size = sectorSize == 512 ? U32(e + 120) : (uint64_t{U32(e + 124)} << 32 | U32(e + 120));
  return d;
}

namespace {

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// A walk of a sibling tree, each entry at most once.
void Walk(const std::vector<DirEntry>& entries, uint32_t top, std::vector<bool>& seen, std::vector<uint32_t>& out) {
  std::vector<uint32_t> stack{top};
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    if (i == 0 || i >= entries.size() || seen[i]) continue;
    seen[i] = true;
    const DirEntry& e = entries[i];
    if (e.type == kTypeStream || e.type == kTypeStorage) out.push_back(i);
    stack.push_back(e.left);
    stack.push_back(e.right);
  }
}

// The direct children of the root storage, by walking its tree of siblings; entries that no sound link reaches are
// still looked at when the tree gives none, as long as no other storage claims them.
std::vector<uint32_t> RootChildren(const std::vector<DirEntry>& entries) {
  std::vector<uint32_t> out;
  std::vector<bool> seen(entries.size(), false);
  Walk(entries, entries[0].child, seen, out);
  if (!out.empty()) return out;
  // One seen-set for all storages: in a sound file every entry hangs in one tree, and a damaged one must not
  // cost a walk of every entry per storage.
  std::vector<uint32_t> nested;
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].type == kTypeStorage) Walk(entries, entries[i].child, seen, nested);
  std::vector<bool> inside(entries.size(), false);
  for (uint32_t j : nested) inside[j] = true;
  for (uint32_t i = 1; i < entries.size(); ++i)
    if (entries[i].type == kTypeStream && !inside[i]) out.push_back(i);
  return out;
}

}  // namespace

StreamChoice ChooseWorkbookStream(const std::vector<DirEntry>& entries) {
  StreamChoice choice;
  int64_t workbook = -1, book = -1;
  bool encryptionInfo = false, encryptedPackage = false;
  for (uint32_t i : RootChildren(entries)) {
    const DirEntry& e = entries[i];
    if (e.type != kTypeStream) continue;
    if (EqualNoCase(e.name, u"Workbook") && workbook < 0)
      workbook = i;
    else if (EqualNoCase(e.name, u"Book") && book < 0)
      book = i;
    else if (EqualNoCase(e.name, u"EncryptionInfo"))
      encryptionInfo = true;
    else if (EqualNoCase(e.name, u"EncryptedPackage"))
      encryptedPackage = true;
  }
  choice.encrypted = encryptionInfo && encryptedPackage;
  choice.stream = workbook >= 0 ? workbook : book;
  choice.namedWorkbook = workbook >= 0;
  return choice;
}

WorkbookStream ExtractWorkbookStream(ByteView file, const Limits& limits) {
  if (file.size() > limits.maxFileSize)
    throw ReadError(SizePassed("the file is too large", limits.maxFileSize), ReadFailure::TooLarge);
  const CompoundFile cf(file);
  const StreamChoice choice = ChooseWorkbookStream(cf.Entries());
  if (choice.encrypted) throw ReadError("the workbook is encrypted (password protected)", ReadFailure::Encrypted);
  const int64_t chosen = choice.stream;
  if (chosen < 0)
    throw ReadError("not a workbook: the compound file holds no Workbook or Book stream", ReadFailure::NotWorkbook);
  WorkbookStream result;
  result.namedWorkbook = choice.namedWorkbook;
  if (const std::optional<ByteView> inPlace = cf.StreamInPlace(static_cast<uint32_t>(chosen))) {
    result.bytes = *inPlace;
  } else {
    result.gathered = cf.Stream(static_cast<uint32_t>(chosen));
    result.bytes = result.gathered;
  }
  if (result.bytes.empty() && cf.Entry(static_cast<uint32_t>(chosen)).size > 0)
    throw ReadError("not a workbook: the workbook stream cannot be reached in the compound file",
                    ReadFailure::NotWorkbook);
  return result;
}

}  // namespace tavrin::engine::cfb
