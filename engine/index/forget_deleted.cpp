#include "engine/index/forget_deleted.h"

#include <filesystem>
#include <unordered_set>

#include "engine/index/index_update.h"

namespace tavrin::engine::index {

namespace {

// Only "not there" counts: a path that cannot be asked about (no permission, a share that did not answer) may
// well still hold its file.
bool Deleted(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(std::filesystem::path(path), ec).type() ==
         std::filesystem::file_type::not_found;
}

}  // namespace

size_t ForgetDeleted(IndexStore& store, const std::string& folder, bool recursive,
                     const std::vector<std::string>& listed) {
  if (!store.ReadOnlyReason().empty()) return 0;
  const std::string root = IndexKey(folder);
  const std::string prefix = root == "/" ? root : root + "/";
  std::unordered_set<std::string> found;
  found.reserve(listed.size());
  for (const std::string& path : listed) found.insert(IndexKey(path));
  std::vector<std::string> gone;
  for (const std::string& stored : store.PathsUnder(root)) {
    if (found.count(stored) != 0) continue;
    if (!recursive && stored.find('/', prefix.size()) != std::string::npos) continue;
    if (Deleted(stored)) gone.push_back(stored);
  }
  if (!gone.empty()) store.Forget(gone);
  return gone.size();
}

}  // namespace tavrin::engine::index
