#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <tuple>

#include "base/value_text.h"

namespace tavrin::engine {

namespace numfmt {

enum class Tok : uint8_t {
  Lit,       // text shown as it is
  General,   // the value text of the number
  Zero,      // digit placeholders 0 # ?
  Hash,
  Quest,
  Point,     // decimal point (a literal "." in a date section unless fractional seconds follow)
  Comma,     // thousands separator or scaling, told apart after parsing
  Percent,
  Exp,       // E+ (sign always) or E- (minus only); text holds "+" or "-"
  Slash,     // fraction bar in a number section, a literal "/" in a date section
  At,        // the text of a text cell
  Year,      // count 2 (y, yy) or 4 (yyy, yyyy)
  Month,     // count 1 to 5; 1 and 2 may turn into minutes
  Day,       // count 1 to 4
  Weekday,   // aaa (3) and aaaa (4)
  Hour,      // count 1 or 2
  Minute,
  Second,
  SubSecond, // count digits after a second
  AmPm,      // text: "AM/PM", "A/P" or "午前/午後", as written
  Elapsed,   // [h] [m] [s]: text holds the letter, count its repetitions
  Era,       // g gg ggg
  EraYear,   // e ee
};

struct Token {
  Tok kind;
  int count = 1;
  Text text;
  Token(Tok k, int c = 1, Text t = {}) : kind(k), count(c), text(std::move(t)) {}
};

enum class Op : uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };

struct Section {
  std::vector<Token> tokens;
  Op op = Op::None;
  double operand = 0;
  bool date = false;
  bool text = false;   // holds @
  bool japanese = false;  // a [$-411] style locale tag: month and weekday names, AM/PM in Japanese
  bool gannen = false;
  int dbnum = 0;
  bool hour12 = false;
  // Number layout, found after parsing.
  bool grouping = false;
  int scale = 0;     // trailing commas: each divides by 1000
  int percents = 0;
};

}  // namespace numfmt

using numfmt::Op;
using numfmt::Section;
using numfmt::Tok;
using numfmt::Token;

namespace {

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsNoCase(TextView s, size_t at, std::u16string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[at + i]) != Lower(prefix[i])) return false;
  return true;
}

size_t RunOf(TextView s, size_t at, char16_t lower) {
  size_t n = 0;
  while (at + n < s.size() && Lower(s[at + n]) == lower) ++n;
  return n;
}

bool IsPlaceholder(Tok k) { return k == Tok::Zero || k == Tok::Hash || k == Tok::Quest; }

bool IsDateTok(Tok k) {
  switch (k) {
    case Tok::Year: case Tok::Month: case Tok::Day: case Tok::Weekday: case Tok::Hour: case Tok::Minute:
    case Tok::Second: case Tok::SubSecond: case Tok::AmPm: case Tok::Elapsed: case Tok::Era: case Tok::EraYear:
      return true;
    default: return false;
  }
}

void AddLiteral(Section& s, TextView text) {
  if (text.empty()) return;
  if (!s.tokens.empty() && s.tokens.back().kind == Tok::Lit) {
    s.tokens.back().text.append(text);
  } else {
    s.tokens.push_back(Token{Tok::Lit, 1, Text(text)});
  }
}

// What a bracket holds; false when it makes the code unreadable.
bool ParseBracket(TextView inside, Section& s) {
  if (inside.empty()) return false;
  const char16_t first = Lower(inside.front());
  if (first == u'h' || first == u'm' || first == u's') {
    bool same = true;
    for (char16_t c : inside) same = same && Lower(c) == first;
    if (same) {
      s.tokens.push_back(Token{Tok::Elapsed, static_cast<int>(inside.size()), Text(1, first)});
      return true;
    }
  }
  if (inside.front() == u'<' || inside.front() == u'>' || inside.front() == u'=') {
    size_t i = 1;
    Op op = Op::Eq;
    if (inside.front() == u'<') {
      op = Op::Lt;
      if (i < inside.size() && inside[i] == u'=') op = Op::Le, ++i;
      else if (i < inside.size() && inside[i] == u'>') op = Op::Ne, ++i;
    } else if (inside.front() == u'>') {
      op = Op::Gt;
      if (i < inside.size() && inside[i] == u'=') op = Op::Ge, ++i;
    }
    std::string number;
    for (; i < inside.size(); ++i) {
      const char16_t c = inside[i];
      if (c >= 0x80) return false;
      if (c != u' ') number.push_back(static_cast<char>(c));
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size()) return false;
    s.op = op;
    s.operand = v;
    return true;
  }
  if (inside.front() == u'$') {
    // [$SYMBOL-LCID]: the symbol is shown, the locale decides the names of months and weekdays.
    const size_t dash = inside.find(u'-');
    AddLiteral(s, inside.substr(1, dash == TextView::npos ? TextView::npos : dash - 1));
    if (dash == TextView::npos) return true;
    Text tag;
    for (char16_t c : inside.substr(dash + 1)) tag.push_back(Lower(c));
    if (tag == u"f800" || tag == u"x-sysdate") {
      // The system's long date, which on a Japanese system is yyyy"年"m"月"d"日"; what follows is shown by it.
      s.tokens.push_back(Token{Tok::Lit, 0, u"\x01" u"F800"});
    } else if (tag == u"f400" || tag == u"x-systime") {
      s.tokens.push_back(Token{Tok::Lit, 0, u"\x01" u"F400"});
    } else if (tag.find(u"gannen") != Text::npos) {
      s.japanese = true;
      s.gannen = true;
    } else {
      // The locale id is hexadecimal and may carry calendar and digit bytes above the language.
      uint32_t lcid = 0;
      std::string hex(tag.begin(), tag.end());
      std::from_chars(hex.data(), hex.data() + hex.size(), lcid, 16);
      if ((lcid & 0xFFFF) == 0x0411 || tag.rfind(u"ja", 0) == 0) s.japanese = true;
      // The top byte names the digits: 1B kanji, 1C formal kanji, 1D full-width, as [DBNum1] to [DBNum3] do.
      const uint32_t digits = lcid >> 24;
      if (s.dbnum == 0 && digits >= 0x1B && digits <= 0x1D) s.dbnum = static_cast<int>(digits - 0x1A);
    }
    return true;
  }
  if (StartsNoCase(inside, 0, u"dbnum") && inside.size() == 6 && inside[5] >= u'1' && inside[5] <= u'4') {
    s.dbnum = inside[5] - u'0';
    return true;
  }
  // Colours by name ([Red], [赤]) or number ([Color 10], [色10]) only colour the text.
  return true;
}

