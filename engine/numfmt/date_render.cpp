// A date serial through a date section: the serial split into its calendar and clock, then each token as its
// field, in the Japanese eras, names and kanji numerals where the section asks for them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include "format_code.h"

namespace tavrin::engine::numfmt {

namespace {

struct DateParts {
  int year = 1900, month = 1, day = 0, weekday = 0;  // weekday 0 is Sunday
  int hour = 0, minute = 0, second = 0, sub = 0;     // sub: the fraction of the second in thousandths
  int64_t totalSeconds = 0;                          // whole seconds since serial 0, for elapsed time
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
    {1868, 1, 1, u"明治", u'明', u'M'}, {1912, 7, 30, u"大正", u'大', u'T'}, {1926, 12, 25, u"昭和", u'昭', u'S'},
    {1989, 1, 8, u"平成", u'平', u'H'}, {2019, 5, 1, u"令和", u'令', u'R'},
};

const Era& EraOf(const DateParts& p) {
  const Era* found = &kEras[0];
  for (const Era& e : kEras) {
    if (std::make_tuple(p.year, p.month, p.day) >= std::make_tuple(e.year, e.month, e.day)) found = &e;
  }
  return *found;
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr char16_t kJaDays[] = u"日月火水木金土";

// A numeric field of a date, in kanji under [DBNum].
void Field(Text& out, int64_t v, int width, int dbnum, bool digitByDigit = false) {
  if (dbnum == 0) return AppendNumber(out, v, width);
  Text ascii;
  AppendNumber(ascii, v, digitByDigit ? width : 0);
  if (digitByDigit)
    KanjiDigits(ascii, dbnum, out);
  else
    KanjiNumber(ascii, dbnum, out);
}

// The system's long date or time, which on a Japanese system is yyyy"年"m"月"d"日" or h:mm:ss.
void PutSystemFormat(const Section& s, const Token& k, const DateParts& p, Text& out) {
  if (k.text == kSystemDate) {
    Field(out, p.year, 4, s.dbnum, true);
    out += u"年";
    Field(out, p.month, 0, s.dbnum);
    out += u"月";
    Field(out, p.day, 0, s.dbnum);
    out += u"日";
  } else if (k.text == kSystemTime) {
    Field(out, p.hour, 0, s.dbnum);
    out += u":";
    AppendNumber(out, p.minute, 2);
    out += u":";
    AppendNumber(out, p.second, 2);
  } else {
    out += k.text;
  }
}

// m or mm as a number, mmm the short name, mmmm the full one and mmmmm its initial; 月 names in Japanese.
void PutMonth(const Section& s, int count, const DateParts& p, Text& out) {
  if (count <= 2) {
    Field(out, p.month, count, s.dbnum);
  } else if (s.japanese) {
    if (count == 5)
      Field(out, p.month, 0, s.dbnum);
    else
      Field(out, p.month, 0, s.dbnum), out += u"月";
  } else {
    const std::string name = kMonths[p.month - 1];
    AppendAscii(out, count == 3 ? name.substr(0, 3) : count == 4 ? name : name.substr(0, 1));
  }
}

// d or dd as a number, ddd and dddd the weekday's names.
void PutDay(const Section& s, int count, const DateParts& p, Text& out) {
  if (count <= 2) {
    Field(out, p.day, count, s.dbnum);
  } else if (s.japanese) {
    out.push_back(kJaDays[p.weekday]);
    if (count == 4) out += u"曜日";
  } else {
    const std::string name = kDays[p.weekday];
    AppendAscii(out, count == 3 ? name.substr(0, 3) : name);
  }
}

void PutAmPm(const Section& s, const Token& k, const DateParts& p, Text& out) {
  const bool pm = p.hour >= 12;
  if (k.text == u"午前/午後" || (s.japanese && k.text == u"AM/PM")) {
    out += pm ? u"午後" : u"午前";
  } else if (k.text == u"AM/PM") {
    out += pm ? u"PM" : u"AM";
  } else {
    // A/P keeps the case it is written in.
    out.push_back(pm ? k.text[2] : k.text[0]);
  }
}

// The first elapsed token counts the whole span; later ones only what is left of their unit.
void PutElapsed(const Token& k, const DateParts& p, bool& elapsedSeen, Text& out) {
  const int64_t total = p.totalSeconds;
  int64_t v = 0;
  if (k.text == u"h")
    v = total / 3600;
  else if (k.text == u"m")
    v = elapsedSeen ? total / 60 % 60 : total / 60;
  else
    v = elapsedSeen ? total % 60 : total;
  elapsedSeen = true;
  AppendNumber(out, v, k.count);
}

void PutSubSecond(const Section& s, int count, const DateParts& p, Text& out) {
  out.push_back(u'.');
  const std::string sub = std::to_string(p.sub);
  std::string padded(static_cast<size_t>(s.subSecondDigits) - std::min<size_t>(sub.size(), s.subSecondDigits), '0');
  padded += sub;
  AppendAscii(out, padded.substr(0, static_cast<size_t>(count)));
}

void PutField(const Section& s, const Token& k, const DateParts& p, bool& elapsedSeen, Text& out) {
  switch (k.kind) {
    case Tok::Lit:
      if (k.count == 0)
        PutSystemFormat(s, k, p, out);
      else
        out += k.text;
      break;
    case Tok::Year:
      if (k.count == 2)
        Field(out, p.year % 100, 2, s.dbnum, true);
      else
        Field(out, p.year, 4, s.dbnum, true);
      break;
    case Tok::Month: PutMonth(s, k.count, p, out); break;
    case Tok::Day: PutDay(s, k.count, p, out); break;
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
    case Tok::SubSecond: PutSubSecond(s, k.count, p, out); break;
    case Tok::AmPm: PutAmPm(s, k, p, out); break;
    case Tok::Elapsed: PutElapsed(k, p, elapsedSeen, out); break;
    case Tok::Era: {
      const Era& e = EraOf(p);
      if (k.count == 1)
        out.push_back(e.letter);
      else if (k.count == 2)
        out.push_back(e.abbrev);
      else
        out += e.name;
      break;
    }
    case Tok::EraYear: {
      const Era& e = EraOf(p);
      const int y = p.year - e.year + 1;
      if (y == 1 && s.gannen)
        out += u"元";
      else
        Field(out, y, k.count, s.dbnum);
      break;
    }
    default: break;
  }
}

}  // namespace

bool RenderDate(const Section& s, double serial, bool date1904, Text& out) {
  // Elapsed time counts negative spans too, as the application shows "-1:30:00" for [h]:mm:ss.
  bool negative = false;
  if (s.elapsed && serial < 0) {
    negative = true;
    serial = -serial;
  }
  DateParts p;
  if (!SplitDate(serial, date1904, s.subSecondDigits, p)) return false;
  if (negative) out.push_back(u'-');
  bool elapsedSeen = false;
  for (const Token& k : s.tokens) {
    // The system's date or time format replaces whatever the section says besides.
    if (s.systemFormat && !(k.kind == Tok::Lit && k.count == 0)) continue;
    PutField(s, k, p, elapsedSeen, out);
  }
  return true;
}

}  // namespace tavrin::engine::numfmt
