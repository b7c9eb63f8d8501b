// The compound file's allocation chains followed as far as they are sound: loops, links out of the file and free
// sectors end a chain instead of hanging or crashing, and what the chain gave is read. The files are made here
// because no writer makes such damage on purpose; a real one (ExcelLibrary_newdoc.xls) is in the corpus test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/read_error.h"
#include "engine/cfb/compound_file.h"

namespace tavrin::engine::cfb {
namespace {

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> BytesOf(const WorkbookStream& stream) {
  return std::vector<uint8_t>(stream.bytes.begin(), stream.bytes.end());
}

struct Stream {
  std::u16string name;
  uint32_t start;
  uint32_t size;
  uint32_t left = kFree, right = kFree;
};

// A version-3 file: sector 0 is the FAT (given), sector 1 the directory (the root, then the streams), then
// `dataSectors` sectors whose bytes all equal their sector number.
std::vector<uint8_t> Compound(const std::vector<uint32_t>& fat, const std::vector<Stream>& streams, size_t dataSectors,
                              uint32_t rootChild = 1) {
  std::vector<uint8_t> b(512 * (3 + dataSectors), 0);
  std::memcpy(b.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  b[24] = 0x3E, b[26] = 3, b[28] = 0xFE, b[29] = 0xFF, b[30] = 9, b[32] = 6;
  Put32(b, 44, 1);     // FAT sectors
  Put32(b, 48, 1);     // first directory sector
  Put32(b, 56, 512);   // mini stream cutoff, lowered so that small streams live in regular sectors
  Put32(b, 60, kEnd);  // no mini FAT
  Put32(b, 68, kEnd);  // no DIFAT sectors
  for (size_t i = 0; i < 109; ++i) Put32(b, 76 + 4 * i, i == 0 ? 0 : kFree);
  for (size_t i = 0; i < 128; ++i) Put32(b, 512 + 4 * i, i < fat.size() ? fat[i] : kFree);
  auto entry = [&](size_t index, const std::u16string& name, uint8_t type, uint32_t left, uint32_t right,
                   uint32_t child, uint32_t start, uint32_t size) {
    const size_t at = 1024 + 128 * index;
    for (size_t i = 0; i < name.size(); ++i) b[at + 2 * i] = static_cast<uint8_t>(name[i]);
    b[at + 64] = static_cast<uint8_t>(2 * (name.size() + 1));
    b[at + 66] = type;
    Put32(b, at + 68, left), Put32(b, at + 72, right), Put32(b, at + 76, child);
    Put32(b, at + 116, start), Put32(b, at + 120, size);
  };
  entry(0, u"Root Entry", 5, kFree, kFree, rootChild, kEnd, 0);
  for (size_t i = 0; i < streams.size(); ++i)
    entry(i + 1, streams[i].name, 2, streams[i].left, streams[i].right, kFree, streams[i].start, streams[i].size);
  for (size_t s = 0; s < dataSectors; ++s) std::memset(b.data() + 512 * (3 + s), static_cast<int>(2 + s), 512);
  return b;
}

struct ChainCase {
  const char* name;
  std::vector<uint32_t> fat;  // sectors 0 (FAT), 1 (directory), then the data
  uint32_t start;
  uint32_t statedSize;
  std::vector<uint8_t> sectorsRead;  // the data sectors the stream is made of, in order
};

class Chains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chains, FollowedAsFarAsSound) {
  const ChainCase& c = GetParam();
  const auto file = Compound(c.fat, {{u"Workbook", c.start, c.statedSize}}, 4);
  const WorkbookStream stream = ExtractWorkbookStream(file, Limits{});
  EXPECT_TRUE(stream.namedWorkbook);
  std::vector<uint8_t> expected;
  for (uint8_t s : c.sectorsRead) expected.insert(expected.end(), 512, s);
  expected.resize(std::min<size_t>(expected.size(), c.statedSize));
  EXPECT_EQ(BytesOf(stream), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Compound, Chains,
    ::testing::Values(
        ChainCase{"Sound", {kFatSect, kEnd, 3, 4, 5, kEnd}, 2, 4 * 512, {2, 3, 4, 5}},
        ChainCase{"SectorsOutOfOrder", {kFatSect, kEnd, 4, kEnd, 5, 3}, 2, 4 * 512, {2, 4, 5, 3}},
        ChainCase{"SectorsOutOfOrderCutAtStatedSize", {kFatSect, kEnd, 3, 5, kEnd, 4}, 2, 1300, {2, 3, 5}},
        ChainCase{"CutAtStatedSize", {kFatSect, kEnd, 3, 4, 5, kEnd}, 2, 1000, {2, 3}},
        ChainCase{"LoopEndsTheChain", {kFatSect, kEnd, 3, 2}, 2, 4 * 512, {2, 3}},
        ChainCase{"LinkOutOfTheFile", {kFatSect, kEnd, 3, 90}, 2, 4 * 512, {2, 3}},
        ChainCase{"LinkToAFreeSector", {kFatSect, kEnd, 3, kFree}, 2, 4 * 512, {2, 3}},
        ChainCase{"HeaderSizeBeyondTheFile", {kFatSect, kEnd, 3, 4, 5, kEnd}, 2, 0x7FFFFFFF, {2, 3, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Compound, StreamThatCannotBeReachedIsRefused) {
  const auto file = Compound({kFatSect, kEnd}, {{u"Workbook", 77, 4096}}, 0);
  EXPECT_THROW(ExtractWorkbookStream(file, Limits{}), ReadError);
}

TEST(Compound, SiblingLoopInTheDirectoryEndsTheWalk) {
  // Entry 1 (Book) and entry 2 (Workbook) name each other as siblings.
  const auto file = Compound({kFatSect, kEnd, kEnd, kEnd}, {{u"Book", 3, 512, 2, 2}, {u"Workbook", 2, 512, 1, 1}}, 2);
  const WorkbookStream stream = ExtractWorkbookStream(file, Limits{});
  EXPECT_TRUE(stream.namedWorkbook);
  EXPECT_EQ(BytesOf(stream), std::vector<uint8_t>(512, 2));
}

TEST(Compound, BrokenRootTreeStillFindsTheTopLevelStream) {
  // The root names no child, yet the stream is there and no other storage holds it.
  const auto file = Compound({kFatSect, kEnd, kEnd}, {{u"Workbook", 2, 512}}, 1, kFree);
  EXPECT_EQ(BytesOf(ExtractWorkbookStream(file, Limits{})), std::vector<uint8_t>(512, 2));
}

}  // namespace
}  // namespace tavrin::engine::cfb
