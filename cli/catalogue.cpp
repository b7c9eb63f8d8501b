#include "cli/catalogue.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "search/book_search.h"
#include "search/columns.h"
#include "search/search_run.h"

#if TAVRIN_HAVE_GETTEXT
#include <langinfo.h>
#include <libintl.h>
#endif

namespace tavrin::cli {

namespace {

constexpr const char kDomain[] = "tavrin-find";
bool gJapanese = false;

const WindowText kWindowTexts[] = {
    {kMsgRangeOrder,
     "the start column is to the right of the end column\n"
     "(--from must not come after --to; letters compare by character code, lower case after upper)"},
    {kMsgNoKeyword, "the main keyword is empty"},
    {kMsgNoRange, "a column of the range is empty"},
    {kMsgRangeLimits, "columns must be A to IV (the range of a worksheet)"},
    {kMsgHalfWidthLetters, "columns must be given in half-width letters"},
    {kMsgNoWorkbookInFolder, "there are no Excel files in the folder"},
    {kMsgNoFile, "no such file"},
    {kMsgNoSheet, "no sheet is chosen"},
};

bool IsJapanese(const char* value) {
  if (!value) return false;
  const std::string_view v(value);
  return v == "ja" || v.starts_with("ja_") || v.starts_with("ja.") || v.starts_with("ja@");
}

}  // namespace

Language MessageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value && *value) return IsJapanese(value) ? Language::Japanese : Language::English;
  }
  return Language::English;
}

