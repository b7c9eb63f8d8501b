// Which number formats show dates: one rule for every reader.
#include "engine/numfmt/date_formats.h"

#include <gtest/gtest.h>

namespace tavrin::engine {
namespace {

struct FormatCase {
  const char* code;
  bool date;
};

TEST(NumberFormat, CodesWithDateOrTimeTokensOutsideLiteralsAreDates) {
  const FormatCase cases[] = {
      {"General", false},
      {"G/標準", false},
      {"0.00", false},
      {"#,##0", false},
      {"0.00E+00", false},
      {"##0.0e-0", false},
      {"@", false},
      {"yyyy/mm/dd", true},
      {"yyyy\"年\"m\"月\"d\"日\"", true},
      {"h:mm:ss", true},
      {"h:mm AM/PM", true},
      {"[h]:mm:ss", true},
      {"[mm]:ss", true},
      {"[ss]", true},
      {"ggge\"年\"m\"月\"d\"日\"", true},
      {"aaaa", true},  // the Japanese weekday alone
      {"aaa", true},
      {"(aaa)", true},
      {"ee", true},  // an era year without a locale tag
      {"\"aaa\"0", false},
      {"0 \"aa\"", false},
      {"[$-411]ggge年m月d日", true},
      {"[$-F800]dddd, mmmm dd, yyyy", true},
      {"[Red]0.00", false},            // a colour is no date
      {"[<=9999999]###-####", false},  // nor a condition
      {"[$-411]0", false},             // nor a locale
      {"\"days\" 0", false},           // tokens inside quotes
      {"0\\d", false},                 // an escaped d
      {"0_m", false},                  // padding as wide as an m
      {"0*y", false},                  // fill with y
      {"0;-0;;@", false},
      {"0;-0;0;\"day\"@", false},
      {"0.00;[Red]-0.00", false},
      {"#,##0;yyyy", true},  // a date in the negative section still shows a date
      {"@\"d\";@ y", false},
      {"0;0;0;@\"d\"", false},
      {"#,##0_);[Red](#,##0)", false},
      {"[$-411]e", true},
      {"[h]", true},
      {"", false},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(IsDateFormatCode(FromUtf8(c.code)), c.date) << c.code;
}

TEST(NumberFormat, BuiltinDateIdsIncludeTheJapaneseOnes) {
  for (uint32_t id = 0; id < 200; ++id) {
    const bool date =
        (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    EXPECT_EQ(IsBuiltInDateFormat(id), date) << id;
  }
}

}  // namespace
}  // namespace tavrin::engine