bool ParseSection(TextView code, size_t& i, Section& s) {
  while (i < code.size()) {
    const char16_t c = code[i];
    if (c == u';') {
      ++i;
      return true;
    }
    switch (c) {
      case u'"': {
        const size_t close = code.find(u'"', i + 1);
        if (close == TextView::npos) return false;
        AddLiteral(s, code.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      case u'\\':
        if (i + 1 >= code.size()) return false;
        AddLiteral(s, code.substr(i + 1, 1));
        i += 2;
        continue;
      case u'_':
        // As wide as the next character: one space is what a text of it shows.
        if (i + 1 >= code.size()) return false;
        AddLiteral(s, u" ");
        i += 2;
        continue;
      case u'*':
        // Fill to the column's width: nothing in a column wide enough for the text.
        if (i + 1 >= code.size()) return false;
        i += 2;
        continue;
      case u'[': {
        const size_t close = code.find(u']', i + 1);
        if (close == TextView::npos) return false;
        if (!ParseBracket(code.substr(i + 1, close - i - 1), s)) return false;
        i = close + 1;
        continue;
      }
      case u'@': s.tokens.push_back(Token{Tok::At}); s.text = true; ++i; continue;
      case u'0': s.tokens.push_back(Token{Tok::Zero}); ++i; continue;
      case u'#': s.tokens.push_back(Token{Tok::Hash}); ++i; continue;
      case u'?': s.tokens.push_back(Token{Tok::Quest}); ++i; continue;
      case u'.': s.tokens.push_back(Token{Tok::Point}); ++i; continue;
      case u',': s.tokens.push_back(Token{Tok::Comma}); ++i; continue;
      case u'%': s.tokens.push_back(Token{Tok::Percent}); ++i; continue;
      case u'/': s.tokens.push_back(Token{Tok::Slash}); ++i; continue;
      default: break;
    }
    if (StartsNoCase(code, i, u"general")) {
      s.tokens.push_back(Token{Tok::General});
      i += 7;
      continue;
    }
    if (StartsNoCase(code, i, u"g/標準")) {
      s.tokens.push_back(Token{Tok::General});
      i += 4;
      continue;
    }
    if (StartsNoCase(code, i, u"am/pm")) {
      s.tokens.push_back(Token{Tok::AmPm, 1, u"AM/PM"});
      s.hour12 = true;
      i += 5;
      continue;
    }
    if (StartsNoCase(code, i, u"a/p")) {
      s.tokens.push_back(Token{Tok::AmPm, 1, Text(code.substr(i, 3))});
      s.hour12 = true;
      i += 3;
      continue;
    }
    if (code.substr(i, 5) == u"午前/午後") {
      s.tokens.push_back(Token{Tok::AmPm, 1, u"午前/午後"});
      s.hour12 = true;
      i += 5;
      continue;
    }
    const char16_t l = Lower(c);
    if (l == u'e' && i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
      s.tokens.push_back(Token{Tok::Exp, 1, Text(1, code[i + 1])});
      i += 2;
      continue;
    }
    const size_t run = RunOf(code, i, l);
    const int n = static_cast<int>(run);
    switch (l) {
      case u'y': s.tokens.push_back(Token{Tok::Year, run <= 2 ? 2 : 4}); i += run; continue;
      case u'm': s.tokens.push_back(Token{Tok::Month, std::min(n, 5)}); i += run; continue;
      case u'd': s.tokens.push_back(Token{Tok::Day, std::min(n, 4)}); i += run; continue;
      case u'h': s.tokens.push_back(Token{Tok::Hour, std::min(n, 2)}); i += run; continue;
      case u's': s.tokens.push_back(Token{Tok::Second, std::min(n, 2)}); i += run; continue;
      case u'g': s.tokens.push_back(Token{Tok::Era, std::min(n, 3)}); i += run; continue;
      case u'e': s.tokens.push_back(Token{Tok::EraYear, std::min(n, 2)}); i += run; continue;
      case u'a':
        if (run >= 3) {
          s.tokens.push_back(Token{Tok::Weekday, std::min(n, 4)});
          i += run;
          continue;
        }
        break;
      default: break;
    }
    AddLiteral(s, code.substr(i, 1));
    ++i;
  }
  return true;
}

// Decides what the parsed tokens mean in their section: a date section's m as minutes, its "." and "0" as
// fractional seconds; a number section's commas as grouping or scaling.
bool Resolve(Section& s) {
  auto& t = s.tokens;
  for (const Token& k : t) s.date = s.date || IsDateTok(k.kind);
  for (const Token& k : t) {
    if (k.kind == Tok::Lit && k.count == 0) s.date = true;  // a system date or time tag
  }
  if (s.date) {
    std::vector<Token> out;
    for (size_t i = 0; i < t.size(); ++i) {
      Token k = t[i];
      if (k.kind == Tok::Point) {
        size_t j = i + 1;
        while (j < t.size() && t[j].kind == Tok::Zero) ++j;
        bool afterSecond = false;
        for (size_t b = out.size(); b-- > 0;) {
          if (out[b].kind == Tok::Lit) continue;
          afterSecond = out[b].kind == Tok::Second || (out[b].kind == Tok::Elapsed && out[b].text == u"s");
          break;
        }
        if (j > i + 1 && afterSecond) {
          out.push_back(Token{Tok::SubSecond, static_cast<int>(std::min<size_t>(j - i - 1, 3))});
          i = j - 1;
          continue;
        }
        k = Token{Tok::Lit, 1, u"."};
      } else if (k.kind == Tok::Zero) {
        k = Token{Tok::Lit, 1, u"0"};
      } else if (k.kind == Tok::Hash || k.kind == Tok::Quest || k.kind == Tok::Comma || k.kind == Tok::Slash ||
                 k.kind == Tok::Percent) {
        const char16_t ch = k.kind == Tok::Hash ? u'#' : k.kind == Tok::Quest ? u'?' : k.kind == Tok::Comma ? u','
                          : k.kind == Tok::Slash ? u'/' : u'%';
        k = Token{Tok::Lit, 1, Text(1, ch)};
      } else if (k.kind == Tok::Exp) {
        k = Token{Tok::Lit, 1, Text(u"E") + k.text};
      } else if (k.kind == Tok::General || k.kind == Tok::At) {
        return false;
      }
      if (k.kind == Tok::Lit && !out.empty() && out.back().kind == Tok::Lit && out.back().count != 0 && k.count != 0) {
        out.back().text += k.text;
      } else {
        out.push_back(std::move(k));
      }
    }
    t.swap(out);
    // m right after an hour, or right before a second, is minutes.
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i].kind != Tok::Month || t[i].count > 2) continue;
      bool minute = false;
      for (size_t b = i; b-- > 0;) {
        if (t[b].kind == Tok::Lit) continue;
        minute = t[b].kind == Tok::Hour || (t[b].kind == Tok::Elapsed && t[b].text == u"h");
        break;
      }
      for (size_t a = i + 1; !minute && a < t.size(); ++a) {
        if (t[a].kind == Tok::Lit) continue;
        minute = t[a].kind == Tok::Second || (t[a].kind == Tok::Elapsed && t[a].text == u"s");
        break;
      }
      if (minute) t[i].kind = Tok::Minute;
    }
    return true;
  }
  // A number section.
  int firstDigit = -1, lastIntDigit = -1;
  size_t intEnd = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Point || t[i].kind == Tok::Exp || t[i].kind == Tok::Slash) {
      intEnd = i;
      break;
    }
  }
  int lastDigit = -1;  // of the integer and fraction parts
  for (size_t i = 0; i < t.size() && t[i].kind != Tok::Exp && t[i].kind != Tok::Slash; ++i) {
    if (!IsPlaceholder(t[i].kind)) continue;
    if (firstDigit < 0) firstDigit = static_cast<int>(i);
    if (i < intEnd) lastIntDigit = static_cast<int>(i);
    lastDigit = static_cast<int>(i);
  }
  bool anyPlaceholder = false;
  for (const Token& k : t) anyPlaceholder = anyPlaceholder || IsPlaceholder(k.kind);
  std::vector<bool> comma(t.size());
  for (size_t i = 0; i < t.size(); ++i) comma[i] = t[i].kind == Tok::Comma;
  for (size_t i = 0; i < t.size(); ++i) {
    Token& k = t[i];
    if (k.kind == Tok::Percent) ++s.percents;
    if (k.kind != Tok::Comma) continue;
    const int at = static_cast<int>(i);
    if (firstDigit >= 0 && at > firstDigit && at < lastIntDigit) {
      s.grouping = true;
      k = Token{Tok::Lit, 0, Text()};
    } else if (firstDigit >= 0 && at > lastIntDigit) {
      // Commas after the last digit scale by a thousand each, those right after a digit or another such comma.
      bool scaling = true;
      for (int b = at - 1; b > std::max(lastIntDigit, lastDigit); --b) scaling = scaling && comma[static_cast<size_t>(b)];
      if (at < lastDigit) scaling = false;
      if (scaling || (i + 1 < t.size() && t[i + 1].kind == Tok::Point)) {
        ++s.scale;
        k = Token{Tok::Lit, 0, Text()};
      } else {
        k = Token{Tok::Lit, 1, u","};
      }
    } else {
      k = Token{Tok::Lit, 1, u","};
    }
  }
  if (!anyPlaceholder) {
    // Without digits a "." or "/" is only text.
    for (Token& k : t) {
      if (k.kind == Tok::Point) k = Token{Tok::Lit, 1, u"."};
      if (k.kind == Tok::Slash) k = Token{Tok::Lit, 1, u"/"};
    }
  }
  return true;
}

