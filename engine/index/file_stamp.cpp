#include "file_stamp.h"

#include <nettle/sha2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __unix__
#include <sys/stat.h>
#endif

namespace tavrin::engine::index {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Digest(sha256_ctx& ctx, const char* kind) {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return std::string(kind) + std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// The central directory of a ZIP file, hashed: every member's name, sizes and CRC, read from the file's end.
// Empty when the file is no ZIP with a plain end record (a ZIP64 one or a damaged one is hashed whole instead).
std::string ZipFingerprint(std::FILE* f, uint64_t size) {
  constexpr uint64_t kTail = 22 + 65535;
  const uint64_t tail = std::min(size, kTail);
  std::vector<uint8_t> buf(tail);
  if (std::fseek(f, static_cast<long>(size - tail), SEEK_SET) != 0 || std::fread(buf.data(), 1, tail, f) != tail)
    return std::string();
  for (size_t i = tail >= 22 ? tail - 22 + 1 : 0; i-- > 0;) {
    if (Le32(&buf[i]) != 0x06054b50) continue;
    const uint32_t cdSize = Le32(&buf[i + 12]);
    const uint32_t cdOffset = Le32(&buf[i + 16]);
    if (cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF || uint64_t{cdOffset} + cdSize > size) return std::string();
    std::vector<uint8_t> cd(cdSize);
    if (std::fseek(f, static_cast<long>(cdOffset), SEEK_SET) != 0 || std::fread(cd.data(), 1, cdSize, f) != cdSize)
      return std::string();
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, cd.size(), cd.data());
    return Digest(ctx, "zip:");
  }
  return std::string();
}

}  // namespace

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
#ifdef __unix__
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp s;
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.changedNs = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  return s;
#else
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  FileStamp s;
  s.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  s.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return s;
#endif
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Fingerprint(const std::filesystem::path& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::string();
  uint8_t head[4] = {};
  const size_t got = std::fread(head, 1, sizeof head, f.get());
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return std::string();
  const long end = std::ftell(f.get());
  if (end < 0) return std::string();
  if (got == 4 && Le32(head) == 0x04034b50) {
    std::string zip = ZipFingerprint(f.get(), static_cast<uint64_t>(end));
    if (!zip.empty()) return zip;
  }
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) return std::string();
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<uint8_t> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) sha256_update(&ctx, n, buf.data());
  if (std::ferror(f.get())) return std::string();
  return Digest(ctx, "sha256:");
}

bool IsRacy(const WorkbookRecord& entry) {
  return entry.storedNs - std::max(entry.stamp.modifiedNs, entry.stamp.changedNs) < kRacyNs;
}

bool IsFresh(const WorkbookRecord& entry, const FileStamp& now, const std::filesystem::path& path) {
  if (!(entry.stamp == now)) return false;
  if (!IsRacy(entry)) return true;
  const std::string print = Fingerprint(path);
  return !print.empty() && print == entry.fingerprint;
}

}  // namespace tavrin::engine::index
