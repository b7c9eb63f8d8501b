#pragma once
// A workbook file opened the one way the engine opens any: for reading only, shared with every other program (a
// workbook that the spreadsheet application or a colleague on a file share holds open is still searched), and
// without touching its time stamps, so that a search leaves no trace on the user's files. Only a regular file is
// kept open: a FIFO or a device would block the open or the read, so the open never waits, and anything else is
// refused by its type, told on the descriptor, before a byte is read.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrin::engine {

class InputFile {
 public:
  enum class Status { Open, NotFound, NotAFile, Unreadable };

  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const;
  // Why the file is not open: the path names nothing (or cannot be looked up), something other than a regular
  // file, or a file that cannot be opened.
  Status Why() const { return status_; }
  // The size of a regular file; nullopt for anything else (a folder, a device) or when it cannot be told.
  std::optional<uint64_t> RegularFileSize() const;
  // Says that the first n bytes will be read soon: on a network file system they are asked for at once.
  void WillRead(uint64_t n) const;
  // Reads exactly n bytes at offset; false when the file ends before or a read fails.
  bool ReadAt(uint64_t offset, void* buffer, size_t n) const;

 private:
  Status status_ = Status::NotFound;
#if defined(_WIN32)
  void* handle_;
#else
  int fd_ = -1;
  std::optional<uint64_t> size_;  // told by the descriptor's type check, at the open
#endif
};

}  // namespace tavrin::engine
