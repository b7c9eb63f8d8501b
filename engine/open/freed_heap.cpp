#include "freed_heap.h"

#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <unistd.h>
#include <cstdio>
#endif

namespace tavrin::engine {

namespace {

// Within this of the budget, what the process holds beyond the charges is handed back once it is this much.
constexpr uint64_t kNear = uint64_t{16} << 20;
// What the process holds is looked at no more often than this, and so handed back for what nobody charged: it may
// hold more than its charges for good (the search's own results), and each hand-back walks every arena.
constexpr std::chrono::milliseconds kLookEvery(50);

// The process's resident bytes, where the system tells them cheaply.
std::optional<uint64_t> Resident() {
#if defined(__linux__)
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return std::nullopt;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  if (!read) return std::nullopt;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
#else
  return std::nullopt;
#endif
}

}  // namespace

FreedHeap::FreedHeap() : base_(Resident().value_or(0)) {}

bool FreedHeap::Look(uint64_t held, uint64_t budget) {
  // Far from the budget nothing is at stake, and nothing is read.
  if (held + freed_ + kNear < budget / 2) {
    taken_ = 0;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < kLookEvery) return false;
  lastLook_ = now;
  const std::optional<uint64_t> resident = Resident();
  taken_ = resident && *resident > base_ ? *resident - base_ : 0;
  return true;
}

bool FreedHeap::Claim(uint64_t held, uint64_t budget) {
  if (freed_ > 0 && held + freed_ > budget) {
    freed_ = 0;
    return true;
  }
  if (!Look(held, budget) || taken_ + kNear <= budget || taken_ <= held + kNear) return false;
  freed_ = 0;
  taken_ = 0;  // read again once the pages are handed back
  return true;
}

uint64_t FreedHeap::Unseen(uint64_t held, uint64_t budget) {
  Look(held, budget);
  return taken_ > held ? taken_ - held : 0;
}

void FreedHeap::GiveBack() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tavrin::engine
