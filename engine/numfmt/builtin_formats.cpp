// The format codes that the application builds in, by id, as its Japanese edition shows them: a workbook names
// them by id alone.
#include "number_format.h"

namespace tavrin::engine {

// The views point at string literals, which last for the whole program, so no copy is needed to
// keep one. The ids with date or time codes here are exactly those IsBuiltInDateFormat accepts, so
// a change to one list must be matched in the other.
TextView BuiltInFormatCode(uint32_t id) {
  switch (id) {
    case 0: return u"General";
    case 1: return u"0";
    case 2: return u"0.00";
    case 3: return u"#,##0";
    case 4: return u"#,##0.00";
    // The section after the semicolon is for negative numbers and writes its own minus as an
    // escaped literal: -1234 gives ¥-1,234.
    case 5: return u"\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return u"0%";
    case 10: return u"0.00%";
    case 11: return u"0.00E+00";
    case 12: return u"# ?/?";
    case 13: return u"# ?\?/?\?";
    case 14: return u"yyyy/m/d";
    case 15: return u"d-mmm-yy";
    case 16: return u"d-mmm";
    case 17: return u"mmm-yy";
    case 18: return u"h:mm AM/PM";
    case 19: return u"h:mm:ss AM/PM";
    case 20: return u"h:mm";
    case 21: return u"h:mm:ss";
    case 22: return u"yyyy/m/d h:mm";
    case 27:
    case 36:
    case 50:
    case 57: return u"[$-411]ge.m.d";
    case 28:
    case 29:
    case 51:
    case 54:
    case 58: return u"[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return u"m/d/yy";
    case 31: return u"yyyy\"年\"m\"月\"d\"日\"";
    case 32: return u"h\"時\"mm\"分\"";
    case 33: return u"h\"時\"mm\"分\"ss\"秒\"";
    case 34:
    case 52:
    case 55: return u"yyyy\"年\"m\"月\"";
    case 35:
    case 53:
    case 56: return u"m\"月\"d\"日\"";
    case 37: return u"#,##0;-#,##0";
    case 38: return u"#,##0;[Red]-#,##0";
    case 39: return u"#,##0.00;-#,##0.00";
    case 40: return u"#,##0.00;[Red]-#,##0.00";
    // Sections for positive, negative, zero and text. An underscore leaves the width of the next
    // character; an asterisk repeats it as fill.
    case 41: return u"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43: return u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"?\?_ ;_ @_ ";
    case 44: return u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"?\?_ ;_ @_ ";
    case 45: return u"mm:ss";
    case 46: return u"[h]:mm:ss";
    case 47: return u"mm:ss.0";
    case 48: return u"##0.0E+0";
    case 49: return u"@";
    // Ids without a code, such as 23 to 26, give an empty view.
    default: return {};
  }
}

}  // namespace tavrin::engine
