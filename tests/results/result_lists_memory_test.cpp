// A hit whose rows cannot all be had (memory short in the middle of AddHit): the seven lists stay as long as one
// another, so that no row pairs one hit's text with another's path. Every allocation of the call is made to fail
// in turn, with this program's own operator new; a program of its own, since that replaces new for all of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "results/result_lists.h"

namespace {
// The allocation to refuse, counted down while armed; -1: none.
long refuseIn = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (refuseIn >= 0 && refuseIn-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tavrin {
namespace {

TEST(ResultLists, AHitThatRunsOutOfMemoryAddsNoRowAtAll) {
  // Texts too long to be kept inside a string, so that each entry allocates.
  const Text cell = u"東京都千代田区丸の内一丁目";
  for (const size_t before : {size_t{0}, size_t{16}, size_t{17}, size_t{18}, size_t{2520}}) {
    bool added = false;
    for (long refused = 0; !added; ++refused) {
      ModuleState state;
      state.gTarget = u"/data/folder/workbook.xls";
      state.gFileName = u"workbook.xls";
      ResultLists lists(state);
      // Counts that leave the stores' rooms full, so that the next hit must take new room: 18 hit records fill a
      // block of the record store, and 2520 texts of 13 characters one block of the text pool.
      for (size_t i = 0; i < before; ++i) lists.AddHit(cell, 3, 7, u"集計シートその一");
      refuseIn = refused;
      try {
        lists.AddHit(cell, 256, 65536, u"集計シートその二");
        added = true;
      } catch (const std::bad_alloc&) {
      }
      refuseIn = -1;
      const size_t rows = before + (added ? 1 : 0);
      for (const auto* list : {&lists.List1(), &lists.List2(), &lists.lstKekka1(), &lists.lstKekka2(),
                               &lists.lstKekka3(), &lists.lstKekka4(), &lists.lstKekka5()}) {
        ASSERT_EQ(list->size(), rows) << "rows before " << before << ", allocation " << refused << " refused";
      }
      EXPECT_EQ(state.gHit, static_cast<int64_t>(rows));
      // The last row is whole and its own: a hit taken back leaves nothing of itself in the rows kept, and one that
      // goes in after a refusal is stored where its record says.
      if (rows > 0) {
        const Text sheet = added ? u"集計シートその二" : u"集計シートその一";
        EXPECT_EQ(lists.lstKekka3().back(), sheet);
        EXPECT_EQ(lists.lstKekka1().back(), cell);
        EXPECT_EQ(lists.List2().back(), u"/data/folder/workbook.xls");
        EXPECT_EQ(lists.lstKekka5().back(), added ? u"65536" : u"7");
        EXPECT_EQ(lists.List1().back(), cell + Text(kRowWidth - 2 * cell.size(), u' '));
      }
      ASSERT_LT(refused, 100);
    }
  }
}

}  // namespace
}  // namespace tavrin
