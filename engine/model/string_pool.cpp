#include "string_pool.h"

#include <algorithm>

namespace tavrin::engine {

uint32_t StringPool::Add(TextView text) {
  const auto length = static_cast<uint32_t>(text.size());
  Span span{0, 0, length};
  if (length > kBlockChars / 4) {
    // A long text gets a block of its own, so that it wastes no room of the shared block.
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(length));
    allocated_ += length;
    span.block = static_cast<uint32_t>(blocks_.size() - 1);
  } else {
    // An empty text takes no room, but gets the first block all the same, so that every record names a block.
    if (capacity_ - used_ < length || blocks_.empty()) {
      capacity_ = capacity_ == 0 ? kFirstBlockChars : std::min(kBlockChars, capacity_ * 2);
      while (capacity_ < length) capacity_ *= 2;
      blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(capacity_));
      allocated_ += capacity_;
      shared_ = static_cast<uint32_t>(blocks_.size() - 1);
      used_ = 0;
    }
    span.block = shared_;
    span.offset = used_;
    used_ += length;
  }
  std::copy(text.begin(), text.end(), blocks_[span.block].get() + span.offset);
  chars_ += length;
  if (count_ == spanCapacity_) {
    const uint64_t chunk = kFirstSpans << spanChunks_.size();
    spanChunks_.push_back(std::make_unique_for_overwrite<Span[]>(chunk));
    spanCapacity_ += chunk;
  }
  const auto id = static_cast<uint32_t>(count_++);
  const size_t k = spanChunks_.size() - 1;
  spanChunks_[k][id - ((uint64_t{1} << k) - 1) * kFirstSpans] = span;
  return id;
}

}  // namespace tavrin::engine
