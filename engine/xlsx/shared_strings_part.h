#pragma once
// The shared string table (sharedStrings.xml): each <si> becomes one string of the model's pool.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

// The model's string id for each shared string index; kNoSharedString for a string that is empty and so no value.
inline constexpr uint32_t kNoSharedString = UINT32_MAX;
using SharedStrings = std::vector<uint32_t>;

// Streams the part into sink's pool: plain text and rich-text runs joined, phonetic runs left out, _xHHHH_
// escapes decoded. Throws ReadError when the part is malformed.
SharedStrings ReadSharedStrings(const ZipArchive& zip, std::string_view part, BookSink& sink);
// The same from the part's bytes, for tests.
SharedStrings ParseSharedStrings(std::string_view xml, BookSink& sink);
// A piece of the part (its head, whole <si> items, and the end tag) with the scanner alone, for reading the part
// on several threads: false when the scanner gave up on it, or it holds a string longer than a cell.
bool ScanSharedStringsPiece(std::string_view xml, BookSink& sink, SharedStrings& ids);

}  // namespace tavrin::engine
