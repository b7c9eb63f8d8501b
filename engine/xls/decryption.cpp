#include "decryption.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "biff_records.h"
#include "digest.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

namespace {

constexpr size_t kBlock = 1024;  // the key changes every 1024 bytes of the stream

std::vector<uint8_t> DefaultPassword() {
  std::vector<uint8_t> out;
  for (char c : std::string_view("VelvetSweatshop")) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Derives the RC4 key of each 1024-byte block from the password and the FILEPASS record.
class BlockKeys {
 public:
  // Standard RC4 (MD5): salt, encrypted verifier and its encrypted hash at 6, 22, 38 of FILEPASS.
  static std::optional<BlockKeys> Standard(ByteView fp, const std::vector<uint8_t>& password) {
    if (fp.size() < 54) return std::nullopt;
    const auto h0 = Md5(password);
    std::vector<uint8_t> buf;
    for (int i = 0; i < 16; ++i) {
      buf.insert(buf.end(), h0.begin(), h0.begin() + 5);
      buf.insert(buf.end(), fp.begin() + 6, fp.begin() + 22);
    }
    const auto h1 = Md5(buf);
    BlockKeys keys;
    keys.base_.assign(h1.begin(), h1.begin() + 5);
    keys.keyBytes_ = 16;
    if (!keys.Verify(fp.subspan(22, 16), fp.subspan(38, 16), false)) return std::nullopt;
    return keys;
  }

  // RC4 CryptoAPI (SHA-1): an encryption header of stated size, then salt, verifier and verifier hash.
  static std::optional<BlockKeys> CryptoApi(ByteView fp, const std::vector<uint8_t>& password) {
    if (fp.size() < 14) return std::nullopt;
    const uint32_t headerSize = U32(fp.data() + 10);
    if (headerSize < 20 || headerSize > fp.size()) return std::nullopt;
    const size_t header = 14, verifier = header + headerSize;
    if (fp.size() < verifier + 4 + 16 + 16 + 4 + 20) return std::nullopt;
    const uint32_t keyBits = U32(fp.data() + header + 16);
    const size_t saltSize = U32(fp.data() + verifier);
    if (saltSize != 16) return std::nullopt;
    std::vector<uint8_t> buf(fp.begin() + verifier + 4, fp.begin() + verifier + 20);
    buf.insert(buf.end(), password.begin(), password.end());
    const auto h0 = Sha1(buf);
    const size_t keyBytes = keyBits == 0 ? 5 : std::min<size_t>(keyBits / 8, 20);
    if (keyBytes == 0) return std::nullopt;
    // A 40-bit key is used as 128 bits padded with zeros by some writers and as 5 bytes by others: the
    // verifier tells which.
    for (const size_t used : {keyBytes == 5 ? size_t{16} : keyBytes, keyBytes}) {
      BlockKeys keys;
      keys.base_.assign(h0.begin(), h0.end());
      keys.sha1_ = true;
      keys.keyBytes_ = keyBytes;
      keys.paddedTo_ = used;
      if (keys.Verify(fp.subspan(verifier + 20, 16), fp.subspan(verifier + 40, 20), true)) return keys;
    }
    return std::nullopt;
  }

  std::vector<uint8_t> Key(uint32_t block) const {
    std::vector<uint8_t> in = base_;
    Append32(in, block);
    std::vector<uint8_t> key;
    if (sha1_) {
      const auto h = Sha1(in);
      key.assign(h.begin(), h.begin() + keyBytes_);
      key.resize(std::max(paddedTo_, keyBytes_), 0);
    } else {
      const auto h = Md5(in);
      key.assign(h.begin(), h.end());
    }
    return key;
  }

 private:
  bool Verify(ByteView encryptedVerifier, ByteView encryptedHash, bool sha1) const {
    Rc4 rc4(Key(0));
    std::vector<uint8_t> verifier(encryptedVerifier.begin(), encryptedVerifier.end());
    std::vector<uint8_t> hash(encryptedHash.begin(), encryptedHash.end());
    rc4.Apply(verifier.data(), verifier.size());
    rc4.Apply(hash.data(), hash.size());
    if (sha1) {
      const auto h = Sha1(verifier);
      return std::equal(h.begin(), h.end(), hash.begin());
    }
    const auto h = Md5(verifier);
    return std::equal(h.begin(), h.end(), hash.begin());
  }

  std::vector<uint8_t> base_;
  bool sha1_ = false;
  size_t keyBytes_ = 16;
  size_t paddedTo_ = 0;
};

// The key stream at any stream offset, moving forward only.
class KeyStream {
 public:
  explicit KeyStream(const BlockKeys& keys) : keys_(keys) {}

  void Xor(uint8_t* data, size_t offset, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t at = offset + i;
      const uint32_t block = static_cast<uint32_t>(at / kBlock);
      if (!rc4_ || block != block_) {
        rc4_.emplace(keys_.Key(block));
        block_ = block;
        used_ = 0;
      }
      while (used_ < at % kBlock) {
        rc4_->Next();
        ++used_;
      }
      data[i] ^= rc4_->Next();
      ++used_;
    }
  }

 private:
  const BlockKeys& keys_;
  std::optional<Rc4> rc4_;
  uint32_t block_ = 0;
  size_t used_ = 0;
};

// Records whose data is stored in the clear in an encrypted stream.
bool IsClear(uint16_t type) {
  return type == kBof || type == kFilePass || type == 0x0194 /*USREXCL*/ || type == 0x0195 /*FILELOCK*/ ||
         type == 0x00E1 /*INTERFACEHDR*/ || type == 0x0196 /*RRDINFO*/ || type == 0x0138 /*RRDHEAD*/;
}

const char kEncrypted[] = "the workbook is encrypted (password protected)";

}  // namespace

