// The rows of sheetData read straight from the bytes against the same rows read through parser events: for the
// shapes writers produce the direct reader takes every row, for anything else it hands the row to the events; either
// way the cells (or the error) are those of the events alone and of expat alone, however the bytes are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/shared_strings_part.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/styles_part.h"
#include "engine/xml/xml_scanner.h"

namespace tavrin::engine {
namespace {

// Runs small worksheets, built as strings, through three readers and compares the results as text.
// Sheet wraps a case's rows in a worksheet, and Dump parses that into a fresh Book with one reader
// selected, returning either the cells or the error. ExpectOneDump takes expat's text as the
// reference for the other two readers, and the parameterized tests then run the direct reader once
// more to look at its row counters. The reader is selected by switches that live outside the Book,
// so Dump has to set them before parsing and put them back afterwards.
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Each value stands for one setting of the two switches in Dump: Direct has the scanner and direct
// rows on, Events has the scanner on and direct rows off, and Expat has both off.
enum class Path { Direct, Events, Expat };

// Errors come back as text rather than as exceptions, so a malformed sheet is compared in the same
// way as a good one. When `paths` is given, the caller can read its counters after the call even
// if parsing failed.
std::string Dump(const std::string& xml, Path path, size_t chunk, SheetPaths* paths = nullptr) {
  SetXmlScannerEnabled(path != Path::Expat);
  SetSheetRowsDirect(path == Path::Direct);
  // Declared outside the try block because the Book is gone by the time the switches are put back
  // and the text is returned.
  std::string out;
  try {
    Book book;
    const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
    // The table is parsed into the same Book that the sheet fills, and before it, since a cell
    // with t="s" names its string by index: <v>0</v> means 共有 and <v>1</v> means second.
    const SharedStrings strings = ParseSharedStrings(
        std::string("<sst xmlns=\"") + kMain + "\"><si><t>共有</t></si><si><t>second</t></si></sst>", book);
    // Two cell formats are enough for the cases: s="1" selects the second one, the built-in date
    // format 14, so a number such as 43485 is read under a date style. An index like s="12345"
    // lies past the end of this list.
    const DateStyles styles = DateStyles::Parse(
        std::string("<styleSheet xmlns=\"") + kMain +
        "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs>"
        "</styleSheet>");
    ParseSheetPart(xml, SheetContext{book, sheet, strings, styles, false}, paths, chunk);
    book.Finish();
    out = DumpCells(book);
  } catch (const std::exception& e) {
    // Only the message is kept. Cells stored before the failure are not part of the text, so
    // readers that stop at different points still agree if their messages do.
    out = std::string("error: ") + e.what();
  }
  // Reached after success and after a caught error alike, so the choice made here does not leak
  // into the next call or into other tests of the same process.
  SetXmlScannerEnabled(true);
  SetSheetRowsDirect(true);
  return out;
}

// A worksheet around rows: the default namespace, or prefix "x" with "x14ac", "a" and "b" (one URI) declared.
std::string Sheet(const std::string& rows, bool prefixed = false) {
  // With the prefix there is no default namespace, so the rows passed in must write x:row, x:c and
  // so on to belong to the main namespace. This form also puts an element after sheetData, which
  // makes the reader carry on past the rows.
  if (prefixed) {
    return std::string("<x:worksheet xmlns:x=\"") + kMain +
           "\" xmlns:x14ac=\"urn:ac\" xmlns:a=\"urn:ab\" xmlns:b=\"urn:ab\"><x:sheetData>" + rows +
           "</x:sheetData><x:pageMargins left=\"0.7\"/></x:worksheet>";
  }
  return std::string("<worksheet xmlns=\"") + kMain +
         "\" xmlns:x14ac=\"urn:ac\" xmlns:a=\"urn:ab\" xmlns:b=\"urn:ab\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// The mark itself is dropped too: cutting <v>1</v> at "</v>" ends the text right after the 1. If
// the mark does not occur, find gives npos and the whole text comes back uncut.
std::string CutAt(const std::string& xml, const char* mark) { return xml.substr(0, xml.find(mark)); }

struct Case {
  // Becomes part of the test's name, so it may hold only ASCII letters, digits and underscores and
  // must be unique within its list.
  const char* name;
  std::string xml;
};

// Every path and every cut gives the dump of expat alone.
void ExpectOneDump(const Case& c) {
  const std::string reference = Dump(c.xml, Path::Expat, 0);
  // Chunks of one byte put a cut between every two bytes, and so inside tags, references and
  // multi-byte characters; 5 and 64 move the cuts to other places.
  for (const size_t chunk : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
    EXPECT_EQ(Dump(c.xml, Path::Direct, chunk), reference) << "direct, chunks of " << chunk;
    EXPECT_EQ(Dump(c.xml, Path::Events, chunk), reference) << "events, chunks of " << chunk;
  }
}

// Shapes in which the direct reader must take every row, odd spellings and out-of-range references
// included. No expected cells are written down, because expat's dump supplies them; a new case
// needs only a name and its XML.
std::vector<Case> Taken() {
  // Several values sit on a boundary. 9007199254740993 is 2^53 + 1, which a double cannot hold
  // exactly. XFE is column 16385 and 1048577 a row number, each one past the sheet's limit.
  // &#55295; and &#57344; are U+D7FF and U+E000, the neighbours of the surrogate range, and
  // &#65536; is the first character beyond the basic plane. The runs a_x00 and 0D_b hold a
  // complete _x000D_ escape only once they are joined.
  return {
      {"openpyxl_inline_strings_and_numbers",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#26481;&#20140;&#37117;&#12288;x</t></is></c>"
             "<c r=\"B1\" s=\"1\" t=\"n\"><v>43485</v></c><c r=\"C1\" t=\"n\"><v>1568770.61</v></c></row>")},
      {"excel_rows_with_prefixed_attributes",
       Sheet("<row r=\"1\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
             "<c r=\"B1\" t=\"b\"><v>1</v></c><c r=\"C1\" t=\"e\"><v>#N/A</v></c></row>")},
      {"prefixed_elements", Sheet("<x:row r=\"2\"><x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>前</x:t></x:is></x:c>"
                                  "<x:c r=\"B2\"><x:v>2</x:v></x:c></x:row>",
                                  true)},
      {"formulas_with_and_without_cached_values",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">\"a\"&amp;B1&lt;&gt;1</f>"
             "<v>a&amp;b</v></c><c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"C1\"><f>1+1</f></c>"
             "<c r=\"D1\" t=\"d\"><v>2024-01-05T09:05:00</v></c></row>")},
      {"rich_text_runs_and_phonetics",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/><rFont val=\"ＭＳ 明朝\"/>"
             "</rPr><t>太字</t></r><r><t xml:space=\"preserve\"> と普通 </t></r>"
             "<rPh sb=\"0\" eb=\"2\"><t>フトジ</t></rPh><phoneticPr fontId=\"1\"/></is></c></row>")},
      {"a_plain_string_then_runs_and_spaced_end_tags",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t><r><t>b</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>"
             "<t>c</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>d</t ></is ></c ><c r=\"C1\"><v>1</v ></c></row>")},
      {"escapes_across_runs_and_references",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>a_x00</t></r><r><t>0D_b</t></r></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>&#95;x0041_ _x005F_x0041_ snake_case</t></is></c></row>")},
      {"pretty_printed_with_line_ends",
       Sheet("\r\n  <row r=\"1\">\r\n    <c r=\"A1\" t=\"inlineStr\">\n      <is>\n"
             "        <t>one\r\ntwo\rthree&#13;</t>\n      </is>\n    </c >\n  </row >\n")},
      {"empty_rows_cells_values_and_inline_strings",
       Sheet("<row r=\"1\"/><row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\"><v/></c><c r=\"C2\" t=\"inlineStr\"/>"
             "<c r=\"D2\" t=\"inlineStr\"><is/></c><c r=\"E2\" t=\"inlineStr\"><is><t/></is></c>"
             "<c r=\"F2\"><v>6</v></c></row>")},
      {"rows_and_cells_without_references",
       Sheet("<row><c><v>1</v></c><c><v>2</v></c></row><row r=\"4\"><c r=\"C4\"><v>3</v></c><c><v>4</v></c></row>"
             "<row><c r=\"0\" t=\"str\"><v>bare</v></c><c r=\"XFE5\"><v>5</v></c><c><v>6</v></c></row>"
             "<row r=\"1048577\"><c><v>7</v></c></row><row><c><v>8</v></c></row>")},
      {"quotes_and_spaces_around_equals",
       Sheet("<row r = '1' ><c r='A1' t = \"inlineStr\" ><is><t>q</t></is></c><c\n r=\"B1\"\ts=\"1\"><v> 7 </v></c>"
             "</row>")},
      {"non_ascii_text_and_characters_beyond_the_basic_plane",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ｶﾀｶﾅ１２３ é \xF0\x9F\x98\x80 &#128512;&#x1F600;</t>"
             "</is></c><c r=\"B1\" t=\"str\"><v>値&#x3042;</v></c></row>")},
      {"brackets_and_greater_than_in_text",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>] ]] ]>a]] > x]</t></is></c></row>")},
      {"an_inline_cell_with_both_a_value_and_a_string",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><v>v</v><is><t>is</t></is></c>"
             "<c r=\"B1\" t=\"str\"><is><t>is</t></is><v>v</v></c><c r=\"C1\"><v>1</v><v>2</v></c></row>")},
      {"cell_tags_spelled_in_any_order_and_out_of_the_usual",
       Sheet("<row r=\"1\"><c t=\"n\" s=\"1\" r=\"A1\"><v>1</v></c><c s=\"0001\" r=\"B1\"><v>2</v></c>"
             "<c r=\"c1\" s=\"12345\"><v>3</v></c><c r=\"$D$1\"><v>4</v></c><c r=\"AAAA1\"><v>5</v></c>"
             "<c r=\"XFD1\" t=\"b\"><v>1</v></c><c r=\"E0\"><v>6</v></c><c r=\"F01\" t='n' s=\"1\"><v>7</v></c>"
             "<c r=\"G1\" s=\" 1 \"><v>8</v></c><c r=\"\"><v>9</v></c><c r=\"H1\" s=\"1\"/><c  r=\"I1\"><v>10</v></c>"
             "<c r=\"J1\" s=\"x\" t=\"\"><v>11</v></c></row><row r=\"2\"/><row r=\"003\"><c><v>12</v></c></row>"
             "<row r=\"4\" spans=\"1:2\"><c r=\"A4\" cm=\"1\"><v>13</v></c></row>"
             "<row r=\"5\"><c r=\"A5\"><v>14</v></c><c r=\"XFE5\"><v>15</v></c><c><v>16</v></c></row>")},
      {"numbers_plain_and_not",
       Sheet("<row r=\"1\"><c r=\"A1\"><v>-0</v></c><c r=\"B1\"><v>007.50</v></c><c r=\"C1\"><v>1E3</v></c>"
             "<c r=\"D1\"><v>9007199254740993</v></c><c r=\"E1\"><v>0.1234567890123456789</v></c>"
             "<c r=\"F1\"><v>+2</v></c><c r=\"G1\"><v>1.</v></c><c r=\"H1\"><v>-.5</v></c><c r=\"I1\"><v>x</v></c>"
             "<c r=\"J1\"><v>2.675</v></c></row>")},
      {"references_of_five_digits_and_others",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#00065;&#00095;x0041_&#55295;&#57344;&#65533;"
             "&#65536;&#12354;&#1234;&#x3042;&#012354;&#9;</t></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>&#95;x0042&#95;</t></is></c>"
             "<c r=\"C1\" t=\"inlineStr\"><is><t>&amp;#12354;&#1235;</t></is></c></row>")},
  };
}

