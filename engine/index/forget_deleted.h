#pragma once
// Letting go of the entries of files deleted from a folder that a search goes through: the search is where a
// deletion shows, and an entry nobody will ask for again would only take room. The search's own targets exist and
// are not asked about again; any other entry below the folder goes only when the file system says its file is
// not there (an entry of a file the search does not list, such as a hidden one, or of a folder that cannot be
// read now, stays).
#include <functional>
#include <string>
#include <vector>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

// Drops the entries below `folder` (a native path; only those directly in it unless `recursive`) whose files are
// gone; `listed` holds the native paths of the files the search found there. An index that takes no entry
// (IndexStore::ReadOnlyReason) keeps them. Gives how many were dropped.
size_t ForgetDeleted(IndexStore& store, const std::string& folder, bool recursive,
                     const std::vector<std::string>& listed);

// Whether the file system says nothing is at `path` (a native path). A path that cannot be asked about (no
// permission, a share that did not answer) may well still hold its file, and is not deleted.
bool IsDeleted(const std::string& path);

// The stored paths below `folder` (only those directly in it unless `recursive`) for which `listed` is false: what
// an update or a search of the folder did not find there.
std::vector<std::string> StoredButNotListed(IndexStore& store, const std::string& folder, bool recursive,
                                            const std::function<bool(const std::string&)>& listed);

}  // namespace tavrin::engine::index
