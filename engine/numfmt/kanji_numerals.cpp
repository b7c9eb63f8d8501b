// Kanji numerals for [DBNum1] to [DBNum3] and the locale ids that name them: digits one by one, or a number
// written with its units (十 百 千) and groups of four digits (万 億 兆 京).
#include "format_code.h"

namespace tavrin::engine::numfmt {

namespace {

constexpr char16_t kKanji[] = u"〇一二三四五六七八九";
constexpr char16_t kDaiji[] = u"〇壱弐参四伍六七八九";

}  // namespace

void KanjiDigits(std::u16string_view digits, int dbnum, Text& out) {
  for (char16_t d : digits) {
    const int v = d - u'0';
    if (dbnum == 3)
      out.push_back(static_cast<char16_t>(0xFF10 + v));
    else
      out.push_back(dbnum == 2 ? kDaiji[v] : kKanji[v]);
  }
}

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
    if (i > 0 && text[i - 1] == u'.')
      KanjiDigits(run, dbnum, out);
    else
      KanjiNumber(run, dbnum, out);
    i = j;
  }
  text.swap(out);
}

}  // namespace tavrin::engine::numfmt
