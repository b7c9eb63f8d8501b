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
// At </stop> it throws XmlDone or calls Stop, as told; at <halt> it calls Stop, and tells the end of a halt.
struct Made {
  int handlers = 0;
  bool stopWithoutThrow = false;
};
class Names final : public XmlHandler {
 public:
  explicit Names(Made& made) : stopWithoutThrow_(made.stopWithoutThrow) { ++made.handlers; }
  void StartElement(const XmlName& name, const char**) override {
    names_ += std::string(name.local) + " ";
    if (name.local == "halt") Stop();
  }
  void EndElement(const XmlName& name) override {
    if (name.local == "halt") names_ += "/halt ";
    if (name.local != "stop") return;
    if (stopWithoutThrow_) {
      Stop();
    } else {
      throw XmlDone{};
    }
  }
  void CharacterData(std::string_view data) override { names_ += "'" + std::string(data) + "' "; }
  std::string Take() { return names_; }

 private:
  std::string names_;
  const bool stopWithoutThrow_;
};

struct Result {
  std::string names;
  int handlers = 0;
  size_t fedBytes = 0;  // what the source handed out, over every parser
};

Result Parse(const std::string& xml, size_t chunk, bool stopWithoutThrow = false) {
  Result r;
  Made made;
  made.stopWithoutThrow = stopWithoutThrow;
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

TEST_P(ParseXmlTest, XmlDoneOrAStopEndsTheParseButTheSourceIsReadToItsEnd) {
  // After the stop the bytes are not even well-formed: they are passed over, yet still taken from the source, and
  // no event follows the stop, not even the end of the element it was made in.
  const std::string junk = "<<<" + std::string(64, 'z');
  const struct {
    std::string xml, names;
  } cases[] = {
      {"<a><stop/><b/></a>" + junk, "a stop "},
      {"<a><stop><c/></stop>more<b/></a>" + junk, "a stop c "},
      {"<a><halt/><b/></a>" + junk, "a halt "},
      {"<a><halt><c/></halt><b/></a>" + junk, "a halt "},
  };
  for (const auto& c : cases) {
    for (const bool scanner : {true, false}) {
      for (const bool stopWithoutThrow : {false, true}) {
        SetXmlScannerEnabled(scanner);
        const Result r = Parse(c.xml, GetParam(), stopWithoutThrow);
        EXPECT_EQ(r.names, c.names) << c.xml << " scanner " << scanner << " stop " << stopWithoutThrow;
        EXPECT_EQ(r.handlers, 1) << c.xml << " scanner " << scanner;
        EXPECT_EQ(r.fedBytes, c.xml.size()) << c.xml << " scanner " << scanner;
      }
    }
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