// ---- digits -------------------------------------------------------------------------------------------------

// x >= 0 as decimal digits rounded half away from zero at `frac` places, from its 15 significant digits as the
// application keeps them: integer digits without leading zeros ("" for zero) and exactly `frac` fraction digits.
void Decimal(double x, int frac, std::string& intDigits, std::string& fracDigits) {
  intDigits.clear();
  fracDigits.assign(static_cast<size_t>(frac), '0');
  if (!(x > 0) || !std::isfinite(x)) return;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string mant;
  int exp10 = 0;
  for (char* p = buf; p < r.ptr; ++p) {
    if (*p == 'e') {
      std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exp10);
      break;
    }
    if (*p != '.') mant.push_back(*p);
  }
  // digits = mant with the point after (exp10 + 1) digits.
  int pointAt = exp10 + 1;
  const int keep = pointAt + frac;
  if (keep < 0) return;
  std::string digits = mant;
  if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++pointAt;
      }
    }
  }
  // Place the point.
  if (pointAt <= 0) {
    digits.insert(0, static_cast<size_t>(-pointAt), '0');
    pointAt = 0;
  }
  if (static_cast<int>(digits.size()) < pointAt + frac) digits.resize(static_cast<size_t>(pointAt + frac), '0');
  intDigits = digits.substr(0, static_cast<size_t>(pointAt));
  fracDigits = digits.substr(static_cast<size_t>(pointAt), static_cast<size_t>(frac));
  const size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
}

void Append(Text& out, std::string_view ascii) { out.insert(out.end(), ascii.begin(), ascii.end()); }

// The integer placeholders of a number, right-aligned: surplus digits go before the first, a missing digit is
// "0", nothing or a space by its placeholder. Returns each placeholder's text, with the thousands separators.
std::vector<Text> FillInteger(const std::vector<Tok>& kinds, const std::string& digits, bool grouping) {
  const size_t n = kinds.size(), k = digits.size();
  std::vector<Text> out(n);
  auto put = [&](Text& t, char d, size_t fromRight) {
    t.push_back(static_cast<char16_t>(d));
    if (grouping && fromRight > 0 && fromRight % 3 == 0) t.push_back(u',');
  };
  for (size_t i = 0; i < n; ++i) {
    const size_t fromRight = n - 1 - i;
    Text& t = out[i];
    if (i == 0 && k > n) {
      for (size_t d = 0; d < k - n; ++d) put(t, digits[d], k - 1 - d);
    }
    if (fromRight < k) {
      put(t, digits[k - 1 - fromRight], fromRight);
    } else if (kinds[i] == Tok::Zero) {
      put(t, '0', fromRight);
    } else if (kinds[i] == Tok::Quest) {
      t.push_back(u' ');
    }
  }
  return out;
}

