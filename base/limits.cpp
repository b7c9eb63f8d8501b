#include "limits.h"

#include <algorithm>
#include <iterator>

#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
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

}  // namespace

unsigned PieceThreads(unsigned asked) { return asked ? asked : std::min(16u, UsableCpus()); }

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
  constexpr uint64_t kLeast = uint64_t{256} << 20, kMost = uint64_t{1} << 30;
  // Read once: the machine's memory does not change during a run, and a Limits is made for every open.
  static const uint64_t budget = std::clamp(PhysicalMemory() / 8, kLeast, kMost);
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
