// Column letters: which texts the range check accepts, the one message each refusal shows, and numbers to letters.
#include <gtest/gtest.h>

#include "search/columns.h"
#include "support/recording_messages.h"

namespace tavrin {
namespace {

struct CheckCase {
  Text text;
  const char16_t* message;  // nullptr: the text passes without a message
};

TEST(ColCheck, Table) {
  const CheckCase table[] = {
      {u"", kMsgNoRange},
      // Valid, upper and lower case alike.
      {u"A", nullptr},
      {u"z", nullptr},
      {u"Z", nullptr},
      {u"j", nullptr},
      {u"IV", nullptr},
      {u"iv", nullptr},
      {u"Iv", nullptr},
      {u"iV", nullptr},
      {u"iA", nullptr},
      {u"aZ", nullptr},
      {u"AA", nullptr},
      {u"HZ", nullptr},
      {u"IA", nullptr},
      // One character that is no half-width letter; the bounds of the letter ranges are tested from outside.
      {u"1", kMsgHalfWidthLetters},
      {u"Ａ", kMsgHalfWidthLetters},
      {u"ａ", kMsgHalfWidthLetters},
      {u"@", kMsgHalfWidthLetters},
      {u"[", kMsgHalfWidthLetters},
      {u"`", kMsgHalfWidthLetters},
      {u"{", kMsgHalfWidthLetters},
      {u" ", kMsgHalfWidthLetters},
      {u"ｱ", kMsgHalfWidthLetters},
      {u"あ", kMsgHalfWidthLetters},
      // Two characters: the first must be A to I ...
      {u"IW", kMsgRangeLimits},
      {u"IZ", kMsgRangeLimits},
      {u"iw", kMsgRangeLimits},
      {u"JA", kMsgRangeLimits},
      {u"ja", kMsgRangeLimits},
      {u"ZZ", kMsgRangeLimits},
      {u"1A", kMsgRangeLimits},
      {u" A", kMsgRangeLimits},
      {u"ＩＶ", kMsgRangeLimits},
      {u"@A", kMsgRangeLimits},
      // ... and the second a half-width letter; only after that is a letter beyond V refused after I.
      {u"A1", kMsgHalfWidthLetters},
      {u"A ", kMsgHalfWidthLetters},
      {u"I ", kMsgHalfWidthLetters},
      {u"IＶ", kMsgHalfWidthLetters},
      {u"I[", kMsgHalfWidthLetters},
      {u"A@", kMsgHalfWidthLetters},
      // Three characters or more, letters or not.
      {u"ABC", kMsgRangeLimits},
      {u"abc", kMsgRangeLimits},
      {u"A1B", kMsgRangeLimits},
      {u"   ", kMsgRangeLimits},
      {u"IVV", kMsgRangeLimits},
      {u"A  ", kMsgRangeLimits},
      // A character outside the BMP is two UTF-16 units, so two characters to the check.
      {u"𠮷", kMsgRangeLimits},
  };
  for (const CheckCase& c : table) {
    testing::RecordingMessages messages;
    const Text before = c.text;
    const bool ok = ColCheck(c.text, messages);
    const std::string what = "column text \"" + ToUtf8(c.text) + "\"";
    EXPECT_EQ(c.text, before) << what << " was changed";
    EXPECT_TRUE(messages.questions.empty()) << what;
    if (c.message == nullptr) {
      EXPECT_TRUE(ok) << what;
      EXPECT_TRUE(messages.errors.empty()) << what << " showed " << ToUtf8(messages.errors.front());
    } else {
      EXPECT_FALSE(ok) << what;
      ASSERT_EQ(messages.errors.size(), 1u) << what;
      EXPECT_EQ(ToUtf8(messages.errors[0]), ToUtf8(c.message)) << what;
    }
  }
}

TEST(ColCheck, MessagesAreTheProgramsOwnWords) {
  EXPECT_EQ(ToUtf8(kMsgNoRange), "検索範囲が入力されていません");
  EXPECT_EQ(ToUtf8(kMsgRangeLimits), "選択範囲はA～IV（Excelの表の範囲）で入力して下さい");
  EXPECT_EQ(ToUtf8(kMsgHalfWidthLetters), "半角英字で入力して下さい");
}

TEST(ColAlpha, Table) {
  const struct {
    int16_t column;
    Text letters;
  } table[] = {
      {1, u"A"},   {2, u"B"},    {26, u"Z"},   {27, u"AA"},  {51, u"AY"},   {52, u"AZ"},  {53, u"BA"},
      {78, u"BZ"}, {234, u"HZ"}, {235, u"IA"}, {256, u"IV"}, {257, u"IW"},  {260, u"IZ"}, {0, u""},
      {-1, u""},   {261, u""},   {1000, u""},  {32767, u""}, {-32768, u""},
  };
  for (const auto& c : table) EXPECT_EQ(ToUtf8(ColAlpha(c.column)), ToUtf8(c.letters)) << "column " << c.column;
}

// Every column of a worksheet goes to letters that the range check takes back.
TEST(ColAlpha, EveryColumnGivesLettersThatPassTheCheck) {
  for (int16_t column = 1; column <= 256; ++column) {
    testing::RecordingMessages messages;
    const Text letters = ColAlpha(column);
    EXPECT_TRUE(ColCheck(letters, messages)) << "column " << column << " gave \"" << ToUtf8(letters) << "\"";
  }
}

}  // namespace
}  // namespace tavrin
