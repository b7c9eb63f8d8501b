#include "html_text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/read_error.h"

namespace tavrin::engine {

namespace {

bool ValidUtf8(ByteView b) {
  size_t i = 0;
  while (i < b.size()) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t min;
    if ((c & 0xE0) == 0xC0)
      extra = 1, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
      extra = 2, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
      extra = 3, min = 0x10000;
    else
      return false;
    if (b.size() - i <= static_cast<size_t>(extra)) return false;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The value after "charset=" or "encoding=" in the lower-cased head, or "".
std::string ValueAfter(const std::string& head, std::string_view key) {
  size_t at = 0;
  while ((at = head.find(key, at)) != std::string::npos) {
    size_t i = at + key.size();
    while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\'')) ++i;
    size_t j = i;
    while (j < head.size() && (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_' ||
                               head[j] == '.' || head[j] == ':'))
      ++j;
    if (j > i) return head.substr(i, j - i);
    at = i;
  }
  return "";
}

struct Entity {
  std::string_view name;
  char16_t ch;
};

// The references that business exports and hand-written pages use; anything rarer stays as written.
constexpr Entity kEntities[] = {
    {"amp", u'&'},         {"lt", u'<'},         {"gt", u'>'},          {"quot", u'"'},        {"apos", u'\''},
    {"nbsp", u'\u00A0'},   {"copy", u'\u00A9'},  {"reg", u'\u00AE'},    {"trade", u'\u2122'},  {"yen", u'\u00A5'},
    {"cent", u'\u00A2'},   {"pound", u'\u00A3'}, {"euro", u'\u20AC'},   {"sect", u'\u00A7'},   {"deg", u'\u00B0'},
    {"plusmn", u'\u00B1'}, {"times", u'\u00D7'}, {"divide", u'\u00F7'}, {"middot", u'\u00B7'}, {"para", u'\u00B6'},
    {"laquo", u'\u00AB'},  {"raquo", u'\u00BB'}, {"ndash", u'\u2013'},  {"mdash", u'\u2014'},  {"hellip", u'\u2026'},
    {"lsquo", u'\u2018'},  {"rsquo", u'\u2019'}, {"ldquo", u'\u201C'},  {"rdquo", u'\u201D'},  {"bull", u'\u2022'},
    {"shy", u'\u00AD'},    {"ensp", u'\u2002'},  {"emsp", u'\u2003'},   {"thinsp", u'\u2009'}, {"zwnj", u'\u200C'},
    {"zwj", u'\u200D'},    {"larr", u'\u2190'},  {"uarr", u'\u2191'},   {"rarr", u'\u2192'},   {"darr", u'\u2193'},
    {"micro", u'\u00B5'},  {"iexcl", u'\u00A1'}, {"iquest", u'\u00BF'}, {"frac12", u'\u00BD'}, {"frac14", u'\u00BC'},
    {"frac34", u'\u00BE'}, {"sup2", u'\u00B2'},  {"sup3", u'\u00B3'},   {"acute", u'\u00B4'},  {"uml", u'\u00A8'},
};

// Windows-1252 characters for the C1 range, as browsers read &#150; and its like.
constexpr char16_t kC1[32] = {u'\u20AC', 0x81,      u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
                              u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0x8D,      u'\u017D', 0x8F,
                              0x90,      u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
                              u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0x9D,      u'\u017E', u'\u0178'};

}  // namespace

std::string SniffHtmlCharset(ByteView file) {
  if (file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) return "UTF-8";
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) return "UTF-16LE";
  if (file.size() >= 2 && file[0] == 0xFE && file[1] == 0xFF) return "UTF-16BE";
  std::string head(reinterpret_cast<const char*>(file.data()), std::min<size_t>(file.size(), 8192));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  std::string declared = ValueAfter(head, "charset=");
  if (declared.empty() && head.starts_with("<?xml")) declared = ValueAfter(head, "encoding=");
  // A declaration read as ASCII cannot be UTF-16 or UTF-32: a mislabelled file is read as UTF-8.
  if (!declared.empty() && declared.find("utf-16") == std::string::npos &&
      declared.find("utf-32") == std::string::npos && declared.find("unicode") == std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* probe = ucnv_open(declared.c_str(), &status);
    if (U_SUCCESS(status)) {
      ucnv_close(probe);
      return declared;
    }
  }
  return ValidUtf8(file) ? "UTF-8" : "Shift_JIS";
}

tavrin::Text DecodeHtml(ByteView file, const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* raw = ucnv_open(charset.c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    raw = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status)) throw std::runtime_error("no UTF-8 converter");
  }
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(raw, ucnv_close);
  ByteView bytes = file;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    bytes = bytes.subspan(3);
  else if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    bytes = bytes.subspan(2);
  // ICU takes lengths of 32 bits. The reason reads as tavrin-find has always printed it.
  if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) {
    throw ReadError("cannot read the workbook: the file is too large", ReadFailure::TooLarge);
  }
  const auto srcLength = static_cast<int32_t>(bytes.size());
  // No character set here turns one byte into more than one UTF-16 unit, except a few single-byte sets for
  // characters beyond the BMP: one retry with the exact size covers those.
  tavrin::Text out(bytes.size() + 16, u'\0');
  int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const char*>(bytes.data()), srcLength, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<size_t>(n) + 1, u'\0');
    ucnv_reset(conv.get());
    n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      reinterpret_cast<const char*>(bytes.data()), srcLength, &status);
  }
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) n = 0;
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

size_t AppendCharacterReference(TextView text, size_t at, tavrin::Text& out) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex) ++i;
    const size_t digitsAt = i;
    uint32_t cp = 0;
    bool overflow = false;
    while (i < text.size()) {
      const char16_t c = text[i];
      int d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (hex && c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (hex && c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        break;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      if (cp > 0x10FFFF) overflow = true, cp = 0x110000;
      ++i;
    }
    if (i == digitsAt) return 0;
    if (i < text.size() && text[i] == u';') ++i;
    if (overflow || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
      cp = 0xFFFD;
    else if (cp >= 0x80 && cp <= 0x9F)
      cp = kC1[cp - 0x80];
    AppendCodePoint(out, cp);
    return i - at;
  }
  // A named reference: letters and digits, then ';' (browsers also take the common ones without it).
  size_t j = i;
  while (j < text.size() && j - i < 10 &&
         ((text[j] >= u'a' && text[j] <= u'z') || (text[j] >= u'A' && text[j] <= u'Z') ||
          (text[j] >= u'0' && text[j] <= u'9')))
    ++j;
  if (j == i) return 0;
  std::string name;
  for (size_t k = i; k < j; ++k) name.push_back(static_cast<char>(text[k]));
  for (const Entity& e : kEntities) {
    if (e.name != name) continue;
    out.push_back(e.ch);
    return (j < text.size() && text[j] == u';' ? j + 1 : j) - at;
  }
  return 0;
}

}  // namespace tavrin::engine