// Fraction placeholders, left-aligned: trailing zeros are dropped by "#" and become spaces by "?".
std::vector<Text> FillFraction(const std::vector<Tok>& kinds, const std::string& digits) {
  std::vector<Text> out(kinds.size());
  size_t last = digits.find_last_not_of('0');
  for (size_t i = 0; i < kinds.size(); ++i) {
    const char d = i < digits.size() ? digits[i] : '0';
    if (last != std::string::npos && i <= last) out[i].push_back(static_cast<char16_t>(d));
    else if (kinds[i] == Tok::Zero) out[i].push_back(u'0');
    else if (kinds[i] == Tok::Quest) out[i].push_back(u' ');
  }
  return out;
}

// ---- kanji numerals -----------------------------------------------------------------------------------------

constexpr char16_t kKanji[] = u"〇一二三四五六七八九";
constexpr char16_t kDaiji[] = u"〇壱弐参四伍六七八九";

void KanjiDigits(std::u16string_view digits, int dbnum, Text& out) {
  for (char16_t d : digits) {
    const int v = d - u'0';
    if (dbnum == 3) out.push_back(static_cast<char16_t>(0xFF10 + v));
    else out.push_back(dbnum == 2 ? kDaiji[v] : kKanji[v]);
  }
}

// 123 as 百二十三 (DBNum1) or 壱百弐拾参 (DBNum2), with 万 and 億 for each four digits.
void KanjiNumber(std::u16string_view digits, int dbnum, Text& out) {
  if (dbnum == 3) return KanjiDigits(digits, dbnum, out);
  while (digits.size() > 1 && digits.front() == u'0') digits.remove_prefix(1);
  if (digits == u"0") {
    out.push_back(u'〇');
    return;
  }
  static constexpr char16_t kUnits1[] = {0, u'十', u'百', u'千'};
  static constexpr char16_t kUnits2[] = {0, u'拾', u'百', u'阡'};
  static constexpr char16_t kBig1[] = {0, u'万', u'億', u'兆', u'京'};
  static constexpr char16_t kBig2[] = {0, u'萬', u'億', u'兆', u'京'};
  const size_t n = digits.size();
  if (n > 20) return KanjiDigits(digits, dbnum, out);
  bool groupHasDigit = false;
  for (size_t i = 0; i < n; ++i) {
    const size_t pos = n - 1 - i;
    const int v = digits[i] - u'0';
    const size_t unit = pos % 4, group = pos / 4;
    if (v != 0) {
      // DBNum1 leaves out the one before 十, 百 and 千, as Japanese is written.
      if (!(v == 1 && unit != 0 && dbnum == 1)) out.push_back(dbnum == 2 ? kDaiji[v] : kKanji[v]);
      if (unit != 0) out.push_back(dbnum == 2 ? kUnits2[unit] : kUnits1[unit]);
      groupHasDigit = true;
    }
    if (unit == 0) {
      if (group != 0 && groupHasDigit) out.push_back(dbnum == 2 ? kBig2[group] : kBig1[group]);
      groupHasDigit = false;
    }
  }
}

// Every run of ASCII digits of a rendered number in kanji; fraction digits (after a ".") one by one.
void KanjiRuns(Text& text, int dbnum) {
  Text out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < u'0' || text[i] > u'9') {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') ++j;
    const TextView run(text.data() + i, j - i);
    if (i > 0 && text[i - 1] == u'.') KanjiDigits(run, dbnum, out);
    else KanjiNumber(run, dbnum, out);
    i = j;
  }
  text.swap(out);
}

// ---- dates --------------------------------------------------------------------------------------------------

struct DateParts {
  int year = 1900, month = 1, day = 0, weekday = 0;  // weekday 0 is Sunday
  int hour = 0, minute = 0, second = 0, sub = 0;      // sub: the fraction of the second in thousandths
  int64_t totalSeconds = 0;                           // whole seconds since serial 0, for elapsed time
  double subFraction = 0;
};

bool SplitDate(double serial, bool date1904, int subDigits, DateParts& p) {
  const double last = date1904 ? 2957003.0 : 2958465.0;
  if (!(serial >= 0) || serial >= last + 1) return false;
  const double unit = std::pow(10.0, subDigits);
  const auto ticks = static_cast<int64_t>(std::llround(serial * 86400.0 * unit));
  const auto perSecond = static_cast<int64_t>(unit);
  const int64_t seconds = ticks / perSecond;
  p.sub = static_cast<int>(ticks % perSecond);
  p.totalSeconds = seconds;
  const int64_t day = seconds / 86400;
  const int secOfDay = static_cast<int>(seconds % 86400);
  p.hour = secOfDay / 3600;
  p.minute = secOfDay / 60 % 60;
  p.second = secOfDay % 60;
  using namespace std::chrono;
  if (!date1904 && day == 0) {
    p.year = 1900, p.month = 1, p.day = 0;
  } else if (!date1904 && day == 60) {
    p.year = 1900, p.month = 2, p.day = 29;
  } else {
    const sys_days epoch = date1904 ? sys_days{1904y / January / 1} : sys_days{1899y / December / 31};
    const int64_t offset = (!date1904 && day > 60) ? day - 1 : day;
    const year_month_day ymd{epoch + days{offset}};
    p.year = static_cast<int>(ymd.year());
    p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  }
  // The 1900 system counts 1900-01-01 as a Sunday, as the application does (it was a Monday): its phantom
  // 29th of February puts every later weekday right again.
  p.weekday = static_cast<int>(date1904 ? (day + 5) % 7 : (day + 6) % 7);
  return true;
}

struct Era {
  int year, month, day;
  const char16_t* name;  // ggg
  char16_t abbrev;       // gg
  char16_t letter;       // g
};

constexpr Era kEras[] = {
    {1868, 1, 1, u"明治", u'明', u'M'},
    {1912, 7, 30, u"大正", u'大', u'T'},
    {1926, 12, 25, u"昭和", u'昭', u'S'},
    {1989, 1, 8, u"平成", u'平', u'H'},
    {2019, 5, 1, u"令和", u'令', u'R'},
};

