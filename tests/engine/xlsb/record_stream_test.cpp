// The BIFF12 framing: records that straddle chunks come out whole, skipped bodies keep the stream in step, and
// headers or ends that no writer makes are refused instead of read past.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/xlsb/record_body.h"
#include "engine/xlsb/record_stream.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

using Records = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

class Collect final : public RecordHandler {
 public:
  explicit Collect(bool (*wants)(uint32_t), size_t stopAfter = SIZE_MAX) : wants_(wants), stopAfter_(stopAfter) {}
  bool Wants(uint32_t type) const override { return wants_(type); }
  bool OnRecord(uint32_t type, ByteView body) override {
    records.emplace_back(type, std::vector<uint8_t>(body.begin(), body.end()));
    return records.size() < stopAfter_;
  }
  Records records;

 private:
  bool (*wants_)(uint32_t);
  size_t stopAfter_;
};

bool All(uint32_t) { return true; }
bool CellsOnly(uint32_t type) { return type <= 0x0B; }

// A real sheet part, written by the application: the values fixture's first worksheet.
std::string SheetPart() {
  const fs::path file = fs::path(TAVRIN_FIXTURES_DIR) / "cells/xlsb_values_corpus/input.xlsb";
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ZipArchive zip(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), Limits{});
  return zip.ReadAll("xl/worksheets/sheet1.bin", 1 << 24);
}

Records Frame(const std::string& part, size_t chunk, bool (*wants)(uint32_t)) {
  Collect handler(wants);
  RecordStream stream(handler);
  const auto* p = reinterpret_cast<const uint8_t*>(part.data());
  for (size_t at = 0; at < part.size(); at += chunk) stream.Feed(p + at, std::min(chunk, part.size() - at));
  stream.Finish();
  return handler.records;
}

TEST(RecordStream, RecordsComeOutWholeHoweverThePartIsCut) {
  const std::string part = SheetPart();
  for (bool (*wants)(uint32_t) : {All, CellsOnly}) {
    const Records whole = Frame(part, part.size(), wants);
    ASSERT_GT(whole.size(), 50u);
    for (size_t chunk : {1, 2, 3, 5, 7, 64, 4093}) EXPECT_EQ(Frame(part, chunk, wants), whole) << "chunks of " << chunk;
  }
}

TEST(RecordStream, TwoByteTypesAndMultiByteSizes) {
  // 0x0269 is 0xE9 0x04; a 200-byte body has the size 0xC8 0x01.
  std::vector<uint8_t> bytes = {0xE9, 0x04, 0xC8, 0x01};
  bytes.resize(bytes.size() + 200, 0xAB);
  bytes.insert(bytes.end(), {0x92, 0x01, 0x00});
  const std::string part(bytes.begin(), bytes.end());
  const Records records = Frame(part, 3, All);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 0x0269u);
  EXPECT_EQ(records[0].second.size(), 200u);
  EXPECT_EQ(records[1].first, 0x0092u);
  EXPECT_TRUE(records[1].second.empty());
}

TEST(RecordStream, AHandlerThatStopsGetsNoMore) {
  const std::string part = SheetPart();
  Collect handler(All, 3);
  RecordStream stream(handler);
  EXPECT_FALSE(stream.Feed(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  EXPECT_FALSE(stream.Feed(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  stream.Finish();
  EXPECT_EQ(handler.records.size(), 3u);
}

TEST(RecordStream, DamagedFramingIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool wanted;
  };
  const Case cases[] = {
      {"a type of three bytes", {0x80, 0x80, 0x01, 0x00}, true},
      {"a size of five bytes", {0x01, 0x80, 0x80, 0x80, 0x80, 0x01}, true},
      {"a header cut short", {0x01, 0x80}, true},
      {"a wanted body cut short", {0x01, 0x04, 0x00, 0x00}, true},
      {"a skipped body cut short", {0x01, 0x04, 0x00, 0x00}, false},
      {"a wanted body of 256 MiB", {0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, true},
      {"a skipped body of 256 MiB that is not there", {0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, false},
  };
  for (const Case& c : cases) {
    Collect handler(c.wanted ? All : +[](uint32_t) { return false; });
    RecordStream stream(handler);
    EXPECT_THROW(
        {
          for (const uint8_t b : c.bytes) stream.Feed(&b, 1);
          stream.Finish();
        },
        ReadError)
        << c.what;
    EXPECT_TRUE(handler.records.empty()) << c.what;
  }
}

TEST(RecordBody, NumbersInTheRkForm) {
  const struct {
    uint32_t rk;
    double value;
  } cases[] = {
      {0x3FF00000, 1.0},            // the high bits of a double
      {0x3FF00001, 0.01},           // the same, divided by 100
      {(5u << 2) | 2, 5.0},         // an integer
      {0xFFFFFFFE, -1.0},           // a negative integer: the shift keeps the sign
      {(12345u << 2) | 3, 123.45},  // an integer divided by 100
      {0xC0240000, -10.0},          // a negative double
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RkNumber(c.rk), c.value) << std::hex << c.rk;
}

TEST(RecordBody, StringsAreBoundedByTheBody) {
  const uint8_t fits[] = {2, 0, 0, 0, 'a', 0, 0x22, 0x6F};
  Text text;
  RecordBody ok(fits);
  ok.WideString(text);
  EXPECT_EQ(text, u"a\u6F22");
  EXPECT_EQ(ok.Left(), 0u);

  const uint8_t tooLong[] = {3, 0, 0, 0, 'a', 0, 'b', 0};
  RecordBody bad(tooLong);
  EXPECT_THROW(bad.WideString(text), ReadError);

  const uint8_t none[] = {0xFF, 0xFF, 0xFF, 0xFF};
  RecordBody nullable(none);
  EXPECT_FALSE(nullable.NullableWideString(text));
  RecordBody required(none);
  EXPECT_THROW(required.WideString(text), ReadError);

  const uint8_t shortNumber[] = {1, 2, 3};
  RecordBody r(shortNumber);
  EXPECT_THROW(r.U32(), ReadError);
}

}  // namespace
}  // namespace tavrin::engine
