// RecentParses gives a part's result again only for the very same bytes and parser choice, keeps the last few, and
// never keeps a part whose parse threw or that is past its size.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/xml/recent_parses.h"
#include "engine/xml/xml_scanner.h"

namespace tavrin::engine {
namespace {

struct Counted {
  std::vector<std::string> parsed;  // every part actually parsed, in order
  std::string operator()(std::string_view xml) {
    parsed.emplace_back(xml);
    if (xml == "<throw/>") throw std::runtime_error("bad part");
    return "parsed " + std::string(xml);
  }
};

TEST(RecentParses, OnlyTheSameBytesAndParserAreGivenTheirResultAgain) {
  RecentParses<std::string, 2> recent(16);
  Counted parse;
  const auto get = [&](std::string_view xml) { return recent.Get(xml, [&](std::string_view x) { return parse(x); }); };
  const struct {
    const char* xml;
    bool parsedAgain;
  } steps[] = {
      {"<a/>", true},
      {"<a/>", false},
      {"<a />", true},  // one byte more
      {"<b/>", true},   // two kept: <a/> is the oldest and goes
      {"<a />", false},
      {"<a/>", true},
      {"<0123456789abcd/>", true},  // past 16 bytes: never kept
      {"<0123456789abcd/>", true},
  };
  for (const auto& s : steps) {
    const size_t before = parse.parsed.size();
    EXPECT_EQ(get(s.xml), "parsed " + std::string(s.xml)) << s.xml;
    EXPECT_EQ(parse.parsed.size() - before, s.parsedAgain ? 1u : 0u) << s.xml;
  }
}

TEST(RecentParses, AThrowingPartThrowsEveryTimeAndTheParserChoiceCounts) {
  RecentParses<std::string, 2> recent(64);
  Counted parse;
  const auto get = [&](std::string_view xml) { return recent.Get(xml, [&](std::string_view x) { return parse(x); }); };
  EXPECT_THROW(get("<throw/>"), std::runtime_error);
  EXPECT_THROW(get("<throw/>"), std::runtime_error);
  EXPECT_EQ(parse.parsed.size(), 2u);

  get("<a/>");
  SetXmlScannerEnabled(false);
  get("<a/>");  // expat's read is its own
  SetXmlScannerEnabled(true);
  get("<a/>");
  EXPECT_EQ(parse.parsed.size(), 4u);
}

}  // namespace
}  // namespace tavrin::engine
