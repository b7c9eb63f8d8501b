/*
 * Tables of cell texts check the conversions from what a sheet stores to what the model holds:
 * references to row and column, error texts to codes, numbers to doubles and ISO dates to serials.
 * A reference reports its outcome as an enum and fills two out-parameters, while the other three
 * conversions return an optional that is empty for text they refuse. Numbers are also compared bit
 * for bit with std::from_chars, over a fixed list and a generated one that is the same in every
 * run.
 */
#include "engine/xlsx/cell_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::engine {
namespace {

// Column letters count in base 26 with A as 1: XFD is 24*676 + 6*26 + 4 = 16384, the last column,
// so XFE is one too far. Text shaped like a reference but off the grid, row 0 included, is
// OutOfSheet; text without letters, without digits or with a tail is NotAReference.
TEST(CellValues, References) {
  struct Case {
    const char* ref;
    RefParse result;
    int32_t row, column;
  };
  const Case cases[] = {
      {"A1", RefParse::Ok, 1, 1},
      {"b12", RefParse::Ok, 12, 2},
      {"$C$3", RefParse::Ok, 3, 3},
      {"XFD1048576", RefParse::Ok, 1048576, 16384},
      {"XFE1", RefParse::OutOfSheet, 0, 0},
      {"A1048577", RefParse::OutOfSheet, 0, 0},
      {"AAAA1", RefParse::OutOfSheet, 0, 0},
      {"A0", RefParse::OutOfSheet, 0, 0},
      {"A99999999", RefParse::OutOfSheet, 0, 0},
      {"0", RefParse::NotAReference, 0, 0},
      {"", RefParse::NotAReference, 0, 0},
      {"A", RefParse::NotAReference, 0, 0},
      {"A1B", RefParse::NotAReference, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t row = 0, column = 0;
    EXPECT_EQ(ParseCellRef(c.ref, row, column), c.result) << c.ref;
    // Row and column are compared only after Ok; the zeros in the other rows of the table are
    // filler, and what a refused reference leaves in them is not checked.
    if (c.result == RefParse::Ok) {
      EXPECT_EQ(row, c.row) << c.ref;
      EXPECT_EQ(column, c.column) << c.ref;
    }
  }
}

// An unknown text has to give an empty optional and not 0, because 0 is the code of #NULL!.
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

// Surrounding white space and a leading plus are accepted, but the rest must be a number to its
// end: 12abc is refused, not read as 12. Empty text is no number rather than zero.
TEST(CellValues, Numbers) {
  EXPECT_EQ(ParseNumber("1.0E12"), 1e12);
  EXPECT_EQ(ParseNumber(" 2.00000000 \n"), 2.0);
  EXPECT_EQ(ParseNumber("-0.000123"), -0.000123);
  EXPECT_EQ(ParseNumber("+5"), 5.0);
  EXPECT_EQ(ParseNumber(""), std::nullopt);
  EXPECT_EQ(ParseNumber("12abc"), std::nullopt);
}

// Every number, plain or not, is the double the full decimal parse gives, to the bit (the sign of zero included).
TEST(CellValues, NumbersAreTheDoublesOfTheFullParse) {
  // The text must be consumed whole: from_chars stops after 1.2 in "1.2.3", so the end check turns
  // that into no value. It also takes inf and nan, and ParseNumber has to agree with it there too.
  const auto reference = [](std::string_view s) -> std::optional<double> {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  };
  // Comparing doubles with == would let -0 pass for 0 and would fail a NaN against itself;
  // comparing patterns does neither.
  const auto bits = [](std::optional<double> v) {
    return v ? std::bit_cast<uint64_t>(*v) : uint64_t{0x7FF4DEADBEEF0000};  // no double: a pattern no parse gives
  };
  // 9007199254740992 is 2^53; the integer after it has no double of its own and rounds back to it,
  // so these entries catch a shortcut that loses the correct rounding. Leading zeros make texts
  // long without adding significant digits.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.0",
                                    "0.000",
                                    "007",
                                    "-007.50",
                                    "1",
                                    "43485",
                                    "1568770.61",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "-123.456",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "-9007199254740993",
                                    "1234567890123456789",
                                    "12345678901234567890",
                                    "0.1234567890123456789",
                                    "1.000000000000000000001",
                                    "00000000000000000001",
                                    "0000000000000000000.1",
                                    "99999999999999999",
                                    "4.35",
                                    "1e5",
                                    "1E-3",
                                    "1.5e+300",
                                    "1.",
                                    ".5",
                                    "-.5",
                                    "-",
                                    ".",
                                    "1.2.3",
                                    "--1",
                                    "1-",
                                    "0x10",
                                    "inf",
                                    "nan",
                                    "1 2",
                                    "1,5"};
  // Random decimals of up to 22 digits around the point, the shapes the quick path takes and just past them.
  uint64_t state = 12345;
  // A linear congruential generator that relies on unsigned 64-bit wraparound. The shift keeps the
  // upper 31 bits, as the low bits of such a generator repeat after short periods. One more or one
  // fewer call shifts all the texts that follow.
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 33);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string t = next() % 3 == 0 ? "-" : "";
    // One to 18 whole digits, then half of the time no fraction and otherwise 1 to 18 digits of
    // it. Digits are drawn from 0 to 9 throughout, so leading and trailing zeros occur.
    const uint32_t whole = 1 + next() % 18, fraction = next() % 2 == 0 ? 0 : 1 + next() % 18;
    for (uint32_t d = 0; d < whole; ++d) t += static_cast<char>('0' + next() % 10);
    if (fraction != 0) t += '.';
    for (uint32_t d = 0; d < fraction; ++d) t += static_cast<char>('0' + next() % 10);
    texts.push_back(t);
  }
  for (const std::string& t : texts) EXPECT_EQ(bits(ParseNumber(t)), bits(reference(t))) << t;
  // What the full parse alone would not take but a cell's value may hold.
  EXPECT_EQ(ParseNumber(" 2.5\n"), 2.5);
  // The reference lambda refuses a leading plus, so the expected zero is written out here; the
  // bits show that it is the positive one.
  EXPECT_EQ(bits(ParseNumber("+0")), bits(0.0));
}

// Serial 60 stands for 1900-02-29, a day that never existed, so dates from 1900-03-01 on count one
// higher than the real number of days. The 1904 system starts at 0 on 1904-01-01 and runs 1462
// behind: 45296 - 1462 = 43834. Times are fractions of a day, so 36 hours is 1.5. P1Y is refused,
// a year having no fixed number of days.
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
  // Exact equality works because the expected fractions are halves and quarters, which a double
  // holds exactly.
  for (const Case& c : cases) EXPECT_EQ(IsoDateSerial(c.text, c.date1904), c.serial) << c.text;
}

}  // namespace
}  // namespace tavrin::engine
