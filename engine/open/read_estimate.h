#pragma once
// What reading a workbook will cost in memory, told before it is read, so that books can be read ahead within a
// budget.
#include <cstdint>
#include <filesystem>

#include "base/limits.h"

namespace tavrin::engine {

// How many bytes reading the file will take at its peak, told from its size and, for an archive, the sizes its
// central directory states for the parts a reader inflates; cheap (a stat and one read of the archive's tail), so
// that books can be read ahead within a memory budget. Errs high: a file it cannot judge counts as large.
uint64_t EstimateReadBytes(const std::filesystem::path& path, const Limits& limits = Limits{});

}  // namespace tavrin::engine
