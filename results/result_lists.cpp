#include "result_lists.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "pad_byte.h"

namespace tavrin {

namespace {
Text Decimal(int32_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}
}  // namespace

// Memory may run short in the middle of a hit (a search goes on after it, with the next workbook): the seven lists
// then stay as long as one another, or the rows would pair the text of one hit with the path of another. Every
// entry is made and every list given room first; the appends that follow cannot fail.
void ResultLists::AddHit(const Text& cellText, int32_t column, int32_t row, const Text& sheetName) {
  Text entries[] = {PadByte(cellText, kRowWidth, u" "),
                    state_.gTarget,
                    cellText,
                    state_.gFileName,
                    sheetName,
                    Decimal(column),
                    Decimal(row)};
  std::vector<Text>* lists[] = {&List1_, &List2_, &lstKekka1_, &lstKekka2_, &lstKekka3_, &lstKekka4_, &lstKekka5_};
  for (std::vector<Text>* list : lists) {
    if (list->size() == list->capacity()) list->reserve(std::max<size_t>(16, list->capacity() * 2));
  }
  for (size_t i = 0; i < std::size(lists); ++i) lists[i]->push_back(std::move(entries[i]));
  ++state_.gHit;
}

void ResultLists::Clear() {
  for (std::vector<Text>* list : {&List1_, &List2_, &lstKekka1_, &lstKekka2_, &lstKekka3_, &lstKekka4_, &lstKekka5_}) {
    list->clear();
  }
  state_.gHit = 0;
}

}  // namespace tavrin
