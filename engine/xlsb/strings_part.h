#pragma once
// The shared string table (sharedStrings.bin): each BrtSSTItem becomes one string of the model's pool.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

// The model's string id for each shared string index; kNoXlsbString for an empty string, which is no value.
inline constexpr uint32_t kNoXlsbString = UINT32_MAX;
using XlsbStrings = std::vector<uint32_t>;

// Streams the part into sink's pool: the text of each rich string, its formatting runs and phonetic data left
// out. Throws ReadError when the part is damaged.
XlsbStrings ReadXlsbStrings(const ZipArchive& zip, std::string_view part, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
