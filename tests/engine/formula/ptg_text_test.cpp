// The decompiler of parsed formula tokens on tokens built by hand, where the fixtures cannot reach: the field
// widths of BIFF5 and BIFF12, the offsets of shared formulas, the tokens that add nothing to the text, and tokens
// that are cut short, unknown or hostile, which give no text (the cell shows its value) and never read past them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/formula/ptg_text.h"

namespace tavrin::engine::formula {
namespace {

class Links final : public FormulaLinks {
 public:
  SheetsOf Sheets(uint32_t index, Text& out) const override {
    if (index == 1) return SheetsOf::Deleted;
    if (index != 0) return SheetsOf::Unknown;
    out += u"'Q 1'!";
    return SheetsOf::Named;
  }
  // BIFF5 names sheets by first and last tab in the token itself, so this is asked instead of
  // Sheets; only tab 0 alone has a name.
  bool SheetsByTab(uint16_t first, uint16_t last, Text& out) const override {
    if (first != 0 || last != 0) return false;
    out += u"S!";
    return true;
  }
  bool Name(uint32_t index, Text& out) const override {
    if (index == 1) out += u"Rate";
    if (index == 2) out += u"_xlfn.IFERROR";
    return index == 1 || index == 2;
  }
  bool ExternalName(uint32_t link, uint32_t index, Text& out) const override {
    if (link != 0 || index != 1) return false;
    out += u"EDATE";
    return true;
  }
  // Widening each byte is enough because the 8-bit strings in these cases are ASCII.
  void Decode(ByteView bytes, Text& out) const override {
    for (const uint8_t b : bytes) out += static_cast<char16_t>(b);
  }
};

// One token stream and the text it must give. extra holds the bytes stored after the tokens, from
// which array constants take their values.
struct Case {
  const char* name;
  TokenWidth width;
  // When set, the references in tokens are offsets from row and column rather than fixed
  // positions.
  bool shared;
  // Counted from 0, so row 4 and column 1 mean B5. Only the shared cases set them to anything but
  // 0.
  int32_t row, column;
  std::vector<uint8_t> tokens, extra;
  std::optional<std::string> text;
};

// Spells a refusal the same way as the comparison in the test does, so a refused stream matches an
// empty expectation and a mismatch prints readably. No case may therefore expect the literal text
// (none).
std::string Utf8(const std::optional<Text>& t) { return t ? ToUtf8(*t) : "(none)"; }

// Tokens come in postfix order: operands are pushed and an operator joins the texts on top. In the
// precedence case, 1 and 2 are joined by 0x03 to 1+2, 0x05 multiplies that by 3 and must add
// parentheses, and 0x13 negates the product, giving -((1+2)*3). A stream has a text only if
// exactly one value remains at its end.
TEST(PtgText, TokensOfEveryWidthGiveTheApplicationsText) {
  using W = TokenWidth;
  // Multi-byte fields are little-endian, and the top two bits of a BIFF8 column field mark a
  // relative row and column. In the shared case at B5, FF FF FF C0 means one row up and one column
  // left, both relative: A4. Then 02 00 01 80 means two rows down with only the row relative, so
  // the column stays fixed: $B7. In BIFF12 at row 10, column 10, offsets of -2 and -1 give J9.
  const Case cases[] = {
      // BIFF8: ptgRef row 2, column B relative; ptgInt 3; ptgMul.
      {"biff8 reference times integer",
       W::Biff8,
       false,
       0,
       0,
       {0x24, 0x01, 0x00, 0x01, 0xC0, 0x1E, 0x03, 0x00, 0x05},
       {},
       "B2*3"},
      {"biff8 absolute area",
       W::Biff8,
       false,
       0,
       0,
       {0x25, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},
       {},
       "$A$1:$B$5"},
      {"attrSum and attrSpace before an operator",
       W::Biff8,
       false,
       0,
       0,
       {0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0x19, 0x10,
        0x00, 0x00, 0x1E, 0x01, 0x00, 0x19, 0x40, 0x00, 0x01, 0x03},
       {},
       "SUM(A1:A2) +1"},
      {"attrChoose's jump table and attrGoto are skipped",
       W::Biff8,
       false,
       0,
       0,
       {0x1E, 0x02, 0x00, 0x19, 0x04, 0x01, 0x00, 0x08, 0x00, 0x0C, 0x00, 0x1E, 0x07, 0x00, 0x19,
        0x08, 0x02, 0x00, 0x1E, 0x08, 0x00, 0x19, 0x08, 0x00, 0x00, 0x42, 0x03, 0x64, 0x00},
       {},
       "CHOOSE(2,7,8)"},
      {"ptgMemFunc wraps its expression",
       W::Biff8,
       false,
       0,
       0,
       {0x29, 0x05, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0},
       {},
       "'Q 1'!A1"},
      {"a deleted sheet and a deleted cell",
       W::Biff8,
       false,
       0,
       0,
       {0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x03},
       {},
       "#REF!A1+#REF!"},
      {"string with quotes, then a newer function by name",
       W::Biff8,
       false,
       0,
       0,
       {0x23, 0x02, 0x00, 0x00, 0x00, 0x17, 0x03, 0x00, 'a', '"', 'b', 0x1C, 0x2A, 0x42, 0x03, 0xFF, 0x00},
       {},
       "IFERROR(\"a\"\"b\",#N/A)"},
      {"add-in function through ptgNameX",
       W::Biff8,
       false,
       0,
       0,
       {0x39, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1E, 0x01, 0x00, 0x42, 0x02, 0xFF, 0x00},
       {},
       "EDATE(1)"},
      {"array constant from the extra data",
       W::Biff8,
       false,
       0,
       0,
       {0x60, 0, 0, 0, 0, 0, 0, 0},
       {0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0,    0,    0xF0, 0x3F, 0x02, 0x01, 0x00, 0x00, 'x', 0x04,
        0x01, 0,    0,    0,    0, 0, 0, 0, 0x10, 0x07, 0,    0,    0,    0,    0,    0,    0},
       "{1,\"x\";TRUE,#DIV/0!}"},
      {"shared formula: offsets from the cell, wrapping the grid",
       W::Biff8,
       true,
       4,
       1,
       {0x4C, 0xFF, 0xFF, 0xFF, 0xC0, 0x4C, 0x02, 0x00, 0x01, 0x80, 0x03},
       {},
       "A4+$B7"},
      {"precedence restored where no ptgParen stands",
       W::Biff8,
       false,
       0,
       0,
       {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00, 0x03, 0x1E, 0x03, 0x00, 0x05, 0x13},
       {},
       "-((1+2)*3)"},
      {"a union as an argument keeps its parentheses",
       W::Biff8,
       false,
       0,
       0,
       {0x24, 0, 0, 0, 0xC0, 0x24, 0, 0, 1, 0xC0, 0x10, 0x22, 0x01, 0x04, 0x00},
       {},
       "SUM((A1,B1))"},
      {"whole columns and rows",
       W::Biff8,
       false,
       0,
       0,
       {0x25, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xC0, 0x01, 0xC0, 0x25, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00,
        0x10},
       {},
       "A:B,$2:$2"},
      // BIFF12: four-byte rows, two-byte columns with the flags, two-byte string counts, four-byte name indices.
      {"biff12 reference past BIFF8's grid",
       W::Biff12,
       false,
       0,
       0,
       {0x24, 0x9F, 0x86, 0x01, 0x00, 0xE7, 0xC3},
       {},
       "ALL100000"},
      {"biff12 string and name",
       W::Biff12,
       false,
       0,
       0,
       {0x17, 0x02, 0x00, 'h', 0, 'i', 0, 0x23, 0x01, 0x00, 0x00, 0x00, 0x08},
       {},
       "\"hi\"&Rate"},
      {"biff12 shared offsets", W::Biff12, true, 10, 10, {0x2C, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}, "J9"},
      {"biff12 array constant",
       W::Biff12,
       false,
       0,
       0,
       {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0x01, 0x01, 0x01, 0x00, 'z', 0x00},
       "{TRUE,\"z\"}"},
      // BIFF5: a row with the flags in its high bits and a one-byte column; 8-bit strings; sheets by tab.
      {"biff5 reference and string",
       W::Biff5,
       false,
       0,
       0,
       {0x24, 0x02, 0xC0, 0x03, 0x17, 0x02, 'o', 'k', 0x08},
       {},
       "D3&\"ok\""},
      {"biff5 3D reference by tab",
       W::Biff5,
       false,
       0,
       0,
       {0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00},
       {},
       "S!A1"},
      // What gives no text: the cell shows its value.
      {"cut short", W::Biff8, false, 0, 0, {0x24, 0x01, 0x00}, {}, std::nullopt},
      {"an operator without operands", W::Biff8, false, 0, 0, {0x03}, {}, std::nullopt},
      {"two values left", W::Biff8, false, 0, 0, {0x1E, 0x01, 0x00, 0x1E, 0x01, 0x00}, {}, std::nullopt},
      {"unknown token", W::Biff8, false, 0, 0, {0x18, 0x01}, {}, std::nullopt},
      {"more arguments than values",
       W::Biff8,
       false,
       0,
       0,
       {0x1E, 0x01, 0x00, 0x42, 0x1E, 0x04, 0x00},
       {},
       std::nullopt},
      {"a function of no index", W::Biff8, false, 0, 0, {0x21, 0xFE, 0x7F}, {}, std::nullopt},
      {"a name the workbook lacks", W::Biff8, false, 0, 0, {0x23, 0x09, 0x00, 0x00, 0x00}, {}, std::nullopt},
      {"array larger than its extra data",
       W::Biff8,
       false,
       0,
       0,
       {0x20, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0xFF, 0xFF},
       std::nullopt},
      {"a link the workbook does not name",
       W::Biff8,
       false,
       0,
       0,
       {0x3A, 0x05, 0x00, 0x00, 0x00, 0x00, 0xC0},
       {},
       std::nullopt},
      {"ptgExp alone is for the reader", W::Biff8, false, 0, 0, {0x01, 0x00, 0x00, 0x00, 0x00}, {}, std::nullopt},
  };
  const Links links;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arguments follow the order of TokenSource's fields, where row and column sit side by side
    // with the same type, so swapping them would still compile and only the shared cases would
    // notice.
    const auto text = DecompileTokens(TokenSource{c.tokens, c.extra, c.width, c.row, c.column, c.shared}, links);
    EXPECT_EQ(Utf8(text), c.text ? *c.text : "(none)");
  }
}

// However many tokens a hostile record holds, the text stays within the application's length and the work within
// the tokens: a long run of concatenations gives no text rather than a megabyte of it.
TEST(PtgText, HostileTokensAreBounded) {
  // A BIFF8 string token: its id, a length of 255, a flag byte of 0 for 8-bit characters, then the
  // characters themselves.
  std::vector<uint8_t> tokens = {0x17, 0xFF, 0x00};
  tokens.insert(tokens.end(), 255, 'x');
  for (int i = 0; i < 2000; ++i) {
    tokens.insert(tokens.end(), {0x17, 0xFF, 0x00});
    tokens.insert(tokens.end(), 255, 'y');
    // Concatenating after each string keeps at most two values waiting and leaves one at the end,
    // so the stream is well formed and only its length can cause the refusal. Joined in full it
    // would hold 2001 quoted strings of 257 characters and 2000 ampersands, 516,257 characters.
    tokens.push_back(0x08);
  }
  const Links links;
  EXPECT_FALSE(DecompileTokens(TokenSource{tokens, {}, TokenWidth::Biff8, 0, 0, false}, links));
  // Deep nesting: a value pushed for each token and never combined.
  std::vector<uint8_t> deep;
  // Each three-byte token pushes the integer 1, so 5000 values pile up with no operator to join
  // them, and no single text exists to return.
  for (int i = 0; i < 5000; ++i) deep.insert(deep.end(), {0x1E, 0x01, 0x00});
  EXPECT_FALSE(DecompileTokens(TokenSource{deep, {}, TokenWidth::Biff8, 0, 0, false}, links));
}

TEST(PtgText, ExpTokenNamesTheFirstCell) {
  const std::vector<uint8_t> biff8 = {0x01, 0x05, 0x00, 0x02, 0x00};
  const auto a = ExpTokenOf(biff8, TokenWidth::Biff8);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->row, 5);
  EXPECT_EQ(a->column, 2);
  // BIFF12 stores a four-byte row here and no column: 10 27 00 00 is 0x2710, or 10000. That is why
  // only the row is checked below.
  const std::vector<uint8_t> biff12 = {0x01, 0x10, 0x27, 0x00, 0x00};
  const auto b = ExpTokenOf(biff12, TokenWidth::Biff12);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->row, 10000);
  // The right id but one byte after it, too few for a row and a column.
  EXPECT_FALSE(ExpTokenOf(std::vector<uint8_t>{0x01, 0x05}, TokenWidth::Biff8));
  // Long enough, but 0x24 is a cell reference, so the id has to be checked as well as the length.
  EXPECT_FALSE(ExpTokenOf(std::vector<uint8_t>{0x24, 0, 0, 0, 0}, TokenWidth::Biff8));
}

}  // namespace
}  // namespace tavrin::engine::formula