namespace {

// The FILEPASS record of the workbook globals, or none.
std::optional<Record> FindFilePass(ByteView stream) {
  RecordCursor cursor(stream);
  Record r;
  while (cursor.Next(r)) {
    if (r.type == kFilePass) return r;
    if (r.type == kEof || (r.offset > 0 && r.type == kBof)) break;
  }
  return std::nullopt;
}

}  // namespace

bool HoldsFilePass(ByteView stream) { return FindFilePass(stream).has_value(); }

bool DecryptIfProtected(std::vector<uint8_t>& stream) {
  const std::optional<Record> found = FindFilePass(stream);
  if (!found) return false;
  // A copy: the stream is decrypted in place below.
  const std::vector<uint8_t> filePass(found->data.begin(), found->data.end());
  Record r;
  // Type 0 is XOR obfuscation (and all that Excel 5/95 had); type 1 is RC4.
  if (filePass.size() < 6 || U16(filePass.data()) != 1) throw ReadError(kEncrypted, ReadFailure::Encrypted);
  const uint16_t major = U16(filePass.data() + 2), minor = U16(filePass.data() + 4);
  const std::vector<uint8_t> password = DefaultPassword();
  std::optional<BlockKeys> keys;
  if (major == 1 && minor == 1)
    keys = BlockKeys::Standard(filePass, password);
  else if (major >= 2 && major <= 4 && minor == 2)
    keys = BlockKeys::CryptoApi(filePass, password);
  if (!keys) throw ReadError(kEncrypted, ReadFailure::Encrypted);

  KeyStream keyStream(*keys);
  RecordCursor all(stream);
  while (all.Next(r)) {
    if (IsClear(r.type)) continue;
    size_t start = r.offset + 4, n = r.data.size();
    if (r.type == kBoundSheet && n >= 4) {
      start += 4;  // the sheet's stream offset stays in the clear
      n -= 4;
    }
    keyStream.Xor(stream.data() + start, start, n);
  }
  return true;
}

}  // namespace tavrin::engine::biff
