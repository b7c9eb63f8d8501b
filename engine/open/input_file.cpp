#include "input_file.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tavrin::engine {

#if defined(_WIN32)

// FILE_SHARE_WRITE and FILE_SHARE_DELETE as well as FILE_SHARE_READ: the application holds an open workbook for
// writing, and a share-read-only open would be refused by it. Only GENERIC_READ is asked for: keeping the last
// access time would need FILE_WRITE_ATTRIBUTES, a write access the engine never takes (and Windows no longer
// updates that time by default).
InputFile::InputFile(const std::filesystem::path& path) : handle_(INVALID_HANDLE_VALUE) {
  // A folder or a device ("\\.\pipe\...", "CON") is refused by its attributes before it is opened.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;  // NotFound
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    status_ = Status::NotAFile;
    return;
  }
  handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    status_ = Status::Unreadable;
  } else if (GetFileType(handle_) != FILE_TYPE_DISK) {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    status_ = Status::NotAFile;
  } else {
    status_ = Status::Open;
  }
}

InputFile::~InputFile() {
  if (IsOpen()) CloseHandle(handle_);
}

bool InputFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

std::optional<uint64_t> InputFile::RegularFileSize() const {
  if (!IsOpen() || GetFileType(handle_) != FILE_TYPE_DISK) return std::nullopt;
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &info, sizeof(info)) || info.Directory)
    return std::nullopt;
  return static_cast<uint64_t>(info.EndOfFile.QuadPart);
}

void InputFile::WillRead(uint64_t) const {}  // the sequential-scan open asks the same of Windows

bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  auto* out = static_cast<char*>(buffer);
  while (n > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(handle_, out, want, &got, &at) || got == 0) return false;
    out += got, offset += got, n -= got;
  }
  return true;
}

#else

namespace {

// The type and size of what fd names, nullopt unless a regular file. The open has just looked the name up, which on a
// network file system (FUSE, NFS, SMB) brought the file's attributes along: they are taken as the kernel holds them
// (AT_STATX_DONT_SYNC), where fstat would ask the server again, a round trip per workbook (bench/README.md, "Figures
// behind the code"). A local file system holds them current either way.
std::optional<uint64_t> RegularSizeOf(int fd) {
#if defined(__linux__) && defined(STATX_TYPE) && defined(AT_STATX_DONT_SYNC)
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &sx) == 0 &&
      (sx.stx_mask & (STATX_TYPE | STATX_SIZE)) == (STATX_TYPE | STATX_SIZE)) {
    if (!S_ISREG(sx.stx_mode)) return std::nullopt;
    return static_cast<uint64_t>(sx.stx_size);
  }
#endif
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace

// O_NOATIME keeps the access time as it was; the kernel allows it only to the file's owner (or a privileged
// process), so for anyone else's file, on a share, the plain read-only open is the fallback. A FIFO's open would
// wait for a writer, forever: O_NONBLOCK keeps any open from waiting (and means nothing for a regular file), and the
// type is told on the descriptor, so that a name replaced after a look at it cannot slip through, and the open of
// a workbook costs no lookup of its path beside the open. Only a failed open looks the path up, to tell a missing
// file from one that cannot be read.
InputFile::InputFile(const std::filesystem::path& path) {
  struct stat st;
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
#ifdef O_NOATIME
  fd_ = open(path.c_str(), kFlags | O_NOATIME);
  if (fd_ < 0 && errno == EPERM) fd_ = open(path.c_str(), kFlags);
#else
  fd_ = open(path.c_str(), kFlags);
#endif
  if (fd_ < 0) {
    if (stat(path.c_str(), &st) != 0) return;  // NotFound
    status_ = S_ISREG(st.st_mode) ? Status::Unreadable : Status::NotAFile;
    return;
  }
  const std::optional<uint64_t> size = RegularSizeOf(fd_);
  if (!size) {
    close(fd_);
    fd_ = -1;
    status_ = Status::NotAFile;
    return;
  }
  status_ = Status::Open;
  size_ = size;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

bool InputFile::IsOpen() const { return fd_ >= 0; }

std::optional<uint64_t> InputFile::RegularFileSize() const { return size_; }

// Without the hint the kernel asks a network file system for the first pages, then for the rest as it reads ahead:
// two round trips for a workbook of a few dozen kilobytes, where one request of each block at once takes one.
void InputFile::WillRead(uint64_t n) const {
#if defined(POSIX_FADV_WILLNEED)
  if (fd_ >= 0 && n > 0) posix_fadvise(fd_, 0, static_cast<off_t>(n), POSIX_FADV_WILLNEED);
#else
  (void)n;
#endif
}

bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  auto* out = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t got = pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got, offset += static_cast<uint64_t>(got), n -= static_cast<size_t>(got);
  }
  return true;
}

#endif

}  // namespace tavrin::engine
