#include "file_stamp.h"

#include <nettle/sha2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/native_path.h"

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
  // The end record is nearly always the file's last 22 bytes (no comment): those are read first, and the longest
  // tail a comment allows only when they are not it.
  std::vector<uint8_t> buf;
  for (const uint64_t want : {uint64_t{22}, kTail}) {
    const uint64_t tail = std::min(size, want);
    buf.resize(tail);
    if (std::fseek(f, static_cast<long>(size - tail), SEEK_SET) != 0 || std::fread(buf.data(), 1, tail, f) != tail)
      return std::string();
    if (want == kTail || (tail == 22 && Le32(buf.data()) == 0x06054b50 && buf[20] == 0 && buf[21] == 0)) break;
  }
  const uint64_t tail = buf.size();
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

#ifdef __unix__
std::optional<FileStamp> StampOfStat(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp s;
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.changedNs = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  return s;
}
#endif

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
#ifdef __unix__
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOfStat(st);
#else
  std::error_code ec;
  const std::filesystem::path p = PathOfNative(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  FileStamp s;
  s.size = std::filesystem::file_size(p, ec);
  if (ec) return std::nullopt;
  const auto t = std::filesystem::last_write_time(p, ec);
  if (ec) return std::nullopt;
  s.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return s;
#endif
}

namespace {

// The stamps of paths[from..to): the files of one folder are asked relative to the folder, opened once, which
// spares the kernel the walk down the whole path for each (most of a stamp's cost).
void StampRun(const std::vector<std::string>& paths, size_t from, size_t to,
              std::vector<std::optional<FileStamp>>& out) {
#ifdef __unix__
  int dir = -1;
  std::string dirName;
  for (size_t i = from; i < to; ++i) {
    const std::string& p = paths[i];
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash + 1 == p.size()) {
      out[i] = StampOf(p);
      continue;
    }
    if (dir < 0 || p.compare(0, slash + 1, dirName) != 0) {
      if (dir >= 0) ::close(dir);
      dirName = p.substr(0, slash + 1);
      dir = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat st;
    if (dir >= 0) {
      out[i] = ::fstatat(dir, p.c_str() + slash + 1, &st, 0) == 0 ? StampOfStat(st) : std::nullopt;
    } else {
      out[i] = StampOf(p);
    }
  }
  if (dir >= 0) ::close(dir);
#else
  for (size_t i = from; i < to; ++i) out[i] = StampOf(paths[i]);
#endif
}

}  // namespace

std::vector<std::optional<FileStamp>> StampsOf(const std::vector<std::string>& paths) {
  std::vector<std::optional<FileStamp>> out(paths.size());
  constexpr size_t kPerThread = 256;
  const size_t threads = std::min<size_t>(16, (paths.size() + kPerThread - 1) / kPerThread);
  if (threads <= 1) {
    StampRun(paths, 0, paths.size(), out);
    return out;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t at; (at = next.fetch_add(64)) < paths.size();) {
      StampRun(paths, at, std::min(at + 64, paths.size()), out);
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one do it.
  }
  work();
  for (auto& t : helpers) t.join();
  return out;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Fingerprint(const std::string& path) {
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

bool IsFresh(const WorkbookRecord& entry, const FileStamp& now, const std::string& path) {
  if (!(entry.stamp == now)) return false;
  if (!IsRacy(entry)) return true;
  const std::string print = Fingerprint(path);
  return !print.empty() && print == entry.fingerprint;
}

}  // namespace tavrin::engine::index
