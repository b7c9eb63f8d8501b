#pragma once
// A read-only view of a ZIP archive in memory, on libzip, whose members inflate within the bounds of Limits, so
// that a bomb or a damaged member is refused instead of filling memory.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/limits.h"

typedef struct zip zip_t;
struct zip_stat;

namespace tavrin::engine {

class ZipArchive {
 public:
  // Throws ReadError when the bytes are not a readable archive.
  ZipArchive(ByteView data, const Limits& limits);
  // A second reader of the same archive, for a member inflated on another thread while the first reads its own
  // (libzip reads one archive on one thread at a time). Both count their inflated bytes towards the same bounds.
  struct SecondReader {};
  ZipArchive(const ZipArchive& first, SecondReader);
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
  // The first bytes of a member (at most maxBytes, fewer if it is shorter), for a look at its head before it is
  // read; not counted towards the bounds, which the read itself then meets as without the look.
  std::string Head(std::string_view name, size_t maxBytes) const;

  // The bounds the archive was opened with, which the readers of its parts keep to as well.
  const Limits& GetLimits() const { return limits_; }

 private:
  void Open();
  // A small deflated member inflated whole, checked and handed to sink at once; false, with nothing handed over,
  // when the member is to be streamed instead.
  bool StreamWhole(const std::string& stored, const struct zip_stat& st, const ChunkSink& sink) const;

  // What the members read so far inflated to, shared by a first reader and its second ones.
  struct Inflation {
    std::atomic<uint64_t> total{0};  // every byte, a member read again counted again
    // The bytes past what the same member gave before: what the package grew to. Members that share one member's
    // data count each time, so that a directory of many names for one bomb is the bomb many times over; a part read
    // again (whole, after a read in pieces gave up) adds nothing.
    std::atomic<uint64_t> grown{0};
    std::mutex mutex;
    std::unordered_map<std::string, uint64_t> reached;  // by stored name, under mutex
  };
  // Counts got bytes more of a member that has given total so far, of which reached were given before; throws
  // ReadError when the package passes its bounds.
  void CountInflated(uint64_t got, uint64_t total, uint64_t reached) const;
  uint64_t Reached(const std::string& stored) const;
  void NoteReached(const std::string& stored, uint64_t total) const;

  ByteView data_;
  zip_t* zip_ = nullptr;
  Limits limits_;
  std::shared_ptr<Inflation> inflation_ = std::make_shared<Inflation>();  // the first reader's for a second
  std::unordered_map<std::string, std::string> byName_;                   // stored names by their compared form
};

}  // namespace tavrin::engine
