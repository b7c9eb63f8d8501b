#pragma once
// The texts of a workbook, stored in blocks that never move or grow: a pool of millions of strings costs their
// characters and a small record each, without the doubling spikes of one growing array.
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"

namespace tavrin::engine {

class StringPool {
 public:
  // Ids count from 0 in the order of adding.
  uint32_t Add(TextView text);
  TextView Get(uint32_t id) const {
    // Chunk k holds the ids from kFirstSpans * (2^k - 1) on.
    const unsigned k = static_cast<unsigned>(std::bit_width((id >> kFirstSpansShift) + 1) - 1);
    const Span& s = spanChunks_[k][id - ((uint64_t{1} << k) - 1) * kFirstSpans];
    return TextView(blocks_[s.block].get() + s.offset, s.length);
  }
  // Calls f(id, text) for the strings from..to-1 in the order of their ids, without a lookup for each.
  template <typename F>
  void Visit(uint32_t from, uint32_t to, F&& f) const {
    if (from >= to) return;
    unsigned k = static_cast<unsigned>(std::bit_width((from >> kFirstSpansShift) + 1) - 1);
    uint64_t at = from - ((uint64_t{1} << k) - 1) * kFirstSpans;
    for (uint32_t id = from; id < to; ++id, ++at) {
      if (at == kFirstSpans << k) {
        ++k;
        at = 0;
      }
      const Span& s = spanChunks_[k][at];
      f(id, TextView(blocks_[s.block].get() + s.offset, s.length));
    }
  }
  size_t size() const { return count_; }
  uint64_t chars() const { return chars_; }
  // The bytes the pool holds: its blocks and a record per string.
  uint64_t Footprint() const { return allocated_ * sizeof(char16_t) + spanCapacity_ * sizeof(Span); }

 private:
  // Blocks start small, for the many small workbooks of a folder, and double up to the largest size.
  static constexpr uint32_t kFirstBlockChars = 1u << 12;
  static constexpr uint32_t kBlockChars = 1u << 20;
  struct Span {
    uint32_t block, offset, length;
  };
  // Not zero-filled when made: every character is written before it is read, and zeroing a fresh block cost a pass
  // over memory that the copy into it makes anyway.
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  uint32_t used_ = 0;      // characters used of the shared block
  uint32_t capacity_ = 0;  // characters the shared block holds; 0 before the first
  uint32_t shared_ = 0;    // the block that small strings go into
  // The records in chunks that double (256, 512, 1024, ... records), so that a book of a few thousand strings
  // makes a handful of allocations for them rather than one per few dozen, and an id finds its chunk by a bit count.
  static constexpr unsigned kFirstSpansShift = 8;
  static constexpr uint64_t kFirstSpans = uint64_t{1} << kFirstSpansShift;
  std::vector<std::unique_ptr<Span[]>> spanChunks_;
  uint64_t count_ = 0;         // strings added
  uint64_t spanCapacity_ = 0;  // records of all chunks
  uint64_t chars_ = 0;
  uint64_t allocated_ = 0;  // characters of all blocks
};

}  // namespace tavrin::engine
