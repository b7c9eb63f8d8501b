// The string pool keeps every text where it put it, across block boundaries and for texts of any length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/string_pool.h"

namespace tavrin::engine {
namespace {

TEST(StringPool, GivesBackEveryTextAcrossBlocks) {
  StringPool pool;
  std::vector<Text> texts;
  // Lengths that fill the first small blocks unevenly, an empty text, and texts long enough for blocks of their own.
  for (size_t i = 0; i < 20000; ++i) {
    const size_t length = i % 997 == 0 ? 300000 + i : i % 37;
    texts.emplace_back(length, static_cast<char16_t>(u'あ' + i % 80));
    EXPECT_EQ(pool.Add(texts.back()), i);
  }
  texts.emplace_back();
  pool.Add(texts.back());
  ASSERT_EQ(pool.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(pool.Get(static_cast<uint32_t>(i)), texts[i]) << i;
  // A walk from any id gives the same texts, across the chunks the records are kept in.
  for (const uint32_t from : {0u, 1u, 255u, 256u, 767u, 768u, 19000u}) {
    uint32_t next = from;
    pool.Visit(from, static_cast<uint32_t>(texts.size()), [&](uint32_t id, TextView text) {
      ASSERT_EQ(id, next++);
      ASSERT_EQ(text, texts[id]) << id;
    });
    EXPECT_EQ(next, texts.size());
  }
}

// Empty texts first, before any text has made a block, and after a long text that has one of its own.
TEST(StringPool, EmptyTextsBeforeAnyBlock) {
  for (const size_t first : {size_t{0}, size_t{400000}}) {
    StringPool pool;
    if (first > 0) pool.Add(Text(first, u'x'));
    const uint32_t empty = pool.Add(TextView());
    const uint32_t again = pool.Add(TextView());
    const uint32_t word = pool.Add(u"東京");
    EXPECT_TRUE(pool.Get(empty).empty());
    EXPECT_TRUE(pool.Get(again).empty());
    EXPECT_EQ(pool.Get(word), u"東京");
    std::vector<Text> walked;
    pool.Visit(0, static_cast<uint32_t>(pool.size()), [&](uint32_t, TextView text) { walked.emplace_back(text); });
    EXPECT_EQ(walked.back(), u"東京");
    EXPECT_TRUE(walked[empty].empty());
  }
}

}  // namespace
}  // namespace tavrin::engine