Language MessageLanguageFromEnvironment() {
  return MessageLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool UseLanguage(Language language, const std::string& localeDir) {
  gJapanese = false;
  if (language == Language::English) return true;
#if TAVRIN_HAVE_GETTEXT
  if (!bindtextdomain(kDomain, localeDir.c_str())) return false;
  bind_textdomain_codeset(kDomain, "UTF-8");
  // Only the message category follows the user: numbers in workbooks must not be read with a local decimal
  // comma. A Japanese locale that the system lacks still gets Japanese messages: the C.UTF-8 locale with the
  // language asked for by LANGUAGE, which GNU gettext honours under any locale but plain "C".
  const char* set = std::setlocale(LC_MESSAGES, "");
  if (!set || std::strcmp(set, "C") == 0 || std::strcmp(set, "POSIX") == 0) std::setlocale(LC_MESSAGES, "C.UTF-8");
  setenv("LANGUAGE", "ja", 1);
  // The system's own texts (strerror, and so std::error_code::message) are converted by the C library to the
  // character type's codeset, which under "C" is ASCII: a reason the system gives in Japanese would come out as
  // question marks. The output is UTF-8 whatever the locale (the catalogue is bound to it), so the character type
  // is the user's where that is UTF-8, else C.UTF-8; either classifies each single byte (isalpha and the like) as "C"
  // does.
  const char* ctype = std::setlocale(LC_CTYPE, "");
  if (!ctype || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* probe = "no such file";
  gJapanese = std::strcmp(dgettext(kDomain, probe), probe) != 0;
  return gJapanese;
#else
  (void)localeDir;
  return false;
#endif
}

std::string CatalogueDir(const std::string& exePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(fs::path(exePath), ec);
  if (ec) exe = fs::path(exePath);
  const fs::path beside = exe.parent_path() / "locale";
  if (fs::is_directory(beside, ec)) return beside.string();
  return (exe.parent_path().parent_path() / "share" / "locale").string();
}

const char* Tr(const char* english) {
#if TAVRIN_HAVE_GETTEXT
  if (gJapanese) return dgettext(kDomain, english);
#endif
  return english;
}

std::string Subst(std::string_view templ, std::initializer_list<std::string_view> args) {
  return Subst(templ, std::span<const std::string_view>(args.begin(), args.size()));
}

std::string Subst(std::string_view templ, std::span<const std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

namespace {

// The reasons with a part that varies. A slot marked true holds another reason, translated in turn; the others hold
// a name or a number, put in as they are. The longer form of a pair comes first.
struct ReasonPattern {
  const char* english;
  bool reasonSlot[3];
};
const ReasonPattern kReasonPatterns[] = {
    {"%s (more than %s and %s times its packed size)", {true, false, false}},
    {"%s (more than %s)", {true, false, false}},
    {"%s at line %s", {true, false, false}},
    {"missing part %s", {}},
    {"damaged part %s", {}},
    {"cannot open part %s", {}},
    {"part %s inflates too far", {}},
    {"part %s is too large", {}},
    {"an XML file in an unknown character set (%s)", {}},
    {"the XML file's text cannot be decoded as %s", {}},
    {"Unknown error %s", {}},
    // The team index's server; its most general form last.
    {"the index database %s asks a password of role \"%s\" and none is given (put it in ~/.pgpass, PGPASSFILE or a "
     "service file; never in the URI)",
     {}},
    {"the index database %s refused the password of role \"%s\"", {}},
    {"the index database %s gave a certificate that cannot be trusted (the certificate of the CA that signed it goes "
     "in sslrootcert or ~/.postgresql/root.crt, and the URI's host must be a name the certificate holds)",
     {}},
    {"the index database %s takes no TLS connections, which sslmode %s asks for", {}},
    {"the index database %s refused the connection (its pg_hba.conf may take connections over TLS alone, "
     "sslmode=verify-full)",
     {}},
    {"the index database %s refused the connection (its pg_hba.conf lets no such connection in)", {}},
    {"the index database %s does not exist on its server (\"%s\")", {}},
    {"the index database %s holds no index yet (tavrin-index migrate --db URI makes it)", {}},
    {"the index database %s holds schema version %s, this program uses version %s (tavrin-index migrate --db URI "
     "upgrades it)",
     {}},
    {"the index database %s holds schema version %s, this program uses version %s (this program is older than the "
     "database; install the version that made it)",
     {}},
    {"the index database %s holds schema version %s, this program uses version %s (this program is older than the "
     "database and cannot migrate it)",
     {}},
    {"the index database %s is not encoded in UTF8, which the cells' text needs (CREATE DATABASE ... ENCODING 'UTF8')",
     {}},
    {"cannot reach the index database %s", {}},
    {"cannot use the index database %s", {}},
    {"lost the index database %s", {}},
    {"the index database %s", {}},
};

// The text in the pattern's slots, each slot non-empty, the literal pieces between them found left to right.
bool MatchPattern(std::string_view pattern, std::string_view text, std::vector<std::string_view>& slots) {
  std::vector<std::string_view> pieces;
  for (size_t begin = 0;;) {
    const size_t at = pattern.find("%s", begin);
    pieces.push_back(pattern.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin));
    if (at == std::string_view::npos) break;
    begin = at + 2;
  }
  if (pieces.size() < 2 || !text.starts_with(pieces.front()) || !text.ends_with(pieces.back())) return false;
  if (text.size() < pieces.front().size() + pieces.back().size()) return false;
  std::string_view rest =
      text.substr(pieces.front().size(), text.size() - pieces.front().size() - pieces.back().size());
  slots.clear();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const size_t at = rest.find(pieces[i], 1);
    if (at == std::string_view::npos) return false;
    slots.push_back(rest.substr(0, at));
    rest.remove_prefix(at + pieces[i].size());
  }
  if (rest.empty()) return false;
  slots.push_back(rest);
  return true;
}

std::string TranslatePart(const std::string& part, std::vector<std::string>* untranslated) {
  if (part.empty()) return part;
  const char* known = Tr(part.c_str());
  if (known != part.c_str() && part != known) return known;
  for (const ReasonPattern& p : kReasonPatterns) {
    std::vector<std::string_view> slots;
    if (!MatchPattern(p.english, part, slots)) continue;
    std::vector<std::string> filled;
    for (size_t i = 0; i < slots.size(); ++i) {
      filled.emplace_back(slots[i]);
      if (i < std::size(p.reasonSlot) && p.reasonSlot[i]) filled.back() = TranslatePart(filled.back(), untranslated);
    }
    const std::vector<std::string_view> args(filled.begin(), filled.end());
    return Subst(Tr(p.english), args);
  }
  if (untranslated && part.find(' ') != std::string::npos) untranslated->push_back(part);
  return part;
}

}  // namespace

std::string TranslateReason(const std::string& reason, std::vector<std::string>* untranslated) {
  std::string out;
  size_t begin = 0;
  while (true) {
    const size_t sep = reason.find(": ", begin);
    const std::string part = reason.substr(begin, sep == std::string::npos ? std::string::npos : sep - begin);
    out += TranslatePart(part, untranslated);
    if (sep == std::string::npos) return out;
    out += ": ";
    begin = sep + 2;
  }
}

std::string WindowMessage(const Text& text) {
  for (const WindowText& t : kWindowTexts) {
    if (text == t.window) return Tr(t.english);
  }
  // A text the table lacks is shown in the window's words; a terminal wants LF alone between lines.
  std::string line;
  for (const char c : ToUtf8(text)) {
    if (c != '\r') line.push_back(c);
  }
  return line;
}

const WindowText* WindowTexts(size_t& count) {
  count = std::size(kWindowTexts);
  return kWindowTexts;
}

}  // namespace tavrin::cli
