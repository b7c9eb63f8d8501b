#pragma once
// A read-only view of a ZIP archive in memory, on libzip, whose members inflate within the bounds of Limits, so
// that a bomb or a damaged member is refused instead of filling memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/bytes.h"
#include "engine/model/limits.h"

typedef struct zip zip_t;
struct zip_stat;

namespace tavrin::engine {

class ZipArchive {
 public:
  // Throws ReadError when the bytes are not a readable archive.
  ZipArchive(ByteView data, const Limits& limits);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Member names as stored.
  std::vector<std::string> Names() const;
  // The stored name of a member, looked up ignoring ASCII case as package part names are compared.
  std::optional<std::string> Find(std::string_view name) const;

  // The inflated size that the archive states for a member (a hint: the inflate itself is bounded anyway).
  std::optional<uint64_t> StatedSize(std::string_view name) const;

  using ChunkSink = std::function<void(const char* data, size_t size)>;
  // Inflates a member and hands its bytes to sink chunk by chunk. Throws ReadError when the member is missing,
  // damaged or inflates beyond the bounds.
  void Stream(std::string_view name, const ChunkSink& sink) const;
  // The whole member, for small parts (at most maxBytes, else ReadError).
  std::string ReadAll(std::string_view name, size_t maxBytes) const;

  // The bounds the archive was opened with, which the readers of its parts keep to as well.
  const Limits& GetLimits() const { return limits_; }

 private:
  // A small deflated member inflated whole, checked and handed to sink at once; false, with nothing handed over,
  // when the member is to be streamed instead.
  bool StreamWhole(const std::string& stored, const struct zip_stat& st, const ChunkSink& sink) const;

  zip_t* zip_ = nullptr;
  Limits limits_;
  mutable uint64_t inflatedTotal_ = 0;
  std::unordered_map<std::string, std::string> byName_;  // stored names by their compared form
};

}  // namespace tavrin::engine