const Era& EraOf(const DateParts& p) {
  const Era* found = &kEras[0];
  for (const Era& e : kEras) {
    if (std::make_tuple(p.year, p.month, p.day) >= std::make_tuple(e.year, e.month, e.day)) found = &e;
  }
  return *found;
}

void Number(Text& out, int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  Append(out, s);
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr char16_t kJaDays[] = u"日月火水木金土";

// A numeric field of a date, in kanji under [DBNum].
void Field(Text& out, int64_t v, int width, int dbnum, bool digitByDigit = false) {
  if (dbnum == 0) return Number(out, v, width);
  Text ascii;
  Number(ascii, v, digitByDigit ? width : 0);
  if (digitByDigit) KanjiDigits(ascii, dbnum, out);
  else KanjiNumber(ascii, dbnum, out);
}

bool RenderDate(const Section& s, double serial, bool date1904, Text& out) {
  int subDigits = 0;
  bool elapsedFirst = false;
  for (const Token& k : s.tokens) {
    if (k.kind == Tok::SubSecond) subDigits = std::max(subDigits, k.count);
    if (k.kind == Tok::Elapsed) elapsedFirst = true;
  }
  // Elapsed time counts negative spans too, as the application shows "-1:30:00" for [h]:mm:ss.
  bool negative = false;
  if (elapsedFirst && serial < 0) {
    negative = true;
    serial = -serial;
  }
  DateParts p;
  if (!SplitDate(serial, date1904, subDigits, p)) return false;
  if (negative) out.push_back(u'-');
  bool elapsedSeen = false;
  // The system's date or time format replaces whatever the section says besides.
  bool system = false;
  for (const Token& k : s.tokens) system = system || (k.kind == Tok::Lit && k.count == 0 && !k.text.empty());
  for (const Token& k : s.tokens) {
    if (system && !(k.kind == Tok::Lit && k.count == 0)) continue;
    switch (k.kind) {
      case Tok::Lit:
        if (k.count == 0 && k.text == u"\x01" u"F800") {
          Field(out, p.year, 4, s.dbnum, true);
          out += u"年";
          Field(out, p.month, 0, s.dbnum);
          out += u"月";
          Field(out, p.day, 0, s.dbnum);
          out += u"日";
        } else if (k.count == 0 && k.text == u"\x01" u"F400") {
          Field(out, p.hour, 0, s.dbnum);
          out += u":";
          Number(out, p.minute, 2);
          out += u":";
          Number(out, p.second, 2);
        } else {
          out += k.text;
        }
        break;
      case Tok::Year:
        if (k.count == 2) Field(out, p.year % 100, 2, s.dbnum, true);
        else Field(out, p.year, 4, s.dbnum, true);
        break;
      case Tok::Month:
        if (k.count <= 2) {
          Field(out, p.month, k.count, s.dbnum);
        } else if (s.japanese) {
          if (k.count == 5) Field(out, p.month, 0, s.dbnum);
          else Field(out, p.month, 0, s.dbnum), out += u"月";
        } else {
          const std::string name = kMonths[p.month - 1];
          Append(out, k.count == 3 ? name.substr(0, 3) : k.count == 4 ? name : name.substr(0, 1));
        }
        break;
      case Tok::Day:
        if (k.count <= 2) {
          Field(out, p.day, k.count, s.dbnum);
        } else if (s.japanese) {
          out.push_back(kJaDays[p.weekday]);
          if (k.count == 4) out += u"曜日";
        } else {
          const std::string name = kDays[p.weekday];
          Append(out, k.count == 3 ? name.substr(0, 3) : name);
        }
        break;
      case Tok::Weekday:
        out.push_back(kJaDays[p.weekday]);
        if (k.count == 4) out += u"曜日";
        break;
      case Tok::Hour: {
        int h = p.hour;
        if (s.hour12) h = h % 12 == 0 ? 12 : h % 12;
        Field(out, h, k.count, s.dbnum);
        break;
      }
      case Tok::Minute: Field(out, p.minute, k.count, s.dbnum); break;
      case Tok::Second: Field(out, p.second, k.count, s.dbnum); break;
      case Tok::SubSecond: {
        out.push_back(u'.');
        const std::string sub = std::to_string(p.sub);
        std::string padded(static_cast<size_t>(subDigits) - std::min<size_t>(sub.size(), subDigits), '0');
        padded += sub;
        Append(out, padded.substr(0, static_cast<size_t>(k.count)));
        break;
      }
      case Tok::AmPm: {
        const bool pm = p.hour >= 12;
        if (k.text == u"午前/午後" || (s.japanese && k.text == u"AM/PM")) {
          out += pm ? u"午後" : u"午前";
        } else if (k.text == u"AM/PM") {
          out += pm ? u"PM" : u"AM";
        } else {
          // A/P keeps the case it is written in.
          out.push_back(pm ? k.text[2] : k.text[0]);
        }
        break;
      }
      case Tok::Elapsed: {
        // The first elapsed token counts the whole span; later ones only what is left of their unit.
        const int64_t total = p.totalSeconds;
        int64_t v = 0;
        if (k.text == u"h") v = total / 3600;
        else if (k.text == u"m") v = elapsedSeen ? total / 60 % 60 : total / 60;
        else v = elapsedSeen ? total % 60 : total;
        elapsedSeen = true;
        Number(out, v, k.count);
        break;
      }
      case Tok::Era: {
        const Era& e = EraOf(p);
        if (k.count == 1) out.push_back(e.letter);
        else if (k.count == 2) out.push_back(e.abbrev);
        else out += e.name;
        break;
      }
      case Tok::EraYear: {
        const Era& e = EraOf(p);
        const int y = p.year - e.year + 1;
        if (y == 1 && s.gannen) out += u"元";
        else Field(out, y, k.count, s.dbnum);
        break;
      }
      default: break;
    }
  }
  return true;
}

// ---- numbers ------------------------------------------------------------------------------------------------

// The fraction closest to x >= 0 whose denominator is at most maxDen, by its continued fraction: the last
// convergent that fits, or the semiconvergent after it when that is closer. Costs a few steps whatever maxDen.
void BestFraction(double x, int64_t maxDen, int64_t& num, int64_t& den) {
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(r);
    if (!(a <= 1e15)) break;
    // Tested in floating point first: a large partial quotient would overflow the products.
    if (a * static_cast<double>(q1) + static_cast<double>(q0) > static_cast<double>(maxDen)) {
      // The semiconvergent with the largest denominator that fits may be closer than the last convergent.
      const int64_t k = (maxDen - q0) / q1;
      const int64_t ps = p0 + k * p1, qs = q0 + k * q1;
      if (k > 0 && std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs)) <
                       std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1))) {
        p1 = ps, q1 = qs;
      }
      break;
    }
    const auto ai = static_cast<int64_t>(a);
    const int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double rest = r - a;
    if (rest < 1e-12) break;
    r = 1 / rest;
  }
  if (q1 == 0) p1 = std::llround(x), q1 = 1;
  num = p1;
  den = q1;
}

