#include "date_formats.h"

#include "format_code.h"

namespace tavrin::engine {

bool IsBuiltInDateFormat(uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

namespace {

using numfmt::IsElapsedTime;
using numfmt::Lower;
using numfmt::StartsNoCase;

// The system's long-date and time formats are written as locale tags.
bool IsSystemDateLocale(TextView inside) {
  return StartsNoCase(inside, 0, u"$-F800") || StartsNoCase(inside, 0, u"$-F400");
}

}  // namespace

bool IsDateFormatCode(TextView code) {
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
    const char16_t c = code[i];
    switch (c) {
      case u'"': {
        const size_t close = code.find(u'"', i + 1);
        i = close == TextView::npos ? code.size() : close + 1;
        continue;
      }
      case u'\\':
      case u'_':
      case u'*':
        i += 2;  // the next character is literal, padding or fill
        continue;
      case u'[': {
        const size_t close = code.find(u']', i + 1);
        const TextView inside = code.substr(i + 1, close == TextView::npos ? TextView::npos : close - i - 1);
        if (IsElapsedTime(inside) || IsSystemDateLocale(inside)) sectionHasDate = true;
        i = close == TextView::npos ? code.size() : close + 1;
        continue;
      }
      case u';':
        if (closeSection()) return true;
        ++i;
        continue;
      case u'@':
        sectionIsText = true;
        ++i;
        continue;
      default: break;
    }
    if (StartsNoCase(code, i, u"general")) {
      i += 7;
      continue;
    }
    if (StartsNoCase(code, i, u"g/")) {  // "G/標準", the Japanese name of General
      i += 2;
      continue;
    }
    if (StartsNoCase(code, i, u"am/pm")) {
      sectionHasDate = true;
      i += 5;
      continue;
    }
    if (StartsNoCase(code, i, u"a/p")) {
      sectionHasDate = true;
      i += 3;
      continue;
    }
    const char16_t l = Lower(c);
    if (l == u'a' && StartsNoCase(code, i, u"aaa")) {  // the Japanese weekday, aaa or aaaa
      sectionHasDate = true;
      i += 3;
      continue;
    }
    if (l == u'e' && i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
      i += 2;  // scientific notation
      continue;
    }
    if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || l == u'e' || l == u'g') sectionHasDate = true;
    ++i;
  }
  return closeSection();
}

}  // namespace tavrin::engine
