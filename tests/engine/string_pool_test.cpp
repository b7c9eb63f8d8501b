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
}

}  // namespace
}  // namespace tavrin::engine
