#include "open_formula.h"

#include <cstdlib>
#include <string>

#include "reference_text.h"

namespace tavrin::engine::formula {

namespace {

constexpr size_t kMaxChars = 8192;

bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.'; }

// One end of a reference inside [...]: an optional sheet ("$Sheet1", "'My sheet'") before ".", then the cell,
// column or row, which keeps its "$" as the application writes it.
struct RefPart {
  Text book;  // the URL of another file
  Text sheet;
  bool hasSheet = false;
  Text address;
};

// A quoted name at in[i] ("'It''s'"), its quotes undone into out; i is left after its closing quote.
bool Quoted(TextView in, size_t& i, Text& out) {
  ++i;
  while (true) {
    if (i >= in.size()) return false;
    if (in[i] == u'\'') {
      if (i + 1 < in.size() && in[i + 1] == u'\'') {
        out += u'\'';
        i += 2;
        continue;
      }
      ++i;
      return true;
    }
    out += in[i++];
  }
}

bool ParsePart(TextView in, RefPart& out) {
  size_t i = 0;
  // Another file's sheet: 'file:///x.ods'#$Sheet1.A1.
  if (i < in.size() && in[i] == u'\'') {
    size_t j = i;
    Text url;
    if (Quoted(in, j, url) && j < in.size() && in[j] == u'#') {
      out.book = std::move(url);
      i = j + 1;
    }
  }
  if (i < in.size() && in[i] == u'$') ++i;
  if (i < in.size() && in[i] == u'\'') {
    ++i;
    while (true) {
      if (i >= in.size()) return false;
      if (in[i] == u'\'') {
        if (i + 1 < in.size() && in[i + 1] == u'\'') {
          out.sheet += u'\'';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out.sheet += in[i++];
    }
    out.hasSheet = true;
    // A quoted name followed by "#" names another file's sheet.
    if (i >= in.size() || in[i] != u'.') return false;
  } else {
    const size_t dot = in.find(u'.', i);
    if (dot == TextView::npos) {
      out.address = Text(in.substr(i));
      return !out.address.empty();
    }
    out.sheet = Text(in.substr(i, dot - i));
    out.hasSheet = !out.sheet.empty();
    i = dot;
  }
  ++i;  // the "."
  out.address = Text(in.substr(i));
  return !out.address.empty();
}

// The parts of a reference split at ":" outside quotes.
bool ConvertReference(TextView in, Text& out, ExternalBooks* books) {
  size_t colon = TextView::npos;
  bool quoted = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\'') quoted = !quoted;
    if (in[i] == u':' && !quoted) {
      colon = i;
      break;
    }
  }
  RefPart first, second;
  if (!ParsePart(in.substr(0, colon), first)) return false;
  const bool range = colon != TextView::npos;
  if (range && !ParsePart(in.substr(colon + 1), second)) return false;
  if (!first.book.empty() && (!books || !first.hasSheet)) return false;
  if (first.hasSheet) {
    if (first.sheet == u"#REF!") {
      out += u"#REF!";
    } else {
      const bool other = range && second.hasSheet && second.sheet != first.sheet;
      const Text number =
          first.book.empty() ? Text() : u"[" + FromUtf8(std::to_string(books->NumberOf(first.book))) + u"]";
      AppendSheets(first.sheet, other ? TextView(second.sheet) : TextView(), out, number);
    }
  }
  out += first.address;
  if (range) {
    out += u':';
    out += second.address;
  }
  return true;
}

// A function name of OpenFormula as the application spells it: the namespaces under which ODF keeps the
// application's own functions are dropped.
Text FunctionName(TextView name) {
  for (TextView prefix : {TextView(u"COM.MICROSOFT."), TextView(u"LEGACY.")}) {
    if (name.size() > prefix.size() && ToUpper(name.substr(0, prefix.size())) == prefix)
      return Text(name.substr(prefix.size()));
  }
  return Text(name);
}

}  // namespace

int32_t ExternalBooks::NumberOf(TextView url) {
  for (size_t i = 0; i < urls_.size(); ++i)
    if (urls_[i] == url) return static_cast<int32_t>(i + 1);
  urls_.emplace_back(url);
  return static_cast<int32_t>(urls_.size());
}

std::optional<Text> FromOpenFormula(std::string_view utf8, ExternalBooks* books) {
  const Text all = FromUtf8(utf8);
  TextView f(all);
  // The namespace before the "=": of (OpenFormula) and oooc (OpenOffice.org's older one) share this syntax; msoxl
  // is the application's own text already.
  const size_t colon = f.find(u':');
  const size_t equals = f.find(u'=');
  bool a1 = false;
  if (colon != TextView::npos && (equals == TextView::npos || colon < equals)) {
    const TextView ns = f.substr(0, colon);
    if (ns == u"msoxl")
      a1 = true;
    else if (ns != u"of" && ns != u"oooc")
      return std::nullopt;
    f.remove_prefix(colon + 1);
  }
  if (f.empty() || f[0] != u'=') return std::nullopt;
  f.remove_prefix(1);
  if (a1) return Text(f);

  Text out;
  int arrays = 0;
  for (size_t i = 0; i < f.size();) {
    if (out.size() > kMaxChars) return std::nullopt;
    const char16_t c = f[i];
    if (c == u'"') {
      const size_t start = i++;
      while (i < f.size()) {
        if (f[i] == u'"') {
          if (i + 1 < f.size() && f[i + 1] == u'"') {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      if (i >= f.size()) return std::nullopt;
      out += f.substr(start, ++i - start);
    } else if (c == u'[') {
      size_t end = i + 1;
      bool quoted = false;
      while (end < f.size() && (quoted || f[end] != u']')) {
        if (f[end] == u'\'') quoted = !quoted;
        ++end;
      }
      if (end >= f.size() || !ConvertReference(f.substr(i + 1, end - i - 1), out, books)) return std::nullopt;
      i = end + 1;
    } else if ((c >= u'0' && c <= u'9') || (c == u'.' && i + 1 < f.size() && f[i + 1] >= u'0' && f[i + 1] <= u'9')) {
      // A number as the application writes it: LibreOffice's 1.5E+020 is 1.5E+20.
      size_t end = i;
      while (end < f.size() && ((f[end] >= u'0' && f[end] <= u'9') || f[end] == u'.')) ++end;
      if (end < f.size() && (f[end] == u'E' || f[end] == u'e')) {
        size_t e = end + 1;
        if (e < f.size() && (f[e] == u'+' || f[e] == u'-')) ++e;
        if (e < f.size() && f[e] >= u'0' && f[e] <= u'9') {
          end = e;
          while (end < f.size() && f[end] >= u'0' && f[end] <= u'9') ++end;
        }
      }
      const std::string number = ToUtf8(f.substr(i, end - i));
      char* stop = nullptr;
      const double v = std::strtod(number.c_str(), &stop);
      if (stop == number.c_str() + number.size())
        AppendNumber(v, out);
      else
        out += f.substr(i, end - i);
      i = end;
    } else if (c == u'#') {
      // An error constant (#N/A, #DIV/0!), whose "!" is no intersection.
      size_t end = i + 1;
      while (end < f.size() && (IsNameChar(f[end]) || f[end] == u'/')) ++end;
      if (end < f.size() && (f[end] == u'!' || f[end] == u'?')) ++end;
      out += f.substr(i, end - i);
      i = end;
    } else if (c == u'{') {
      ++arrays;
      out += c;
      ++i;
    } else if (c == u'}') {
      if (arrays > 0) --arrays;
      out += c;
      ++i;
    } else if (c == u';') {
      out += u',';  // arguments, and the columns of an inline array alike
      ++i;
    } else if (c == u'|' && arrays > 0) {
      out += u';';
      ++i;
    } else if (c == u'~') {
      out += u',';
      ++i;
    } else if (c == u'!') {
      out += u' ';
      ++i;
    } else if (c == u'$' && i + 2 < f.size() && f[i + 1] == u'$' && IsNameStart(f[i + 2])) {
      // A named expression that ODF marks as a name: $$Rate is Rate.
      i += 2;
    } else if (IsNameStart(c)) {
      size_t end = i;
      while (end < f.size() && IsNameChar(f[end])) ++end;
      const TextView name = f.substr(i, end - i);
      i = end;
      if (i < f.size() && f[i] == u'(') {
        const Text upper = ToUpper(name);
        // ODF's logical constants are functions; the application's are words.
        if ((upper == u"TRUE" || upper == u"FALSE") && i + 1 < f.size() && f[i + 1] == u')') {
          out += upper;
          i += 2;
          continue;
        }
        out += FunctionName(name);
      } else {
        out += name;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace tavrin::engine::formula
