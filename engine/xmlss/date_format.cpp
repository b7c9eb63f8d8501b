#include "date_format.h"

#include <cctype>

namespace tavrin::engine {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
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

  // A custom code: look for date and time letters outside quoted text, escapes and bracketed modifiers.
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    switch (c) {
      case '"': {
        const size_t close = format.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        continue;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is literal, or a width or fill character
        continue;
      case '[': {
        const size_t close = format.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        const std::string_view inside = format.substr(i + 1, close - i - 1);
        // [h], [mm], [ss]: elapsed time. Colours, conditions and locales ([Red], [>100], [$-411]) are not.
        if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                                inside[0] == 's' || inside[0] == 'S') &&
            inside.find_first_not_of(inside[0]) == std::string_view::npos)
          return true;
        i = close;
        continue;
      }
      default: break;
    }
    if (StartsWithIgnoreCase(format.substr(i), "General")) {
      i += 6;
      continue;
    }
    if (c == 'E' || c == 'e') {
      // Scientific notation (E+, E-) is no era year.
      if (i + 1 < format.size() && (format[i + 1] == '+' || format[i + 1] == '-')) {
        ++i;
        continue;
      }
      return true;
    }
    if (StartsWithIgnoreCase(format.substr(i), "AM/PM") || StartsWithIgnoreCase(format.substr(i), "A/P")) return true;
    switch (c) {
      case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D':
      case 'h': case 'H': case 's': case 'S': case 'g': case 'G': case 'b': case 'B':
        return true;
      default: break;
    }
  }
  return false;
}

}  // namespace tavrin::engine
