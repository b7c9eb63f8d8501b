#pragma once
// The embedded store: one SQLite file, plain tables (no full-text module: its trigrams cannot answer keywords of
// one or two characters), in WAL mode, so that readers are never blocked by the one writer.
//
//   workbooks(id, path UNIQUE, size, mtime_ns, ctime_ns, dev, ino, fingerprint, stored_ns, failed, error,
//             failure, header)
//   sheets(id, workbook, sheet, cell_count, cells)        one row per sheet in tab order that has cells
//   grams(gram, sheet) WITHOUT ROWID, PRIMARY KEY(gram, sheet)   the postings: which sheets hold a gram
//
// The file is marked by its application_id and user_version; a file without that mark, of another version, or
// whose schema is not this one is refused (StoreError), never written to.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/index/index_store.h"

namespace tavrin::engine::index {

// The default file: $XDG_CACHE_HOME/Tavrin/index.sqlite, or ~/.cache/Tavrin/index.sqlite when that is unset.
std::filesystem::path DefaultIndexPath();

// Opens (creating it and its folder when `create` and it does not exist) the store at `file`. Throws StoreError.
std::unique_ptr<IndexStore> OpenSqliteStore(const std::filesystem::path& file, bool create = true);

}  // namespace tavrin::engine::index
