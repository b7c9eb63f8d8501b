#pragma once
// The team index's tables on PostgreSQL, and their version. The database says which schema version it holds; a
// program of another version refuses it, naming both, rather than read or write tables it does not know, and
// `tavrin-index migrate` creates the tables or brings them up to this program's version.
#include <string>

#include "engine/pgindex/pg_connection.h"

namespace tavrin::pgindex {

// The schema version this program reads and writes.
inline constexpr int kSchemaVersion = 1;

// The version the database holds: 0 when it holds no index at all.
int SchemaVersionOf(PgConnection& db);

// Throws PgError(SchemaVersion) when the database holds another version than this program's, PgError(NotAnIndex)
// when it holds none; both messages name what to do.
void RequireSchema(PgConnection& db);

// Creates the tables or upgrades them to kSchemaVersion, in one transaction; returns the version found before.
// Refuses (PgError(SchemaVersion)) a database newer than this program: a downgrade would lose what it keeps.
int Migrate(PgConnection& db);

}  // namespace tavrin::pgindex