bool RenderPlainNumber(const Section& s, double x, bool minus, Text& out) {
  const auto& t = s.tokens;
  x *= std::pow(100.0, s.percents);
  x /= std::pow(1000.0, s.scale);
  if (!std::isfinite(x)) return false;  // scaled past the largest number: the value text stands
  size_t point = t.size(), exp = t.size(), slash = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Point && point == t.size() && exp == t.size()) point = i;
    if (t[i].kind == Tok::Exp && exp == t.size()) exp = i;
    if (t[i].kind == Tok::Slash && slash == t.size() && exp == t.size()) slash = i;
  }
  std::vector<size_t> intPos, fracPos, expPos;
  std::vector<size_t> numPos, denPos;  // fraction numerator and denominator placeholders
  std::vector<Tok> intKinds, fracKinds;
  const bool fraction = slash != t.size();
  if (fraction) {
    // The numerator is the run of placeholders right before the bar; placeholders before it are the whole part.
    size_t b = slash;
    while (b > 0 && IsPlaceholder(t[b - 1].kind)) --b;
    for (size_t i = b; i < slash; ++i) numPos.push_back(i);
    for (size_t i = 0; i < b; ++i)
      if (IsPlaceholder(t[i].kind)) intPos.push_back(i);
    for (size_t i = slash + 1; i < t.size() && IsPlaceholder(t[i].kind); ++i) denPos.push_back(i);
  } else {
    const size_t intEnd = std::min(point, exp);
    for (size_t i = 0; i < t.size(); ++i) {
      if (!IsPlaceholder(t[i].kind)) continue;
      if (i < intEnd) intPos.push_back(i);
      else if (i < exp) fracPos.push_back(i);
      else expPos.push_back(i);
    }
  }
  for (size_t i : intPos) intKinds.push_back(t[i].kind);
  for (size_t i : fracPos) fracKinds.push_back(t[i].kind);

  std::vector<Text> rendered(t.size());
  std::vector<bool> replaced(t.size(), false);
  std::string intDigits, fracDigits;
  bool allZero = true;
  int exponent = 0;
  if (fraction) {
    // A fixed denominator is written as digits after the bar; placeholders set the most digits it may have.
    int64_t fixedDen = 0;
    size_t fixedEnd = 0;  // digits of the literal that are the denominator
    std::vector<size_t> fixedZeros;  // its zeros after the literal
    if (denPos.empty() && slash + 1 < t.size() && t[slash + 1].kind == Tok::Lit) {
      const Text& lit = t[slash + 1].text;
      while (fixedEnd < lit.size() && fixedEnd < 9 && lit[fixedEnd] >= u'0' && lit[fixedEnd] <= u'9')
        fixedDen = fixedDen * 10 + (lit[fixedEnd++] - u'0');
      // "/10": the 0 after the literal 1 is a placeholder, and a digit of the denominator.
      if (fixedEnd == lit.size()) {
        for (size_t z = slash + 2; z < t.size() && t[z].kind == Tok::Zero && fixedDen < 100000000; ++z) {
          fixedDen *= 10;
          fixedZeros.push_back(z);
        }
      }
    }
    if (denPos.empty() && fixedDen == 0) return false;
    // A fraction's numerator must stay a 64-bit number; the application shows no such fraction of a huge number.
    if (!(x < 1e12) && intPos.empty()) return false;
    const double whole = intPos.empty() ? 0 : std::floor(x);
    const double part = x - whole;
    int64_t num = 0, den = 1;
    if (fixedDen > 0) {
      den = fixedDen;
      num = std::llround(part * static_cast<double>(den));
    } else {
      int64_t maxDen = 1;
      for (size_t i = 0; i < denPos.size() && i < 5; ++i) maxDen *= 10;
      BestFraction(part, maxDen - 1, num, den);
    }
    double w = whole;
    if (!intPos.empty() && num == den) w += 1, num = 0;
    if (!intPos.empty()) {
      Decimal(w, 0, intDigits, fracDigits);
      // assign, not = "0", which GCC 12 warns of as an overlapping copy at -O3 (it is none)
      if (intDigits.empty() && num == 0) intDigits.assign(1, '0');
    } else if (num == 0 && fixedDen == 0) {
      // An improper fraction of nothing still shows a fraction.
      den = 1;
    }
    // "0" stands for an empty whole part above, so the sign goes by the numbers themselves.
    allZero = w == 0 && num == 0;
    const auto ints = FillInteger(intKinds, intDigits, s.grouping);
    for (size_t i = 0; i < intPos.size(); ++i) rendered[intPos[i]] = ints[i], replaced[intPos[i]] = true;
    std::vector<Tok> numKinds, denKinds;
    for (size_t i : numPos) numKinds.push_back(t[i].kind);
    for (size_t i : denPos) denKinds.push_back(t[i].kind);
    const bool blankFraction = !intPos.empty() && num == 0;
    const auto nums = FillInteger(numKinds, std::to_string(num), false);
    for (size_t i = 0; i < numPos.size(); ++i) {
      rendered[numPos[i]] = blankFraction ? Text(nums[i].size(), u' ') : nums[i];
      replaced[numPos[i]] = true;
    }
    if (fixedDen > 0) {
      Text lit = t[slash + 1].text;
      rendered[slash + 1] = blankFraction ? Text(fixedEnd, u' ') + lit.substr(fixedEnd) : lit;
      replaced[slash + 1] = true;
      for (size_t z : fixedZeros) {
        rendered[z] = blankFraction ? u" " : u"0";
        replaced[z] = true;
      }
    } else {
      // The denominator is aligned to the left: "?" pads it on the right, surplus digits go into the first.
      const std::string dd = std::to_string(den);
      const size_t m = denPos.size();
      const size_t extra = dd.size() > m ? dd.size() - m : 0;
      for (size_t i = 0; i < m; ++i) {
        Text d;
        if (i == 0 && extra > 0) Append(d, dd.substr(0, extra));
        if (i + extra < dd.size()) d.push_back(static_cast<char16_t>(dd[i + extra]));
        else if (t[denPos[i]].kind == Tok::Zero) d.push_back(u'0');
        else if (t[denPos[i]].kind == Tok::Quest) d.push_back(u' ');
        rendered[denPos[i]] = blankFraction ? Text(d.size(), u' ') : d;
        replaced[denPos[i]] = true;
      }
    }
    rendered[slash] = blankFraction ? u" " : u"/";
    replaced[slash] = true;
  } else {
    const int frac = static_cast<int>(fracPos.size());
    if (exp != t.size()) {
      const int n = static_cast<int>(intPos.size());
      if (x > 0 && std::isfinite(x)) {
        const int e10 = static_cast<int>(std::floor(std::log10(x)));
        // "##0.0E+0" keeps the exponent a multiple of its integer places; "0.00E+00" fills them.
        const bool engineering = n > 1 && intKinds.front() != Tok::Zero;
        auto pick = [&](int e) {
          if (engineering) return static_cast<int>(std::floor(static_cast<double>(e) / n)) * n;
          return e - std::max(n, 1) + 1;
        };
        exponent = pick(e10);
        Decimal(x / std::pow(10.0, exponent), frac, intDigits, fracDigits);
        const int limit = engineering ? n : std::max(n, 1);
        if (static_cast<int>(intDigits.size()) > limit) {
          exponent = pick(e10 + 1);
          Decimal(x / std::pow(10.0, exponent), frac, intDigits, fracDigits);
        }
      } else {
        Decimal(0, frac, intDigits, fracDigits);
      }
    } else {
      Decimal(x, frac, intDigits, fracDigits);
    }
    allZero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
    const auto ints = FillInteger(intKinds, intDigits, s.grouping);
    for (size_t i = 0; i < intPos.size(); ++i) rendered[intPos[i]] = ints[i], replaced[intPos[i]] = true;
    const auto fracs = FillFraction(fracKinds, fracDigits);
    for (size_t i = 0; i < fracPos.size(); ++i) rendered[fracPos[i]] = fracs[i], replaced[fracPos[i]] = true;
    if (intPos.empty() && !intDigits.empty() && !fracPos.empty()) {
      // No integer placeholder: the integer digits still show, before the point.
      rendered[point] = FromUtf8(intDigits) + u".";
      replaced[point] = true;
    }
    if (exp != t.size()) {
      Text e = u"E";
      if (exponent < 0) e.push_back(u'-');
      else if (t[exp].text == u"+") e.push_back(u'+');
      int width = 0;
      for (size_t i : expPos) width += t[i].kind == Tok::Zero ? 1 : 0;
      Number(e, std::abs(exponent), width);
      rendered[exp] = e;
      replaced[exp] = true;
      for (size_t i : expPos) replaced[i] = true;
    }
  }
  // A code without digit placeholders (General in a section, or only text) shows the sign of any number but 0.
  if (intPos.empty() && fracPos.empty() && !fraction) allZero = x == 0;
  if (minus && !allZero) out.push_back(u'-');
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& k = t[i];
    if (replaced[i]) {
      out += rendered[i];
      continue;
    }
    switch (k.kind) {
      case Tok::Lit: out += k.text; break;
      case Tok::Point: out.push_back(u'.'); break;
      case Tok::Percent: out.push_back(u'%'); break;
      case Tok::Slash: out.push_back(u'/'); break;
      case Tok::General: {
        const std::string v = NumberText(x);
        Append(out, v);
        break;
      }
      default: break;
    }
  }
  return true;
}

