// The scanner against expat, the reference: on every document it accepts it must give the handler the same
// events, however the bytes are cut into chunks; and on whatever it does not know or what is not well-formed it
// must give up, so that expat decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {
namespace {

// Events as one string; character data that arrives in several calls is joined, as handlers append it.
class Recorder final : public XmlHandler {
 public:
  void StartElement(const XmlName& name, const char** attrs) override {
    Flush();
    log_ += "<{" + std::string(name.uri) + "}" + std::string(name.local);
    for (const char** a = attrs; a[0] != nullptr; a += 2) {
      std::string n = a[0];
      for (char& c : n) {
        if (c == kXmlNsSeparator) c = '|';
      }
      log_ += " " + n + "=[" + a[1] + "]";
    }
    log_ += ">";
  }
  void EndElement(const XmlName& name) override {
    Flush();
    log_ += "</{" + std::string(name.uri) + "}" + std::string(name.local) + ">";
  }
  void CharacterData(std::string_view text) override { text_.append(text); }
  std::string Joined() {
    Flush();
    return log_;
  }

 private:
  void Flush() {
    if (!text_.empty()) log_ += "\"" + text_ + "\"";
    text_.clear();
  }
  std::string log_, text_;
};

std::string WithExpat(const std::string& xml) {
  Recorder r;
  try {
    XmlStream s(r);
    s.Feed(xml.data(), xml.size());
    s.Finish();
  } catch (const ReadError& e) {
    return std::string("error: ") + e.what();
  }
  return r.Joined();
}

// The events, or "gave up"; chunk 0 feeds the whole document at once.
std::string WithScanner(const std::string& xml, size_t chunk) {
  Recorder r;
  XmlScanner s(r);
  bool ok = true;
  if (chunk == 0) {
    ok = s.Feed(xml.data(), xml.size());
  } else {
    for (size_t at = 0; ok && at < xml.size(); at += chunk)
      ok = s.Feed(xml.data() + at, std::min(chunk, xml.size() - at));
  }
  if (!ok || !s.Finish()) return "gave up";
  return r.Joined();
}

constexpr char kMain[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

struct Case {
  const char* name;
  std::string xml;
};

std::vector<Case> Accepted() {
  const std::string ns = kMain;
  return {
      {"declaration_and_default_namespace",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet " + ns +
           "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
      {"bom_single_quotes_and_lower_case_encoding",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a b='x\"y' c = \"1\" />"},
      {"prefixed_elements_and_attributes",
       "<x:worksheet xmlns:x=\"urn:main\" xmlns:x14ac=\"urn:ac\"><x:row r=\"1\" x14ac:dyDescent=\"0.25\">"
       "<x:c r=\"A1\"/></x:row></x:worksheet>"},
      {"xml_space_and_phonetic_runs",
       "<sst " + ns +
           "><si><r><t xml:space=\"preserve\"> 東京 </t></r><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></si></sst>"},
      {"entities_and_character_references",
       "<a>&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#x3042;&#128512;&#x1F600; &#9;&#10;&#13;</a>"},
      {"references_with_leading_zeros", "<a v=\"&#x000000041;&#0000066;\">&#x0000000043;&#000000068;</a>"},
      {"line_ends_in_text", "<a>one\r\ntwo\rthree\nfour\r\n\r\n</a>"},
      {"white_space_in_attribute_values", "<a v=\"t\tn\nr\rcrlf\r\nref&#13;&#10;&#9;end\" w=\"&lt;&amp;&gt;\"/>"},
      {"brackets_and_greater_than_in_text", "<a>] ]] ]>a]] > x]</a>"},
      {"undeclared_default_namespace", "<a xmlns=\"urn:a\"><b xmlns=\"\"><c/></b><d/></a>"},
      {"prefix_redeclared_inside", "<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\" p:x=\"1\"/><p:c p:x=\"2\"/></p:a>"},
      {"declarations_left_out_of_attributes", "<a xmlns=\"urn:a\" xmlns:q=\"urn:q\" k=\"v\" q:k=\"w\"/>"},
      {"space_before_end_tag_close_and_after_root", "<a><b></b ></a \n>\n \t"},
      {"non_ascii_everywhere", "<a v=\"ｶﾀｶﾅ全角１２３\u00e9\">漢字 Ǆ \xF0\x9F\x98\x80 \xC2\x85</a>"},
      {"names_with_digits_dots_and_dashes", "<a.b-c_1 d.e-f_2=\"v\"/>"},
      {"empty_document_element_after_white_space", "  \n<a/>"},
      {"many_attributes",
       "<a a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\" a9=\"9\" a10=\"10\" "
       "a11=\"11\" a12=\"12\" a13=\"13\" a14=\"14\" a15=\"15\" a16=\"16\" a17=\"17\" a18=\"18\"/>"},
  };
}

class ScannerAccepts : public ::testing::TestWithParam<Case> {};

TEST_P(ScannerAccepts, TheSameEventsAsExpatInAnyChunks) {
  const std::string& xml = GetParam().xml;
  const std::string reference = WithExpat(xml);
  ASSERT_EQ(reference.rfind("error", 0), std::string::npos) << reference;
  for (const size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
    EXPECT_EQ(WithScanner(xml, chunk), reference) << "chunks of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, ScannerAccepts, ::testing::ValuesIn(Accepted()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<Case> LeftToExpat() {
  return {
      // What the scanner does not know, although it is good XML.
      {"document_type", "<!DOCTYPE a><a/>"},
      {"comment", "<a><!-- x --></a>"},
      {"cdata", "<a><![CDATA[x]]></a>"},
      {"processing_instruction", "<a><?pi x?></a>"},
      {"other_encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>"},
      {"version_1_1", "<?xml version=\"1.1\"?><a/>"},
      {"non_ascii_name", "<名前/>"},
      {"utf16_bom", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
      // What is not well-formed.
      {"undefined_entity", "<a>&nbsp;</a>"},
      {"bare_ampersand", "<a>a & b</a>"},
      {"invalid_utf8", "<a>\xE6\x9D</a>"},
      {"overlong_utf8", "<a>\xC0\xAF</a>"},
      {"surrogate_in_utf8", "<a>\xED\xA0\x80</a>"},
      {"noncharacter_fffe", "<a>\xEF\xBF\xBE</a>"},
      {"control_character", "<a>\x01</a>"},
      {"reference_to_nul", "<a>&#0;</a>"},
      {"reference_to_surrogate", "<a>&#xD800;</a>"},
      {"reference_beyond_unicode", "<a>&#x110000;</a>"},
      {"capital_x_reference", "<a>&#X41;</a>"},
      {"empty_character_reference", "<a>&#;</a>"},
      {"reference_without_end", "<a>&#x41</a>"},
      {"cdata_end_in_text", "<a>]]></a>"},
      {"mismatched_end_tag", "<a><b></a></b>"},
      {"unbound_element_prefix", "<p:a/>"},
      {"unbound_attribute_prefix", "<a p:x=\"1\"/>"},
      {"duplicate_attribute", "<a x=\"1\" x=\"2\"/>"},
      {"attribute_local_part_not_a_name", "<a xmlns:p=\"urn:p\" p:2x=\"1\"/>"},
      {"element_local_part_not_a_name", "<p:-a xmlns:p=\"urn:p\"/>"},
      {"declared_prefix_not_a_name", "<a xmlns:2p=\"urn:p\"/>"},
      {"duplicate_through_two_prefixes", "<a xmlns:p=\"urn:1\" xmlns:q=\"urn:1\" p:x=\"1\" q:x=\"2\"/>"},
      {"empty_prefixed_namespace", "<a xmlns:p=\"\"/>"},
      {"attributes_not_apart", "<a x=\"1\"y=\"2\"/>"},
      {"unquoted_attribute", "<a x=1/>"},
      {"less_than_in_attribute", "<a x=\"<\"/>"},
      {"text_before_root", "x<a/>"},
      {"text_after_root", "<a/>x"},
      {"second_root", "<a/><b/>"},
      {"unclosed_root", "<a><b/>"},
      {"truncated_tag", "<a><b x=\"1"},
      {"no_root", " \n "},
      {"declaration_not_at_start", " <?xml version=\"1.0\"?><a/>"},
  };
}

class ScannerGivesUp : public ::testing::TestWithParam<Case> {};

TEST_P(ScannerGivesUp, AndLeavesTheDocumentToExpat) {
  const std::string& xml = GetParam().xml;
  for (const size_t chunk : {size_t{0}, size_t{1}, size_t{5}}) {
    EXPECT_EQ(WithScanner(xml, chunk), "gave up") << "chunks of " << chunk << "; expat: " << WithExpat(xml);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, ScannerGivesUp, ::testing::ValuesIn(LeftToExpat()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlScanner, GivesUpOnATokenThatNeverEnds) {
  // Gathering an endless tag again with every chunk would take time in the square of its size.
  Recorder r;
  XmlScanner s(r);
  ASSERT_TRUE(s.Feed("<a x=\"", 6));
  const std::string chunk(1 << 16, 'y');
  bool ok = true;
  for (int i = 0; ok && i < 32; ++i) ok = s.Feed(chunk.data(), chunk.size());
  EXPECT_FALSE(ok);
}

TEST(XmlScanner, LongTextReachesTheHandlerAsItArrives) {
  Recorder r;
  XmlScanner s(r);
  const std::string start = "<a>", end = "</a>";
  const std::string chunk(1 << 16, 'y');
  ASSERT_TRUE(s.Feed(start.data(), start.size()));
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(s.Feed(chunk.data(), chunk.size()));
  ASSERT_TRUE(s.Feed(end.data(), end.size()));
  ASSERT_TRUE(s.Finish());
  EXPECT_EQ(r.Joined().size(), std::string("<{}a>\"\"</{}a>").size() + 32 * chunk.size());
}

}  // namespace
}  // namespace tavrin::engine
