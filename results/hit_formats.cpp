#include "hit_formats.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "search/columns.h"

namespace tavrin {

bool ParseFormat(std::string_view name, Format& format) {
  if (name == "tsv")
    format = Format::Tsv;
  else if (name == "csv")
    format = Format::Csv;
  else if (name == "json")
    format = Format::Json;
  else
    return false;
  return true;
}

void AppendTsvField(TextView text, std::string& out) {
  // Written in place: a hit's text is converted and escaped in one pass, without a string of its own. No code unit
  // takes more than four bytes (an escape, or three of UTF-8; a surrogate pair four for the two).
  const size_t at = out.size();
  out.resize(at + 4 * text.size());
  char* w = out.data() + at;
  auto hex = [&w](unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *w++ = '\\';
    *w++ = 'x';
    *w++ = kDigits[v >> 4];
    *w++ = kDigits[v & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    // Most of a hit's text is kana and kanji, three bytes each, or plain ASCII: those first, without a branch for
    // every kind of character.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      w = PutUtf8(c, w);  // three bytes: the compiler knows c is below 0x10000
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      *w++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '\\':
          *w++ = '\\';
          *w++ = '\\';
          break;
        case '\t':
          *w++ = '\\';
          *w++ = 't';
          break;
        case '\n':
          *w++ = '\\';
          *w++ = 'n';
          break;
        case '\r':
          *w++ = '\\';
          *w++ = 'r';
          break;
        default: hex(c);  // the other controls and DEL; printable ASCII was written above
      }
    } else if (c <= 0x9F) {
      // U+0080 to U+009F, the C1 controls: some terminals act on them as on ESC sequences.
      ++i;
      hex(c);
    } else {
      w = PutUtf8(NextCodePoint(text, i), w);
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
}

std::string TsvField(TextView text) {
  std::string out;
  AppendTsvField(text, out);
  return out;
}

std::string CsvField(TextView text) {
  std::string utf8 = ToUtf8(text);
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string JsonString(TextView text) {
  // ToUtf8 never gives ill-formed UTF-8 (a lone surrogate becomes U+FFFD), so replacing is only a safeguard.
  return nlohmann::json(ToUtf8(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string HitFormatter::Header() const {
  // The spreadsheet application reads a CSV file as UTF-8 only when it begins with a byte-order mark; without
  // one it takes the local code page and garbles Japanese.
  if (format_ == Format::Csv)
    return "\xEF\xBB\xBF"
           "パス,シート,列,行,文字列\r\n";
  return std::string();
}

namespace {

void AppendNumber(int32_t n, std::string& out) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

std::string HitFormatter::Field(TextView text) const {
  switch (format_) {
    case Format::Tsv: return TsvField(text);
    case Format::Csv: return CsvField(text);
    case Format::Json: return JsonString(text);
  }
  return std::string();
}

void HitFormatter::BeginBook(TextView path) {
  pathField_ = Field(path);
  haveSheet_ = false;
}

void HitFormatter::Hit(TextView sheet, int32_t column, int32_t row, TextView text, std::string& out) {
  if (!haveSheet_ || sheet != sheet_) {
    sheet_ = Text(sheet);
    sheetField_ = Field(sheet);
    haveSheet_ = true;
  }
  switch (format_) {
    case Format::Tsv:
    case Format::Csv: {
      const char sep = format_ == Format::Tsv ? '\t' : ',';
      out += pathField_;
      out += sep;
      out += sheetField_;
      out += sep;
      AppendNumber(column, out);
      out += sep;
      AppendNumber(row, out);
      out += sep;
      if (format_ == Format::Tsv)
        AppendTsvField(text, out);
      else
        out += CsvField(text);
      // RFC 4180 ends records with CR LF; the spreadsheet application expects it.
      out += format_ == Format::Tsv ? "\n" : "\r\n";
      break;
    }
    case Format::Json: {
      const Text letters = column >= 1 && column <= 32767 ? ColAlpha(static_cast<int16_t>(column)) : Text();
      out += "{\"path\":";
      out += pathField_;
      out += ",\"sheet\":";
      out += sheetField_;
      out += ",\"column\":";
      out += std::to_string(column);
      out += ",\"column_letters\":";
      out += JsonString(letters);
      out += ",\"row\":";
      out += std::to_string(row);
      out += ",\"text\":";
      out += JsonString(text);
      out += "}\n";
      break;
    }
  }
}

}  // namespace tavrin
