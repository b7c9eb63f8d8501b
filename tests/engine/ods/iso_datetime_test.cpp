#include "engine/ods/iso_datetime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tavrin::engine {
namespace {

struct DateCase {
  std::string_view text;
  bool date1904;
  std::optional<double> serial;
};

TEST(IsoDateToSerial, CountsFromTheApplicationsEpochs) {
  const DateCase cases[] = {
      {"1900-01-01", false, 1},   // the first day is serial 1
      {"1900-02-28", false, 59},  // before the fictitious 1900-02-29: one less than the days
      {"1900-03-01", false, 61},  // after it: the serial skips 60
      {"1899-12-31", false, 0},
      {"2024-01-05", false, 45296},
      {"2024-01-05T12:00:00", false, 45296.5},
      {"2024-01-05T06:00:00.5", false, 45296.25 + 0.5 / 86400},
      {"2024-01-05T06:00:00Z", false, 45296.25},
      {"2024-01-05T06:00:00+09:00", false, 45296.25},  // the wall-clock time, not converted to UTC
      {"1899-12-31T36:00:00.000", false, 1.5},         // LibreOffice's 2003 XML form of a 36-hour duration
      {"1904-01-01", true, 0},
      {"1904-01-02T12:00", true, 1.5},
      {"2024-01-05", true, 45296 - 1462},
      {"2024-02-30", false, std::nullopt},
      {"2023-02-29", false, std::nullopt},
      {"24-01-05", false, std::nullopt},
      {"2024/01/05", false, std::nullopt},
      {"2024-01-05T1", false, std::nullopt},
      {"2024-01-05x", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const DateCase& c : cases) {
    const auto got = IsoDateToSerial(c.text, c.date1904);
    ASSERT_EQ(got.has_value(), c.serial.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.serial, 1e-9) << c.text;
    }
  }
}

struct DurationCase {
  std::string_view text;
  std::optional<double> days;
};

TEST(IsoDurationToDays, TakesDaysHoursMinutesSeconds) {
  const DurationCase cases[] = {
      {"PT12H00M00S", 0.5},       {"PT36H00M00S", 1.5},    {"PT12H30M15S", (12 * 3600 + 30 * 60 + 15) / 86400.0},
      {"P1DT6H", 1.25},           {"-PT6H", -0.25},        {"PT0.5S", 0.5 / 86400},
      {"PT", std::nullopt},       {"P", std::nullopt},     {"P1Y", std::nullopt},  // a year has no fixed length
      {"12:00:00", std::nullopt}, {"PT12X", std::nullopt},
  };
  for (const DurationCase& c : cases) {
    const auto got = IsoDurationToDays(c.text);
    ASSERT_EQ(got.has_value(), c.days.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.days, 1e-12) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavrin::engine
