// A format code parsed into its sections, and the section that a value is shown through: the parsing and the
// rendering themselves are format_parse.cpp, number_render.cpp and date_render.cpp.
#include "number_format.h"

#include <algorithm>
#include <cmath>

#include "format_code.h"

namespace tavrin::engine {

using numfmt::Op;
using numfmt::Section;
using numfmt::Tok;
using numfmt::Token;

namespace {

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

// The characters that a section can show, appended to rep.
void AddRepertoire(const Section& s, Text& rep) {
  if (s.dbnum == 3) {
    for (char16_t c = 0xFF10; c <= 0xFF19; ++c) rep.push_back(c);
  } else if (s.dbnum != 0) {
    rep.append(u"〇一二三四五六七八九壱弐参伍十百千万億兆京拾阡萬");
  }
  rep.append(u"0123456789-");
  for (const Token& k : s.tokens) {
    switch (k.kind) {
      case Tok::Lit:
        if (k.count == 0 && k.text == numfmt::kSystemDate)
          rep.append(u"年月日");
        else if (k.count == 0 && k.text == numfmt::kSystemTime)
          rep.append(u":");
        else
          rep.append(k.text);
        break;
      case Tok::General: rep.append(u".E+"); break;
      case Tok::Quest: rep.append(u" "); break;
      case Tok::Point: rep.append(u"."); break;
      case Tok::Percent: rep.append(u"%"); break;
      case Tok::Exp: rep.append(u"E+-"); break;
      case Tok::Slash: rep.append(u"/ "); break;
      case Tok::Month:
        if (k.count > 2) rep.append(u"JFMASONDanuryebchpilgstmovcr月");
        break;
      case Tok::Day:
        if (k.count > 2) rep.append(u"SMTWFundayoesWhrit日月火水木金土曜");
        break;
      case Tok::Weekday: rep.append(u"日月火水木金土曜"); break;
      case Tok::SubSecond: rep.append(u"."); break;
      case Tok::AmPm: rep.append(u"AMPapm午前後"); break;
      case Tok::Era: rep.append(u"MTSHR明大昭平令治正和成"); break;
      case Tok::EraYear: rep.append(u"元"); break;
      default: break;
    }
  }
  if (s.grouping) rep.append(u",");
}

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
    if (!numfmt::ParseSection(code, i, s)) return f;
    if (!numfmt::ResolveSection(s)) return f;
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
  f.general_ =
      f.sections_.size() == 1 && first.tokens.size() == 1 && first.tokens[0].kind == Tok::General && first.dbnum == 0;
  if (f.textSection_ >= 0) {
    const Section& ts = f.sections_[f.textSection_];
    f.changesText_ = !(ts.tokens.size() == 1 && ts.tokens[0].kind == Tok::At);
  }
  Text rep;
  for (const Section& s : f.sections_) AddRepertoire(s, rep);
  std::sort(rep.begin(), rep.end());
  rep.erase(std::unique(rep.begin(), rep.end()), rep.end());
  f.repertoire_ = std::move(rep);
  f.readable_ = true;
  return f;
}

bool NumberFormat::RenderNumber(double value, bool date1904, Text& out) const {
  out.clear();
  if (!readable_ || !std::isfinite(value)) return false;
  if (general_) {
    AppendGeneral(value, out);
    return true;
  }
  // The sections for numbers: those before the text section.
  size_t count = sections_.size();
  if (textSection_ >= 0) count = static_cast<size_t>(textSection_);
  if (count == 0) {  // only a text section: numbers are shown as General
    AppendGeneral(value, out);
    return true;
  }
  const bool conditional = sections_[0].op != Op::None || (count > 1 && sections_[1].op != Op::None);
  size_t pick = 0;
  if (conditional) {
    // Explicit conditions are tried in order; a section without one takes what the others left.
    if (Holds(sections_[0], value))
      pick = 0;
    else if (count > 1 && sections_[1].op != Op::None && Holds(sections_[1], value))
      pick = 1;
    else if (count > 2)
      pick = 2;
    else if (count > 1 && sections_[1].op == Op::None)
      pick = 1;
    else
      return false;
  } else if (value > 0 || (value == 0 && count < 3)) {
    pick = 0;
  } else if (value < 0) {
    pick = count > 1 ? 1 : 0;
  } else {
    pick = 2;
  }
  const Section& s = sections_[pick];
  // Without conditions only the first section shows a minus sign of its own: the second is written for negative
  // numbers. With conditions every section shows it, but one whose condition holds only below zero; General shows
  // it even there (-25 under [<=-25]General is -25).
  const bool negativeOnly = (s.op == Op::Lt && s.operand <= 0) || (s.op == Op::Le && s.operand < 0);
  const bool minus = value < 0 && (conditional ? !negativeOnly || s.general : pick == 0);
  if (s.date) {
    if (!numfmt::RenderDate(s, value, date1904, out)) {
      out.clear();
      return false;
    }
  } else if (!numfmt::RenderPlainNumber(s, std::fabs(value), minus, out)) {
    out.clear();
    return false;
  }
  if (s.dbnum != 0 && !s.date) numfmt::KanjiRuns(out, s.dbnum);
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
    if (k.kind == Tok::At)
      out += text;
    else if (k.kind == Tok::Lit)
      out += k.text;
    else if (k.kind == Tok::General)
      out += text;
  }
  return true;
}

}  // namespace tavrin::engine
