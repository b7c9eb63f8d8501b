#include "engine/xlsx/cell_values.h"

#include <gtest/gtest.h>

namespace tavrin::engine {
namespace {

TEST(CellValues, References) {
  struct Case {
    const char* ref;
    RefParse result;
    int32_t row, column;
  };
  const Case cases[] = {
      {"A1", RefParse::Ok, 1, 1},        {"b12", RefParse::Ok, 12, 2},
      {"$C$3", RefParse::Ok, 3, 3},      {"XFD1048576", RefParse::Ok, 1048576, 16384},
      {"XFE1", RefParse::OutOfSheet, 0, 0}, {"A1048577", RefParse::OutOfSheet, 0, 0},
      {"AAAA1", RefParse::OutOfSheet, 0, 0}, {"A0", RefParse::OutOfSheet, 0, 0},
      {"A99999999", RefParse::OutOfSheet, 0, 0}, {"0", RefParse::NotAReference, 0, 0},
      {"", RefParse::NotAReference, 0, 0}, {"A", RefParse::NotAReference, 0, 0},
      {"A1B", RefParse::NotAReference, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t row = 0, column = 0;
    EXPECT_EQ(ParseCellRef(c.ref, row, column), c.result) << c.ref;
    if (c.result == RefParse::Ok) {
      EXPECT_EQ(row, c.row) << c.ref;
      EXPECT_EQ(column, c.column) << c.ref;
    }
  }
}

TEST(CellValues, ErrorTexts) {
  EXPECT_EQ(ErrorCode("#NULL!"), 0);
  EXPECT_EQ(ErrorCode("#DIV/0!"), 7);
  EXPECT_EQ(ErrorCode("#VALUE!"), 15);
  EXPECT_EQ(ErrorCode("#REF!"), 23);
  EXPECT_EQ(ErrorCode("#NAME?"), 29);
  EXPECT_EQ(ErrorCode("#NUM!"), 36);
  EXPECT_EQ(ErrorCode("#N/A"), 42);
  EXPECT_EQ(ErrorCode("#WHAT?"), std::nullopt);
}

TEST(CellValues, Numbers) {
  EXPECT_EQ(ParseNumber("1.0E12"), 1e12);
  EXPECT_EQ(ParseNumber(" 2.00000000 \n"), 2.0);
  EXPECT_EQ(ParseNumber("-0.000123"), -0.000123);
  EXPECT_EQ(ParseNumber("+5"), 5.0);
  EXPECT_EQ(ParseNumber(""), std::nullopt);
  EXPECT_EQ(ParseNumber("12abc"), std::nullopt);
}

TEST(CellValues, IsoDatesBecomeSerialsOfTheirDateSystem) {
  struct Case {
    const char* text;
    bool date1904;
    std::optional<double> serial;
  };
  const Case cases[] = {
      {"2024-01-05", false, 45296},
      {"2024-01-05T12:00:00", false, 45296.5},
      {"2024-01-05T06:00:00Z", false, 45296.25},
      {"2024-01-05", true, 43834},
      {"1904-01-01", true, 0},
      // The application has written serials 0, 1, 59 and 61 as these dates (Strict workbooks it saved from
      // serials, ExcelDataReader's strict/Test_git_issue_283_TimeSpan.xlsx and strict/Test_Issue_8536.xlsx),
      // and serial 0 also as 1899-12-30 (strict/Test_LotsOfSheets.xlsx).
      {"1899-12-30", false, 0},
      {"1899-12-31", false, 0},
      {"1899-12-29", false, -1},
      {"1899-12-31T12:00:00", false, 0.5},
      {"1900-01-01", false, 1},
      {"1900-02-28", false, 59},
      {"1900-02-29", false, 60},
      {"1900-03-01", false, 61},
      {"12:00:00", false, 0.5},
      {"PT36H0M0.000S", false, 1.5},
      {"PT0H0M0.000S", false, 0},
      {"P1DT6H", false, 1.25},
      {"-PT12H", false, -0.5},
      {"P1Y", false, std::nullopt},
      {"2024-13-01", false, std::nullopt},
      {"yesterday", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoDateSerial(c.text, c.date1904), c.serial) << c.text;
}

}  // namespace
}  // namespace tavrin::engine
