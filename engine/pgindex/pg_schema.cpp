#include "engine/pgindex/pg_schema.h"

#include <vector>

namespace tavrin::pgindex {
namespace {

// Each step takes the schema from the version before it to its own; a new version adds a step, and the steps
// already shipped never change, so that every database takes the same road.
const std::vector<const char*>& Steps() {
  static const std::vector<const char*> steps = {
      // 1: the workbooks with what tells whether their entry is still the file's, their sheets with the cells'
      // store and grams, and the jobs of the workers.
      R"sql(
-- Paths in byte order, so that the entries below a folder (starts_with) are a range of the path's index.
CREATE TABLE tavrin_workbooks (
  id          bigserial PRIMARY KEY,
  path        text COLLATE "C" NOT NULL UNIQUE,
  size        bigint NOT NULL,
  mtime_ns    bigint NOT NULL,
  ctime_ns    bigint NOT NULL,
  dev         bigint NOT NULL,
  ino         bigint NOT NULL,
  fingerprint bytea NOT NULL,
  stored_ns   bigint NOT NULL,
  failed      boolean NOT NULL,
  error       text NOT NULL,
  failure     integer NOT NULL,
  header      bytea NOT NULL
);
CREATE TABLE tavrin_sheets (
  workbook_id bigint NOT NULL REFERENCES tavrin_workbooks (id) ON DELETE CASCADE,
  sheet       integer NOT NULL,
  cell_count  bigint NOT NULL,
  cells       bytea NOT NULL,
  grams       text[] NOT NULL,
  PRIMARY KEY (workbook_id, sheet)
);
-- The cells are zstd already: kept out of line and not compressed again.
ALTER TABLE tavrin_workbooks ALTER COLUMN header SET STORAGE EXTERNAL;
ALTER TABLE tavrin_sheets ALTER COLUMN cells SET STORAGE EXTERNAL;
CREATE INDEX tavrin_sheets_grams ON tavrin_sheets USING gin (grams);
CREATE TABLE tavrin_jobs (
  path        text PRIMARY KEY,
  queued_at   timestamptz NOT NULL DEFAULT clock_timestamp(),
  lease_owner text,
  claimed_at  timestamptz,
  lease_until timestamptz,
  attempts    integer NOT NULL DEFAULT 0
);
CREATE INDEX tavrin_jobs_queue ON tavrin_jobs (queued_at);
)sql",
  };
  return steps;
}

bool HasVersionTable(PgConnection& db) {
  return db.Exec("SELECT to_regclass('tavrin_schema') IS NOT NULL").Text(0, 0) == "t";
}

std::string OtherVersion(PgConnection& db, int found) {
  return "the index database " + db.Shown() + " holds schema version " + std::to_string(found) +
         ", this program uses version " + std::to_string(kSchemaVersion);
}

}  // namespace

int SchemaVersionOf(PgConnection& db) {
  if (!HasVersionTable(db)) return 0;
  PgResult r = db.Exec("SELECT max(version) FROM tavrin_schema");
  return r.IsNull(0, 0) ? 0 : int(r.Int(0, 0));
}

void RequireSchema(PgConnection& db) {
  int found = SchemaVersionOf(db);
  if (found == kSchemaVersion) return;
  if (found == 0) {
    throw PgError(PgFailure::NotAnIndex,
                  "the index database " + db.Shown() + " holds no index yet (tavrin-index migrate --db URI makes it)");
  }
  if (found < kSchemaVersion) {
    throw PgError(PgFailure::SchemaVersion, OtherVersion(db, found) + " (tavrin-index migrate --db URI upgrades it)");
  }
  throw PgError(PgFailure::SchemaVersion, OtherVersion(db, found) +
                                              " (this program is older than the database; "
                                              "install the version that made it)");
}

int Migrate(PgConnection& db) {
  PgTransaction transaction(db);
  // Two migrations at once would both find the old version: the first takes the lock, the second finds the new.
  db.Exec("SELECT pg_advisory_xact_lock(7362187201)");
  int found = 0;
  if (HasVersionTable(db)) {
    PgResult r = db.Exec("SELECT max(version) FROM tavrin_schema");
    found = r.IsNull(0, 0) ? 0 : int(r.Int(0, 0));
  } else {
    db.Exec("CREATE TABLE tavrin_schema (version integer NOT NULL)");
  }
  if (found > kSchemaVersion) {
    throw PgError(PgFailure::SchemaVersion,
                  OtherVersion(db, found) + " (this program is older than the database and cannot migrate it)");
  }
  if (db.Exec("SELECT current_setting('server_encoding')").Text(0, 0) != "UTF8") {
    throw PgError(PgFailure::Query, "the index database " + db.Shown() +
                                        " is not encoded in UTF8, which the cells' text needs (CREATE DATABASE ... "
                                        "ENCODING 'UTF8')");
  }
  const auto& steps = Steps();
  for (int v = found; v < kSchemaVersion; ++v) db.Script(steps[v]);
  db.Exec("DELETE FROM tavrin_schema");
  db.Exec("INSERT INTO tavrin_schema (version) VALUES ($1)", {PgParam::Int(kSchemaVersion)});
  transaction.Commit();
  return found;
}

}  // namespace tavrin::pgindex
