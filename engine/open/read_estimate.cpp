#include "read_estimate.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/open/input_file.h"
#include "engine/open/refused_early.h"
#include "engine/open/sniff_format.h"

namespace tavrin::engine {

namespace {

// Peak bytes per byte, measured on the corpus (bench/README.md, "Figures behind the code"): the inflated XML or
// BIFF12 of a package's parts is parsed in pieces and its strings and cells kept; a compound file or a text file is
// held whole while its cells are made. BIFF12 parts are leaner to parse than XML.
constexpr uint64_t kPerXmlByte = 4, kPerBinByte = 2, kPerFileByte = 6;

// The bytes of a file at an offset: from those already read, or read from the file.
class Source {
 public:
  explicit Source(ByteView whole) : whole_(whole), size_(whole.size()) {}
  Source(const InputFile& in, uint64_t size) : in_(&in), size_(size) {}
  uint64_t Size() const { return size_; }
  // n bytes at offset, in scratch unless they are in memory already; empty when the file cannot give them.
  std::span<const uint8_t> At(uint64_t offset, uint64_t n, std::unique_ptr<uint8_t[]>& scratch) const {
    if (in_ == nullptr) return std::span<const uint8_t>(whole_.data() + offset, n);
    scratch = std::make_unique_for_overwrite<uint8_t[]>(n);
    if (!in_->ReadAt(offset, scratch.get(), n)) return {};
    return std::span<const uint8_t>(scratch.get(), n);
  }

 private:
  ByteView whole_;
  const InputFile* in_ = nullptr;
  uint64_t size_;
};

// The peak bytes of parsing the parts a reader opens, from their stated inflated sizes (not pictures, embedded objects
// or macros), or nullopt when the central directory cannot be read without inflating (ZIP64, damage).
std::optional<uint64_t> StatedPartBytes(const Source& in, const Limits& limits) {
  const uint64_t size = in.Size();
  // The end record is all but always in the last few bytes (after it only an archive comment, rarely long): the
  // last 4 KiB are looked at first, the whole reach of a comment only when it is not there. Looked for from the end
  // in both, so the same record is found.
  const auto findEnd = [&](uint64_t tailSize) -> std::optional<std::pair<uint64_t, uint64_t>> {
    std::unique_ptr<uint8_t[]> scratch;
    const std::span<const uint8_t> tail = in.At(size - tailSize, tailSize, scratch);
    if (tail.size() != tailSize) return std::nullopt;
    for (size_t at = tailSize >= 22 ? tailSize - 22 + 1 : 0; at-- > 0;) {
      if (U32(&tail[at]) == 0x06054b50) {
        return std::pair<uint64_t, uint64_t>{U32(&tail[at + 12]), U32(&tail[at + 16])};  // size, offset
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
    std::unique_ptr<uint8_t[]> scratch;
    const std::span<const uint8_t> cd = in.At(cdOffset, cdSize, scratch);
    if (cd.size() != cdSize) return std::nullopt;
    uint64_t total = 0;
    for (size_t p = 0; p + 46 <= cd.size() && U32(&cd[p]) == 0x02014b50;) {
      const uint64_t inflated = U32(&cd[p + 24]);
      const size_t nameLength = U16(&cd[p + 28]), next = p + 46 + nameLength + U16(&cd[p + 30]) + U16(&cd[p + 32]);
      if (next > cd.size() || inflated == 0xFFFFFFFF) return std::nullopt;
      const std::string_view name(reinterpret_cast<const char*>(&cd[p + 46]), nameLength);
      const bool read = (name.ends_with(".xml") || name.ends_with(".bin")) && name.find("/media/") == name.npos &&
                        name.find("/embeddings/") == name.npos && name.find("vbaProject") == name.npos;
      if (read)
        total += std::min(inflated, limits.maxInflatedMember) * (name.ends_with(".bin") ? kPerBinByte : kPerXmlByte);
      p = next;
    }
    return std::min(total, kPerXmlByte * limits.maxInflatedTotal);
  }
  return std::nullopt;
}

uint64_t Estimate(const Source& in, const Limits& limits) {
  const uint64_t size = in.Size();
  if (size == 0 || size > limits.maxFileSize) return 0;  // refused without being read
  std::unique_ptr<uint8_t[]> scratch;
  const std::span<const uint8_t> head = size < 4 ? std::span<const uint8_t>() : in.At(0, 4, scratch);
  if (head.size() != 4) return size * kPerFileByte;
  if (SniffFormat(ByteView(head.data(), 4)) != FileFormat::Zip) {
    // As the open does: a large file that its ends refuse costs nothing, and of a compound file only what its
    // reader can reach is read. (A ZIP archive's own look at its end is the directory's, below.)
    if (size <= kEarlyLookFrom) return size * kPerFileByte;
    const EarlyLook look = LookAtItsEnds(
        [&in](uint64_t offset, void* buffer, size_t n) {
          std::unique_ptr<uint8_t[]> bytes;
          const std::span<const uint8_t> got = in.At(offset, n, bytes);
          if (got.size() != n) return false;
          std::copy(got.begin(), got.end(), static_cast<uint8_t*>(buffer));
          return true;
        },
        size);
    return look.refusal ? 0 : look.reach * kPerFileByte;
  }
  const std::optional<uint64_t> parts = StatedPartBytes(in, limits);
  // An archive whose directory says nothing useful may inflate as far as the bounds let it.
  return size + parts.value_or(kPerXmlByte * std::min(limits.maxInflatedTotal, size * limits.maxInflateRatio));
}

template <typename F>
uint64_t Guarded(const Limits& limits, F estimate) {
  try {
    return estimate();
  } catch (const std::bad_alloc&) {
    // No memory even for the archive's directory: the book counts as large as the bounds let it be, so that it is
    // read when nothing else is held.
    return kPerXmlByte * limits.maxInflatedTotal;
  }
}

}  // namespace

uint64_t EstimateReadBytes(ByteView whole, const Limits& limits) {
  return Guarded(limits, [&] { return Estimate(Source(whole), limits); });
}

uint64_t EstimateReadBytes(const InputFile& in, const Limits& limits) {
  const std::optional<uint64_t> size = in.RegularFileSize();
  if (!size) return 0;  // refused without being read
  return Guarded(limits, [&] { return Estimate(Source(in, *size), limits); });
}

uint64_t EstimateReadBytes(const std::filesystem::path& path, const Limits& limits) {
  const InputFile in(path);
  return EstimateReadBytes(in, limits);
}

}  // namespace tavrin::engine
