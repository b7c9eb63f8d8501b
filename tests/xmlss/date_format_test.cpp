#include "engine/xmlss/date_format.h"

#include <gtest/gtest.h>

namespace tavrin::engine {
namespace {

TEST(IsDateNumberFormat, TellsDateAndTimeFormatsFromOthers) {
  const struct {
    const char* format;
    bool date;
  } cases[] = {
      {"Short Date", true},  {"General Date", true},  {"Long Time", true},   {"short date", true},
      {"General", false},    {"Fixed", false},        {"Percent", false},    {"Scientific", false},
      {"Currency", false},   {"Yes/No", false},       {"yyyy/m/d", true},    {"h:mm:ss", true},
      {"[h]:mm", true},      {"mm:ss.0", true},       {"ggge\"年\"m\"月\"d\"日\"", true},
      {"[$-411]ge.m.d", true}, {"h:mm AM/PM", true},  {"0.00E+00", false},   {"#,##0", false},
      {"0.00\"days\"", false}, {"[Red]#,##0;-#,##0", false}, {"\\d0", false}, {"General;[Red]-General", false},
      {"@", false},          {"_(* #,##0_)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDateNumberFormat(c.format), c.date) << c.format;
}

}  // namespace
}  // namespace tavrin::engine
