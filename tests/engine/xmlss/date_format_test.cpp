/*
 * Table-driven checks of two functions over number format strings. The first test asks only
 * whether a format shows a date or time. The second turns each format into its code, parses that
 * code and renders a value with it, so a wrong code shows up as wrong text.
 */
#include "engine/xmlss/date_format.h"

#include "engine/numfmt/number_format.h"

#include <gtest/gtest.h>

namespace tavrin::engine {
namespace {

TEST(IsDateNumberFormat, TellsDateAndTimeFormatsFromOthers) {
  // The false rows hold letters that could pass for date parts: the E of an exponent, the quoted
  // letters in "days", the d that ends [Red], and a d escaped by a backslash. [h] is also in
  // brackets, yet it is elapsed hours and counts as time.
  const struct {
    const char* format;
    bool date;
  } cases[] = {
      {"Short Date", true},
      {"General Date", true},
      {"Long Time", true},
      {"short date", true},
      {"General", false},
      {"Fixed", false},
      {"Percent", false},
      {"Scientific", false},
      {"Currency", false},
      {"Yes/No", false},
      {"yyyy/m/d", true},
      {"h:mm:ss", true},
      {"[h]:mm", true},
      {"mm:ss.0", true},
      {"ggge\"年\"m\"月\"d\"日\"", true},
      {"[$-411]ge.m.d", true},
      {"h:mm AM/PM", true},
      {"0.00E+00", false},
      {"#,##0", false},
      {"0.00\"days\"", false},
      {"[Red]#,##0;-#,##0", false},
      {"\\d0", false},
      {"General;[Red]-General", false},
      {"@", false},
      {"_(* #,##0_)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDateNumberFormat(c.format), c.date) << c.format;
}

// Named formats show as the Japanese edition shows them, through the same renderer as a code; custom codes pass.
TEST(NumberFormatCode, NamedFormatsAreTheJapaneseEditions) {
  const struct {
    const char* format;
    double value;
    const char* shown;  // nullptr: shown as General
  } cases[] = {
      {"Short Date", 45017, "2023/4/1"},
      {"General Date", 45017.5, "2023/4/1 12:00"},
      {"Long Date", 45017, "2023年4月1日"},
      {"Short Time", 0.75, "18:00"},
      {"Currency", -5000, "¥-5,000"},
      {"Fixed", 3.14159, "3.14"},
      {"Standard", 1234.5, "1,234.50"},
      {"Percent", 0.125, "12.50%"},
      {"Scientific", 12345, "1.23E+04"},
      {"general", 1.5, nullptr},
      {"Yes/No", 1, nullptr},
      {"0.0\"円\"", 2, "2.0円"},
  };
  for (const auto& c : cases) {
    // An empty code stands for General. The && then skips parsing, rendered stays false, and the
    // row must have nullptr as its shown text.
    const std::string code = NumberFormatCode(c.format);
    Text out;
    // For Short Date, serial 45017 gives 2023/4/1; the .5 of 45017.5 adds 12:00.
    const bool rendered = !code.empty() && NumberFormat::Parse(FromUtf8(code)).RenderNumber(c.value, false, out);
    EXPECT_EQ(rendered, c.shown != nullptr) << c.format;
    if (c.shown) {
      EXPECT_EQ(ToUtf8(out), c.shown) << c.format;
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
