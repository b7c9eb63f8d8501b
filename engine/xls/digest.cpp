#include "digest.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>

namespace tavrin::engine::biff {

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data.size(), data.data());
  std::array<uint8_t, 16> out;
  md5_digest(&ctx, out.size(), out.data());
  return out;
}

std::array<uint8_t, 20> Sha1(std::span<const uint8_t> data) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data.size(), data.data());
  std::array<uint8_t, 20> out;
  sha1_digest(&ctx, out.size(), out.data());
  return out;
}

Rc4::Rc4(std::span<const uint8_t> key) { arcfour_set_key(&ctx_, key.size(), key.data()); }

uint8_t Rc4::Next() {
  uint8_t byte = 0;
  arcfour_crypt(&ctx_, 1, &byte, &byte);
  return byte;
}

void Rc4::Apply(uint8_t* data, size_t n) { arcfour_crypt(&ctx_, n, data, data); }

}  // namespace tavrin::engine::biff
