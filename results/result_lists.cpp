#include "result_lists.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pad_byte.h"

namespace tavrin {

namespace {
// Cell texts are pooled in blocks of this many characters (a longer text has a block of its own).
constexpr size_t kTextBlock = 32 * 1024;

Text Decimal(int32_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}
}  // namespace

size_t ResultList::size() const { return lists_.Count(); }

Text ResultList::operator[](size_t i) const { return lists_.Entry(field_, i); }

std::vector<Text> ResultList::ToVector() const {
  std::vector<Text> texts;
  texts.reserve(size());
  for (size_t i = 0; i < size(); ++i) texts.push_back((*this)[i]);
  return texts;
}

Text ResultLists::Entry(ResultList::Field field, size_t i) const {
  const Hit& hit = hits_.at(i);
  switch (field) {
    case ResultList::Field::Row: return PadByte(CellText(hit), kRowWidth, u" ");
    case ResultList::Field::Path: return books_[hit.book].target;
    case ResultList::Field::Text: return CellText(hit);
    case ResultList::Field::FileName: return books_[hit.book].fileName;
    case ResultList::Field::Sheet: return sheets_[hit.sheet];
    case ResultList::Field::Column: return Decimal(hit.column);
    case ResultList::Field::RowNumber: return Decimal(hit.row);
  }
  return Text();
}

// Memory may run short in the middle of a hit (a search goes on after it, with the next workbook): whatever the
// hit had added is then taken back, or the rows would pair the text of one hit with the path of another. Taking
// back allocates nothing.
void ResultLists::AddHit(TextView cellText, int32_t column, int32_t row, const Text& sheetName) {
  const size_t blockCount = texts_.size(), bookCount = books_.size(), sheetCount = sheets_.size();
  const size_t textEnd = texts_.empty() ? 0 : texts_.back().size();
  try {
    if (texts_.empty() || texts_.back().capacity() - textEnd < cellText.size()) {
      Text block;
      block.reserve(std::max(kTextBlock, cellText.size()));
      texts_.push_back(std::move(block));
    }
    Text& block = texts_.back();
    const size_t start = block.size();
    block.append(cellText);
    if (books_.empty() || books_.back().target != state_.gTarget || books_.back().fileName != state_.gFileName) {
      books_.push_back(Book{state_.gTarget, state_.gFileName});
    }
    if (sheets_.empty() || sheets_.back() != sheetName) sheets_.push_back(sheetName);
    hits_.push_back(Hit{static_cast<uint32_t>(texts_.size() - 1), static_cast<uint32_t>(start),
                        static_cast<uint32_t>(cellText.size()), static_cast<uint32_t>(books_.size() - 1),
                        static_cast<uint32_t>(sheets_.size() - 1), column, row});
  } catch (...) {
    if (texts_.size() > blockCount) {
      texts_.pop_back();
    } else if (!texts_.empty()) {
      texts_.back().resize(textEnd);
    }
    if (books_.size() > bookCount) books_.pop_back();
    if (sheets_.size() > sheetCount) sheets_.pop_back();
    throw;
  }
  ++state_.gHit;
}

void ResultLists::Clear() {
  hits_.clear();
  texts_.clear();
  books_.clear();
  sheets_.clear();
  state_.gHit = 0;
}

}  // namespace tavrin
