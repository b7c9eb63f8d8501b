#include "date_format.h"

#include "engine/numfmt/date_formats.h"

#include <cctype>

namespace tavrin::engine {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool IsDateNumberFormat(std::string_view format) {
  static constexpr std::string_view kNamedDates[] = {"General Date", "Long Date",   "Medium Date", "Short Date",
                                                     "Long Time",    "Medium Time", "Short Time"};
  static constexpr std::string_view kNamedOthers[] = {"General", "General Number", "Currency", "Euro Currency",
                                                      "Fixed",   "Standard",       "Percent",  "Scientific",
                                                      "Yes/No",  "True/False",     "On/Off"};
  for (std::string_view n : kNamedDates)
    if (EqualsIgnoreCase(format, n)) return true;
  for (std::string_view n : kNamedOthers)
    if (EqualsIgnoreCase(format, n)) return false;

  // A custom code: the rule that every reader shares.
  return IsDateFormatCode(FromUtf8(format));
}

std::string NumberFormatCode(std::string_view format) {
  struct Named {
    std::string_view name, code;
  };
  static constexpr Named kNamed[] = {
      {"General Date", "yyyy/m/d h:mm"},
      {"Long Date", "yyyy\"年\"m\"月\"d\"日\""},
      {"Medium Date", "dd-mmm-yy"},
      {"Short Date", "yyyy/m/d"},
      {"Long Time", "h:mm:ss"},
      {"Medium Time", "h:mm AM/PM"},
      {"Short Time", "h:mm"},
      {"Currency", "\"¥\"#,##0;\"¥\"\\-#,##0"},
      {"Fixed", "0.00"},
      {"Standard", "#,##0.00"},
      {"Percent", "0.00%"},
      {"Scientific", "0.00E+00"},
      {"General", ""},
      {"General Number", ""},
      {"Euro Currency", ""},
      {"Yes/No", ""},
      {"True/False", ""},
      {"On/Off", ""},
  };
  for (const Named& n : kNamed)
    if (EqualsIgnoreCase(format, n.name)) return std::string(n.code);
  return std::string(format);
}

}  // namespace tavrin::engine
