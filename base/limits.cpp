#include "limits.h"

#include <algorithm>
#include <iterator>

#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace tavrin {

namespace {

uint64_t PhysicalMemory() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
#endif
}

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// The address space a new thread's stack takes (glibc's default is the stack limit, often 8 MiB), at least 1 MiB.
uint64_t ThreadStack() {
  uint64_t bytes = uint64_t{8} << 20;
#if !defined(_WIN32)
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size > 0) bytes = size;
    pthread_attr_destroy(&attr);
  }
#endif
  return std::max(bytes, uint64_t{1} << 20);
}

// Under an address-space limit each malloc arena reserves 64 MiB of it, and glibc makes up to eight per core: a
// few arenas shared by the threads leave that room to the books. Done once, before the threads start.
void FitArenas(uint64_t limit) {
#if defined(__GLIBC__)
  if (limit > 0) mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<uint64_t>(limit >> 29, 1, 8)));
#else
  (void)limit;
#endif
}

}  // namespace

uint64_t AddressSpaceLimit() {
  static const uint64_t limit = [] {
    uint64_t bytes = 0;
#if !defined(_WIN32)
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) bytes = static_cast<uint64_t>(rl.rlim_cur);
#endif
    FitArenas(bytes);
    return bytes;
  }();
  return limit;
}

unsigned ThreadsThatFit() {
  static const unsigned fit = [] {
    const uint64_t limit = AddressSpaceLimit();
    if (limit == 0) return UINT32_MAX;
    return static_cast<unsigned>(std::clamp<uint64_t>(limit / 4 / ThreadStack(), 1, UINT32_MAX));
  }();
  return fit;
}

unsigned ReadAheadWorkers() { return std::clamp(ThreadsThatFit() / 8, 1u, UsableCpus()); }

unsigned FetcherThreads(unsigned most) { return std::clamp(ThreadsThatFit() / 4, 1u, std::max(most, 1u)); }

unsigned PieceThreads(unsigned asked) {
  if (asked) return asked;
  return std::clamp(ThreadsThatFit() / 2 / ReadAheadWorkers(), 1u, std::min(16u, UsableCpus()));
}

unsigned UsableCpus() {
  static const unsigned cpus = [] {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
      const int n = CPU_COUNT(&set);
      if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return cpus;
}

uint64_t DefaultReadAheadBudget() {
  static constexpr uint64_t kLeast = uint64_t{256} << 20, kMost = uint64_t{1} << 30;
  // Read once: the machine's memory does not change during a run, and a Limits is made for every open.
  static const uint64_t budget = [] {
    const uint64_t limit = AddressSpaceLimit();
    const uint64_t memory = std::clamp(PhysicalMemory() / 8, kLeast, kMost);
    return limit > 0 ? std::min(memory, std::max(limit / 6, uint64_t{16} << 20)) : memory;
  }();
  return budget;
}

std::string CountPassed(std::string_view what, uint64_t bound) {
  return std::string(what) + " (more than " + Grouped(bound) + ")";
}

std::string SizePassed(std::string_view what, uint64_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  uint64_t n = bytes;
  while (unit + 1 < std::size(kUnits) && n >= 1024 && n % 1024 == 0) {
    n /= 1024;
    ++unit;
  }
  return std::string(what) + " (more than " + Grouped(n) + " " + kUnits[unit] + ")";
}

}  // namespace tavrin
