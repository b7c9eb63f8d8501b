#include "number_format.h"

namespace tavrin::engine {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

// "[h]", "[mm]", "[ss]": elapsed time. Colours, conditions and locales in brackets show no date.
bool IsElapsedTime(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = Lower(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (const char c : inside) {
    if (Lower(c) != first) return false;
  }
  return true;
}

// The system's long-date and time formats are written as locale tags.
bool IsSystemDateLocale(std::string_view inside) {
  return StartsWithIgnoringCase(inside, "$-F800") || StartsWithIgnoringCase(inside, "$-F400");
}

}  // namespace

bool IsBuiltinDateFormat(uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool IsDateFormatCode(std::string_view code) {
  bool sectionHasDate = false;
  bool sectionIsText = false;
  int section = 0;
  auto closeSection = [&] {
    // The fourth section is always the one for text.
    const bool dated = sectionHasDate && !sectionIsText && section < 3;
    sectionHasDate = false;
    sectionIsText = false;
    ++section;
    return dated;
  };
  size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    switch (c) {
      case '"': {
        const size_t close = code.find('"', i + 1);
        i = close == std::string_view::npos ? code.size() : close + 1;
        continue;
      }
      case '\\':
      case '_':
      case '*':
        i += 2;  // the next character is literal, padding or fill
        continue;
      case '[': {
        const size_t close = code.find(']', i + 1);
        const std::string_view inside =
            code.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        if (IsElapsedTime(inside) || IsSystemDateLocale(inside)) sectionHasDate = true;
        i = close == std::string_view::npos ? code.size() : close + 1;
        continue;
      }
      case ';':
        if (closeSection()) return true;
        ++i;
        continue;
      case '@':
        sectionIsText = true;
        ++i;
        continue;
      default: break;
    }
    const std::string_view rest = code.substr(i);
    if (StartsWithIgnoringCase(rest, "general")) {
      i += 7;
      continue;
    }
    if (StartsWithIgnoringCase(rest, "g/")) {  // "G/標準", the Japanese name of General
      i += 2;
      continue;
    }
    if (StartsWithIgnoringCase(rest, "am/pm")) {
      sectionHasDate = true;
      i += 5;
      continue;
    }
    if (StartsWithIgnoringCase(rest, "a/p")) {
      sectionHasDate = true;
      i += 3;
      continue;
    }
    const char l = Lower(c);
    if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      i += 2;  // scientific notation
      continue;
    }
    if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's' || l == 'e' || l == 'g') sectionHasDate = true;
    ++i;
  }
  return closeSection();
}

}  // namespace tavrin::engine
