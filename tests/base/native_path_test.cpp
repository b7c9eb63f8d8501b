// Paths carried in Text and given back to the system: every byte of a Linux name that is not UTF-8 survives the
// round trip, and is shown as U+FFFD.
#include "base/native_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

#ifndef _WIN32
struct NameCase {
  const char* what;
  std::string bytes;
  Text carried;  // empty: only the round trip is checked
};

TEST(NativePath, EveryNameSurvivesTheRoundTripAndWellFormedNamesAreTheirUtf16) {
  const NameCase cases[] = {
      {"ASCII", "book.xlsx", u"book.xlsx"},
      {"Japanese", "\xE5\xB8\xB3\xE7\xA5\xA8.xlsx", u"帳票.xlsx"},
      {"outside the BMP", "\xF0\x9F\x98\x80.xls", u"\U0001F600.xls"},
      {"a lone byte of Latin-1", "bad\xFF.xlsx", u"bad\xDCFF.xlsx"},
      {"Shift_JIS", "\x92\xA0\x95\x5B.xls", u"\xDC92\xDCA0\xDC95\x5B.xls"},
      {"a truncated sequence, then ASCII",
       "sub\xE3\x81"
       "a",
       u"sub\xDCE3\xDC81"
       u"a"},
      {"a truncated sequence, then a whole one", "\xE3\xE3\x81\x82", u"\xDCE3\x3042"},
      {"an encoded surrogate (CESU-8)", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"every high byte",
       [] {
         std::string s;
         for (int b = 0x80; b <= 0xFF; ++b) s.push_back(static_cast<char>(b));
         return s;
       }(),
       Text()},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Text carried = TextOfNativePath(c.bytes);
    if (!c.carried.empty()) {
      EXPECT_EQ(carried, c.carried);
    }
    EXPECT_EQ(NativePathOf(carried), c.bytes);
    EXPECT_EQ(PathOf(carried).native(), c.bytes);
    EXPECT_EQ(TextOfPath(std::filesystem::path(c.bytes)), carried);
  }
}

TEST(NativePath, ABytesNameIsShownWithReplacementCharacters) {
  const Text carried = TextOfNativePath("bad\xFF\xFE.xlsx");
  EXPECT_EQ(ShownPath(carried), u"bad\uFFFD\uFFFD.xlsx");
  EXPECT_EQ(ToUtf8(carried), "bad\xEF\xBF\xBD\xEF\xBF\xBD.xlsx");
  EXPECT_EQ(ShownPath(u"帳票\U0001F600.xls"), u"帳票\U0001F600.xls");
}
#endif

}  // namespace
}  // namespace tavrin
