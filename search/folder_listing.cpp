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
// One pass over the directory, each entry's type as the directory gives it (d_type): on a share every stat is a
// round trip, so only an entry whose type the file system does not tell, or a symbolic link (a link to a workbook
// is searched, a link to a folder is not walked), is looked at, relative to the folder's descriptor.
void Read(const Text& folder, FolderEntries& out, std::error_code& ec) {
  const std::string native = NativePathOf(folder);
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ec.assign(errno, std::generic_category());
    close(fd);
    return;
  }
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) ec.assign(errno, std::generic_category());  // what was read so far stands
      break;
    }
    const std::string_view bytes(entry->d_name);
    if (bytes == "." || bytes == "..") continue;
    // A name that is not UTF-8 keeps its bytes (base/native_path.h): it is listed, searched and opened like any.
    Text name = TextOfNativePath(bytes);
    if (IsHiddenName(name)) continue;
    bool file = entry->d_type == DT_REG, sub = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        file = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      } else {
        file = S_ISREG(st.st_mode);
        sub = S_ISDIR(st.st_mode);
      }
    }
    if (file) out.files.push_back(std::move(name));
    if (sub) out.folders.push_back(std::move(name));
  }
  closedir(dir);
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

void SortListOrder(std::vector<Text>& names) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // UTF-16 code units do not sort as code points above U+FFFF; the UTF-8 forms do.
  std::vector<std::string> fk, nk;
  fk.reserve(names.size());
  nk.reserve(names.size());
  for (const Text& name : names) {
    bool ascii = true;
    for (const char16_t c : name) ascii = ascii && c < 0x80;
    if (!ascii) {
      fk.push_back(ToUtf8(CaseFold(name)));
      nk.push_back(ToUtf8(name));
      continue;
    }
    // An ASCII name's fold lowers A to Z alone, and its UTF-8 is its units: both made in one pass, as a folder
    // of thousands of workbooks lists them.
    std::string& folded = fk.emplace_back(name.size(), '\0');
    std::string& bytes = nk.emplace_back(name.size(), '\0');
    for (size_t k = 0; k < name.size(); ++k) {
      const char c = static_cast<char>(name[k]);
      bytes[k] = c;
      folded[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    }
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
