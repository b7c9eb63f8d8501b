#pragma once
// A large shared-string part read on several threads: cut at <si> boundaries, each piece scanned on its own behind
// a copy of the part's head, and the strings added to the pool in the part's order, so that the ids are the ones a
// read of the whole part gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/limits.h"
#include "shared_strings_part.h"

namespace tavrin::engine {

struct StringsPieceOptions {
  uint64_t from = uint64_t{8} << 20;  // parts smaller than this are read faster whole
  size_t size = size_t{1} << 18;      // bytes of XML per piece; small, as for the sheets, to hold little in flight
  unsigned threads = 0;               // 0: as many as the machine has, up to 16
  unsigned Threads() const { return PieceThreads(threads); }
};

// Reads the part in pieces when it is large enough to gain from it, else whole; falls back to the whole read when
// any piece cannot be scanned (that read also gives the exact error).
SharedStrings ReadSharedStringsInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink,
                                        const StringsPieceOptions& options = StringsPieceOptions{});

struct LateStrings;

// The same, in pieces whatever the part's size, beside a sheet read in pieces (see late_strings.h): the ids go into
// late's list as they reach the pool. False, with late told so, when the part could not be read in pieces: the
// caller then reads it whole. A ReadError is thrown after late is told too.
bool ReadSharedStringsBeside(const ZipArchive& zip, std::string_view part, BookSink& sink, LateStrings& late,
                             const StringsPieceOptions& options = StringsPieceOptions{});

}  // namespace tavrin::engine