bool Holds(const Section& s, double v) {
  switch (s.op) {
    case Op::None: return true;
    case Op::Lt: return v < s.operand;
    case Op::Le: return v <= s.operand;
    case Op::Gt: return v > s.operand;
    case Op::Ge: return v >= s.operand;
    case Op::Eq: return v == s.operand;
    case Op::Ne: return v != s.operand;
  }
  return false;
}

void AddChars(Text& set, std::u16string_view chars) { set.append(chars); }

}  // namespace

NumberFormat::NumberFormat() = default;
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;

NumberFormat NumberFormat::Parse(TextView code) {
  NumberFormat f;
  if (code.size() > 1024) return f;
  if (code.empty()) {
    f.readable_ = f.general_ = true;
    return f;
  }
  size_t i = 0;
  while (i < code.size() || f.sections_.empty()) {
    if (f.sections_.size() == 4) return f;  // a fifth section: not a code the application takes
    Section s;
    const bool ended = i < code.size() && code.find(u';', i) != TextView::npos;
    if (!ParseSection(code, i, s)) return f;
    if (!Resolve(s)) return f;
    f.sections_.push_back(std::move(s));
    // "0;" has an empty second section, which shows nothing.
    if (ended && i == code.size()) f.sections_.emplace_back();
    if (i >= code.size()) break;
  }
  // The fourth section is for text; with fewer, a section that holds @ is, and the sections before it are for
  // numbers.
  if (f.sections_.size() == 4) {
    f.textSection_ = 3;
  } else {
    for (size_t k = 0; k < f.sections_.size() && f.textSection_ < 0; ++k) {
      if (f.sections_[k].text) f.textSection_ = static_cast<int>(k);
    }
  }
  const Section& first = f.sections_.front();
  f.general_ = f.sections_.size() == 1 && first.tokens.size() == 1 && first.tokens[0].kind == Tok::General &&
               first.dbnum == 0;
  if (f.textSection_ >= 0) {
    const Section& ts = f.sections_[f.textSection_];
    f.changesText_ = !(ts.tokens.size() == 1 && ts.tokens[0].kind == Tok::At);
  }
  // What this code can show.
  Text rep;
  for (const Section& s : f.sections_) {
    if (s.dbnum == 3) {
      for (char16_t c = 0xFF10; c <= 0xFF19; ++c) rep.push_back(c);
    } else if (s.dbnum != 0) {
      AddChars(rep, u"〇一二三四五六七八九壱弐参伍十百千万億兆京拾阡萬");
    }
    AddChars(rep, u"0123456789-");
    for (const Token& k : s.tokens) {
      switch (k.kind) {
        case Tok::Lit:
          if (k.count == 0 && k.text == u"\x01" u"F800") AddChars(rep, u"年月日");
          else if (k.count == 0 && k.text == u"\x01" u"F400") AddChars(rep, u":");
          else AddChars(rep, k.text);
          break;
        case Tok::General: AddChars(rep, u".E+"); break;
        case Tok::Quest: AddChars(rep, u" "); break;
        case Tok::Point: AddChars(rep, u"."); break;
        case Tok::Percent: AddChars(rep, u"%"); break;
        case Tok::Exp: AddChars(rep, u"E+-"); break;
        case Tok::Slash: AddChars(rep, u"/ "); break;
        case Tok::Month:
          if (k.count > 2) AddChars(rep, u"JFMASONDanuryebchpilgstmovcr月");
          break;
        case Tok::Day:
          if (k.count > 2) AddChars(rep, u"SMTWFundayoesWhrit日月火水木金土曜");
          break;
        case Tok::Weekday: AddChars(rep, u"日月火水木金土曜"); break;
        case Tok::SubSecond: AddChars(rep, u"."); break;
        case Tok::AmPm: AddChars(rep, u"AMPapm午前後"); break;
        case Tok::Era: AddChars(rep, u"MTSHR明大昭平令治正和成"); break;
        case Tok::EraYear: AddChars(rep, u"元"); break;
        default: break;
      }
    }
    if (s.grouping) AddChars(rep, u",");
  }
  std::sort(rep.begin(), rep.end());
  rep.erase(std::unique(rep.begin(), rep.end()), rep.end());
  f.repertoire_ = std::move(rep);
  f.readable_ = true;
  return f;
}

