#pragma once
// The two digests and the stream cipher that the encryption of Excel 97-2003 workbooks is made of, on nettle. They
// only decrypt workbooks that carry the default password; they protect nothing.
#include <nettle/arcfour.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin::engine::biff {

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data);
std::array<uint8_t, 20> Sha1(std::span<const uint8_t> data);

class Rc4 {
 public:
  explicit Rc4(std::span<const uint8_t> key);
  // The next byte of the key stream.
  uint8_t Next();
  void Apply(uint8_t* data, size_t n);

 private:
  arcfour_ctx ctx_;
};

}  // namespace tavrin::engine::biff
