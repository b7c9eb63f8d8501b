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

// The peak bytes of parsing the parts a reader opens, from their stated inflated sizes (not pictures, embedded objects
// or macros), or nullopt when the central directory cannot be read without inflating (ZIP64, damage).
std::optional<uint64_t> StatedPartBytes(const InputFile& in, uint64_t size, const Limits& limits) {
  // The end record is all but always in the last few bytes (after it only an archive comment, rarely long): the
  // last 4 KiB are looked at first, the whole reach of a comment only when it is not there. Looked for from the end
  // in both, so the same record is found.
  const auto findEnd = [&](uint64_t tailSize) -> std::optional<std::pair<uint64_t, uint64_t>> {
    const auto tail = std::make_unique_for_overwrite<uint8_t[]>(tailSize);
    if (!in.ReadAt(size - tailSize, tail.get(), tailSize)) return std::nullopt;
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
    const auto cdBytes = std::make_unique_for_overwrite<uint8_t[]>(cdSize);
    if (!in.ReadAt(cdOffset, cdBytes.get(), cdSize)) return std::nullopt;
    const std::span<const uint8_t> cd(cdBytes.get(), cdSize);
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

uint64_t Estimate(const std::filesystem::path& path, const Limits& limits) {
  const InputFile in(path);
  const std::optional<uint64_t> size = in.RegularFileSize();
  if (!size || *size == 0 || *size > limits.maxFileSize) return 0;  // refused without being read
  uint8_t head[4] = {};
  if (*size < 4 || !in.ReadAt(0, head, 4)) return *size * kPerFileByte;
  if (SniffFormat(ByteView(head, 4)) != FileFormat::Zip) {
    // As the open does: a large file that its ends refuse costs nothing, and of a compound file only what its
    // reader can reach is read. (A ZIP archive's own look at its end is the directory's, below.)
    if (*size <= kEarlyLookFrom) return *size * kPerFileByte;
    const EarlyLook look =
        LookAtItsEnds([&in](uint64_t offset, void* buffer, size_t n) { return in.ReadAt(offset, buffer, n); }, *size);
    return look.refusal ? 0 : look.reach * kPerFileByte;
  }
  const std::optional<uint64_t> parts = StatedPartBytes(in, *size, limits);
  // An archive whose directory says nothing useful may inflate as far as the bounds let it.
  return *size + parts.value_or(kPerXmlByte * std::min(limits.maxInflatedTotal, *size * limits.maxInflateRatio));
}

}  // namespace

uint64_t EstimateReadBytes(const std::filesystem::path& path, const Limits& limits) {
  try {
    return Estimate(path, limits);
  } catch (const std::bad_alloc&) {
    // No memory even for the archive's directory: the book counts as large as the bounds let it be, so that it is
    // read when nothing else is held.
    return kPerXmlByte * limits.maxInflatedTotal;
  }
}

}  // namespace tavrin::engine
