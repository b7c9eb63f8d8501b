#pragma once
// What every fuzz target shares: tight bounds, so that a input that slips past one shows as an out-of-memory or a
// timeout within seconds instead of after gigabytes, and the "bundle" form that lets the fuzzer mutate the parts of
// a package rather than its compressed bytes.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book.h"
#include "engine/model/book_sink.h"

namespace tavrin::fuzz {

inline Limits FuzzLimits() {
  Limits limits;
  limits.maxInflatedMember = uint64_t{64} << 20;
  limits.inflatedRatioFloor = uint64_t{1} << 20;
  limits.maxInflatedTotal = uint64_t{128} << 20;
  limits.maxFileSize = uint64_t{64} << 20;
  limits.maxCells = uint64_t{2} << 20;
  limits.maxStringChars = uint64_t{16} << 20;
  limits.maxSheets = 4096;
  return limits;
}

// Runs a reader into a book the way the engine does: a refusal is an answer, anything else escaping is a fault.
// Each input is read twice, as a search reads it and as the workbook window does, keeping the formulas (whose
// tokens and text only the second read looks at).
template <typename ReadFn>
void ReadIntoBook(ReadFn&& read) {
  for (const bool formulas : {false, true}) {
    engine::Book book(FuzzLimits(), formulas);
    try {
      read(book);
      book.Finish();
    } catch (const ReadError&) {
    } catch (const std::bad_alloc&) {
      // Reported by the engine as "out of memory"; the fuzzer's own RSS limit catches real exhaustion first.
    }
  }
}

// A bundle is a package written out as text: members one after the other, each starting with a line
// "==> NAME <==" (as `head` prints several files) and running up to the next such line.
inline std::vector<std::pair<std::string, std::string>> SplitBundle(std::string_view data) {
  std::vector<std::pair<std::string, std::string>> members;
  constexpr std::string_view kOpen = "==> ", kClose = " <==\n", kNext = "\n==> ";
  if (!data.starts_with(kOpen)) return members;
  size_t at = 0;
  while (at < data.size()) {
    const size_t nameAt = at + kOpen.size();
    const size_t nameEnd = data.find(kClose, nameAt);
    if (nameEnd == std::string_view::npos) break;
    const size_t bodyAt = nameEnd + kClose.size();
    size_t next = data.find(kNext, bodyAt);
    const size_t bodyEnd = next == std::string_view::npos ? data.size() : next;
    members.emplace_back(std::string(data.substr(nameAt, nameEnd - nameAt)),
                         std::string(data.substr(bodyAt, bodyEnd - bodyAt)));
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return members;
}

// The bundle as a stored (uncompressed) ZIP archive in memory; empty when libzip refuses a member's name.
inline std::vector<uint8_t> ZipOfBundle(std::string_view data) {
  const auto members = SplitBundle(data);
  std::vector<uint8_t> out;
  if (members.empty()) return out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return out;
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_source_free(buffer);
    return out;
  }
  for (const auto& [name, body] : members) {
    zip_source_t* member = zip_source_buffer(zip, body.data(), body.size(), 0);
    if (!member) continue;
    const zip_int64_t index = zip_file_add(zip, name.c_str(), member, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(member);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    zip_source_free(buffer);
    return out;
  }
  if (zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<size_t>(size));
      if (zip_source_read(buffer, out.data(), out.size()) != size) out.clear();
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

inline std::string_view AsText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace tavrin::fuzz
