// The output formats: one hit stays one line or record whatever its cell holds, the spreadsheet application's CSV
// reading is met, and JSON keeps every non-ASCII character as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/formats.h"

namespace tavrin::cli {
namespace {

struct FieldCase {
  Text text;
  std::string tsv, csv, json;
};

TEST(Formats, FieldsTable) {
  const FieldCase cases[] = {
      {u"plain", "plain", "plain", "\"plain\""},
      {u"", "", "", "\"\""},
      {u"年少,比率", "年少,比率", "\"年少,比率\"", "\"年少,比率\""},
      {u"say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {u"two\nlines", "two\\nlines", "\"two\nlines\"", "\"two\\nlines\""},
      {u"cr\r\nlf", "cr\\r\\nlf", "\"cr\r\nlf\"", "\"cr\\r\\nlf\""},
      {u"a\tb\\c", "a\\tb\\\\c", "a\tb\\c", "\"a\\tb\\\\c\""},
      // Control characters never reach a terminal raw: C0, DEL and C1 become \xHH in TSV; JSON escapes C0.
      {u"bell\x07"
       u"esc\x1b"
       u"[2J",
       "bell\\x07esc\\x1B[2J",
       "bell\x07"
       "esc\x1b"
       "[2J",
       "\"bell\\u0007esc\\u001b[2J\""},
      {Text(u"nul\0del\x7f", 8), "nul\\x00del\\x7F", std::string("nul\0del\x7f", 8),
       std::string("\"nul\\u0000del\x7f\"")},
      {u"c1\u009b\u0085", "c1\\x9B\\x85", "c1\u009b\u0085", "\"c1\u009b\u0085\""},
      // Non-ASCII stays as it is: full-width, half-width katakana, a character outside the BMP.
      {u"ｶﾀｶﾅ　全角Ａ😀é", "ｶﾀｶﾅ　全角Ａ😀é", "ｶﾀｶﾅ　全角Ａ😀é", "\"ｶﾀｶﾅ　全角Ａ😀é\""},
      // A lone surrogate from a damaged workbook becomes U+FFFD, not ill-formed output.
      {Text(1, char16_t(0xD800)), "\uFFFD", "\uFFFD", "\"\uFFFD\""},
      // So do a lone trail surrogate and a lead one before a character that is none.
      {Text(u"a") + char16_t(0xDC00) + u"b" + char16_t(0xD83D) + u"c", "a\uFFFDb\uFFFDc", "a\uFFFDb\uFFFDc",
       "\"a\uFFFDb\uFFFDc\""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.tsv);
    EXPECT_EQ(TsvField(c.text), c.tsv);
    EXPECT_EQ(CsvField(c.text), c.csv);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

TEST(Formats, RecordsOfEachFormat) {
  struct Case {
    Format format;
    std::string header, records;
  } cases[] = {
      {Format::Tsv, "",
       "C:\\\\d\\\\a,b.xls\tSheet 1\t2\t5\tx\\ty\n"
       "C:\\\\d\\\\a,b.xls\tSheet 1\t256\t65536\t\"q\"\n"
       "C:\\\\d\\\\a,b.xls\t集計\t1\t1\t1\n"
       "/e/b.xlsx\t集計\t27\t3\t\n"},
      {Format::Csv,
       "\xEF\xBB\xBF"
       "パス,シート,列,行,文字列\r\n",
       "\"C:\\d\\a,b.xls\",Sheet 1,2,5,x\ty\r\n"
       "\"C:\\d\\a,b.xls\",Sheet 1,256,65536,\"\"\"q\"\"\"\r\n"
       "\"C:\\d\\a,b.xls\",集計,1,1,1\r\n"
       "/e/b.xlsx,集計,27,3,\r\n"},
      {Format::Json, "",
       "{\"path\":\"C:\\\\d\\\\a,b.xls\",\"sheet\":\"Sheet 1\",\"column\":2,\"column_letters\":\"B\",\"row\":5,"
       "\"text\":\"x\\ty\"}\n"
       "{\"path\":\"C:\\\\d\\\\a,b.xls\",\"sheet\":\"Sheet 1\",\"column\":256,\"column_letters\":\"IV\","
       "\"row\":65536,\"text\":\"\\\"q\\\"\"}\n"
       "{\"path\":\"C:\\\\d\\\\a,b.xls\",\"sheet\":\"集計\",\"column\":1,\"column_letters\":\"A\",\"row\":1,"
       "\"text\":\"1\"}\n"
       "{\"path\":\"/e/b.xlsx\",\"sheet\":\"集計\",\"column\":27,\"column_letters\":\"AA\",\"row\":3,"
       "\"text\":\"\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    HitFormatter f(c.format);
    EXPECT_EQ(f.Header(), c.header);
    std::string out;
    // The same sheet name in the next workbook must still be written for that workbook.
    f.BeginBook(u"C:\\d\\a,b.xls");
    f.Hit(u"Sheet 1", 2, 5, u"x\ty", out);
    f.Hit(u"Sheet 1", 256, 65536, u"\"q\"", out);
    f.Hit(u"集計", 1, 1, u"1", out);
    f.BeginBook(u"/e/b.xlsx");
    f.Hit(u"集計", 27, 3, u"", out);
    EXPECT_EQ(out, c.records);
  }
}

// Each JSON line is one object that a JSON reader takes back to the same texts.
TEST(Formats, JsonLinesReadBack) {
  HitFormatter f(Format::Json);
  std::string out;
  const Text text = u"改行\nタブ\t\x01制御\"引用\"\\😀";
  f.BeginBook(u"/d/ブック.xls");
  f.Hit(u"シート", 3, 9, text, out);
  ASSERT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j.at("path"), "/d/ブック.xls");
  EXPECT_EQ(j.at("sheet"), "シート");
  EXPECT_EQ(j.at("column"), 3);
  EXPECT_EQ(j.at("column_letters"), "C");
  EXPECT_EQ(j.at("row"), 9);
  EXPECT_EQ(j.at("text"), ToUtf8(text));
}

}  // namespace
}  // namespace tavrin::cli
