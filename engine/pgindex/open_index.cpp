#include "engine/pgindex/open_index.h"

#include "engine/index/sqlite_store.h"
#include "engine/pgindex/pg_connection.h"

namespace tavrin::pgindex {

std::unique_ptr<engine::index::IndexStore> OpenIndex(const std::string& db, Use use, bool create) {
  if (IsServerUri(db)) return OpenPgStore(db, use);
  return engine::index::OpenSqliteStore(db.empty() ? engine::index::DefaultIndexPath() : std::filesystem::path(db),
                                        create);
}

}  // namespace tavrin::pgindex