bool NumberFormat::RenderNumber(double value, bool date1904, Text& out) const {
  out.clear();
  if (!readable_ || general_ || !std::isfinite(value)) return false;
  // The sections for numbers: those before the text section.
  size_t count = sections_.size();
  if (textSection_ >= 0) count = static_cast<size_t>(textSection_);
  if (count == 0) return false;  // only a text section: numbers are shown as General
  const bool conditional = sections_[0].op != Op::None || (count > 1 && sections_[1].op != Op::None);
  size_t pick = 0;
  if (conditional) {
    // Explicit conditions are tried in order; a section without one takes what the others left.
    if (Holds(sections_[0], value)) pick = 0;
    else if (count > 1 && sections_[1].op != Op::None && Holds(sections_[1], value)) pick = 1;
    else if (count > 2) pick = 2;
    else if (count > 1 && sections_[1].op == Op::None) pick = 1;
    else return false;
  } else if (value > 0 || (value == 0 && count < 3)) {
    pick = 0;
  } else if (value < 0) {
    pick = count > 1 ? 1 : 0;
  } else {
    pick = 2;
  }
  const Section& s = sections_[pick];
  // Only the first section shows a minus sign of its own; the others are written for negative numbers.
  // Without conditions only the first section shows a minus sign of its own: the second is written for negative
  // numbers. With conditions every section shows it, but one whose condition holds only below zero.
  const bool negativeOnly = (s.op == Op::Lt && s.operand <= 0) || (s.op == Op::Le && s.operand < 0);
  const bool minus = value < 0 && (conditional ? !negativeOnly : pick == 0);
  if (s.date) {
    if (!RenderDate(s, value, date1904, out)) {
      out.clear();
      return false;
    }
  } else if (!RenderPlainNumber(s, std::fabs(value), minus, out)) {
    out.clear();
    return false;
  }
  if (s.dbnum != 0 && !s.date) KanjiRuns(out, s.dbnum);
  return true;
}

bool NumberFormat::RenderText(TextView text, Text& out) const {
  out.clear();
  if (!ChangesText()) return false;
  const Section& s = sections_[textSection_];
  // Far past the longest text a cell holds, however many @ a code repeats.
  constexpr size_t kMaxShown = size_t{1} << 16;
  for (const Token& k : s.tokens) {
    if (out.size() > kMaxShown) break;
    if (k.kind == Tok::At) out += text;
    else if (k.kind == Tok::Lit) out += k.text;
    else if (k.kind == Tok::General) out += text;
  }
  return true;
}

TextView BuiltInFormatCode(uint32_t id) {
  switch (id) {
    case 0: return u"General";
    case 1: return u"0";
    case 2: return u"0.00";
    case 3: return u"#,##0";
    case 4: return u"#,##0.00";
    case 5: return u"\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return u"0%";
    case 10: return u"0.00%";
    case 11: return u"0.00E+00";
    case 12: return u"# ?/?";
    case 13: return u"# ?\?/?\?";
    case 14: return u"yyyy/m/d";
    case 15: return u"d-mmm-yy";
    case 16: return u"d-mmm";
    case 17: return u"mmm-yy";
    case 18: return u"h:mm AM/PM";
    case 19: return u"h:mm:ss AM/PM";
    case 20: return u"h:mm";
    case 21: return u"h:mm:ss";
    case 22: return u"yyyy/m/d h:mm";
    case 27: case 36: case 50: case 57: return u"[$-411]ge.m.d";
    case 28: case 29: case 51: case 54: case 58: return u"[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return u"m/d/yy";
    case 31: return u"yyyy\"年\"m\"月\"d\"日\"";
    case 32: return u"h\"時\"mm\"分\"";
    case 33: return u"h\"時\"mm\"分\"ss\"秒\"";
    case 34: case 52: case 55: return u"yyyy\"年\"m\"月\"";
    case 35: case 53: case 56: return u"m\"月\"d\"日\"";
    case 37: return u"#,##0;-#,##0";
    case 38: return u"#,##0;[Red]-#,##0";
    case 39: return u"#,##0.00;-#,##0.00";
    case 40: return u"#,##0.00;[Red]-#,##0.00";
    case 41: return u"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43: return u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"?\?_ ;_ @_ ";
    case 44: return u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"?\?_ ;_ @_ ";
    case 45: return u"mm:ss";
    case 46: return u"[h]:mm:ss";
    case 47: return u"mm:ss.0";
    case 48: return u"##0.0E+0";
    case 49: return u"@";
    default: return {};
  }
}

}  // namespace tavrin::engine
