#pragma once
// A large file that its ends (and, for a compound file, the few sectors its header, FAT and directory name) already
// refuse, told before the rest of it is read: a file of 2 GiB of junk under a workbook's name would otherwise be
// read whole into memory first, only to be refused then. Each check refuses only what the reader would refuse
// (with the reader's own reason where the reader would give one from those bytes), or what no writer leaves: so
// no sound workbook is ever refused here, and one that is not sure is read as any other. Of a compound file, only
// what its reader can reach is read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "search/xlapp.h"

namespace tavrin::engine {

// Files larger than this are looked at by their ends before they are read; a smaller one costs no more to read whole.
inline constexpr uint64_t kEarlyLookFrom = uint64_t{2} << 20;

// Reads exactly n bytes at offset of the file; false when the file ends before or the read fails.
using ReadAtFn = std::function<bool(uint64_t offset, void* buffer, size_t n)>;

struct EarlyRefusal {
  std::string reason;  // for the command line, as a reader's reason reads
  xl::OpenFailure failure = xl::OpenFailure::Damaged;
};

struct EarlyLook {
  std::optional<EarlyRefusal> refusal;  // nullopt: the file is to be read
  // How much of the file, from its start, its reader can reach (the whole file but for a compound file whose FAT
  // links no sector past some point): the rest is never read, and is left unread.
  uint64_t reach = 0;
};

// What the ends of a file of size bytes tell.
EarlyLook LookAtItsEnds(const ReadAtFn& readAt, uint64_t size);

}  // namespace tavrin::engine
