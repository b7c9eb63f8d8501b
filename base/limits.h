#pragma once
// Every bound that keeps a hostile or broken file, or a folder of many large ones, from exhausting memory or time:
// here and nowhere else, so that what the engine will refuse can be read in one place. A refusal names the bound it
// passed, so a user told "too many cells (more than 200,000,000)" knows it is the program's limit, not damage.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

// One eighth of the physical memory, at least 256 MiB and at most 1 GiB: room for reading ahead that leaves the
// rest of the machine to the user, and still lets a 32-bit-sized workbook or two be read ahead on a small one. Under
// an address-space limit, at most a sixth of it: the threads' stacks and the arenas take half, and the book being
// parsed holds its inflated parts beside what it is charged.
uint64_t DefaultReadAheadBudget();

// The address space this process may take (RLIMIT_AS, as `prlimit --as` or `ulimit -v` set it), or 0 for none.
// Told once per process.
uint64_t AddressSpaceLimit();

// The threads this process may run at once, their stacks taking at most a quarter of the address-space limit: with
// no limit, no bound (UINT32_MAX). Under a limit, every thread's stack and every malloc arena is address space
// taken before any book is read, so that many of them leave no room for the books.
unsigned ThreadsThatFit();

// The CPUs this process may run on (its affinity mask, which a container or `taskset` narrows, where the hardware
// count would overstate it), at least 1. Told once per process.
unsigned UsableCpus();

// The threads that one part of a file is parsed on: `asked`, or for 0 the usable CPUs up to 16, past which the
// model, filled from one thread, takes the cells no faster; under an address-space limit, no more than the books
// parsed at once (ReadAheadWorkers) leave room for in ThreadsThatFit.
unsigned PieceThreads(unsigned asked);

// The threads that books are parsed on at once: the usable CPUs, and under an address-space limit no more than an
// eighth of ThreadsThatFit, so that each may parse on a few piece threads beside the fetchers.
unsigned ReadAheadWorkers();

// The threads that fetch files for the read-ahead, at most: `most`, or under an address-space limit a quarter of
// ThreadsThatFit.
unsigned FetcherThreads(unsigned most);
// Told, as a book is read, the bytes it holds so far, so that the books read ahead keep to their budget whatever
// sizes a package states. It may throw to have the read given up.
class GrowthMeter {
 public:
  virtual void Grown(uint64_t bytes) = 0;

 protected:
  ~GrowthMeter() = default;
};

struct Limits {
  // An archive member may inflate to at most this many bytes...
  uint64_t maxInflatedMember = uint64_t{1} << 30;
  // ...and, once past inflatedRatioFloor bytes, to at most this multiple of its compressed size: sheets of long
  // repeated strings reach a ratio of 140 at 112 MiB, bombs go far beyond both.
  uint64_t inflatedRatioFloor = uint64_t{256} << 20;
  uint64_t maxInflateRatio = 100;
  // All members read from one archive together, so that many members each within the bounds cannot add up to
  // hours of inflating.
  uint64_t maxInflatedTotal = uint64_t{4} << 30;
  // Whole files larger than this are not read at all.
  uint64_t maxFileSize = uint64_t{2} << 30;
  // Cells of one workbook, all sheets together (about 16 bytes each in the store); strings count against it too.
  uint64_t maxCells = 200'000'000;
  // Characters of the string pool, all strings together.
  uint64_t maxStringChars = uint64_t{1} << 30;
  // Sheets of one workbook.
  uint32_t maxSheets = 65535;
  // A package's relationships part: its index, a few kilobytes in any workbook.
  uint64_t maxRelationshipsPart = uint64_t{16} << 20;
  // A BIFF12 record whose body is read: a cell's string is at most 32767 characters, with its rich-text runs and
  // phonetic data a few hundred kilobytes; a larger one is damage, and buffering it would only cost memory.
  uint32_t maxRecordBody = uint32_t{4} << 20;
  // Cell formats of an .xlsb: the application keeps at most 64000; past this the list is damage, not formats.
  uint32_t maxCellFormats = uint32_t{1} << 20;
  // Bytes that the workbooks read ahead of a search, and the one being searched, may hold together. A workbook
  // larger than the whole budget is still read, alone.
  uint64_t readAheadBudget = DefaultReadAheadBudget();
  // Told the growth of the book being read, when the read-ahead reads it; not owned.
  GrowthMeter* growth = nullptr;
};

// The reasons of a bound passed. The ReadError thrown with one names its kind: TooLarge where the user is told the
// workbook is too large, Damaged (the default) where passing the bound is taken for damage, as a BIFF12 record past
// maxRecordBody.
// "too many cells (more than 200,000,000)": what was passed, then the bound as a count.
std::string CountPassed(std::string_view what, uint64_t bound);
// "the file is too large (more than 2 GiB)": what was passed, then the bound in bytes, KiB, MiB or GiB.
std::string SizePassed(std::string_view what, uint64_t bytes);

}  // namespace tavrin
