#include "engine/index/forget_deleted.h"

#include <filesystem>
#include <unordered_set>

#include "base/native_path.h"
#include "engine/index/index_update.h"

namespace tavrin::engine::index {

bool IsDeleted(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(PathOfNative(path), ec).type() == std::filesystem::file_type::not_found;
}

std::vector<std::string> StoredButNotListed(IndexStore& store, const std::string& folder, bool recursive,
                                            const std::function<bool(const std::string&)>& listed) {
  const std::string root = IndexKey(folder);
  const std::string prefix = root == "/" ? root : root + "/";
  std::vector<std::string> out;
  for (std::string& stored : store.PathsUnder(root)) {
    if (listed(stored)) continue;
    if (!recursive && stored.find('/', prefix.size()) != std::string::npos) continue;
    out.push_back(std::move(stored));
  }
  return out;
}

size_t ForgetDeleted(IndexStore& store, const std::string& folder, bool recursive,
                     const std::vector<std::string>& listed) {
  if (!store.ReadOnlyReason().empty()) return 0;
  std::unordered_set<std::string> found;
  found.reserve(listed.size());
  for (const std::string& path : listed) found.insert(IndexKey(path));
  std::vector<std::string> gone =
      StoredButNotListed(store, folder, recursive, [&](const std::string& stored) { return found.count(stored) != 0; });
  std::erase_if(gone, [](const std::string& stored) { return !IsDeleted(stored); });
  if (!gone.empty()) store.Forget(gone);
  return gone.size();
}

}  // namespace tavrin::engine::index
