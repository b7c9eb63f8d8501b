#include "folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>

#include "base/native_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#endif

namespace tavrin {

namespace fs = std::filesystem;

bool IsHiddenName(const Text& name) {
  if (name.size() >= 2 && name[0] == u'~' && name[1] == u'$') return true;
#ifndef _WIN32
  if (!name.empty() && name[0] == u'.') return true;
#endif
  return false;
}

namespace {

#ifdef _WIN32
// One FindFirstFileEx pass: each entry's attributes come with its name, so nothing is asked per file (on a share
// every query is a round trip), and large fetches ask the server for many names at a time. A reparse point that is
// a folder (a link or a junction) is not walked; one that is a file is a link, searched when it leads to a plain
// file, which only its target's status tells.
void Read(const Text& folder, FolderEntries& out, std::error_code& ec) {
  const fs::path base = PathOf(folder);
  std::wstring pattern = base.native();
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry, so an empty root matches nothing: that is an empty folder, not an error.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) ec.assign(static_cast<int>(error), std::system_category());
    return;
  }
  do {
    const std::wstring_view raw(data.cFileName);
    if (raw == L"." || raw == L"..") continue;
    const DWORD attributes = data.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DEVICE)) != 0) continue;
    Text name(raw.begin(), raw.end());
    if (IsHiddenName(name)) continue;
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!reparse) out.folders.push_back(std::move(name));
      continue;
    }
    if (reparse) {
      std::error_code kind;
      if (!fs::is_regular_file(fs::status(base / raw, kind))) continue;
    }
    out.files.push_back(std::move(name));
  } while (FindNextFileW(find, &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) ec.assign(static_cast<int>(error), std::system_category());  // what was read stands
  FindClose(find);
}
#else
// Whether an entry of the folder is listed, and as what, by the type the directory gives (d_type): on a share every
// stat is a round trip, so only an entry whose type the file system does not tell, or a symbolic link (a link to a
// workbook is searched, a link to a folder is not walked), is looked at, relative to the folder's descriptor.
void Take(int fd, const char* entryName, unsigned char type, FolderEntries& out) {
  const std::string_view bytes(entryName);
  if (bytes == "." || bytes == "..") return;
  // A name that is not UTF-8 keeps its bytes (base/native_path.h): it is listed, searched and opened like any.
  Text name = TextOfNativePath(bytes);
  if (IsHiddenName(name)) return;
  bool file = type == DT_REG, sub = type == DT_DIR;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    struct stat st;
    if (fstatat(fd, entryName, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(st.st_mode)) {
      file = fstatat(fd, entryName, &st, 0) == 0 && S_ISREG(st.st_mode);
    } else {
      file = S_ISREG(st.st_mode);
      sub = S_ISDIR(st.st_mode);
    }
  }
  if (file) out.files.push_back(std::move(name));
  if (sub) out.folders.push_back(std::move(name));
}

#if defined(__linux__) && defined(__GLIBC__)
// The entries straight from the descriptor: opendir and fdopendir ask for the folder's attributes first (to size
// their buffer, to check the type), which on a share is one more round trip before the first name.
void ReadEntries(int fd, FolderEntries& out, std::error_code& ec) {
  constexpr size_t kBuffer = size_t{64} << 10;
  std::unique_ptr<char[]> buffer(new char[kBuffer]);
  while (true) {
    const ssize_t got = getdents64(fd, buffer.get(), kBuffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ec.assign(errno, std::generic_category());  // what was read so far stands
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      Take(fd, entry->d_name, entry->d_type, out);
      at += entry->d_reclen;
    }
  }
}
#else
void ReadEntries(int fd, FolderEntries& out, std::error_code& ec) {
  const int own = dup(fd);
  DIR* dir = own < 0 ? nullptr : fdopendir(own);
  if (dir == nullptr) {
    ec.assign(errno, std::generic_category());
    if (own >= 0) close(own);
    return;
  }
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) ec.assign(errno, std::generic_category());  // what was read so far stands
      break;
    }
    Take(dirfd(dir), entry->d_name, entry->d_type, out);
  }
  closedir(dir);
}
#endif

// One pass over the directory, opened once: the open itself tells a folder (O_DIRECTORY), so that no look at the
// path comes before it.
void Read(const Text& folder, FolderEntries& out, std::error_code& ec) {
  const std::string native = NativePathOf(folder);
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return;
  }
  ReadEntries(fd, out, ec);
  close(fd);
}
#endif

}  // namespace

FolderEntries ListFolder(const Text& folder, std::error_code& ec) {
  ec.clear();
  FolderEntries out;
  Read(folder, out, ec);
  SortListOrder(out.files);
  SortListOrder(out.folders);
  return out;
}

namespace {

// The folded key and the UTF-8 form of an ASCII name, without ICU: its folding is A-Z to a-z. A folder of
// thousands of workbooks is sorted before its first is opened, and this is most of that sort's time.
bool AsciiKeys(const Text& name, std::string& folded, std::string& utf8) {
  for (const char16_t c : name) {
    if (c >= 0x80) return false;
  }
  utf8.assign(name.begin(), name.end());
  folded = utf8;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

}  // namespace

void SortListOrder(std::vector<Text>& names) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // UTF-16 code units do not sort as code points above U+FFFF; the UTF-8 forms do.
  std::vector<std::string> fk(names.size()), nk(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (AsciiKeys(names[i], fk[i], nk[i])) continue;
    fk[i] = ToUtf8(CaseFold(names[i]));
    nk[i] = ToUtf8(names[i]);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (fk[a] != fk[b]) return fk[a] < fk[b];
    if (nk[a] != nk[b]) return nk[a] < nk[b];
    // Names that differ only in bytes that are not UTF-8 show alike; their carried forms still order them.
    return names[a] < names[b];
  });
  std::vector<Text> sorted;
  sorted.reserve(names.size());
  for (const size_t i : order) sorted.push_back(std::move(names[i]));
  names = std::move(sorted);
}

std::vector<Text> ListFolderFiles(const Text& folder, std::error_code& ec) { return ListFolder(folder, ec).files; }

std::vector<Text> ListSubfolders(const Text& folder, std::error_code& ec) { return ListFolder(folder, ec).folders; }

}  // namespace tavrin
