// The bounds on inflating: one member, its ratio to its compressed size, and all members of an archive together.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"
#include "support/zip_builder.h"
#include "support/file_bytes.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Bytes;
using tavrin::testing::ZipOf;

size_t Inflate(const ZipArchive& zip, const std::string& name) {
  size_t total = 0;
  // The data is only counted, never stored. A refusal leaves Stream as an exception, so no partial
  // total is returned.
  zip.Stream(name, [&](const char*, size_t n) { total += n; });
  return total;
}

// The refusal's message, which names the bound that was passed; "" when nothing was refused.
template <typename Fn>
std::string RefusalOf(Fn&& fn) {
  // Only ReadError is turned into text; another exception type passes through and fails the test.
  try {
    fn();
  } catch (const ReadError& e) {
    return e.what();
  }
  return "";
}

TEST(ZipArchive, RefusesAMemberBeyondItsBound) {
  const std::string bytes = ZipOf({{"a", std::string(100000, 'x')}});
  Limits limits;
  limits.maxInflatedMember = 50000;
  // The archive is built inside the lambda, so a refusal while opening would be caught as well;
  // the exact message shows that the member's bound was the one met.
  EXPECT_EQ(RefusalOf([&] { Inflate(ZipArchive(Bytes(bytes), limits), "a"); }),
            "part a inflates too far (more than 50,000 bytes)");
  EXPECT_EQ(Inflate(ZipArchive(Bytes(bytes), Limits{}), "a"), 100000u);
}

TEST(ZipArchive, RefusesAHighRatioOnlyPastTheFloor) {
  const std::string bytes = ZipOf({{"a", std::string(1 << 20, 'x')}});  // about 1000:1
  Limits limits;
  limits.maxInflateRatio = 100;
  // The floor of 2 MiB lies above the member's 1 MiB, so its ratio is not held against it. With
  // the 64 KiB floor below, the same bytes are refused.
  limits.inflatedRatioFloor = 2 << 20;
  EXPECT_EQ(Inflate(ZipArchive(Bytes(bytes), limits), "a"), size_t{1} << 20);
  limits.inflatedRatioFloor = 64 << 10;
  EXPECT_EQ(RefusalOf([&] { Inflate(ZipArchive(Bytes(bytes), limits), "a"); }),
            "part a inflates too far (more than 64 KiB and 100 times its packed size)");
}

TEST(ZipArchive, RefusesMembersThatAddUpBeyondTheArchiveBound) {
  const std::string bytes = ZipOf({{"a", std::string(60000, 'x')}, {"b", std::string(60000, 'y')}});
  Limits limits;
  limits.maxInflatedTotal = 100000;
  // Both reads must use this one object, because it keeps the running total: 60,000 fits, and the
  // second member would bring it to 120,000.
  const ZipArchive zip(Bytes(bytes), limits);
  EXPECT_EQ(Inflate(zip, "a"), 60000u);
  EXPECT_EQ(RefusalOf([&] { Inflate(zip, "b"); }), "the archive inflates too far (more than 100,000 bytes)");
}

TEST(ZipArchive, FindsPartsIgnoringCaseAndLeadingSlashes) {
  const std::string bytes = ZipOf({{"xl/Workbook.xml", "<w/>"}});
  const ZipArchive zip(Bytes(bytes), Limits{});
  // Find returns the name as the archive spells it, not as it was asked for.
  EXPECT_EQ(zip.Find("/XL/workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_EQ(zip.Find("xl\\workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_FALSE(zip.Find("xl/missing.xml"));
}

}  // namespace
}  // namespace tavrin::engine
