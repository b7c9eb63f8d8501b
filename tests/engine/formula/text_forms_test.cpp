// The formula texts of .xlsx shared formulas moved to another cell, and OpenDocument's formulas in the
// application's A1 text: tables of what each gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/formula/moved_formula.h"
#include "engine/formula/open_formula.h"

namespace tavrin::engine::formula {
namespace {

std::string Utf8(const std::optional<Text>& t) { return t ? ToUtf8(*t) : "(none)"; }

TEST(MovedFormula, RelativePartsMoveAndTheRestStays) {
  struct Case {
    const char* formula;
    int32_t rows, columns;
    const char* moved;
  } const cases[] = {
      {"A1+$B$2+C$3+$D4", 1, 1, "B2+$B$2+D$3+$D5"},
      {"SUM(A:A)+SUM(2:3)+SUM($A:B)", 2, 1, "SUM(B:B)+SUM(4:5)+SUM($A:C)"},
      {"\"A1\"&'A1 B'!A1&Sheet1!A1", 1, 0, "\"A1\"&'A1 B'!A2&Sheet1!A2"},
      {"LOG10(A1)+Rate+ZZZ1+TAX2019", 0, 1, "LOG10(B1)+Rate+ZZZ1+TAY2019"},
      {"A1-1", -1, 0, "#REF!-1"},
      {"XFD1", 0, 1, "#REF!"},
      {"1E+5+A1*2.5", 1, 0, "1E+5+A2*2.5"},
      {"Table1[[#This Row],[A1]]+[1]Sheet!A1", 1, 0, "Table1[[#This Row],[A1]]+[1]Sheet!A2"},
      {"_xlfn.IFERROR(A1,#N/A)", 0, 0, "IFERROR(A1,#N/A)"},
      {"_xlfn._xlws.SORT(A1:A3)", 3, 0, "SORT(A4:A6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Utf8(MovedFormula(FromUtf8(c.formula), c.rows, c.columns)), c.moved);
  }
  EXPECT_FALSE(MovedFormula(Text(9000, u'A'), 1, 1));
}

TEST(OpenFormula, BecomesTheApplicationsText) {
  struct Case {
    const char* odf;
    const char* shown;  // nullptr: no text
  } const cases[] = {
      {"of:=SUM([.A1:.B2])", "SUM(A1:B2)"},
      {"of:=[$Sheet2.$A$1]+[.A$2]", "Sheet2!$A$1+A$2"},
      {"of:=['My sheet'.A1]&['It''s'.B1]", "'My sheet'!A1&'It''s'!B1"},
      {"of:=SUM([Jan.A1:Feb.B2])", "SUM(Jan:Feb!A1:B2)"},
      {"of:=SUM([.A:.A];[.$1:.$2])", "SUM(A:A,$1:$2)"},
      {"of:=IF([.A1]>1;TRUE();FALSE())", "IF(A1>1,TRUE,FALSE)"},
      {"of:=SUM({1;2|3;4})", "SUM({1,2;3,4})"},
      {"of:=\"a;b\"&\"\"\"\"", "\"a;b\"&\"\"\"\""},
      {"of:=COM.MICROSOFT.IFERROR(1/0;#N/A)+LEGACY.NORMSDIST(0)", "IFERROR(1/0,#N/A)+NORMSDIST(0)"},
      {"of:=[.A1:.B2]![.B1:.C3]~[.D1]", "A1:B2 B1:C3,D1"},
      {"of:=1.5E+020+.5+[#REF!.A1]", "1.5E+20+0.5+#REF!A1"},
      {"of:=#DIV/0!", "#DIV/0!"},
      {"msoxl:=SUM(A1:B2)", "SUM(A1:B2)"},
      {"oooc:=[.A1]", "A1"},
      {"of:=['file:///x.ods'#$Sheet1.A1]", nullptr},
      {"xyz:=1", nullptr},
      {"of:SUM(1)", nullptr},
      {"of:=\"open", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.odf);
    EXPECT_EQ(Utf8(FromOpenFormula(c.odf)), c.shown ? c.shown : "(none)");
  }
}

// References into other files are numbered by the order in which the document's formulas first name them.
TEST(OpenFormula, OtherFilesAreNumberedInTheOrderNamed) {
  ExternalBooks books;
  EXPECT_EQ(Utf8(FromOpenFormula("of:=['file:///x.ods'#$Data.A1]+['file:///y.ods'#$'Q 1'.B1:.C2]", &books)),
            "[1]Data!A1+'[2]Q 1'!B1:C2");
  EXPECT_EQ(Utf8(FromOpenFormula("of:=SUM(['file:///y.ods'#Data.$A$1])", &books)), "SUM([2]Data!$A$1)");
}

}  // namespace
}  // namespace tavrin::engine::formula
