#pragma once
// The command line's messages in the user's language, as command-line tools do it: Japanese under a Japanese
// locale, English otherwise, through the platform's message catalogue (GNU gettext). The English text is the key;
// the Japanese catalogue gives the window's own messages in exactly the window's words.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tavrin::cli {

enum class Language { English, Japanese };

// The language of messages as POSIX chooses a locale category: LC_ALL, else LC_MESSAGES, else LANG, the first that
// is set and not empty; Japanese when it is "ja" or begins with "ja_" or "ja.". Null stands for unset.
Language MessageLanguage(const char* lcAll, const char* lcMessages, const char* lang);
Language MessageLanguageFromEnvironment();

// Makes Tr answer in the language, with the catalogue found in localeDir (the folder that holds
// ja/LC_MESSAGES/tavrin-find.mo). False when Japanese was asked for and cannot be had; messages then stay English.
bool UseLanguage(Language language, const std::string& localeDir);

// The folder of the catalogue for a program at exePath: "locale" beside it, else "../share/locale".
std::string CatalogueDir(const std::string& exePath);

// The message in the language in use.
const char* Tr(const char* english);

// Each "%s" of the template replaced by the next argument.
std::string Subst(std::string_view templ, std::initializer_list<std::string_view> args);
std::string Subst(std::string_view templ, std::span<const std::string_view> args);

// The engine's reason why a file cannot be read, in the language in use: every ": "-separated part that the
// catalogue knows is translated, also a part with a name or a number in it ("damaged part xl/a.xml", "syntax error
// at line 2", "too many cells (more than 200,000,000)"), and a part it does not know stays as it is. A phrase so
// left (one with a blank; a bare name is no phrase) is added to *untranslated when given, so that a test can tell
// a reason the catalogue lacks.
std::string TranslateReason(const std::string& reason, std::vector<std::string>* untranslated = nullptr);

// One of the window's own messages (the run's checks), in the language in use, with LF alone between lines. A text
// that is none of them is given as it is.
std::string WindowMessage(const Text& text);

// The window's messages that the command line can show, each with its English key.
struct WindowText {
  const char16_t* window;
  const char* english;
};
const WindowText* WindowTexts(size_t& count);

}  // namespace tavrin::cli
