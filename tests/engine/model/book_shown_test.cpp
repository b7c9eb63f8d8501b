// What a cell of each kind shows, beside the text of its Value that a hit keeps.
#include <gtest/gtest.h>

#include "engine/model/book.h"

namespace tavrin::engine {
namespace {

TEST(BookShownText, EachKindShowsWhatTheApplicationShows) {
  Book book;
  const int32_t s = book.AddSheet(u"S", SheetKind::Worksheet);
  const uint16_t dateFormat = book.AddFormat(u"yyyy/m/d");
  const uint16_t textFormat = book.AddFormat(u"@");
  const uint16_t unreadable = book.AddFormat(u"0\"unclosed");
  book.SetNumber(s, 1, 1, 1e-05, false);
  book.SetNumber(s, 2, 1, 12345678912.3456, false, textFormat);  // a number under @ shows General
  book.SetNumber(s, 3, 1, 0.1234567891234, false, unreadable);   // a code that cannot be read is General
  book.SetNumber(s, 4, 1, 45017, true, dateFormat);
  book.SetNumber(s, 5, 1, 45017.5, true);  // a date of no format of its own keeps its value text
  book.SetBoolean(s, 6, 1, true);
  book.SetBoolean(s, 7, 1, false);
  book.SetError(s, 8, 1, 7);
  book.SetError(s, 9, 1, 43);
  book.SetError(s, 10, 1, 99);  // no error of the application has this code
  book.Finish();
  const struct {
    int32_t row;
    const char* value;
    const char* shown;
  } cases[] = {
      {1, "1E-05", "0.00001"},
      {2, "12345678912.3456", "12345678912"},
      {3, "0.1234567891234", "0.123456789"},
      {4, "2023/04/01", "2023/4/1"},
      {5, "2023/04/01 12:00:00", "2023/04/01 12:00:00"},
      {6, "True", "TRUE"},
      {7, "False", "FALSE"},
      {8, "Error 2007", "#DIV/0!"},
      {9, "Error 2043", "#GETTING_DATA"},
      {10, "Error 2099", "Error 2099"},
  };
  for (const auto& c : cases) {
    const Cell* cell = book.Find(s, c.row, 1);
    ASSERT_NE(cell, nullptr) << c.row;
    EXPECT_EQ(ToUtf8(book.TextOf(*cell)), c.value) << c.row;
    EXPECT_EQ(ToUtf8(book.ShownText(*cell)), c.shown) << c.row;
  }
}

}  // namespace
}  // namespace tavrin::engine
