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
  static constexpr std::string_view kNamedOthers[] = {
      "General", "General Number", "Currency", "Euro Currency", "Fixed", "Standard",
      "Percent", "Scientific",     "Yes/No",   "True/False",    "On/Off"};
  for (std::string_view n : kNamedDates)
    if (EqualsIgnoreCase(format, n)) return true;
  for (std::string_view n : kNamedOthers)
    if (EqualsIgnoreCase(format, n)) return false;

  // A custom code: the rule that every reader shares.
  return IsDateFormatCode(FromUtf8(format));
}

}  // namespace tavrin::engine
