#pragma once
// Inside the number-format library only (callers elsewhere use number_format.h and date_formats.h): a format code
// parsed into sections of tokens, with what rendering needs found once at parse time, and the steps that render a
// value through a section.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tavrin::engine::numfmt {

enum class Tok : uint8_t {
  Lit,      // text shown as it is
  General,  // the value text of the number
  Zero,     // digit placeholders 0 # ?
  Hash,
  Quest,
  Point,  // decimal point (a literal "." in a date section unless fractional seconds follow)
  Comma,  // thousands separator or scaling, told apart after parsing
  Percent,
  Exp,      // E+ (sign always) or E- (minus only); text holds "+" or "-"
  Slash,    // fraction bar in a number section, a literal "/" in a date section
  At,       // the text of a text cell
  Year,     // count 2 (y, yy) or 4 (yyy, yyyy)
  Month,    // count 1 to 5; 1 and 2 may turn into minutes
  Day,      // count 1 to 4
  Weekday,  // aaa (3) and aaaa (4)
  Hour,     // count 1 or 2
  Minute,
  Second,
  SubSecond,  // count digits after a second
  AmPm,       // text: "AM/PM", "A/P" or "午前/午後", as written
  Elapsed,    // [h] [m] [s]: text holds the letter, count its repetitions
  Era,        // g gg ggg
  EraYear,    // e ee
};

// What a token of a number section stands for when a number is shown.
enum class Place : uint8_t {
  Shown,             // the token itself: its text, ".", "%", "/", the General text, or nothing
  Integer,           // an integer placeholder, or one of a fraction's whole part
  Fraction,          // a placeholder after the decimal point
  Numerator,         // the placeholders right before a fraction bar
  Denominator,       // the placeholders right after it
  FixedDenominator,  // the literal digits after the bar ("/16")
  FixedZero,         // a 0 right after them, a digit of the denominator too ("/10")
  Bar,               // the fraction bar
  Point,             // the decimal point where no integer placeholder comes before it: it carries the integer digits
  Exponent,          // E+ or E-, shown with the exponent's digits
  ExponentDigit,     // shown by the Exponent
};

// The text of the literal that stands for the system's long date ([$-F800]), and for its time ([$-F400]).
inline constexpr char16_t kSystemDate[] =
    u"\x01"
    u"F800";  // two literals, or the hex escape would take in the F800
inline constexpr char16_t kSystemTime[] =
    u"\x01"
    u"F400";

// A literal of count 0 is never merged with its neighbours: the system's date or time format (kSystemDate or
// kSystemTime), or a comma that grouping or scaling took (empty text).
struct Token {
  Tok kind;
  Place place = Place::Shown;  // in a number section, set by its layout
  int count = 1;
  Text text;
  Token(Tok k, int c = 1, Text t = {}) : kind(k), count(c), text(std::move(t)) {}
};

inline bool IsPlaceholder(Tok k) { return k == Tok::Zero || k == Tok::Hash || k == Tok::Quest; }

enum class Op : uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };

// Where a number section's digits go, with each token's Place: what rendering a number would otherwise find
// again on every call.
struct NumberLayout {
  // How many placeholders (0 # ?) each part has.
  size_t integers = 0, fractions = 0, numerators = 0, denominators = 0;
  bool isFraction = false;
  bool hasExponent = false;
  bool engineering = false;      // "##0.0E+0": the exponent a multiple of the integer places
  int exponentWidth = 0;         // the 0s after the E
  int64_t fixedDenominator = 0;  // a fraction's denominator written as digits
  size_t fixedDigits = 0;        // how many of the literal's characters it takes
  int64_t maxDenominator = 1;    // one more than the largest denominator the placeholders allow
  bool renderable = true;        // false for a fraction bar with no denominator after it
  double percentFactor = 1;      // 100 for each %
  double scaleDivisor = 1;       // 1000 for each scaling comma
};

struct Section {
  std::vector<Token> tokens;
  Op op = Op::None;
  double operand = 0;
  bool date = false;
  bool text = false;      // holds @
  bool general = false;   // holds General
  bool japanese = false;  // a [$-411] style locale tag: month and weekday names, AM/PM in Japanese
  bool gannen = false;
  int dbnum = 0;
  bool hour12 = false;
  // A number section's commas and percents, found after parsing.
  bool grouping = false;
  int scale = 0;  // trailing commas: each divides by 1000
  int percents = 0;
  NumberLayout layout;
  // A date section's, found after parsing.
  int subSecondDigits = 0;    // the most of any fractional-seconds token
  bool elapsed = false;       // holds [h], [m] or [s]
  bool systemFormat = false;  // the system's date or time format, which replaces the rest of the section
};

// ---- parsing (format_parse.cpp) -----------------------------------------------------------------------------

// The tokens of the section at code[i], i moved past its ";"; false when the code cannot be read.
bool ParseSection(TextView code, size_t& i, Section& s);
// What the tokens mean in their section (minutes or months, grouping or scaling...), and a number section's
// layout; false when the section cannot be read.
bool ResolveSection(Section& s);

// ---- rendering ------------------------------------------------------------------------------------------------

// x >= 0 through a number section, after a "-" when minus and anything but zero is shown (number_render.cpp).
bool RenderPlainNumber(const Section& s, double x, bool minus, Text& out);
// A date serial through a date section; false out of the application's date range (date_render.cpp).
bool RenderDate(const Section& s, double serial, bool date1904, Text& out);

// ASCII digits as kanji one by one: 〇一二 (DBNum1), 〇壱弐 (DBNum2) or full-width (DBNum3) (kanji_numerals.cpp).
void KanjiDigits(std::u16string_view digits, int dbnum, Text& out);
// ASCII digits as a kanji numeral: 123 as 百二十三 (DBNum1) or 壱百弐拾参 (DBNum2), with 万 and 億 for each four
// digits; DBNum3 and numbers past 京 digit by digit.
void KanjiNumber(std::u16string_view digits, int dbnum, Text& out);
// Every run of ASCII digits of a rendered number in kanji; fraction digits (after a ".") one by one.
void KanjiRuns(Text& text, int dbnum);

// ---- small helpers shared by the files of this folder ----------------------------------------------------------

// The letters of a format code are ASCII, and case-blind.
inline char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

inline bool StartsNoCase(TextView s, size_t at, std::u16string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[at + i]) != Lower(prefix[i])) return false;
  return true;
}

// "[h]", "[mm]", "[ss]": elapsed time, what a bracket holds when it is one letter of h, m or s repeated.
inline bool IsElapsedTime(TextView inside) {
  if (inside.empty()) return false;
  const char16_t first = Lower(inside.front());
  if (first != u'h' && first != u'm' && first != u's') return false;
  for (const char16_t c : inside)
    if (Lower(c) != first) return false;
  return true;
}

inline void AppendAscii(Text& out, std::string_view ascii) { out.insert(out.end(), ascii.begin(), ascii.end()); }

// v in decimal, zero-padded to width digits.
inline void AppendNumber(Text& out, int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  AppendAscii(out, s);
}

}  // namespace tavrin::engine::numfmt
