#pragma once
// The pages that the books done with leave with the allocator, handed back to the system before they would take the
// room of the books read next.
//
// glibc keeps what is freed for the arena it came from, one arena for each thread that parses, and the next book is
// often made by another worker in another arena: the book freed and the one read after it were then both resident,
// and four books of 65,535 sheets peaked at up to 1.8 GB while the books charged kept to the budget of 1 GiB. Handing
// the pages back after every book cost a folder of small books a third more time (bench/README.md, "Figures behind
// the code"), and the pages kept are what the next books in the same arena are made in: they are handed back only
// once what is held and what was freed since the last hand-back together could pass the budget, or once the process
// really holds more than the books charged and the budget is near (what a book frees while it is made, its columns
// moved as they grow and what its reader holds until its end, is charged to nobody).
#include <chrono>
#include <cstdint>

namespace tavrin::engine {

// What was freed since the pages were last handed back. Not thread-safe: the read-ahead keeps it under its lock.
class FreedHeap {
 public:
  FreedHeap();  // what the process holds now is what no book holds
  // The charges of books just freed.
  void Freed(uint64_t bytes) { freed_ += bytes; }
  // Whether the pages are to be handed back, with `held` bytes charged against `budget`: if so, the caller calls
  // GiveBack once the books it frees are freed and it holds no lock, and what was freed so far counts as handed back.
  bool Claim(uint64_t held, uint64_t budget);
  // Hands the free pages of every arena back to the system.
  static void GiveBack();
  // What the process holds beyond `held` bytes charged and what it held at the start, as last read: what the
  // search makes of the book it searches (a book of 65,535 sheets, some 35 MB), what the books being read grew since
  // their last report, what the allocator takes beside their blocks. Read only near the budget, as Claim reads it.
  uint64_t Unseen(uint64_t held, uint64_t budget);

 private:
  // Reads what the process holds, if it is near the budget and was not read in the last kLookEvery; true if read.
  bool Look(uint64_t held, uint64_t budget);

  uint64_t freed_ = 0;
  uint64_t base_ = 0;                                 // resident at the start
  std::chrono::steady_clock::time_point lastLook_{};  // when the resident bytes were last read
  uint64_t taken_ = 0;                                // what the process held beyond base_ then
};

}  // namespace tavrin::engine
