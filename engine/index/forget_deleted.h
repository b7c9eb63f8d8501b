#pragma once
// Letting go of the entries of files deleted from a folder that a search goes through: the search is where a
// deletion shows, and an entry nobody will ask for again would only take room. The search's own targets exist and
// are not asked about again; any other entry below the folder goes only when the file system says its file is
// not there (an entry of a file the search does not list, such as a hidden one, or of a folder that cannot be
// read now, stays).
#include <string>
#include <vector>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

// Drops the entries below `folder` (a native path; only those directly in it unless `recursive`) whose files are
// gone; `listed` holds the native paths of the files the search found there. An index that takes no entry
// (IndexStore::ReadOnlyReason) keeps them. Gives how many were dropped.
size_t ForgetDeleted(IndexStore& store, const std::string& folder, bool recursive,
                     const std::vector<std::string>& listed);

}  // namespace tavrin::engine::index
