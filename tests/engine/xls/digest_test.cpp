// The digests and the cipher that decrypt default-password workbooks, against their published test vectors.
#include <gtest/gtest.h>

#include <string>

#include "engine/xls/digest.h"

namespace tavrin::engine::biff {
namespace {

template <size_t N>
std::string Hex(const std::array<uint8_t, N>& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Digest, Md5Vectors) {
  EXPECT_EQ(Hex(Md5(Bytes(""))), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(Md5(Bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  // Longer than one 64-byte block.
  EXPECT_EQ(Hex(Md5(Bytes("12345678901234567890123456789012345678901234567890123456789012345678901234567890"))),
            "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Digest, Sha1Vectors) {
  EXPECT_EQ(Hex(Sha1(Bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(Sha1(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Digest, Rc4Vector) {
  const std::string key = "Key", text = "Plaintext";
  Rc4 rc4(Bytes(key));
  std::array<uint8_t, 9> data;
  std::copy(text.begin(), text.end(), data.begin());
  rc4.Apply(data.data(), data.size());
  EXPECT_EQ(Hex(data), "bbf316e8d940af0ad3");
}

}  // namespace
}  // namespace tavrin::engine::biff
