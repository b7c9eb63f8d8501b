#pragma once
// The texts of a workbook, stored in blocks that never move or grow: a pool of millions of strings costs their
// characters and a small record each, without the doubling spikes of one growing array.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "search/text.h"

namespace tavrin::engine {

class StringPool {
 public:
  // Ids count from 0 in the order of adding.
  uint32_t Add(TextView text);
  TextView Get(uint32_t id) const {
    const Span& s = spans_[id];
    return TextView(blocks_[s.block].get() + s.offset, s.length);
  }
  // Calls f(id, text) for the strings from..to-1 in the order of their ids, without a lookup for each. An empty
  // string is given as an empty view of no block: a pool of only empty strings has none.
  template <typename F>
  void Visit(uint32_t from, uint32_t to, F&& f) const {
    auto span = spans_.begin() + from;
    for (uint32_t id = from; id < to; ++id, ++span) {
      f(id, span->length == 0 ? TextView() : TextView(blocks_[span->block].get() + span->offset, span->length));
    }
  }
  size_t size() const { return spans_.size(); }
  uint64_t chars() const { return chars_; }
  // The bytes the pool holds: its blocks and a record per string.
  uint64_t Footprint() const { return allocated_ * sizeof(char16_t) + spans_.size() * sizeof(Span); }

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
  std::deque<Span> spans_;
  uint64_t chars_ = 0;
  uint64_t allocated_ = 0;  // characters of all blocks
};

}  // namespace tavrin::engine
