#include "number_format.h"

namespace tavrin::engine::biff {

bool IsBuiltInDateFormat(uint16_t id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsWithNoCase(TextView s, size_t at, std::u16string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

bool IsDateFormatCode(TextView code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const char16_t c = code[i];
    switch (c) {
      case u'"': {  // quoted literal text
        const size_t close = code.find(u'"', i + 1);
        if (close == TextView::npos) return false;
        i = close;
        continue;
      }
      case u'[': {  // colour, condition, locale; elapsed time [h] [mm] [ss] is a time
        const size_t close = code.find(u']', i + 1);
        if (close == TextView::npos) return false;
        const TextView inner = code.substr(i + 1, close - i - 1);
        if (!inner.empty()) {
          const char16_t k = Lower(inner[0]);
          bool elapsed = k == u'h' || k == u'm' || k == u's';
          for (char16_t x : inner) elapsed &= Lower(x) == k;
          if (elapsed) return true;
        }
        i = close;
        continue;
      }
      case u'\\':  // an escaped literal character
      case u'_':   // a space as wide as the next character
      case u'*':   // the next character fills the cell
        ++i;
        continue;
      default: break;
    }
    const char16_t l = Lower(c);
    if (l == u'g' && StartsWithNoCase(code, i, u"general")) {
      i += 6;
      continue;
    }
    if (l == u'e') {
      // Scientific notation E+ E- is a number format; a bare e is the era year.
      if (i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')) continue;
      return true;
    }
    if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || l == u'g') return true;
    if (l == u'a' && (StartsWithNoCase(code, i, u"am/pm") || StartsWithNoCase(code, i, u"a/p"))) return true;
  }
  return false;
}

}  // namespace tavrin::engine::biff
