// Messages in the user's language: the locale's choice, the Japanese catalogue giving the window's own messages in
// exactly its words, and the engine's reasons for a file it cannot read.
#include <expat.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "cli/catalogue.h"
#include "search/book_search.h"
#include "search/search_run.h"

namespace tavrin::cli {
namespace {

TEST(MessageLanguage, FollowsThePosixOrderOfLocaleVariables) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "ja_JP.eucJP", Language::Japanese},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},
      {"ja_JP.UTF-8", "C", "C", Language::Japanese},
      {"", "", "ja_JP.UTF-8", Language::Japanese},  // set but empty counts as unset
      {nullptr, nullptr, "jam", Language::English},
      {nullptr, nullptr, "C.UTF-8", Language::English},
      {nullptr, nullptr, nullptr, Language::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(MessageLanguage(c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

std::string WithoutCr(const Text& text) {
  std::string s;
  for (const char c : ToUtf8(text)) {
    if (c != '\r') s.push_back(c);
  }
  return s;
}

class Catalogue : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage(Language::English, ""); }
};

// The switch: the same messages in English, then in Japanese, then in English again.
TEST_F(Catalogue, SwitchesBetweenEnglishAndTheWindowsJapanese) {
  size_t count = 0;
  const WindowText* texts = WindowTexts(count);
  ASSERT_GT(count, 0u);

  ASSERT_TRUE(UseLanguage(Language::English, TAVRIN_LOCALE_DIR));
  EXPECT_EQ(WindowMessage(kMsgNoWorkbookInFolder), "there are no Excel files in the folder");
  EXPECT_EQ(TranslateReason("no such file"), "no such file");

  ASSERT_TRUE(UseLanguage(Language::Japanese, TAVRIN_LOCALE_DIR)) << "no catalogue in " << TAVRIN_LOCALE_DIR;
  for (size_t i = 0; i < count; ++i) {
    // Exactly the window's words, line breaks as LF.
    EXPECT_EQ(WindowMessage(texts[i].window), WithoutCr(texts[i].window)) << texts[i].english;
  }
  EXPECT_EQ(WindowMessage(kMsgNoWorkbookInFolder), "指定されたフォルダ内にExcelファイルが存在しませんでした");
  EXPECT_EQ(std::string(Tr("unknown option %s")), "不明なオプション %s");

  ASSERT_TRUE(UseLanguage(Language::English, TAVRIN_LOCALE_DIR));
  EXPECT_EQ(std::string(Tr("unknown option %s")), "unknown option %s");
}

TEST_F(Catalogue, TranslatesTheKnownPartsOfAnEnginesReason) {
  ASSERT_TRUE(UseLanguage(Language::Japanese, TAVRIN_LOCALE_DIR));
  struct Case {
    std::string reason, shown;
  } cases[] = {
      {"no such file", "指定されたファイルが存在しません"},
      {"the workbook is encrypted (password protected)", "ブックが暗号化されています (パスワード保護)"},
      {"not a workbook: the BIFF stream is damaged", "ブックではありません: BIFF ストリームが壊れています"},
      // A part name stays as it is; the parser's reason and the line are put into their sentence.
      {"xl/worksheets/sheet1.xml: malformed XML: not well-formed (invalid token) at line 3",
       "xl/worksheets/sheet1.xml: XML が壊れています: 整形式ではありません (無効なトークン)（3 行目）"},
      {"damaged part xl/styles.xml", "パート xl/styles.xml が壊れています"},
      {"the index is read-only: /d/index.sqlite", "インデックスは読み取り専用です: /d/index.sqlite"},
      {"damaged ZIP archive: Not a zip archive", "ZIP アーカイブが壊れています: ZIP アーカイブではありません"},
      {"too many cells (more than 200,000,000)", "セルが多すぎます（上限 200,000,000 を超えています）"},
      {"too much text: characters (more than 1,000)", "文字列が多すぎます: 文字数（上限 1,000 を超えています）"},
      {"part xl/a.xml inflates too far (more than 1 MiB and 100 times its packed size)",
       "パート xl/a.xml は展開すると大きすぎます（上限 1 MiB かつ圧縮前の 100 倍を超えています）"},
      // The team index's server, named as given (a conninfo has blanks and equals signs of its own).
      {"the index database postgresql://a@db.example/t?sslmode=verify-full holds schema version 3, this program uses "
       "version 1 (this program is older than the database; install the version that made it)",
       "インデックスのデータベース postgresql://a@db.example/t?sslmode=verify-full のスキーマはバージョン 3、"
       "このプログラムのスキーマはバージョン 1 です (このプログラムはデータベースより古いため、"
       "データベースを作ったバージョンをインストールしてください)"},
      {"cannot reach the index database service=tavrin", "インデックスのデータベース service=tavrin に接続できません"},
      {"cannot use the index database service=tavrin: the PostgreSQL client library (libpq5) is not installed",
       "インデックスのデータベース service=tavrin を使えません: PostgreSQL のクライアントライブラリ (libpq5) "
       "がインストールされていません"},
      {"the index database host=db.example dbname=t refused the connection (its pg_hba.conf lets no such "
       "connection in)",
       "インデックスのデータベース host=db.example dbname=t が接続を拒否しました (pg_hba.conf "
       "がこの接続を許していません)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> untranslated;
    EXPECT_EQ(TranslateReason(c.reason, &untranslated), c.shown) << c.reason;
    EXPECT_TRUE(untranslated.empty()) << c.reason;
  }
  // What the catalogue lacks stays English and is told.
  std::vector<std::string> untranslated;
  EXPECT_EQ(TranslateReason("damaged ZIP archive: a reason never seen", &untranslated),
            "ZIP アーカイブが壊れています: a reason never seen");
  EXPECT_EQ(untranslated, std::vector<std::string>{"a reason never seen"});
}

// Every reason the XML parser and the ZIP library can give, as the engine puts them after its own words.
TEST_F(Catalogue, EveryReasonOfTheParserAndTheZipLibraryIsTranslated) {
  ASSERT_TRUE(UseLanguage(Language::Japanese, TAVRIN_LOCALE_DIR));
  std::vector<std::string> reasons;
  for (int code = 1;; ++code) {
    const XML_LChar* text = XML_ErrorString(static_cast<XML_Error>(code));
    if (text == nullptr) break;
    reasons.push_back(std::string("malformed XML: ") + text + " at line 2");
  }
  EXPECT_GT(reasons.size(), 40u);
  for (int code = 0; code <= ZIP_ER_CANCELLED; ++code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // A system error's text follows the library's own; the system translates it, not this catalogue.
    if (const size_t sep = text.find(": "); sep != std::string::npos) text.resize(sep);
    reasons.push_back("damaged ZIP archive: " + text);
  }
  for (const std::string& reason : reasons) {
    std::vector<std::string> untranslated;
    TranslateReason(reason, &untranslated);
    EXPECT_TRUE(untranslated.empty()) << reason;
  }
}

TEST(Subst, ReplacesEachPlaceholderInTurn) {
  EXPECT_EQ(Subst("%s/%s workbooks, %s hits: ", {"1", "20", "3"}), "1/20 workbooks, 3 hits: ");
  EXPECT_EQ(Subst("a %s b", {"%s"}), "a %s b");
  EXPECT_EQ(Subst("%s and %s", {"one"}), "one and %s");
}

}  // namespace
}  // namespace tavrin::cli
