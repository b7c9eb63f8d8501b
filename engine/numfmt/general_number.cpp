// General, as the application shows a number in a column wide enough for it: at most 11 characters besides the
// minus sign, the plain decimal rounded to fit, or the scientific form where the plain one cannot fit or would
// keep fewer digits than it. Every number cell of a search whose keyword could be a number comes through here, so
// the digits are worked on in a buffer on the stack.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/value_text.h"
#include "number_format.h"

namespace tavrin::engine {

namespace {

constexpr int kWidth = 11;        // the characters General may take, the minus sign aside
constexpr int kMantissa = 6;      // the significant digits of its scientific form (a digit, a point and 5 more)
constexpr int kSignificant = 15;  // the digits the application keeps of a number

// x > 0 as its 15 significant digits, trailing zeros dropped: x = 0.d1d2... * 10^(exponent + 1).
struct Digits {
  char d[kSignificant + 1];
  int count = 0;
  int exponent = 0;  // of the first digit
};

void SignificantDigits(double x, Digits& out) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, kSignificant - 1);
  int n = 0;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') out.d[n++] = *p;
  }
  int e = 0;
  if (p + 1 < r.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, e);
  while (n > 1 && out.d[n - 1] == '0') --n;
  out.count = n;
  out.exponent = e;
}

// Keeps the first `keep` digits, rounded half away from zero (keep may be 0: the digit before the first); a carry
// into a new first digit raises the exponent. Trailing zeros are dropped again; no digit left means zero.
void RoundTo(Digits& g, int keep) {
  if (keep >= g.count) return;
  if (keep < 0) {
    g.count = 0;
    return;
  }
  const bool up = g.d[keep] >= '5';
  g.count = keep;
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && g.d[i] == '9'; --i) g.d[i] = '0';
    if (i >= 0) {
      ++g.d[i];
    } else {
      // 9.99 up to 10: one digit, the exponent one more.
      g.d[0] = '1';
      g.count = 1;
      ++g.exponent;
    }
  }
  while (g.count > 0 && g.d[g.count - 1] == '0') --g.count;
}

size_t PutAscii(char16_t* out, size_t at, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) out[at + i] = static_cast<char16_t>(s[i]);
  return at + n;
}

// g as plain decimal; g.exponent < kWidth.
size_t PutPlain(const Digits& g, char16_t* out, size_t at) {
  if (g.count == 0) {
    out[at] = u'0';
    return at + 1;
  }
  if (g.exponent < 0) {
    out[at++] = u'0';
    out[at++] = u'.';
    for (int z = 0; z < -g.exponent - 1; ++z) out[at++] = u'0';
    return PutAscii(out, at, g.d, static_cast<size_t>(g.count));
  }
  const int integers = g.exponent + 1;
  for (int i = 0; i < integers; ++i) out[at++] = i < g.count ? static_cast<char16_t>(g.d[i]) : u'0';
  if (g.count > integers) {
    out[at++] = u'.';
    at = PutAscii(out, at, g.d + integers, static_cast<size_t>(g.count - integers));
  }
  return at;
}

size_t PutScientific(Digits g, char16_t* out, size_t at) {
  RoundTo(g, kMantissa);
  out[at++] = static_cast<char16_t>(g.d[0]);
  if (g.count > 1) {
    out[at++] = u'.';
    at = PutAscii(out, at, g.d + 1, static_cast<size_t>(g.count - 1));
  }
  out[at++] = u'E';
  out[at++] = g.exponent < 0 ? u'-' : u'+';
  char buf[8];
  const int e = g.exponent < 0 ? -g.exponent : g.exponent;
  const auto r = std::to_chars(buf, buf + sizeof buf, e);
  if (e < 10) out[at++] = u'0';
  return PutAscii(out, at, buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

size_t GeneralText(double value, char16_t* out) {
  if (value == 0) {
    out[0] = u'0';
    return 1;
  }
  if (!std::isfinite(value)) {
    // No cell of the application holds one; a reader that let one through shows the value text.
    const std::string text = NumberText(value);
    return PutAscii(out, 0, text.data(), std::min(text.size(), kGeneralTextMax));
  }
  size_t at = 0;
  if (value < 0) out[at++] = u'-';
  Digits g;
  SignificantDigits(std::fabs(value), g);
  if (g.exponent >= 0) {
    // The integer digits and as many decimals as fit after the point; a carry may make one digit too many.
    if (g.exponent < kWidth) {
      Digits plain = g;
      const int integers = g.exponent + 1;
      RoundTo(plain, integers + std::max(0, kWidth - integers - 1));
      if (plain.exponent < kWidth) return PutPlain(plain, out, at);
    }
    return PutScientific(g, out, at);
  }
  // Below 1 the decimals end at the 9th place, which leaves 10 + exponent significant digits: the plain form is
  // shown when they are at least as many as the scientific form would show.
  const int plainDigits = kWidth - 1 + g.exponent;
  if (plainDigits >= std::min(g.count, kMantissa)) {
    Digits plain = g;
    RoundTo(plain, plainDigits);
    return PutPlain(plain, out, at);
  }
  return PutScientific(g, out, at);
}

void AppendGeneral(double value, Text& out) {
  char16_t buf[kGeneralTextMax];
  out.append(buf, GeneralText(value, buf));
}

}  // namespace tavrin::engine
