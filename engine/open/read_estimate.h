#pragma once
// What reading a workbook will cost in memory, told before it is read, so that books can be read ahead within a
// budget.
#include <cstdint>
#include <filesystem>

#include "base/bytes.h"
#include "base/limits.h"

namespace tavrin::engine {

class InputFile;

// How many bytes reading the file will take at its peak, told from its size and, for an archive, the sizes its
// central directory states for the parts a reader inflates, so that books can be read ahead within a memory
// budget. Errs high: a file it cannot judge counts as large.
// Of a file already read whole: told from its bytes, with no read more (on a file share every read is a round trip).
uint64_t EstimateReadBytes(ByteView whole, const Limits& limits = Limits{});
// Of a file open but not read: its size from the open, and one read of the archive's tail (two when an archive
// comment is long) and one of its directory.
uint64_t EstimateReadBytes(const InputFile& in, const Limits& limits = Limits{});
// Of a path: opened for it.
uint64_t EstimateReadBytes(const std::filesystem::path& path, const Limits& limits = Limits{});

}  // namespace tavrin::engine
