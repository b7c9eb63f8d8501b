#pragma once
// The application's number-format language: a format code parsed once into up to four sections of tokens, and a
// value rendered through it into the text the cell shows, as the Japanese edition of the application shows it, in a
// column wide enough for it (no "####"; General as wide as the application makes it in such a column).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"

namespace tavrin::engine {

namespace numfmt {
struct Section;
}

class NumberFormat {
 public:
  // Never fails: a code that cannot be read gives a format whose Render* calls return false, so that the caller
  // shows the cell otherwise (a book shows a number of such a code as General).
  static NumberFormat Parse(TextView code);

  NumberFormat();
  ~NumberFormat();
  NumberFormat(NumberFormat&&) noexcept;
  NumberFormat& operator=(NumberFormat&&) noexcept;

  // The code was read.
  bool Readable() const { return readable_; }
  // A number is shown as General: the code is General, or could not be read.
  bool ShowsGeneral() const { return !readable_ || general_; }
  // A text cell shows something other than its text: a text section with more than "@".
  bool ChangesText() const { return readable_ && changesText_; }

  // The shown text of a number (a date serial of the given date system for a date code), General's for General;
  // false when the code cannot show it (unreadable, or a date out of the application's range), and the value text
  // stands instead.
  bool RenderNumber(double value, bool date1904, Text& out) const;
  // The shown text of a text cell; false when it is the text itself.
  bool RenderText(TextView text, Text& out) const;

  // Every character that the code can show for some value, number or text (a text's own characters aside), so
  // that a find can tell a keyword that no cell of this format can match without rendering any. Sorted, unique.
  const Text& Repertoire() const { return repertoire_; }

 private:
  std::vector<numfmt::Section> sections_;
  int textSection_ = -1;
  bool readable_ = false;
  bool general_ = false;
  bool changesText_ = false;
  Text repertoire_;
};

// The text General shows for a number, as the application shows it in a column wide enough: the plain decimal of
// at most 11 characters besides the minus sign, rounded to fit ("12345678912", "0.012345679", "0.00001"), or the
// scientific form ("1.23457E+11", "1.2E-09") where the plain one cannot fit or keeps fewer significant digits.
// Writes at most kGeneralTextMax code units to out and returns how many, so that a find can match it unallocated.
inline constexpr size_t kGeneralTextMax = 16;
size_t GeneralText(double value, char16_t* out);
void AppendGeneral(double value, Text& out);

// The code of a built-in format id as the Japanese edition shows it ("yyyy/m/d" for 14, the currencies with ¥,
// the era and kanji dates of 27-36 and 50-58); empty for an id that is not built in. Id 0 is "General".
TextView BuiltInFormatCode(uint32_t id);

}  // namespace tavrin::engine
