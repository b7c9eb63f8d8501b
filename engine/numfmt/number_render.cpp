// A number through a number section: its digits found (decimal, scientific or a fraction), then put in the places
// that the section's layout gives them, between the section's own text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "format_code.h"
#include "number_format.h"

namespace tavrin::engine::numfmt {

namespace {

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

// The fraction the application shows for x >= 0 with a denominator of at most maxDen: the last convergent of x's
// continued fraction that fits, not the closest fraction (12.3 under "# ?/?" is 12 1/3, not 12 2/7). Costs a few
// steps whatever maxDen.
void LastConvergent(double x, int64_t maxDen, int64_t& num, int64_t& den) {
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(r);
    if (!(a <= 1e15)) break;
    // Tested in floating point first: a large partial quotient would overflow the products.
    if (a * static_cast<double>(q1) + static_cast<double>(q0) > static_cast<double>(maxDen)) break;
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

// The digits of a number as its section shows them, before they are put in their places.
struct Digits {
  std::string integer;   // without leading zeros ("" for zero)
  std::string fraction;  // one for each fraction placeholder
  int exponent = 0;
  int64_t numerator = 0, denominator = 1;
  bool blankFraction = false;  // a fraction code showing a whole number: the fraction's places are blank
  bool allZero = true;         // nothing but zeros is shown, so no minus sign either
};

void DecimalDigits(const NumberLayout& l, double x, Digits& d) {
  Decimal(x, static_cast<int>(l.fractions), d.integer, d.fraction);
}

// The exponent makes the integer places hold the leading digits: all of them filled by "0.00E+00", and a multiple of
// their count for engineering notation.
void ScientificDigits(const NumberLayout& l, double x, Digits& d) {
  const int frac = static_cast<int>(l.fractions);
  if (!(x > 0 && std::isfinite(x))) return Decimal(0, frac, d.integer, d.fraction);
  const int n = static_cast<int>(l.integers);
  const int e10 = static_cast<int>(std::floor(std::log10(x)));
  auto pick = [&](int e) {
    if (l.engineering) return static_cast<int>(std::floor(static_cast<double>(e) / n)) * n;
    return e - std::max(n, 1) + 1;
  };
  d.exponent = pick(e10);
  Decimal(x / std::pow(10.0, d.exponent), frac, d.integer, d.fraction);
  const int limit = l.engineering ? n : std::max(n, 1);
  if (static_cast<int>(d.integer.size()) > limit) {
    // Rounding carried into another digit.
    d.exponent = pick(e10 + 1);
    Decimal(x / std::pow(10.0, d.exponent), frac, d.integer, d.fraction);
  }
}

// False when the code cannot show x as a fraction.
bool FractionDigits(const NumberLayout& l, double x, Digits& d) {
  if (!l.renderable) return false;
  const bool whole = l.integers > 0;
  // A fraction's numerator must stay a 64-bit number; the application shows no such fraction of a huge number.
  if (!(x < 1e12) && !whole) return false;
  const double wholePart = whole ? std::floor(x) : 0;
  const double part = x - wholePart;
  if (l.fixedDenominator > 0) {
    d.denominator = l.fixedDenominator;
    d.numerator = std::llround(part * static_cast<double>(d.denominator));
  } else {
    LastConvergent(part, l.maxDenominator - 1, d.numerator, d.denominator);
  }
  double w = wholePart;
  if (whole && d.numerator == d.denominator) w += 1, d.numerator = 0;
  if (whole) {
    std::string unused;
    Decimal(w, 0, d.integer, unused);
    // assign, not = "0", which GCC 12 warns of as an overlapping copy at -O3 (it is none)
    if (d.integer.empty() && d.numerator == 0) d.integer.assign(1, '0');
  } else if (d.numerator == 0 && l.fixedDenominator == 0) {
    // An improper fraction of nothing still shows a fraction.
    d.denominator = 1;
  }
  // "0" stands for an empty whole part above, so the sign goes by the numbers themselves.
  d.allZero = w == 0 && d.numerator == 0;
  d.blankFraction = whole && d.numerator == 0;
  return true;
}

// Placeholder `kind`, the i-th of n integer ones, right-aligned: surplus digits go before the first, a missing
// digit is "0", nothing or a space by its placeholder; thousands separators after the digits they follow.
void PutInteger(Tok kind, size_t i, size_t n, const std::string& digits, bool grouping, Text& out) {
  const size_t k = digits.size();
  auto put = [&](char d, size_t fromRight) {
    out.push_back(static_cast<char16_t>(d));
    if (grouping && fromRight > 0 && fromRight % 3 == 0) out.push_back(u',');
  };
  const size_t fromRight = n - 1 - i;
  if (i == 0 && k > n) {
    for (size_t d = 0; d < k - n; ++d) put(digits[d], k - 1 - d);
  }
  if (fromRight < k) {
    put(digits[k - 1 - fromRight], fromRight);
  } else if (kind == Tok::Zero) {
    put('0', fromRight);
  } else if (kind == Tok::Quest) {
    out.push_back(u' ');
  }
}

// The i-th fraction placeholder, left-aligned: trailing zeros (from `last` on) are dropped by "#" and become
// spaces by "?".
void PutFraction(Tok kind, size_t i, const std::string& digits, size_t last, Text& out) {
  const char d = i < digits.size() ? digits[i] : '0';
  if (last != std::string::npos && i <= last)
    out.push_back(static_cast<char16_t>(d));
  else if (kind == Tok::Zero)
    out.push_back(u'0');
  else if (kind == Tok::Quest)
    out.push_back(u' ');
}

// Placeholder `kind`, the i-th of m denominator ones, left-aligned: "?" pads on the right, surplus digits go
// into the first.
void PutDenominator(Tok kind, size_t i, size_t m, const std::string& digits, Text& out) {
  const size_t extra = digits.size() > m ? digits.size() - m : 0;
  if (i == 0 && extra > 0) AppendAscii(out, std::string_view(digits).substr(0, extra));
  if (i + extra < digits.size())
    out.push_back(static_cast<char16_t>(digits[i + extra]));
  else if (kind == Tok::Zero)
    out.push_back(u'0');
  else if (kind == Tok::Quest)
    out.push_back(u' ');
}

void PutExponent(const Token& k, const NumberLayout& l, int exponent, Text& out) {
  out.push_back(u'E');
  if (exponent < 0)
    out.push_back(u'-');
  else if (k.text == u"+")
    out.push_back(u'+');
  AppendNumber(out, std::abs(exponent), l.exponentWidth);
}

// A token with no digits of its own.
void PutShown(const Token& k, double x, Text& out) {
  switch (k.kind) {
    case Tok::Lit: out += k.text; break;
    case Tok::Point: out.push_back(u'.'); break;
    case Tok::Percent: out.push_back(u'%'); break;
    case Tok::Slash: out.push_back(u'/'); break;
    case Tok::General: AppendGeneral(x, out); break;
    default: break;
  }
}

void Blank(Text& out, size_t from) { std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), u' '); }

// The section's tokens in order, each placeholder with its digits.
void PutDigits(const Section& s, const Digits& d, double x, Text& out) {
  const NumberLayout& l = s.layout;
  std::string numerator, denominator;
  if (l.isFraction) {
    numerator = std::to_string(d.numerator);
    denominator = std::to_string(d.denominator);
  }
  const size_t lastFraction = d.fraction.find_last_not_of('0');
  size_t integer = 0, fraction = 0, num = 0, den = 0;  // the next placeholder of each part
  for (const Token& k : s.tokens) {
    const size_t start = out.size();
    switch (k.place) {
      case Place::Shown: PutShown(k, x, out); break;
      case Place::Integer: PutInteger(k.kind, integer++, l.integers, d.integer, s.grouping, out); break;
      case Place::Fraction: PutFraction(k.kind, fraction++, d.fraction, lastFraction, out); break;
      case Place::Numerator:
        PutInteger(k.kind, num++, l.numerators, numerator, false, out);
        if (d.blankFraction) Blank(out, start);
        break;
      case Place::Denominator:
        PutDenominator(k.kind, den++, l.denominators, denominator, out);
        if (d.blankFraction) Blank(out, start);
        break;
      case Place::FixedDenominator:
        // Blank, the denominator's digits become spaces and the rest of the literal stays.
        if (d.blankFraction)
          out.append(l.fixedDigits, u' '), out.append(k.text, l.fixedDigits);
        else
          out += k.text;
        break;
      case Place::FixedZero: out.push_back(d.blankFraction ? u' ' : u'0'); break;
      case Place::Bar: out.push_back(d.blankFraction ? u' ' : u'/'); break;
      case Place::Point:
        AppendAscii(out, d.integer);
        out.push_back(u'.');
        break;
      case Place::Exponent: PutExponent(k, l, d.exponent, out); break;
      case Place::ExponentDigit: break;
    }
  }
}

}  // namespace

bool RenderPlainNumber(const Section& s, double x, bool minus, Text& out) {
  const NumberLayout& l = s.layout;
  x *= l.percentFactor;
  x /= l.scaleDivisor;
  if (!std::isfinite(x)) return false;  // scaled past the largest number: the value text stands
  Digits d;
  if (l.isFraction) {
    if (!FractionDigits(l, x, d)) return false;
  } else {
    if (l.hasExponent)
      ScientificDigits(l, x, d);
    else
      DecimalDigits(l, x, d);
    d.allZero = d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos;
    // A code without digit placeholders (General in a section, or only text) shows the sign of any number but 0.
    if (l.integers == 0 && l.fractions == 0) d.allZero = x == 0;
  }
  if (minus && !d.allZero) out.push_back(u'-');
  PutDigits(s, d, x, out);
  return true;
}

}  // namespace tavrin::engine::numfmt
