// Every reason the engine gives for a file of the real-world corpus that it cannot read has its Japanese words: the
// command line under a Japanese locale must not fall back to English for any of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/catalogue.h"
#include "engine/open/open_book.h"
#include "support/corpus_manifest.h"

namespace tavrin::cli {
namespace {

TEST(CorpusReasons, EveryReasonOfTheCorpusIsTranslated) {
  const std::filesystem::path corpus = TAVRIN_CORPUS_DIR;
  const std::vector<testing::CorpusEntry> entries = testing::ReadCorpusManifest(corpus);
  if (entries.empty()) GTEST_SKIP() << "no corpus at " << corpus;
  ASSERT_TRUE(UseLanguage(Language::Japanese, TAVRIN_LOCALE_DIR));
  std::set<std::string> reasons;
  for (const testing::CorpusEntry& entry : entries) {
    const engine::OpenResult result = engine::OpenBook(corpus / entry.path);
    if (!result.book) reasons.insert(result.error);
  }
  EXPECT_GT(reasons.size(), 10u);  // the corpus holds encrypted, damaged, empty and renamed files
  for (const std::string& reason : reasons) {
    std::vector<std::string> untranslated;
    const std::string shown = TranslateReason(reason, &untranslated);
    EXPECT_TRUE(untranslated.empty()) << reason << " -> " << shown;
  }
  UseLanguage(Language::English, "");
}

}  // namespace
}  // namespace tavrin::cli
