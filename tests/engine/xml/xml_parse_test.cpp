// ParseXml, the one read of a part that every reader uses: the scanner first, then expat from the start with a
// fresh handler when the scanner gives up; a handler's XmlDone ends the parse but not the reading of the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/read_error.h"
#include "engine/xml/xml_parse.h"

namespace tavrin::engine {
namespace {

// Counts the handlers made, names the elements each saw, and stops at <stop/> when told to.
struct Made {
  int handlers = 0;
};
class Names final : public XmlHandler {
 public:
  explicit Names(Made& made) { ++made.handlers; }
  void StartElement(const XmlName& name, const char**) override { names_ += std::string(name.local) + " "; }
  void EndElement(const XmlName& name) override {
    if (name.local == "stop") throw XmlDone{};
  }
  void CharacterData(std::string_view data) override { names_ += "'" + std::string(data) + "' "; }
  std::string Take() { return names_; }

 private:
  std::string names_;
};

struct Result {
  std::string names;
  int handlers = 0;
  size_t fedBytes = 0;  // what the source handed out, over every parser
};

Result Parse(const std::string& xml, size_t chunk) {
  Result r;
  Made made;
  const XmlBytes bytes{xml, chunk};
  r.names = ParseXml<Names>(
      [&](const auto& feed) {
        bytes([&](const char* data, size_t size) {
          r.fedBytes += size;
          feed(data, size);
        });
      },
      [](Names& h) { return h.Take(); }, made);
  r.handlers = made.handlers;
  return r;
}

class ParseXmlTest : public ::testing::TestWithParam<size_t> {
 protected:
  void TearDown() override { SetXmlScannerEnabled(true); }
};

TEST_P(ParseXmlTest, TheScannerAloneReadsWhatItKnows) {
  const std::string xml = "<a><b>x</b><c/></a>";
  const Result r = Parse(xml, GetParam());
  EXPECT_EQ(r.names, "a b 'x' c ");
  EXPECT_EQ(r.handlers, 1);
  EXPECT_EQ(r.fedBytes, xml.size());
}

TEST_P(ParseXmlTest, WhatTheScannerGivesUpOnIsReadAgainByExpatIntoAFreshHandler) {
  // A comment after some elements: the scanner has already reported <a> and <b> when it gives up.
  const std::string xml = "<a><b/><!-- c --><d>y</d></a>";
  const Result r = Parse(xml, GetParam());
  EXPECT_EQ(r.names, "a b d 'y' ");
  EXPECT_EQ(r.handlers, 2);
  EXPECT_EQ(r.fedBytes, 2 * xml.size());
}

TEST_P(ParseXmlTest, XmlDoneEndsTheParseButTheSourceIsReadToItsEnd) {
  // After </stop> the bytes are not even well-formed: they are passed over, yet still taken from the source.
  const std::string xml = "<a><stop/><b/></a><<<" + std::string(64, 'z');
  for (const bool scanner : {true, false}) {
    SetXmlScannerEnabled(scanner);
    const Result r = Parse(xml, GetParam());
    EXPECT_EQ(r.names, "a stop ") << scanner;
    EXPECT_EQ(r.handlers, 1) << scanner;
    EXPECT_EQ(r.fedBytes, xml.size()) << scanner;
  }
}

TEST_P(ParseXmlTest, ABrokenDocumentGetsExpatsError) {
  for (const bool scanner : {true, false}) {
    SetXmlScannerEnabled(scanner);
    try {
      Parse("<a><b></a>", GetParam());
      ADD_FAILURE() << "no error, scanner " << scanner;
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("malformed XML: mismatched tag at line 1"), std::string::npos) << e.what();
    }
  }
}

TEST_P(ParseXmlTest, WithTheScannerOffExpatReadsAlone) {
  SetXmlScannerEnabled(false);
  const std::string xml = "<a><b>x</b></a>";
  const Result r = Parse(xml, GetParam());
  EXPECT_EQ(r.names, "a b 'x' ");
  EXPECT_EQ(r.handlers, 1);
  EXPECT_EQ(r.fedBytes, xml.size());
}

INSTANTIATE_TEST_SUITE_P(Chunks, ParseXmlTest, ::testing::Values(size_t{0}, size_t{1}, size_t{3}));

}  // namespace
}  // namespace tavrin::engine
