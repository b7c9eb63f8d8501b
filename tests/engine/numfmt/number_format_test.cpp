// The text a cell shows through its number format, as the Japanese edition of the application shows it, in a
// column wide enough for it. Serials are of the 1900 date system unless a case says otherwise.
#include "engine/numfmt/number_format.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace tavrin::engine {
namespace {

struct Shown {
  double value;
  const char* code;
  const char* shown;  // nullptr: the code cannot show the value, the value text stands
};

template <size_t N>
void Check(const Shown (&cases)[N], bool date1904 = false) {
  for (const Shown& c : cases) {
    const NumberFormat f = NumberFormat::Parse(FromUtf8(c.code));
    Text out;
    const bool rendered = f.RenderNumber(c.value, date1904, out);
    if (c.shown == nullptr) {
      EXPECT_FALSE(rendered) << c.value << " as " << c.code << " gave \"" << ToUtf8(out) << "\"";
    } else {
      EXPECT_TRUE(rendered) << c.value << " as " << c.code;
      EXPECT_EQ(ToUtf8(out), c.shown) << c.value << " as " << c.code;
    }
  }
}

TEST(NumberFormatRender, DigitsSeparatorsAndScaling) {
  const Shown cases[] = {
      {1234, "#,##0", "1,234"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {-1234, "#,##0", "-1,234"},
      {0, "#,##0", "0"},
      {0, "#,###", ""},
      {0.5, "#.##", ".5"},
      {12.5, ".00", "12.50"},
      {5, "000", "005"},
      {5, "??0", "  5"},
      {1.5, "0.0#", "1.5"},
      {1.25, "0.0?", "1.25"},
      {1.2, "0.0?", "1.2 "},
      {0.125, "0.00", "0.13"},   // half away from zero, on the decimal digits
      {2.675, "0.00", "2.68"},   // 2.67499999... in binary, 2.675 to 15 digits
      {-0.001, "0.00", "0.00"},  // no minus before a zero
      {1234567, "#,##0,", "1,235"},
      {1234567, "0.0,,", "1.2"},
      {123456789, "#,##0,,\"百万\"", "123百万"},
      {12345, "0", "12345"},
      {1e20, "0", "100000000000000000000"},
      {3, "0\"個\"", "3個"},
      {3, "\"No.\"000", "No.003"},
      {3, "0_);(0)", "3 "},
      {-3, "0_);(0)", "(3)"},
      {5, "**0", "5"},
      {7, "\\#0", "#7"},
  };
  Check(cases);
}

TEST(NumberFormatRender, PercentScientificAndFractions) {
  const Shown cases[] = {
      {0.125, "0.0%", "12.5%"},
      {0.5, "0%", "50%"},
      {-0.125, "0.00%", "-12.50%"},
      {12345, "0.00E+00", "1.23E+04"},
      {0.00012345, "0.00E+00", "1.23E-04"},
      {12345, "0.00E-00", "1.23E04"},
      {0, "0.00E+00", "0.00E+00"},
      {12345, "##0.0E+0", "12.3E+3"},
      {999.96, "0.0E+0", "1.0E+3"},
      {0.125, "# ?/?", " 1/8"},
      {1.5, "# ?/?", "1 1/2"},
      {2, "# ?/?", "2    "},
      {0.3333333, "# ?\?/?\?", "  1/3 "},
      {3.14159, "# ?\?/?\?", "3  1/7 "},  // the last convergent that fits, not the closer 14/99
      {0.5, "# ?\?/16", "  8/16"},
      {1.75, "?/?", "7/4"},
      {0.1, "# ?/10", " 1/10"},
      {1, "# ?/10", "1     "},  // no fraction to show: all of it blank
      {-0.04, "# ?/?", "0    "},
      {0.7071067811865476, "# ???\?/???\?", " 5741/8119"},  // a convergent, found in a few steps
      {0.5, "?/?", "1/2"},                                  // nothing but zeros shown: no minus
  };
  Check(cases);
}

// Each placeholder gets its digit where it stands: text between placeholders (a postal code, a phone number), a
// point with no integer placeholder before it, the digits written after a fraction bar and the text that follows
// them, which stays when a whole number blanks the fraction.
// General as the application shows it in a column wide enough: at most 11 characters besides the minus sign,
// rounded to fit, or scientific with at most 5 decimals where the plain form cannot fit or keeps fewer digits.
TEST(NumberFormatRender, GeneralAsTheApplicationShowsIt) {
  const Shown cases[] = {
      {12345678912.3456, "General", "12345678912"},
      {123456789100, "General", "1.23457E+11"},
      {100000000000, "General", "1E+11"},
      {1234567891.2, "General", "1234567891"},
      {12345678.9123, "General", "12345678.91"},
      {1.2345678912, "General", "1.234567891"},
      {0.0123456789123, "General", "0.012345679"},
      {0.0001234567891234, "General", "0.000123457"},
      {0.0001234, "General", "0.0001234"},
      {1.234567e-05, "General", "1.23457E-05"},
      {1e-05, "General", "0.00001"},
      {1e-07, "General", "0.0000001"},
      {1.2e-09, "General", "1.2E-09"},
      {1.2345e-06, "General", "1.2345E-06"},
      {-1.234567e-10, "General", "-1.23457E-10"},
      {-0.1234567, "General", "-0.1234567"},
      // Rounding that carries into another digit, and what stays as it was.
      {99999999999.6, "General", "1E+11"},
      {9999999999.6, "General", "10000000000"},
      {0.99999999999, "General", "1"},
      {0.0999999999999, "General", "0.1"},
      {9.999996e20, "General", "1E+21"},
      {1.5e100, "General", "1.5E+100"},
      {-2.5e-300, "General", "-2.5E-300"},
      {5e-10, "General", "5E-10"},
      {0, "General", "0"},
      {-0.0, "General", "0"},
      {-12345678912, "General", "-12345678912"},
      {1234.5, "General", "1234.5"},
      {0.1 + 0.2, "General", "0.3"},  // 15 significant digits first, as the application keeps them
      {1.0 / 3, "General", "0.333333333"},
      {45017.378472222, "General", "45017.37847"},
  };
  Check(cases);
  char16_t buf[kGeneralTextMax];
  for (const double v : {-1.23456789e-308, -1.7976931348623157e308, -0.000123456789, -12345678912.5}) {
    EXPECT_LE(GeneralText(v, buf), kGeneralTextMax) << v;
  }
}

// Fractions take the last convergent of the value's continued fraction whose denominator fits the placeholders;
// the digits a placeholder does not use are spaces, and spaces written around the bar stay.
TEST(NumberFormatRender, FractionsByTheLastConvergentThatFits) {
  const Shown cases[] = {
      {12.3, "# ?/?", "12 1/3"},
      {1.3, "# ?/?", "1 1/3"},
      {-123.456, "# ?/?", "-123 1/2"},
      {-123.456, "# ?\?/?\?", "-123 26/57"},
      {-123.456, "?\?/?\?", "-7037/57"},
      {1234.567, "# ?\?\?/?\?\?", "1234  55/97 "},
      {0.75, "# ?\? / ?\?\?", "  3 / 4  "},
      {1.5, "# ?\? / ?\?\?", "1  1 / 2  "},
      {2, "# ?\? / ?\?\?", "2         "},
  };
  Check(cases);
}

TEST(NumberFormatRender, DigitsGoToThePlacesOfTheirPlaceholders) {
  const Shown cases[] = {
      {1234567, "000-0000", "123-4567"},
      {12, "000-0000", "000-0012"},
      {9012345678, "000-0000-0000", "090-1234-5678"},
      {7, ".00", "7.00"},
      {1234, "0.0?E+0", "1.23E+3"},
      {123456, "##0.00E+00", "123.46E+03"},
      {3.5, "# ?/4\" in\"", "3 2/4 in"},
      {3, "# ?/4\" in\"", "3     in"},
      {0.5, "?/4\" in\"", "2/4 in"},
      {2.5, "?/10", "25/10"},
      {2, "# ?/100", "2      "},
  };
  Check(cases);
}

TEST(NumberFormatRender, SectionsAndConditions) {
  const Shown cases[] = {
      {5, "0;(0)", "5"},
      {-5, "0;(0)", "(5)"},
      {0, "0;(0);\"ゼロ\"", "ゼロ"},
      {-5, "0;-0;-", "-5"},
      {0, "0.0;-0.0;", ""},
      {5, ";;;", ""},
      {150, "[>=100]\"大\";[<0]\"負\";\"小\"", "大"},
      {-3, "[>=100]\"大\";[<0]\"負\";\"小\"", "負"},
      {50, "[>=100]\"大\";[<0]\"負\";\"小\"", "小"},
      {-1234, "[Red]#,##0;[Blue]-#,##0", "-1,234"},
      {-1234, "[赤]#,##0;[色10]\"▲\"#,##0", "▲1,234"},
      {5000, "\"¥\"#,##0", "¥5,000"},
      {5000, "[$¥-411]#,##0", "¥5,000"},
      {-5000, "[$¥-411]#,##0;[Red][$¥-411]-#,##0", "¥-5,000"},
      {1234.5, "G/標準", "1234.5"},
      {1234.5, "General", "1234.5"},
      {1234.5, "G/標準\"円\"", "1234.5円"},
      {-0.0675, "General_)", "-0.0675 "},
      {-7, "\"合計\"", "-合計"},
      {-2, "0;0;0;@\"様\"", "2"},
      {7, "@\"様\"", "7"},  // a text-only code shows numbers as General
      {1e-5, "@", "0.00001"},
      // A section that only a negative number meets shows it without its minus sign, but General shows it.
      {-25, "[<=-25]General;[>=25]General;General", "-25"},
      {-25, "[Red][<-25]General;[Blue][>25]General;[Green]General", "-25"},
      {-30, "[<=-25]0;[>=25]0;0", "30"},
      {-5, "[<0]\"\";0%", ""},
      {-5, "[>-10]0\" Wow\"", "-5 Wow"},
      {-0.05, "General%", "-5%"},
      {123456789100, "General\"円\"", "1.23457E+11円"},
      {-0.0000123456, "0;General", "1.23456E-05"},
  };
  Check(cases);
}

TEST(NumberFormatRender, DatesAndTimes) {
  // 45017 is 2023-04-01, a Saturday; 45017.378472 is 9:05:00.
  const Shown cases[] = {
      {45017, "yyyy/m/d", "2023/4/1"},
      {45017, "yyyy/mm/dd", "2023/04/01"},
      {45017, "yy/m/d", "23/4/1"},
      {45017, "yyyy\"年\"m\"月\"d\"日\"", "2023年4月1日"},
      {45017, "yyyy年m月d日", "2023年4月1日"},
      {45017, "d-mmm-yy", "1-Apr-23"},
      {45017, "mmmm d, yyyy", "April 1, 2023"},
      {45017, "mmmmm", "A"},
      {45017, "ddd dddd", "Sat Saturday"},
      {45017, "aaa", "土"},
      {45017, "aaaa", "土曜日"},
      {45017, "m/d(aaa)", "4/1(土)"},
      {45017, "[$-411]mmm dddd", "4月 土曜日"},
      {45017.378472222, "h\"時\"mm\"分\"", "9時05分"},
      {45017.378472222, "h:mm", "9:05"},
      {45017.378472222, "hh:mm:ss", "09:05:00"},
      {0.75, "h:mm AM/PM", "6:00 PM"},
      {0.75, "[$-411]AM/PM h:mm", "午後 6:00"},
      {0.25, "午前/午後h時mm分", "午前6時00分"},
      {0.75, "h:mm a/p", "6:00 p"},
      {0, "h:mm AM/PM", "12:00 AM"},
      {1.5, "[h]:mm:ss", "36:00:00"},
      {0.0625, "[mm]:ss", "90:00"},
      {0.000011574, "[ss]", "01"},
      {0.5000058, "h:mm:ss.00", "12:00:00.50"},
      {0.5000058, "ss.0 ss.00", "00.5 00.50"},  // rounded at the most fraction digits of any second
      {0.70707, "hh.000", "16.848"},            // a point and zeros show the second's fraction without a second
      {0.70707, "hh .00", "16 .85"},
      {0.70707, "hh:mm.0", "16:58.8"},
      {-0.0625, "[h]:mm:ss", "-1:30:00"},  // elapsed time counts a negative span
      {-0.0625, "h:mm:ss", nullptr},
      {0.99999999, "yyyy/m/d h:mm:ss", "1900/1/1 0:00:00"},  // rounded to the second, into the next day
      {45017.5, "m\"月\"d\"日\" h:mm", "4月1日 12:00"},
      {45017, "mm:ss", "00:00"},  // m before s is minutes
      {45017, "[$-F800]dddd, mmmm dd, yyyy", "2023年4月1日"},
      {45017.378472222, "[$-F400]h:mm:ss AM/PM", "9:05:00"},
      {60, "yyyy/m/d", "1900/2/29"},
      {0, "yyyy/m/d", "1900/1/0"},
      {-1, "yyyy/m/d", nullptr},
      {2958466, "yyyy/m/d", nullptr},
  };
  Check(cases);
}

TEST(NumberFormatRender, JapaneseErasFromTheirFirstDays) {
  // 32515 is 1989-01-07, the last day of 昭和; 43585 is 2019-04-30, the last of 平成.
  const Shown cases[] = {
      {32515, "ggge\"年\"m\"月\"d\"日\"", "昭和64年1月7日"},
      {32516, "ggge\"年\"m\"月\"d\"日\"", "平成1年1月8日"},
      {43585, "[$-411]ggge\"年\"m\"月\"d\"日\"", "平成31年4月30日"},
      {43586, "[$-411]ggge\"年\"m\"月\"d\"日\"", "令和1年5月1日"},
      {45017, "[$-411]ggge\"年\"m\"月\"d\"日\"", "令和5年4月1日"},
      {45017, "[$-411]ge.m.d", "R5.4.1"},
      {45017, "gge", "令5"},
      {45017, "ggg ee", "令和 05"},
      {43586, "[$-ja-JP-x-gannen]ggge\"年\"m\"月\"d\"日\"", "令和元年5月1日"},
      {32516, "[$-ja-JP-x-gannen]ggge\"年\"", "平成元年"},
      {32515, "[$-ja-JP-x-gannen]ggge\"年\"", "昭和64年"},
      {4594, "ggge\"年\"m\"月\"d\"日\"", "明治45年7月29日"},
      {4595, "ggge\"年\"m\"月\"d\"日\"", "大正1年7月30日"},
      {9855, "ggge\"年\"m\"月\"d\"日\"", "大正15年12月24日"},
      {9856, "ggge\"年\"m\"月\"d\"日\"", "昭和1年12月25日"},
  };
  Check(cases);
}

TEST(NumberFormatRender, KanjiNumerals) {
  const Shown cases[] = {
      {123, "[DBNum1]G/標準", "百二十三"},
      {10050, "[DBNum1]G/標準", "一万五十"},
      {123, "[DBNum2]G/標準", "壱百弐拾参"},
      {123, "[DBNum3]0", "１２３"},
      {45017, "[DBNum1][$-411]ggge\"年\"m\"月\"d\"日\"", "令和五年四月一日"},
      {45291, "[DBNum1]yyyy\"年\"m\"月\"d\"日\"", "二〇二三年十二月三十一日"},
      {123, "[$-1D000411]0", "１２３"},  // the digits named by the locale id's top byte
      {45017, "[$-1B030411]ggge\\年m\\月d\\日", "令和五年四月一日"},
  };
  Check(cases);
}

TEST(NumberFormatRender, The1904DateSystem) {
  const Shown cases[] = {
      {0, "yyyy/m/d aaa", "1904/1/1 金"},
      {43555, "yyyy/m/d", "2023/4/1"},
  };
  Check(cases, true);
}

TEST(NumberFormatRender, TextSections) {
  struct TextCase {
    const char* text;
    const char* code;
    const char* shown;  // nullptr: the text itself
  };
  const TextCase cases[] = {
      {"山田", "@\"様\"", "山田様"},
      {"山田", "0;-0;0;\"【\"@\"】\"", "【山田】"},
      {"山田", "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", " 山田 "},
      {"山田", "@", nullptr},
      {"山田", "#,##0", nullptr},
      {"山田", "0;0;0", nullptr},
      {"山田", ";;;", ""},
  };
  for (const TextCase& c : cases) {
    const NumberFormat f = NumberFormat::Parse(FromUtf8(c.code));
    Text out;
    const bool changed = f.RenderText(FromUtf8(c.text), out);
    EXPECT_EQ(changed, c.shown != nullptr) << c.code;
    if (c.shown) {
      EXPECT_EQ(ToUtf8(out), c.shown) << c.code;
    }
  }
}

TEST(NumberFormatRender, UnreadableCodesShowTheValueText) {
  for (const char* code : {"0\"unclosed", "[<abc]0", "0;0;0;0;0", "0[", "0\\", "yyyy@", "[$-411]0_"}) {
    const NumberFormat f = NumberFormat::Parse(FromUtf8(code));
    Text out;
    EXPECT_FALSE(f.Readable()) << code;
    EXPECT_FALSE(f.RenderNumber(12, false, out)) << code;
    EXPECT_FALSE(f.RenderText(u"x", out)) << code;
  }
}

TEST(NumberFormatRender, BuiltInFormatsAreTheJapaneseEditions) {
  const Shown cases[] = {
      {45017, "14", "2023/4/1"},
      {45017.5, "22", "2023/4/1 12:00"},
      {45017, "27", "R5.4.1"},
      {45017, "28", "令和5年4月1日"},
      {45017, "30", "4/1/23"},
      {45017, "31", "2023年4月1日"},
      {45017.378472222, "32", "9時05分"},
      {45017.378472222, "33", "9時05分00秒"},
      {45017, "34", "2023年4月"},
      {45017, "35", "4月1日"},
      {45017, "57", "R5.4.1"},
      {45017, "58", "令和5年4月1日"},
      {5000, "5", "¥5,000"},
      {-5000, "6", "¥-5,000"},
      {-5000.5, "8", "¥-5,000.50"},
      {1234, "38", "1,234"},
      {1234, "41", " 1,234 "},
      {0, "42", " ¥- "},
      {0.5, "13", "  1/2 "},
      {1.5, "46", "36:00:00"},
  };
  for (const Shown& c : cases) {
    const TextView code = BuiltInFormatCode(static_cast<uint32_t>(std::stoi(c.code)));
    ASSERT_FALSE(code.empty()) << c.code;
    Text out;
    EXPECT_TRUE(NumberFormat::Parse(code).RenderNumber(c.value, false, out)) << c.code;
    EXPECT_EQ(ToUtf8(out), c.shown) << "id " << c.code;
  }
  EXPECT_TRUE(BuiltInFormatCode(23).empty());
  EXPECT_TRUE(BuiltInFormatCode(164).empty());
}

TEST(NumberFormatRender, RepertoireHoldsEveryShownCharacter) {
  const Shown cases[] = {
      {45017, "[$-411]ggge\"年\"m\"月\"d\"日\"(aaa)", ""},
      {1234.5, "\"¥\"#,##0.0_);[Red](\"¥\"#,##0.0)", ""},
      {-0.125, "0.0%;▲0.0%", ""},
      {12345, "0.00E+00", ""},
      {0.75, "h:mm AM/PM ddd mmm", ""},
      {123, "[DBNum2]G/標準", ""},
  };
  for (const Shown& c : cases) {
    const NumberFormat f = NumberFormat::Parse(FromUtf8(c.code));
    Text out;
    ASSERT_TRUE(f.RenderNumber(c.value, false, out)) << c.code;
    for (char16_t ch : out) {
      EXPECT_NE(f.Repertoire().find(ch), Text::npos) << c.code << ": " << ToUtf8(Text(1, ch));
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
