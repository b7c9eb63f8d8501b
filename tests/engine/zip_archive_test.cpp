// The bounds on inflating: one member, its ratio to its compressed size, and all members of an archive together.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {
namespace {

// An archive of highly compressible members, written with libzip.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : members) {
    zip_source_t* member = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_file_add(zip, name.c_str(), member, ZIP_FL_OVERWRITE);
  }
  zip_close(zip);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

ByteView Bytes(const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

size_t Inflate(const ZipArchive& zip, const std::string& name) {
  size_t total = 0;
  zip.Stream(name, [&](const char*, size_t n) { total += n; });
  return total;
}

TEST(ZipArchive, RefusesAMemberBeyondItsBound) {
  const std::string bytes = ZipOf({{"a", std::string(100000, 'x')}});
  Limits limits;
  limits.maxInflatedMember = 50000;
  EXPECT_THROW(Inflate(ZipArchive(Bytes(bytes), limits), "a"), ReadError);
  EXPECT_EQ(Inflate(ZipArchive(Bytes(bytes), Limits{}), "a"), 100000u);
}

TEST(ZipArchive, RefusesAHighRatioOnlyPastTheFloor) {
  const std::string bytes = ZipOf({{"a", std::string(1 << 20, 'x')}});  // about 1000:1
  Limits limits;
  limits.maxInflateRatio = 100;
  limits.inflatedRatioFloor = 2 << 20;
  EXPECT_EQ(Inflate(ZipArchive(Bytes(bytes), limits), "a"), size_t{1} << 20);
  limits.inflatedRatioFloor = 64 << 10;
  EXPECT_THROW(Inflate(ZipArchive(Bytes(bytes), limits), "a"), ReadError);
}

TEST(ZipArchive, RefusesMembersThatAddUpBeyondTheArchiveBound) {
  const std::string bytes = ZipOf({{"a", std::string(60000, 'x')}, {"b", std::string(60000, 'y')}});
  Limits limits;
  limits.maxInflatedTotal = 100000;
  const ZipArchive zip(Bytes(bytes), limits);
  EXPECT_EQ(Inflate(zip, "a"), 60000u);
  EXPECT_THROW(Inflate(zip, "b"), ReadError);
}

TEST(ZipArchive, FindsPartsIgnoringCaseAndLeadingSlashes) {
  const std::string bytes = ZipOf({{"xl/Workbook.xml", "<w/>"}});
  const ZipArchive zip(Bytes(bytes), Limits{});
  EXPECT_EQ(zip.Find("/XL/workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_EQ(zip.Find("xl\\workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_FALSE(zip.Find("xl/missing.xml"));
}

}  // namespace
}  // namespace tavrin::engine
