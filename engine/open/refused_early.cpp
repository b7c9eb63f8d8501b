#include "refused_early.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cfb/compound_file.h"
#include "engine/open/sniff_format.h"

namespace tavrin::engine {

namespace {

constexpr size_t kHeadSize = 4096;
// Where a ZIP archive's end record can be: libzip looks for it in the last bytes of the file, within reach of the
// longest archive comment (and the ZIP64 locator before the record).
constexpr uint64_t kZipEndReach = 65535 + 22 + 20;
// The last bytes looked at for the other formats: what a writer leaves after a stream's end record or a text's
// last tag is blanks or a few bytes of padding.
constexpr size_t kTailSize = 4096;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

EarlyRefusal Unreadable() { return {"cannot read the file", xl::OpenFailure::Unreadable}; }

// A byte that no text has: the control characters other than blanks, the form feed, the old end-of-file mark, and
// the escape and shift codes by which ISO-2022-JP (JIS) text switches between its character sets.
bool IsBinary(uint8_t b) {
  return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A && b != 0x1B && b != 0x0E &&
         b != 0x0F;
}

// --- the compound file, read by position as its reader reads it from memory ---

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr size_t kEntrySize = cfb::kDirEntrySize;
// A directory longer than this is not followed here (its file is read whole): a sound one has a few sectors.
constexpr size_t kMaxDirectorySectors = 4096;

using cfb::DirEntry;

// The parts of the compound file's reader (engine/cfb) that decide whether it refuses the file, over sectors read
// by position: the same sector count, the same FAT as far as the directory's chain needs it, the same chains
// stopping where they stop being sound, the same tree of the root's children.
class PositionalCompoundFile {
 public:
  PositionalCompoundFile(const ReadAtFn& readAt, uint64_t size, const uint8_t* header) : readAt_(readAt), size_(size) {
    sectorSize_ = size_t{1} << U16(header + 30);
    sectorCount_ = size_ <= sectorSize_ ? 0 : (size_ - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    miniCutoff_ = U32(header + 56);
    for (size_t i = 0; i < 109; ++i) {
      const uint32_t s = U32(header + 76 + 4 * i);
      if (s <= kMaxRegSect) fatSectors_.push_back(s);
    }
    difat_ = U32(header + 68);
  }

  bool ReadFatSectors() {
    std::unordered_set<uint32_t> seen;
    const size_t perSector = sectorSize_ / 4 - 1;
    std::vector<uint8_t> p(sectorSize_);
    for (uint32_t difat = difat_; difat <= kMaxRegSect && difat < sectorCount_ && seen.insert(difat).second;) {
      size_t length = 0;
      if (!SectorLength(difat, length) || length < sectorSize_) break;
      if (!readAt_(Offset(difat), p.data(), sectorSize_)) return false;
      lastRead_ = std::max<uint64_t>(lastRead_, difat);
      for (size_t i = 0; i < perSector; ++i) {
        const uint32_t s = U32(p.data() + 4 * i);
        if (s <= kMaxRegSect) fatSectors_.push_back(s);
      }
      difat = U32(p.data() + 4 * perSector);
    }
    if (fatSectors_.size() > sectorCount_) fatSectors_.resize(sectorCount_);
    // The FAT ends where its sectors leave the file; each gives as many links as it holds whole.
    for (uint32_t s : fatSectors_) {
      size_t length = 0;
      if (!SectorLength(s, length)) break;
      fatStart_.push_back(fatSize_);
      fatSize_ += length / 4;
      lastRead_ = std::max<uint64_t>(lastRead_, s);
    }
    return true;
  }

  // How much of the file, from its start, the reader can reach: its header, the DIFAT and FAT sectors it reads by
  // position, and the sectors a chain can link to, which are those the FAT has a link for. A file that goes on past
  // them (junk appended, or a FAT that stops short) reads the same without the rest: the sector count the reader
  // takes from the file's size still covers every sector it can reach and every FAT sector the header names.
  uint64_t Reach() const {
    const uint64_t chained = std::min<uint64_t>(fatSize_, sectorCount_);
    const uint64_t sectors = std::max({chained, lastRead_ + 1, uint64_t{fatSectors_.size()}});
    return std::min<uint64_t>(size_, (sectors + 1) * sectorSize_);
  }

  // The sectors of a chain, as the reader's Chain gives them; false when a read fails or the chain is longer than
  // max (then it is not known here what the reader makes of it).
  bool Chain(uint32_t start, size_t max, std::vector<uint32_t>& chain) {
    const uint64_t limit = std::min<uint64_t>(fatSize_, sectorCount_);
    std::unordered_set<uint32_t> seen;
    for (uint32_t s = start; s <= kMaxRegSect && s < limit && seen.insert(s).second;) {
      if (chain.size() == max) return false;
      chain.push_back(s);
      if (!Link(s, s)) return false;
    }
    return true;
  }

  // The directory's entries, as the reader's ReadDirectory gives them; false when that is not known here.
  bool Directory(uint32_t start, std::vector<DirEntry>& entries) {
    std::vector<uint32_t> chain;
    if (!Chain(start, kMaxDirectorySectors, chain)) return false;
    std::vector<uint8_t> p(sectorSize_);
    for (uint32_t s : chain) {
      size_t length = 0;
      if (!SectorLength(s, length)) break;
      if (!readAt_(Offset(s), p.data(), length)) return false;
      for (size_t at = 0; at + kEntrySize <= length; at += kEntrySize) entries.push_back(EntryAt(p.data() + at));
    }
    return true;
  }

  // The first bytes of a stream of regular sectors; empty when its chain gives no sector in the file.
  bool StreamHead(const DirEntry& e, std::vector<uint8_t>& head) {
    std::vector<uint32_t> first;
    Chain(e.start, 1, first);  // only its first sector is wanted: the chain may well go on
    size_t length = 0;
    if (first.empty() || !SectorLength(first[0], length)) return true;
    head.resize(std::min<size_t>({length, 4, static_cast<size_t>(e.size)}));
    return readAt_(Offset(first[0]), head.data(), head.size());
  }

  size_t SectorSize() const { return sectorSize_; }
  uint32_t MiniCutoff() const { return miniCutoff_; }

 private:
  uint64_t Offset(uint32_t s) const { return (uint64_t{s} + 1) * sectorSize_; }

  bool SectorLength(uint32_t s, size_t& length) const {
    const uint64_t at = Offset(s);
    if (s >= sectorCount_ || at >= size_) return false;
    length = static_cast<size_t>(std::min<uint64_t>(sectorSize_, size_ - at));
    return true;
  }

  // The FAT's link from sector s, read from its FAT sector (each read once).
  bool Link(uint32_t s, uint32_t& next) {
    const auto sector = std::upper_bound(fatStart_.begin(), fatStart_.end(), uint64_t{s}) - 1;
    const size_t j = static_cast<size_t>(sector - fatStart_.begin());
    auto [it, fresh] = fatCache_.try_emplace(j);
    if (fresh) {
      size_t length = 0;
      SectorLength(fatSectors_[j], length);
      it->second.resize(length);
      if (!readAt_(Offset(fatSectors_[j]), it->second.data(), length)) return false;
    }
    next = U32(it->second.data() + 4 * (s - *sector));
    return true;
  }

  DirEntry EntryAt(const uint8_t* e) const { return cfb::ReadDirEntry(e, sectorSize_); }

  const ReadAtFn& readAt_;
  uint64_t size_;
  size_t sectorSize_ = 512;
  uint64_t sectorCount_ = 0;
  uint32_t miniCutoff_ = 4096;
  uint32_t difat_ = 0;
  std::vector<uint32_t> fatSectors_;
  std::vector<uint64_t> fatStart_;  // the FAT index of each FAT sector's first link
  uint64_t fatSize_ = 0;
  uint64_t lastRead_ = 0;  // the last DIFAT or FAT sector read by position
  std::unordered_map<size_t, std::vector<uint8_t>> fatCache_;
};

constexpr uint8_t kTypeRoot = 5;

// A compound file's refusal by its header, the FAT sectors and directory sectors it names, and the first bytes of
// its workbook stream: the refusals of its reader (and of the workbook stream's first record) that those decide.
std::optional<EarlyRefusal> RefusedCompoundFile(const ReadAtFn& readAt, uint64_t size, uint64_t& reach) {
  const EarlyRefusal damaged{"not a workbook: the compound file is damaged", xl::OpenFailure::Damaged};
  uint8_t h[512];
  if (size < sizeof h) return damaged;
  if (!readAt(0, h, sizeof h)) return Unreadable();
  const uint16_t sectorShift = U16(h + 30), miniShift = U16(h + 32);
  if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6) return damaged;
  PositionalCompoundFile cf(readAt, size, h);
  std::vector<DirEntry> entries;
  if (!cf.ReadFatSectors()) return Unreadable();
  reach = cf.Reach();
  if (!cf.Directory(U32(h + 48), entries)) return std::nullopt;
  if (entries.empty() || entries[0].type != kTypeRoot) return damaged;
  const cfb::StreamChoice choice = cfb::ChooseWorkbookStream(entries);
  if (choice.encrypted)
    return EarlyRefusal{"the workbook is encrypted (password protected)", xl::OpenFailure::Encrypted};
  const int64_t chosen = choice.stream;
  if (chosen < 0)
    return EarlyRefusal{"not a workbook: the compound file holds no Workbook or Book stream",
                        xl::OpenFailure::NotWorkbook};
  const DirEntry& stream = entries[static_cast<size_t>(chosen)];
  // A stream in the mini stream is small, and so is what is left of the file to read.
  if (stream.size < cf.MiniCutoff()) return std::nullopt;
  const EarlyRefusal noBof{"not a workbook: the workbook stream has no BOF record", xl::OpenFailure::NotWorkbook};
  if (stream.size < 4) return noBof;
  std::vector<uint8_t> head;
  if (!cf.StreamHead(stream, head)) return Unreadable();
  if (head.empty())
    return EarlyRefusal{"not a workbook: the workbook stream cannot be reached in the compound file",
                        xl::OpenFailure::NotWorkbook};
  // The stream's first record as its reader takes it: a protected stream keeps its record types in the clear, so a
  // stream that does not start with a BOF is refused whether it is protected or not (the reader, finding a FILEPASS
  // record among the first, would say it is protected when the password is not the default one).
  if (head.size() < 4 || U16(head.data()) != 0x0809) return noBof;
  return std::nullopt;
}

// --- the formats told by their last bytes ---

std::optional<EarlyRefusal> RefusedZip(const std::vector<uint8_t>& tail) {
  static constexpr uint8_t kEnd[] = {'P', 'K', 5, 6};
  if (std::search(tail.begin(), tail.end(), std::begin(kEnd), std::end(kEnd)) != tail.end()) return std::nullopt;
  return EarlyRefusal{"damaged ZIP archive: Not a zip archive", xl::OpenFailure::Damaged};
}

// A bare BIFF stream: its first record as its reader takes it, and the EOF record that ends every sheet of it in
// its last bytes. A stream that ends in anything else is cut short or junk after its start.
std::optional<EarlyRefusal> RefusedRawBiff(const uint8_t* head, size_t headSize, const std::vector<uint8_t>& tail) {
  const uint16_t type = U16(head), length = U16(head + 2);
  if (length < 4 || headSize < 8u)
    return EarlyRefusal{"not a workbook: the BIFF stream is damaged", xl::OpenFailure::Damaged};
  if (type == 0x0409 && U16(head + 6) == 0x0100)
    return EarlyRefusal{"Excel 4 workbooks of several sheets are not supported", xl::OpenFailure::Unsupported};
  static constexpr uint8_t kEof[] = {0x0A, 0, 0, 0};
  if (std::search(tail.begin(), tail.end(), std::begin(kEof), std::end(kEof)) != tail.end()) return std::nullopt;
  return EarlyRefusal{"the BIFF stream is damaged: it does not end with an EOF record", xl::OpenFailure::Damaged};
}

// XML: no control character may stand anywhere in it, and after its root element only blanks, comments and
// processing instructions, each ending in ">". Its parser refuses any other end.
std::optional<EarlyRefusal> RefusedXml(const std::vector<uint8_t>& tail) {
  if (std::any_of(tail.begin(), tail.end(), IsBinary))
    return EarlyRefusal{"malformed XML: not well-formed (invalid token)", xl::OpenFailure::Damaged};
  auto last = std::find_if(tail.rbegin(), tail.rend(),
                           [](uint8_t b) { return b != ' ' && b != '\t' && b != '\r' && b != '\n'; });
  if (last != tail.rend() && *last == '>') return std::nullopt;
  return EarlyRefusal{"malformed XML: the file does not end with the end of its document", xl::OpenFailure::Damaged};
}

// HTML is read leniently, to its last byte; but a text ends in text, not in binary data. A byte or two of it (a
// writer's trailing NUL) is let be.
std::optional<EarlyRefusal> RefusedHtml(const std::vector<uint8_t>& tail) {
  constexpr ptrdiff_t kFewBinaryBytes = 16;
  if (std::count_if(tail.begin(), tail.end(), IsBinary) < kFewBinaryBytes) return std::nullopt;
  return EarlyRefusal{"damaged HTML: the file ends in binary data", xl::OpenFailure::Damaged};
}

std::optional<EarlyRefusal> RefusedByItsTail(const ReadAtFn& readAt, uint64_t size, FileFormat format,
                                             const uint8_t* head, size_t headSize) {
  const size_t tailSize =
      static_cast<size_t>(std::min<uint64_t>(size, format == FileFormat::Zip ? kZipEndReach : kTailSize));
  std::vector<uint8_t> tail(tailSize);
  if (!readAt(size - tailSize, tail.data(), tailSize)) return Unreadable();
  switch (format) {
    case FileFormat::Zip: return RefusedZip(tail);
    case FileFormat::RawBiff: return RefusedRawBiff(head, headSize, tail);
    case FileFormat::Xml: return RefusedXml(tail);
    case FileFormat::Html: return RefusedHtml(tail);
    default: return std::nullopt;
  }
}

}  // namespace

EarlyLook LookAtItsEnds(const ReadAtFn& readAt, uint64_t size) {
  EarlyLook look;
  look.reach = size;
  uint8_t head[kHeadSize];
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  if (!readAt(0, head, headSize)) {
    look.refusal = Unreadable();
    return look;
  }
  const FileFormat format = SniffFormat(ByteView(head, headSize));
  if (format == FileFormat::Unknown) {
    look.refusal = EarlyRefusal{"not a workbook", xl::OpenFailure::NotWorkbook};
  } else if (format == FileFormat::Compound) {
    look.refusal = RefusedCompoundFile(readAt, size, look.reach);
  } else if (format != FileFormat::Empty) {
    look.refusal = RefusedByItsTail(readAt, size, format, head, headSize);
  }
  return look;
}

}  // namespace tavrin::engine
