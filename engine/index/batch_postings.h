#pragma once
// The postings of a batch of entries as the embedded store writes them: one row per gram, listing the batch's sheets
// that hold it. They are worked out from the sheets' places in the batch (in the order the store inserts them: the
// records in order, each one's sheets with cells in order), before the store's transaction and on another thread
// than its writer, which then only adds the id of the batch's first sheet (a transaction's sheets take consecutive
// ids).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

struct BatchPostings {
  size_t sheets = 0;            // the batch's sheets with cells
  std::vector<uint64_t> grams;  // sorted, distinct
  std::vector<uint32_t> first;  // per gram: the place of the first sheet that holds it
  std::string gaps;             // per gram: the varint gaps from each of its sheets to the next, one after another
  std::vector<size_t> gapsEnd;  // per gram: where its gaps end in `gaps`
};

BatchPostings GroupPostings(const std::vector<WorkbookRecord>& records);

// A posting's sheet ids as the store keeps them (varint gaps, the first from 0), of a gram of `postings` whose
// batch's first sheet has id `base`.
void PackPosting(const BatchPostings& postings, size_t gram, uint64_t base, std::string& out);

}  // namespace tavrin::engine::index
