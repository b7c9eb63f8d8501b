// The bounds on inflating: one member, its ratio to its compressed size, and all members of an archive together.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/kept_buffer.h"
#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"
#include "support/file_bytes.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Bytes;
using tavrin::testing::ZipOf;

size_t Inflate(const ZipArchive& zip, const std::string& name) {
  size_t total = 0;
  zip.Stream(name, [&](const char*, size_t n) { total += n; });
  return total;
}

// The refusal's message, which names the bound that was passed; "" when nothing was refused.
template <typename Fn>
std::string RefusalOf(Fn&& fn) {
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
  EXPECT_EQ(RefusalOf([&] { Inflate(ZipArchive(Bytes(bytes), limits), "a"); }),
            "part a inflates too far (more than 50,000 bytes)");
  EXPECT_EQ(Inflate(ZipArchive(Bytes(bytes), Limits{}), "a"), 100000u);
}

TEST(ZipArchive, RefusesAHighRatioOnlyPastTheFloor) {
  const std::string bytes = ZipOf({{"a", std::string(1 << 20, 'x')}});  // about 1000:1
  Limits limits;
  limits.maxInflateRatio = 100;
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
  const ZipArchive zip(Bytes(bytes), limits);
  EXPECT_EQ(Inflate(zip, "a"), 60000u);
  EXPECT_EQ(RefusalOf([&] { Inflate(zip, "b"); }), "the archive inflates too far (more than 100,000 bytes)");
}

TEST(ZipArchive, FindsPartsIgnoringCaseAndLeadingSlashes) {
  const std::string bytes = ZipOf({{"xl/Workbook.xml", "<w/>"}});
  const ZipArchive zip(Bytes(bytes), Limits{});
  EXPECT_EQ(zip.Find("/XL/workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_EQ(zip.Find("xl\\workbook.xml").value_or(""), "xl/Workbook.xml");
  EXPECT_FALSE(zip.Find("xl/missing.xml"));
}

// Text that deflates about as sheet XML does.
std::string SheetLikeText(size_t size) {
  std::string out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    out += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" +
           std::to_string(i * 2654435761u % 100000) + "</v></c></row>";
  }
  out.resize(size);
  return out;
}

std::string StreamedBytes(const ZipArchive& zip, const std::string& name) {
  std::string out;
  zip.Stream(name, [&](const char* data, size_t n) { out.append(data, n); });
  return out;
}

// Small members are inflated whole, large ones streamed: both give the member's bytes.
TEST(ZipArchive, MembersSmallAndLargeInflateToTheirBytes) {
  for (const size_t size : {size_t{1}, size_t{5000}, size_t{3} << 20, size_t{9} << 20}) {
    const std::string text = SheetLikeText(size);
    const std::string bytes = ZipOf({{"a", text}});
    const ZipArchive zip(Bytes(bytes), Limits{});
    EXPECT_EQ(StreamedBytes(zip, "a"), text) << size;
  }
}

// A member damaged in its data, its check or its stated size is refused exactly when libzip's own reading of it
// fails, and otherwise gives what that reading gives.
TEST(ZipArchive, ADamagedMemberFailsAsLibzipsOwnReadingDoes) {
  const std::string text = SheetLikeText(100000);
  const std::string good = ZipOf({{"a", text}});
  // The central directory's entry: its signature, then the check at +16, the sizes at +20 and +24.
  const size_t central = good.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  struct Damage {
    const char* what;
    size_t at;
    int delta;
  };
  const Damage damages[] = {
      {"the data", 30 + 1 + 200, 1},  // inside the deflated bytes (after the local header and the name "a")
      {"the check", central + 16, 1},
      {"the stated size, one more", central + 24, 1},
      {"the stated size, one less", central + 24, -1},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    bytes[d.at] = static_cast<char>(bytes[d.at] + d.delta);
    if (std::strcmp(d.what, "the check") == 0) bytes[16] = static_cast<char>(bytes[16] + d.delta);  // local copy
    // What libzip itself reads of the member.
    std::string expected;
    bool libzipFails = false;
    {
      zip_error_t error;
      zip_error_init(&error);
      zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
      zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
      ASSERT_NE(z, nullptr);
      zip_file_t* f = zip_fopen(z, "a", 0);
      if (f == nullptr) {
        libzipFails = true;
      } else {
        char buf[65536];
        zip_int64_t got;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0) expected.append(buf, static_cast<size_t>(got));
        libzipFails = got < 0;
        zip_fclose(f);
      }
      zip_discard(z);
      zip_error_fini(&error);
    }
    const ZipArchive zip(Bytes(bytes), Limits{});
    std::string got;
    const std::string refusal = RefusalOf([&] { got = StreamedBytes(zip, "a"); });
    if (libzipFails) {
      EXPECT_EQ(refusal, "damaged part a");
    } else {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(got, expected);
    }
  }
}

// The buffer a thread keeps is lent to one use at a time, and kept only up to its bound: a read within a read and
// a large read get buffers of their own, and the kept one is the same from one use to the next.
TEST(KeptBuffer, LentOnceAtATimeAndOnlyUpToItsBound) {
  struct Tag;
  const uint8_t* first = nullptr;
  {
    const KeptBuffer<Tag> outer(100, 1000);
    first = outer.data();
    const KeptBuffer<Tag> inner(100, 1000);
    EXPECT_NE(inner.data(), first) << "a use while the buffer is lent gets its own";
  }
  {
    const KeptBuffer<Tag> large(5000, 1000);
    EXPECT_NE(large.data(), first) << "a use past the bound gets its own";
  }
  const KeptBuffer<Tag> again(50, 1000);
  EXPECT_EQ(again.data(), first) << "the kept buffer is lent again";
}

// A use whose buffer cannot be had (out of memory) leaves the thread with none, not with the one it freed to make
// room: the next use gets a buffer it can write, where it wrote into freed memory before.
TEST(KeptBuffer, AUseAfterAFailedOneGetsABufferOfItsOwn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators abort on a request this large instead of failing it";
#else
  struct Tag;
  {
    const KeptBuffer<Tag> small(100, SIZE_MAX);
  }
  EXPECT_THROW(KeptBuffer<Tag>(size_t{1} << 60, SIZE_MAX), std::bad_alloc);
  const KeptBuffer<Tag> after(50, SIZE_MAX);
  ASSERT_NE(after.data(), nullptr);
  std::fill_n(after.data(), 50, uint8_t{7});
  EXPECT_EQ(after.data()[49], 7);
#endif
}

}  // namespace
}  // namespace tavrin::engine
