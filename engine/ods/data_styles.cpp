#include "data_styles.h"

#include <charconv>
#include <cstring>

namespace tavrin::engine {

namespace {

constexpr std::string_view kNumber = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr std::string_view kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";

int Int(const char* v, int fallback) {
  if (!v) return fallback;
  int n = fallback;
  const std::string_view s(v);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && n >= 0 && n <= 30 ? n : fallback;
}

bool Long(const char** attrs) {
  const char* v = XmlStream::Attr(attrs, kNumber, "style");
  return v && std::strcmp(v, "long") == 0;
}

bool True(const char* v) { return v && std::strcmp(v, "true") == 0; }

void Append(tavrin::Text& out, std::string_view ascii) { out.insert(out.end(), ascii.begin(), ascii.end()); }

}  // namespace

void OdsDataStyles::Literal(const tavrin::Text& text) {
  DataStyle& d = data_[current_];
  for (const char16_t c : text) {
    // A percentage style writes its % as text; it is the one that scales.
    if (c == u'%' && kind_ == "percentage-style") {
      d.code.push_back(u'%');
    } else if (c == u'"') {
      d.code += u"\\\"";
    } else {
      d.code.push_back(u'"');
      d.code.push_back(c);
      d.code.push_back(u'"');
    }
  }
}

void OdsDataStyles::Start(const XmlName& name, const char** attrs) {
  if (name.uri == kStyle && name.local == "style") {
    const char* family = XmlStream::Attr(attrs, kStyle, "family");
    const char* styleName = XmlStream::Attr(attrs, kStyle, "name");
    const char* data = XmlStream::Attr(attrs, kStyle, "data-style-name");
    if (family && std::strcmp(family, "table-cell") == 0 && styleName && data) cellData_[styleName] = data;
    return;
  }
  if (name.uri == kStyle && name.local == "map" && !current_.empty()) {
    const char* condition = XmlStream::Attr(attrs, kStyle, "condition");
    const char* apply = XmlStream::Attr(attrs, kStyle, "apply-style-name");
    if (condition && apply) data_[current_].maps.emplace_back(condition, apply);
    return;
  }
  if (name.uri != kNumber) return;
  const std::string_view local = name.local;
  if (local.size() > 6 && local.substr(local.size() - 6) == "-style") {
    const char* styleName = XmlStream::Attr(attrs, kStyle, "name");
    current_ = styleName ? styleName : "";
    kind_ = std::string(local);
    // A style of no language has the document's, which on the systems this program is for is Japanese.
    const char* language = XmlStream::Attr(attrs, kNumber, "language");
    japanese_ = !language || std::strcmp(language, "ja") == 0;
    elapsed_ = kind_ == "time-style" && XmlStream::Attr(attrs, kNumber, "truncate-on-overflow") &&
               !True(XmlStream::Attr(attrs, kNumber, "truncate-on-overflow"));
    firstTimeUnit_ = true;
    if (!current_.empty()) {
      data_[current_] = DataStyle{};
      // Kanji digits: 一 with units as [DBNum1] shows them, 壱 formal, １ full width.
      if (const char* digits = XmlStream::Attr(attrs, kNumber, "transliteration-format")) {
        const std::string_view d(digits);
        const char16_t* tag = d == "一"                  ? u"[DBNum1]"
                              : (d == "壱" || d == "壹") ? u"[DBNum2]"
                              : d == "１"                ? u"[DBNum3]"
                                                         : nullptr;
        if (tag) data_[current_].code = tag;
      }
    }
    return;
  }
  if (current_.empty()) return;
  tavrin::Text& code = data_[current_].code;
  if (local == "text" || local == "currency-symbol") {
    ++textDepth_;
    text_.clear();
  } else if (local == "number") {
    const int decimals = Int(XmlStream::Attr(attrs, kNumber, "decimal-places"), 0);
    const int minDecimals = std::min(decimals, Int(XmlStream::Attr(attrs, kNumber, "min-decimal-places"), decimals));
    const int integers = Int(XmlStream::Attr(attrs, kNumber, "min-integer-digits"), 0);
    const bool grouping = True(XmlStream::Attr(attrs, kNumber, "grouping"));
    if (!XmlStream::Attr(attrs, kNumber, "decimal-places") && !grouping) {
      // A number without decimal places given is shown as the standard format does.
      code += u"General";
      return;
    }
    if (grouping) {
      Append(code, integers >= 4   ? ""
                   : integers == 3 ? "#,"
                   : integers == 2 ? "#,#"
                   : integers == 1 ? "#,##"
                                   : "#,###");
      if (integers >= 4) {
        code.append(static_cast<size_t>(integers - 3), u'0');
        code.push_back(u',');
        code.append(3, u'0');
      } else {
        code.append(static_cast<size_t>(integers), u'0');
      }
    } else {
      code.append(static_cast<size_t>(std::max(integers, 0)), u'0');
      if (integers == 0) code.push_back(u'#');
    }
    if (decimals > 0) {
      code.push_back(u'.');
      code.append(static_cast<size_t>(minDecimals), u'0');
      code.append(static_cast<size_t>(decimals - minDecimals), u'#');
    }
    // A display factor of a thousand or a million is the application's trailing commas.
    if (const char* factor = XmlStream::Attr(attrs, kNumber, "display-factor")) {
      const std::string_view f(factor);
      if (f == "1000")
        code.push_back(u',');
      else if (f == "1000000")
        code += u",,";
    }
  } else if (local == "scientific-number") {
    const int decimals = Int(XmlStream::Attr(attrs, kNumber, "decimal-places"), 0);
    const int integers = std::max(1, Int(XmlStream::Attr(attrs, kNumber, "min-integer-digits"), 1));
    // An exponent in steps of three is the application's ##0.0E+0.
    const int interval = Int(XmlStream::Attr(attrs, kNumber, "exponent-interval"), 1);
    if (interval > integers) code.append(static_cast<size_t>(interval - integers), u'#');
    code.append(static_cast<size_t>(integers), u'0');
    if (decimals > 0) code.push_back(u'.'), code.append(static_cast<size_t>(decimals), u'0');
    const char* sign = XmlStream::Attr(attrs, kNumber, "forced-exponent-sign");
    code += !sign || True(sign) ? u"E+" : u"E-";
    code.append(static_cast<size_t>(std::max(1, Int(XmlStream::Attr(attrs, kNumber, "min-exponent-digits"), 2))), u'0');
  } else if (local == "fraction") {
    if (XmlStream::Attr(attrs, kNumber, "min-integer-digits")) code += u"# ";
    code.append(static_cast<size_t>(std::max(1, Int(XmlStream::Attr(attrs, kNumber, "min-numerator-digits"), 1))),
                u'?');
    code.push_back(u'/');
    if (const char* fixed = XmlStream::Attr(attrs, kNumber, "denominator-value")) {
      Append(code, std::to_string(Int(fixed, 1)));
    } else {
      code.append(static_cast<size_t>(std::max(1, Int(XmlStream::Attr(attrs, kNumber, "min-denominator-digits"), 1))),
                  u'?');
    }
  } else if (local == "year") {
    const char* calendar = XmlStream::Attr(attrs, kNumber, "calendar");
    if (calendar && std::strcmp(calendar, "gengou") == 0)
      code += Long(attrs) ? u"ee" : u"e";
    else
      code += Long(attrs) ? u"yyyy" : u"yy";
  } else if (local == "era") {
    code += Long(attrs) ? u"ggg" : u"g";
  } else if (local == "month") {
    if (True(XmlStream::Attr(attrs, kNumber, "textual")))
      code += Long(attrs) ? u"mmmm" : u"mmm";
    else
      code += Long(attrs) ? u"mm" : u"m";
  } else if (local == "day") {
    code += Long(attrs) ? u"dd" : u"d";
  } else if (local == "day-of-week") {
    // A Japanese style's weekday is the Japanese one, as aaa and aaaa show it.
    if (japanese_)
      code += Long(attrs) ? u"aaaa" : u"aaa";
    else
      code += Long(attrs) ? u"dddd" : u"ddd";
  } else if (local == "hours" || local == "minutes" || local == "seconds") {
    const char16_t letter = local == "hours" ? u'h' : local == "minutes" ? u'm' : u's';
    tavrin::Text unit(Long(attrs) ? 2 : 1, letter);
    if (elapsed_ && firstTimeUnit_) unit = u"[" + unit + u"]";
    firstTimeUnit_ = false;
    code += unit;
    if (letter == u's') {
      const int decimals = Int(XmlStream::Attr(attrs, kNumber, "decimal-places"), 0);
      if (decimals > 0) code.push_back(u'.'), code.append(static_cast<size_t>(decimals), u'0');
    }
  } else if (local == "am-pm") {
    code += u"AM/PM";
  } else if (local == "text-content") {
    code.push_back(u'@');
  }
}

void OdsDataStyles::End(const XmlName& name) {
  if (name.uri != kNumber) return;
  const std::string_view local = name.local;
  if ((local == "text" || local == "currency-symbol") && textDepth_ > 0) {
    --textDepth_;
    if (!current_.empty()) Literal(text_);
    text_.clear();
  } else if (local.size() > 6 && local.substr(local.size() - 6) == "-style") {
    current_.clear();
  }
}

void OdsDataStyles::Text(std::string_view text) {
  if (textDepth_ > 0) AppendUtf8(text_, text);
}

tavrin::Text OdsDataStyles::CodeOf(const std::string& dataStyle) const {
  const auto it = data_.find(dataStyle);
  if (it == data_.end()) return {};
  const DataStyle& d = it->second;
  auto own = [](const std::string& name, const std::map<std::string, DataStyle, std::less<>>& all) {
    const auto m = all.find(name);
    return m == all.end() ? tavrin::Text() : m->second.code;
  };
  // The maps that LibreOffice and the application write for the sections of a code: value()>=0 for the
  // positive section before the negative one, value()>0 and value()<0 before the zero section.
  if (d.maps.size() == 1 && d.maps[0].first == "value()>=0") return own(d.maps[0].second, data_) + u";" + d.code;
  if (d.maps.size() == 2 && d.maps[0].first == "value()>0" && d.maps[1].first == "value()<0")
    return own(d.maps[0].second, data_) + u";" + own(d.maps[1].second, data_) + u";" + d.code;
  // Other conditions become the application's [>=100] and the like, the style's own code the last section.
  if (d.maps.empty() || d.maps.size() > 2) return d.code;
  tavrin::Text code;
  for (const auto& [condition, apply] : d.maps) {
    if (condition.rfind("value()", 0) != 0) return d.code;
    code += u"[" + FromUtf8(condition.substr(7)) + u"]" + own(apply, data_) + u";";
  }
  return code + d.code;
}

uint16_t OdsDataStyles::FormatOfCellStyle(std::string_view cellStyle, BookSink& sink) {
  if (cellStyle.empty()) return 0;
  if (const auto it = formatOfCell_.find(cellStyle); it != formatOfCell_.end()) return it->second;
  uint16_t id = 0;
  if (const auto data = cellData_.find(cellStyle); data != cellData_.end()) {
    const tavrin::Text code = CodeOf(data->second);
    if (!code.empty()) id = sink.AddFormat(code);
  }
  formatOfCell_.emplace(std::string(cellStyle), id);
  return id;
}

}  // namespace tavrin::engine
