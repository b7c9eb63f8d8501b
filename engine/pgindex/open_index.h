#pragma once
// The index that --db (or --index=) names: a database server's when it is a libpq URI or conninfo, else the
// embedded file (the default one when the name is empty). Everything above this works through IndexStore alone.
#include <memory>
#include <string>

#include "engine/index/index_store.h"
#include "engine/pgindex/pg_store.h"

namespace tavrin::pgindex {

// Throws StoreError (a PgError for a server) when the index cannot be used; `create` makes a missing embedded file
// (a server's tables are made by `tavrin-index migrate` alone).
std::unique_ptr<engine::index::IndexStore> OpenIndex(const std::string& db, Use use, bool create = true);

}  // namespace tavrin::pgindex
