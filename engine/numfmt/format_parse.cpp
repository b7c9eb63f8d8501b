// A format code's section read into tokens, then resolved: what each token means in its section, and where a
// number section's digits go, found here once rather than on every number rendered.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "format_code.h"

namespace tavrin::engine::numfmt {

namespace {

size_t RunOf(TextView s, size_t at, char16_t lower) {
  size_t n = 0;
  while (at + n < s.size() && Lower(s[at + n]) == lower) ++n;
  return n;
}

bool IsDateTok(Tok k) {
  switch (k) {
    case Tok::Year:
    case Tok::Month:
    case Tok::Day:
    case Tok::Weekday:
    case Tok::Hour:
    case Tok::Minute:
    case Tok::Second:
    case Tok::SubSecond:
    case Tok::AmPm:
    case Tok::Elapsed:
    case Tok::Era:
    case Tok::EraYear: return true;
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

// [<100], [>=0], [=1]: the condition that picks a section.
bool ParseCondition(TextView inside, Section& s) {
  size_t i = 1;
  Op op = Op::Eq;
  if (inside.front() == u'<') {
    op = Op::Lt;
    if (i < inside.size() && inside[i] == u'=')
      op = Op::Le, ++i;
    else if (i < inside.size() && inside[i] == u'>')
      op = Op::Ne, ++i;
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

// [$SYMBOL-LCID]: the symbol is shown, the locale decides the names of months and weekdays.
void ParseLocale(TextView inside, Section& s) {
  const size_t dash = inside.find(u'-');
  AddLiteral(s, inside.substr(1, dash == TextView::npos ? TextView::npos : dash - 1));
  if (dash == TextView::npos) return;
  Text tag;
  for (char16_t c : inside.substr(dash + 1)) tag.push_back(Lower(c));
  if (tag == u"f800" || tag == u"x-sysdate") {
    // The system's long date, which on a Japanese system is yyyy"年"m"月"d"日"; what follows is shown by it.
    s.tokens.push_back(Token{Tok::Lit, 0, kSystemDate});
  } else if (tag == u"f400" || tag == u"x-systime") {
    s.tokens.push_back(Token{Tok::Lit, 0, kSystemTime});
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
}

// What a bracket holds; false when it makes the code unreadable.
bool ParseBracket(TextView inside, Section& s) {
  if (inside.empty()) return false;
  if (IsElapsedTime(inside)) {
    s.tokens.push_back(Token{Tok::Elapsed, static_cast<int>(inside.size()), Text(1, Lower(inside.front()))});
    return true;
  }
  if (inside.front() == u'<' || inside.front() == u'>' || inside.front() == u'=') return ParseCondition(inside, s);
  if (inside.front() == u'$') {
    ParseLocale(inside, s);
    return true;
  }
  if (StartsNoCase(inside, 0, u"dbnum") && inside.size() == 6 && inside[5] >= u'1' && inside[5] <= u'4') {
    s.dbnum = inside[5] - u'0';
    return true;
  }
  // Colours by name ([Red], [赤]) or number ([Color 10], [色10]) only colour the text.
  return true;
}

enum class Read : uint8_t { No, Yes, Bad };

// Quotes, escapes, brackets and the one-character tokens at code[i].
Read ReadPunctuation(TextView code, size_t& i, Section& s) {
  switch (code[i]) {
    case u'"': {
      const size_t close = code.find(u'"', i + 1);
      if (close == TextView::npos) return Read::Bad;
      AddLiteral(s, code.substr(i + 1, close - i - 1));
      i = close + 1;
      return Read::Yes;
    }
    case u'\\':
      if (i + 1 >= code.size()) return Read::Bad;
      AddLiteral(s, code.substr(i + 1, 1));
      i += 2;
      return Read::Yes;
    case u'_':
      // As wide as the next character: one space is what a text of it shows.
      if (i + 1 >= code.size()) return Read::Bad;
      AddLiteral(s, u" ");
      i += 2;
      return Read::Yes;
    case u'*':
      // Fill to the column's width: nothing in a column wide enough for the text.
      if (i + 1 >= code.size()) return Read::Bad;
      i += 2;
      return Read::Yes;
    case u'[': {
      const size_t close = code.find(u']', i + 1);
      if (close == TextView::npos) return Read::Bad;
      if (!ParseBracket(code.substr(i + 1, close - i - 1), s)) return Read::Bad;
      i = close + 1;
      return Read::Yes;
    }
    case u'@':
      s.tokens.push_back(Token{Tok::At});
      s.text = true;
      break;
    case u'0': s.tokens.push_back(Token{Tok::Zero}); break;
    case u'#': s.tokens.push_back(Token{Tok::Hash}); break;
    case u'?': s.tokens.push_back(Token{Tok::Quest}); break;
    case u'.': s.tokens.push_back(Token{Tok::Point}); break;
    case u',': s.tokens.push_back(Token{Tok::Comma}); break;
    case u'%': s.tokens.push_back(Token{Tok::Percent}); break;
    case u'/': s.tokens.push_back(Token{Tok::Slash}); break;
    default: return Read::No;
  }
  ++i;
  return Read::Yes;
}

// General, AM/PM and the scientific E+ at code[i].
bool ReadWord(TextView code, size_t& i, Section& s) {
  if (StartsNoCase(code, i, u"general")) {
    s.tokens.push_back(Token{Tok::General});
    s.general = true;
    i += 7;
  } else if (StartsNoCase(code, i, u"g/標準")) {
    s.tokens.push_back(Token{Tok::General});
    s.general = true;
    i += 4;
  } else if (StartsNoCase(code, i, u"am/pm")) {
    s.tokens.push_back(Token{Tok::AmPm, 1, u"AM/PM"});
    s.hour12 = true;
    i += 5;
  } else if (StartsNoCase(code, i, u"a/p")) {
    s.tokens.push_back(Token{Tok::AmPm, 1, Text(code.substr(i, 3))});
    s.hour12 = true;
    i += 3;
  } else if (code.substr(i, 5) == u"午前/午後") {
    s.tokens.push_back(Token{Tok::AmPm, 1, u"午前/午後"});
    s.hour12 = true;
    i += 5;
  } else if (Lower(code[i]) == u'e' && i + 1 < code.size() && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
    s.tokens.push_back(Token{Tok::Exp, 1, Text(1, code[i + 1])});
    i += 2;
  } else {
    return false;
  }
  return true;
}

// A run of one date letter at code[i] (yyyy, mm, aaa...), or else one character of text.
void ReadLetters(TextView code, size_t& i, Section& s) {
  const char16_t l = Lower(code[i]);
  const size_t run = RunOf(code, i, l);
  const int n = static_cast<int>(run);
  switch (l) {
    case u'y':
      s.tokens.push_back(Token{Tok::Year, run <= 2 ? 2 : 4});
      i += run;
      return;
    case u'm':
      s.tokens.push_back(Token{Tok::Month, std::min(n, 5)});
      i += run;
      return;
    case u'd':
      s.tokens.push_back(Token{Tok::Day, std::min(n, 4)});
      i += run;
      return;
    case u'h':
      s.tokens.push_back(Token{Tok::Hour, std::min(n, 2)});
      i += run;
      return;
    case u's':
      s.tokens.push_back(Token{Tok::Second, std::min(n, 2)});
      i += run;
      return;
    case u'g':
      s.tokens.push_back(Token{Tok::Era, std::min(n, 3)});
      i += run;
      return;
    case u'e':
      s.tokens.push_back(Token{Tok::EraYear, std::min(n, 2)});
      i += run;
      return;
    case u'a':
      if (run >= 3) {
        s.tokens.push_back(Token{Tok::Weekday, std::min(n, 4)});
        i += run;
        return;
      }
      break;
    default: break;
  }
  AddLiteral(s, code.substr(i, 1));
  ++i;
}

// The token before (or after) i that is not a literal is one of the kinds `is` tells.
template <typename Is>
bool PreviousIs(const std::vector<Token>& t, size_t i, Is is) {
  for (size_t b = i; b-- > 0;) {
    if (t[b].kind != Tok::Lit) return is(t[b]);
  }
  return false;
}
template <typename Is>
bool NextIs(const std::vector<Token>& t, size_t i, Is is) {
  for (size_t a = i + 1; a < t.size(); ++a) {
    if (t[a].kind != Tok::Lit) return is(t[a]);
  }
  return false;
}

bool IsSecond(const Token& k) { return k.kind == Tok::Second || (k.kind == Tok::Elapsed && k.text == u"s"); }
bool IsHour(const Token& k) { return k.kind == Tok::Hour || (k.kind == Tok::Elapsed && k.text == u"h"); }

// A date section's "." and the "0"s after it are its fractional seconds, with a second before them or not
// ("hh.000" shows the hour and the second's fraction); its other number tokens are text, and m right after an
// hour, or right before a second, is minutes. False for General or @ among dates.
bool ResolveDate(Section& s) {
  auto& t = s.tokens;
  std::vector<Token> out;
  for (size_t i = 0; i < t.size(); ++i) {
    Token k = t[i];
    if (k.kind == Tok::Point) {
      size_t j = i + 1;
      while (j < t.size() && t[j].kind == Tok::Zero) ++j;
      if (j > i + 1) {
        out.push_back(Token{Tok::SubSecond, static_cast<int>(std::min<size_t>(j - i - 1, 3))});
        i = j - 1;
        continue;
      }
      k = Token{Tok::Lit, 1, u"."};
    } else if (k.kind == Tok::Zero) {
      k = Token{Tok::Lit, 1, u"0"};
    } else if (k.kind == Tok::Hash || k.kind == Tok::Quest || k.kind == Tok::Comma || k.kind == Tok::Slash ||
               k.kind == Tok::Percent) {
      const char16_t ch = k.kind == Tok::Hash    ? u'#'
                          : k.kind == Tok::Quest ? u'?'
                          : k.kind == Tok::Comma ? u','
                          : k.kind == Tok::Slash ? u'/'
                                                 : u'%';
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
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Tok::Month || t[i].count > 2) continue;
    if (PreviousIs(t, i, IsHour) || NextIs(t, i, IsSecond)) t[i].kind = Tok::Minute;
  }
  for (const Token& k : t) {
    if (k.kind == Tok::SubSecond) s.subSecondDigits = std::max(s.subSecondDigits, k.count);
    if (k.kind == Tok::Elapsed) s.elapsed = true;
    if (k.kind == Tok::Lit && k.count == 0 && !k.text.empty()) s.systemFormat = true;
  }
  return true;
}

// A number section's commas: between digits they group thousands, after the last integer digit they scale.
void ResolveNumber(Section& s) {
  auto& t = s.tokens;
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
      for (int b = at - 1; b > std::max(lastIntDigit, lastDigit); --b)
        scaling = scaling && comma[static_cast<size_t>(b)];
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
}

bool IsSpaces(const Token& k) {
  return k.kind == Tok::Lit && k.count != 0 && !k.text.empty() && k.text.find_first_not_of(u' ') == Text::npos;
}

// A fraction's places: the numerator is the run of placeholders right before the bar, placeholders before it are
// the whole part, and the denominator is the run right after it, or digits written there. Spaces between a run
// and the bar ("# ?? / ??") stay where they are written.
void LayOutFraction(std::vector<Token>& t, size_t slash, NumberLayout& l) {
  l.isFraction = true;
  size_t end = slash;
  while (end > 0 && IsSpaces(t[end - 1])) --end;
  size_t b = end;
  while (b > 0 && IsPlaceholder(t[b - 1].kind)) --b;
  if (b == end) b = end = slash;
  for (size_t i = 0; i < b; ++i) {
    if (IsPlaceholder(t[i].kind)) t[i].place = Place::Integer, ++l.integers;
  }
  for (size_t i = b; i < end; ++i) t[i].place = Place::Numerator, ++l.numerators;
  t[slash].place = Place::Bar;
  size_t first = slash + 1;
  while (first < t.size() && IsSpaces(t[first])) ++first;
  if (first == t.size() || !IsPlaceholder(t[first].kind)) first = slash + 1;
  for (size_t i = first; i < t.size() && IsPlaceholder(t[i].kind); ++i) {
    t[i].place = Place::Denominator, ++l.denominators;
  }
  for (size_t i = 0; i < l.denominators && i < 5; ++i) l.maxDenominator *= 10;
  if (l.denominators == 0 && slash + 1 < t.size() && t[slash + 1].kind == Tok::Lit) {
    // A fixed denominator is written as digits after the bar.
    const Text& lit = t[slash + 1].text;
    int64_t den = 0;
    size_t end = 0;
    while (end < lit.size() && end < 9 && lit[end] >= u'0' && lit[end] <= u'9') den = den * 10 + (lit[end++] - u'0');
    // "/10": the 0 after the literal 1 is a placeholder, and a digit of the denominator.
    std::vector<size_t> zeros;
    if (end == lit.size()) {
      for (size_t z = slash + 2; z < t.size() && t[z].kind == Tok::Zero && den < 100000000; ++z) {
        den *= 10;
        zeros.push_back(z);
      }
    }
    if (den > 0) {
      l.fixedDenominator = den;
      l.fixedDigits = end;
      t[slash + 1].place = Place::FixedDenominator;
      for (size_t z : zeros) t[z].place = Place::FixedZero;
    }
  }
  l.renderable = l.denominators > 0 || l.fixedDenominator > 0;
}

// A decimal or scientific number's places: integer placeholders before the point (or the E), fraction ones
// between them, and the exponent's after the E.
void LayOutDecimal(std::vector<Token>& t, size_t point, size_t exp, NumberLayout& l) {
  const size_t intEnd = std::min(point, exp);
  Tok firstInteger = Tok::Zero;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!IsPlaceholder(t[i].kind)) continue;
    if (i < intEnd) {
      if (l.integers++ == 0) firstInteger = t[i].kind;
      t[i].place = Place::Integer;
    } else if (i < exp) {
      t[i].place = Place::Fraction, ++l.fractions;
    } else {
      t[i].place = Place::ExponentDigit;
      if (t[i].kind == Tok::Zero) ++l.exponentWidth;
    }
  }
  if (exp != t.size()) {
    l.hasExponent = true;
    t[exp].place = Place::Exponent;
    // "##0.0E+0" keeps the exponent a multiple of its integer places; "0.00E+00" fills them.
    l.engineering = l.integers > 1 && firstInteger != Tok::Zero;
  }
  if (point != t.size() && l.integers == 0 && l.fractions > 0) t[point].place = Place::Point;
}

// Where a number section's digits go. Only the first point counts, and neither it nor a bar after an E.
void LayOutNumber(Section& s) {
  auto& t = s.tokens;
  NumberLayout& l = s.layout;
  if (s.percents != 0) l.percentFactor = std::pow(100.0, s.percents);
  if (s.scale != 0) l.scaleDivisor = std::pow(1000.0, s.scale);
  size_t point = t.size(), exp = t.size(), slash = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Point && point == t.size() && exp == t.size()) point = i;
    if (t[i].kind == Tok::Exp && exp == t.size()) exp = i;
    if (t[i].kind == Tok::Slash && slash == t.size() && exp == t.size()) slash = i;
  }
  if (slash != t.size())
    LayOutFraction(t, slash, l);
  else
    LayOutDecimal(t, point, exp, l);
}

}  // namespace

bool ParseSection(TextView code, size_t& i, Section& s) {
  while (i < code.size()) {
    if (code[i] == u';') {
      ++i;
      return true;
    }
    const Read read = ReadPunctuation(code, i, s);
    if (read == Read::Bad) return false;
    if (read == Read::Yes || ReadWord(code, i, s)) continue;
    ReadLetters(code, i, s);
  }
  return true;
}

bool ResolveSection(Section& s) {
  for (const Token& k : s.tokens) {
    s.date = s.date || IsDateTok(k.kind);
    if (k.kind == Tok::Lit && k.count == 0) s.date = true;  // a system date or time tag
  }
  if (s.date) return ResolveDate(s);
  ResolveNumber(s);
  LayOutNumber(s);
  return true;
}

}  // namespace tavrin::engine::numfmt