// Sheets with at least one row that the direct reader must leave to the events. Some are valid but
// unusual, the rest are errors whose message has to match expat's.
std::vector<Case> HandedBack() {
  // Two cases guard the state carried between readers: in one, A1 is already read when B1 makes
  // the row go back, so its text must not be stored twice or lost; in the other, a row without a
  // number follows row 5, whose number the events read. Among the errors, a:x and b:x are the same
  // attribute because both prefixes name urn:ab, &#55296; is U+D800, the first surrogate, and
  // \xE3\x81 is a three-byte character without its last byte.
  return {
      {"references_and_white_space_in_attribute_values",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"&#115;tr\"><v>x</v></c><c r=\"B1\t\"><v>2</v></c></row>")},
      {"an_unknown_element_in_a_cell", Sheet("<row r=\"1\"><c r=\"A1\"><extLst/><v>1</v></c></row>")},
      {"a_cell_given_up_half_way_through_its_row",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is></c><c r=\"B1\"><v>1</v><x/></c></row>"
             "<row><c><v>next</v></c></row>")},
      {"a_row_without_number_after_one_handed_back",
       Sheet("<row r=\"5\"><c><extLst/><v>1</v></c></row><row><c><v>2</v></c></row>")},
      {"an_element_in_text", Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a<b/>c</t></is></c></row>")},
      {"text_between_cells", Sheet("<row r=\"1\">x<c r=\"A1\"><v>1</v></c></row>")},
      {"an_element_of_another_namespace",
       Sheet("<row r=\"1\"><y:c xmlns:y=\"urn:y\" r=\"A1\"><y:v>1</y:v></y:c><c r=\"B1\"><v>2</v></c></row>")},
      {"more_attributes_than_any_cell_has",
       Sheet("<row r=\"1\"><c r=\"A1\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\">"
             "<v>1</v></c></row>")},
      {"run_properties_with_content",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><rFont val=\"x\">y</rFont></rPr><t>z</t></r></is>"
             "</c></row>")},
      // Not well-formed, or not namespace-well-formed: the events give up and expat gives the error.
      {"one_namespace_by_two_prefixes_twice", Sheet("<row r=\"1\"><c r=\"A1\" a:x=\"1\" b:x=\"2\"><v>1</v></c></row>")},
      {"a_prefixed_attribute_whose_local_part_is_no_name",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:2space=\"preserve\">x</t></is></c></row>")},
      {"an_undeclared_prefix", Sheet("<row r=\"1\"><c r=\"A1\" u:x=\"1\"><v>1</v></c></row>")},
      {"a_duplicate_attribute", Sheet("<row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row>")},
      {"cdata_end_in_text", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a]]>b</v></c></row>")},
      {"a_reference_to_a_surrogate",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#55296;</t></is></c></row>")},
      {"a_reference_to_no_character",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&#65534;</t></is></c></row>")},
      {"a_control_character", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\x01</v></c></row>")},
      {"an_unknown_entity", Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>")},
      {"bad_utf8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\xE3\x81</t></is></c></row>")},
      {"mismatched_end_tag", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>")},
      {"a_comment_in_a_row", Sheet("<row r=\"1\"><!-- x --><c r=\"A1\"><v>1</v></c></row>")},
      {"a_part_cut_off_in_a_row", CutAt(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "</v>")},
  };
}

// A separate fixture from RowsHandedBack because the two lists make opposite demands on the row
// counters.
class RowsTaken : public ::testing::TestWithParam<Case> {};

TEST_P(RowsTaken, StraightFromTheBytesWithTheCellsOfTheEvents) {
  ExpectOneDump(GetParam());
  SheetPaths paths;
  // A separate run, since ExpectOneDump collects no counters; its text is ignored here because it
  // has already been compared.
  Dump(GetParam().xml, Path::Direct, 0, &paths);
  // Without this, a sheet in which no row was counted at all would pass the next expectation.
  EXPECT_GT(paths.rowsDirect, 0u);
  EXPECT_EQ(paths.rowsByEvents, 0u);
}

// The generator turns each case's name into the test's suffix, so a failure names the shape and
// not just an index.
INSTANTIATE_TEST_SUITE_P(Shapes, RowsTaken, ::testing::ValuesIn(Taken()),
                         [](const auto& info) { return std::string(info.param.name); });

class RowsHandedBack : public ::testing::TestWithParam<Case> {};

TEST_P(RowsHandedBack, ToTheEventsWithTheSameCellsOrError) {
  ExpectOneDump(GetParam());
  SheetPaths paths;
  Dump(GetParam().xml, Path::Direct, 0, &paths);
  // One such row is enough. Other rows of the same sheet may still be read directly, so rowsDirect
  // is left open. The malformed cases need the counter to be filled in before the error is thrown.
  EXPECT_GT(paths.rowsByEvents, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RowsHandedBack, ::testing::ValuesIn(HandedBack()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin::engine
