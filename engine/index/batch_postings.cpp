#include "batch_postings.h"

#include <algorithm>
#include <numeric>

namespace tavrin::engine::index {

namespace {

void PutGap(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The batch's distinct grams, each given a group number as it is first met: an open-addressing table of the grams
// plus one (0 marks a free slot), indexed by the top bits of a multiplicative hash.
class Groups {
 public:
  Groups() : keys_(size_t{1} << 14, 0), group_(keys_.size(), 0) {}
  uint32_t Of(uint64_t gram) {
    const uint64_t key = gram + 1;
    const size_t mask = keys_.size() - 1;
    for (size_t at = Slot(key);; at = (at + 1) & mask) {
      if (keys_[at] == key) return group_[at];
      if (keys_[at] == 0) {
        const auto g = static_cast<uint32_t>(grams_.size());
        keys_[at] = key;
        group_[at] = g;
        grams_.push_back(gram);
        if (grams_.size() * 2 > keys_.size()) Grow();
        return g;
      }
    }
  }
  const std::vector<uint64_t>& Grams() const { return grams_; }

 private:
  size_t Slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void Grow() {
    keys_.assign(keys_.size() * 2, 0);
    group_.assign(keys_.size(), 0);
    --shift_;
    const size_t mask = keys_.size() - 1;
    for (uint32_t g = 0; g < grams_.size(); ++g) {
      size_t at = Slot(grams_[g] + 1);
      while (keys_[at] != 0) at = (at + 1) & mask;
      keys_[at] = grams_[g] + 1;
      group_[at] = g;
    }
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> group_;
  std::vector<uint64_t> grams_;
  int shift_ = 64 - 14;
};

}  // namespace

// Two passes over the sheets' grams: the first finds each one's group and counts the groups, the second lays the
// sheets' places out gram by gram in the grams' order. A map of growing lists, filled by the writer, took an
// allocation per gram and a third of the writer's time.
BatchPostings GroupPostings(const std::vector<WorkbookRecord>& records) {
  BatchPostings out;
  std::vector<const std::vector<uint64_t>*> lists;
  size_t total = 0;
  for (const WorkbookRecord& r : records) {
    for (const StoredSheet& s : r.sheets) {
      if (s.cells.empty()) continue;  // not stored (the store's own rule)
      lists.push_back(&s.grams);
      total += s.grams.size();
    }
  }
  out.sheets = lists.size();
  Groups groups;
  std::vector<uint32_t> groupOf(total);
  std::vector<uint32_t> count;
  size_t at = 0;
  for (const std::vector<uint64_t>* list : lists) {
    for (const uint64_t g : *list) {
      const uint32_t group = groups.Of(g);
      if (group == count.size()) count.push_back(0);
      ++count[group];
      groupOf[at++] = group;
    }
  }
  const std::vector<uint64_t>& grams = groups.Grams();
  std::vector<uint32_t> order(grams.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return grams[a] < grams[b]; });
  // Where each group's places begin, in the grams' order.
  std::vector<size_t> next(grams.size());
  size_t begin = 0;
  for (const uint32_t g : order) {
    next[g] = begin;
    begin += count[g];
  }
  std::vector<uint32_t> places(total);
  at = 0;
  for (uint32_t k = 0; k < lists.size(); ++k) {
    for (size_t i = 0; i < lists[k]->size(); ++i) places[next[groupOf[at++]]++] = k;
  }
  out.grams.reserve(grams.size());
  out.first.reserve(grams.size());
  out.gapsEnd.reserve(grams.size());
  begin = 0;
  for (const uint32_t g : order) {
    const size_t end = begin + count[g];
    out.grams.push_back(grams[g]);
    out.first.push_back(places[begin]);
    for (size_t i = begin + 1; i < end; ++i) PutGap(out.gaps, places[i] - places[i - 1]);
    out.gapsEnd.push_back(out.gaps.size());
    begin = end;
  }
  return out;
}

void PackPosting(const BatchPostings& postings, size_t gram, uint64_t base, std::string& out) {
  out.clear();
  PutGap(out, base + postings.first[gram]);
  const size_t from = gram == 0 ? 0 : postings.gapsEnd[gram - 1];
  out.append(postings.gaps, from, postings.gapsEnd[gram] - from);
}

}  // namespace tavrin::engine::index
