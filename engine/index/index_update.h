#pragma once
// Bringing the index up to date for a set of workbook paths: each file whose entry is missing or not fresh
// (file_stamp.h) is read as a search reads it, on every core within the read-ahead's memory budget, and its entry
// replaced; the store is written from one thread, one workbook per transaction.
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/limits.h"
#include "engine/index/index_store.h"

namespace tavrin::engine::index {

struct UpdateProgress {
  size_t checked = 0, total = 0;  // paths whose freshness is known / all paths
  size_t read = 0, toRead = 0;    // files read so far / files to be read
  std::string current;            // the path read last
};

struct UpdateResult {
  size_t fresh = 0;    // entries already up to date
  size_t stored = 0;   // entries written (read anew)
  size_t failed = 0;   // of those, workbooks that could not be read (stored with their reason)
  size_t skipped = 0;  // paths that are no regular file, or whose failure is not the file's own (not stored)
  bool cancelled = false;
};

struct UpdateOptions {
  Limits limits;
  unsigned threads = 0;  // 0: every core (ReadAheadThreads)
  // Called now and then, on the calling thread.
  std::function<void(const UpdateProgress&)> progress;
  // Set from any thread to stop after the workbook being stored.
  const std::atomic<bool>* cancel = nullptr;
  // Called for a workbook that could not be read, with its path as given and the open's reason (English) and kind.
  std::function<void(const std::string& path, const std::string& error, xl::OpenFailure failure)> failure;
  // Called by UpdateFolder for a folder of its walk that could not be read (native path, without its separator),
  // with the system's words for why, as a search tells such a folder.
  std::function<void(const std::string& folder, const std::string& reason)> folderFailure;
};

// Brings the entries of `paths` (native path strings, absolute) up to date.
UpdateResult UpdateIndex(IndexStore& store, const std::vector<std::string>& paths, const UpdateOptions& options);

// The same for a folder's workbooks as a search lists them (search/folder_tree.h; with its subfolders when
// `recursive`), and the entries of files under it that are gone dropped (not those below a folder it could not
// read): what the window's "update the index" does.
UpdateResult UpdateFolder(IndexStore& store, const std::string& folder, bool recursive, const UpdateOptions& options);

// Drops the entries below `folder` (only those directly in it unless `recursive`) whose keys are not in `present`.
void ForgetGone(IndexStore& store, const std::string& folder, bool recursive, const std::set<std::string>& present);

// The absolute, normal form of a path that the store keys entries by.
std::string IndexKey(const std::string& path);

}  // namespace tavrin::engine::index
