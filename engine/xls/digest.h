#pragma once
// The two digests and the stream cipher that the encryption of Excel 97-2003 workbooks is made of. Written here
// because the project's dependencies bring no crypto library; they decrypt, they do not protect anything.
#include <array>
#include <cstdint>
#include <span>

namespace tavrin::engine::biff {

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data);
std::array<uint8_t, 20> Sha1(std::span<const uint8_t> data);

class Rc4 {
 public:
  explicit Rc4(std::span<const uint8_t> key);
  uint8_t Next();
  void Apply(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) data[i] ^= Next();
  }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

}  // namespace tavrin::engine::biff
