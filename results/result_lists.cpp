#include "result_lists.h"

#include <string>

#include "pad_byte.h"

namespace tavrin {

namespace {
Text Decimal(int32_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}
}  // namespace

// Memory may run short in the middle of a hit (a search goes on after it, with the next workbook): the seven lists
// then go back to as long as one another, or the rows would pair the text of one hit with the path of another.
// Shrinking a list allocates nothing.
void ResultLists::AddHit(const Text& cellText, int32_t column, int32_t row, const Text& sheetName) {
  const size_t rows = List1_.size();
  try {
    List1_.push_back(PadByte(cellText, kRowWidth, u" "));
    List2_.push_back(state_.gTarget);
    lstKekka1_.push_back(cellText);
    lstKekka2_.push_back(state_.gFileName);
    lstKekka3_.push_back(sheetName);
    lstKekka4_.push_back(Decimal(column));
    lstKekka5_.push_back(Decimal(row));
  } catch (...) {
    for (std::vector<Text>* list :
         {&List1_, &List2_, &lstKekka1_, &lstKekka2_, &lstKekka3_, &lstKekka4_, &lstKekka5_}) {
      if (list->size() > rows) list->pop_back();
    }
    throw;
  }
  ++state_.gHit;
}

void ResultLists::Clear() {
  for (std::vector<Text>* list : {&List1_, &List2_, &lstKekka1_, &lstKekka2_, &lstKekka3_, &lstKekka4_, &lstKekka5_}) {
    list->clear();
  }
  state_.gHit = 0;
}

}  // namespace tavrin
