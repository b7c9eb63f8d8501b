#include "folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "base/native_path.h"

#ifdef _WIN32
#include <windows.h>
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

bool HiddenByAttribute([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
  return false;
#endif
}

enum class Want { Files, Folders };

std::vector<Text> List(const Text& folder, Want want, std::error_code& ec) {
  ec.clear();
  std::vector<Text> names;
  // Errors are taken as codes, also while iterating, so that a folder that cannot be read part-way gives what it
  // gave and the caller reports the rest.
  for (fs::directory_iterator it(PathOf(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // A name that is not UTF-8 keeps its bytes (base/native_path.h): it is listed, searched and opened like any.
    Text name = TextOfPath(entry.path().filename());
    if (IsHiddenName(name)) continue;
    std::error_code kind;
    const bool take =
        want == Want::Files ? entry.is_regular_file(kind) : entry.is_directory(kind) && !entry.is_symlink(kind);
    if (!take || HiddenByAttribute(entry.path())) continue;
    names.push_back(std::move(name));
  }
  SortListOrder(names);
  return names;
}

}  // namespace

void SortListOrder(std::vector<Text>& names) {
  std::vector<Text> keys;
  keys.reserve(names.size());
  for (const Text& n : names) keys.push_back(CaseFold(n));
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // UTF-16 code units do not sort as code points above U+FFFF; the UTF-8 forms do.
  std::vector<std::string> fk, nk;
  fk.reserve(names.size());
  nk.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    fk.push_back(ToUtf8(keys[i]));
    nk.push_back(ToUtf8(names[i]));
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

std::vector<Text> ListFolderFiles(const Text& folder, std::error_code& ec) { return List(folder, Want::Files, ec); }

std::vector<Text> ListSubfolders(const Text& folder, std::error_code& ec) { return List(folder, Want::Folders, ec); }

}  // namespace tavrin
