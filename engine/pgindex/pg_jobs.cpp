#include "engine/pgindex/pg_jobs.h"

#include "engine/index/file_stamp.h"
#include "engine/pgindex/pg_store.h"

#include <unistd.h>

#include <random>
#include <unordered_map>
#include <unordered_set>

namespace tavrin::pgindex {
namespace {

// The key of the crawlers' advisory lock: any fixed number that no other program on the database uses.
constexpr int64_t kCrawlLockKey = 7362187202;

std::string ArrayOf(const std::vector<std::string>& paths) { return TextArrayLiteral(paths); }

bool InScope(const std::string& path, const CrawlScope& scope) {
  if (!scope.folder) return path == scope.path;
  if (path.size() <= scope.path.size() + 1 || path.compare(0, scope.path.size(), scope.path) != 0 ||
      path[scope.path.size()] != '/') {
    return false;
  }
  return scope.recursive || path.find('/', scope.path.size() + 1) == std::string::npos;
}

}  // namespace

size_t QueueJobs(PgConnection& db, const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  // A job already waiting keeps its place. One that a worker holds is marked queued again, since the worker may
  // have read the file before this change: the worker then gives it back instead of taking it off the queue.
  PgResult r = db.Exec(
      "INSERT INTO tavrin_jobs (path) SELECT unnest($1::text[]) ON CONFLICT (path) DO UPDATE SET queued_at = "
      "clock_timestamp() WHERE tavrin_jobs.lease_owner IS NOT NULL RETURNING 1",
      {PgParam::Text(ArrayOf(paths))});
  return size_t(r.Rows());
}

CrawlCounts QueueChanges(PgConnection& db, const std::vector<std::string>& files,
                         const std::vector<CrawlScope>& scopes) {
  // Every entry in the scopes: one query for each scope, by the path's prefix.
  std::unordered_map<std::string, engine::index::WorkbookEntry> stored;
  for (const CrawlScope& scope : scopes) {
    for (auto& entry : EntriesAt(db, scope.path)) {
      if (InScope(entry.record.path, scope)) stored[entry.record.path] = std::move(entry);
    }
  }
  CrawlCounts counts;
  std::vector<std::string> queue;
  std::unordered_set<std::string> onDisk;
  for (const std::string& path : files) {
    if (!onDisk.insert(path).second) continue;
    ++counts.files;
    auto it = stored.find(path);
    if (it == stored.end()) {
      ++counts.fresh;
      queue.push_back(path);
      continue;
    }
    // The one rule of freshness that every search applies: equal stamps, and for an entry stored right after a
    // change, an equal fingerprint.
    std::optional<engine::index::FileStamp> now = engine::index::StampOf(path);
    if (!now || !engine::index::IsFresh(it->second.record, *now, path)) {
      ++counts.changed;
      queue.push_back(path);
    }
  }
  for (const auto& [path, entry] : stored) {
    if (onDisk.count(path) == 0) {
      ++counts.gone;
      queue.push_back(path);
    }
  }
  counts.queued = QueueJobs(db, queue);
  return counts;
}

CrawlLock::~CrawlLock() {
  if (!held_) return;
  try {
    db_.Exec("SELECT pg_advisory_unlock($1)", {PgParam::Int(kCrawlLockKey)});
  } catch (...) {
    // The lock goes with the session when the connection is gone.
  }
}

bool CrawlLock::TryAcquire() {
  held_ = db_.Exec("SELECT pg_try_advisory_lock($1)", {PgParam::Int(kCrawlLockKey)}).Text(0, 0) == "t";
  return held_;
}

void CrawlLock::Acquire() {
  db_.Exec("SELECT pg_advisory_lock($1)", {PgParam::Int(kCrawlLockKey)});
  held_ = true;
}

std::vector<Job> ClaimJobs(PgConnection& db, const std::string& worker, int leaseSeconds, int count) {
  PgResult r = db.Exec(
      "UPDATE tavrin_jobs SET lease_owner = $1, claimed_at = clock_timestamp(), lease_until = clock_timestamp() + "
      "make_interval(secs => $2), "
      "attempts = attempts + 1 WHERE path IN (SELECT path FROM tavrin_jobs WHERE lease_until IS NULL OR "
      "lease_until < clock_timestamp() ORDER BY queued_at, path LIMIT $3 FOR UPDATE SKIP LOCKED) "
      "RETURNING path, attempts",
      {PgParam::Text(worker), PgParam::Int(leaseSeconds), PgParam::Int(count)});
  std::vector<Job> jobs;
  for (int i = 0; i < r.Rows(); ++i) jobs.push_back(Job{std::string(r.Text(i, 0)), int(r.Int(i, 1))});
  return jobs;
}

size_t RenewLeases(PgConnection& db, const std::string& worker, int leaseSeconds) {
  PgResult r = db.Exec(
      "UPDATE tavrin_jobs SET lease_until = clock_timestamp() + make_interval(secs => $2) WHERE lease_owner = $1 "
      "AND lease_until >= clock_timestamp() RETURNING 1",
      {PgParam::Text(worker), PgParam::Int(leaseSeconds)});
  return size_t(r.Rows());
}

bool FinishJob(PgConnection& db, const std::string& worker, const std::string& path) {
  // The lease is checked by its owner alone: a lease that ran out but that nobody claimed since is still this
  // worker's job, and its work still good.
  PgResult r = db.Exec("SELECT queued_at > claimed_at FROM tavrin_jobs WHERE path = $1 AND lease_owner = $2 FOR UPDATE",
                       {PgParam::Text(path), PgParam::Text(worker)});
  if (r.Rows() != 1) return false;
  if (r.Text(0, 0) == "t") {
    // Queued again while this worker read the file: the entry written now stands until the job is done again.
    db.Exec("UPDATE tavrin_jobs SET lease_owner = NULL, lease_until = NULL WHERE path = $1", {PgParam::Text(path)});
  } else {
    db.Exec("DELETE FROM tavrin_jobs WHERE path = $1", {PgParam::Text(path)});
  }
  return true;
}

void ReleaseJobs(PgConnection& db, const std::string& worker) {
  db.Exec("UPDATE tavrin_jobs SET lease_owner = NULL, lease_until = NULL WHERE lease_owner = $1",
          {PgParam::Text(worker)});
}

QueueCounts CountJobs(PgConnection& db) {
  PgResult r = db.Exec(
      "SELECT count(*) FILTER (WHERE lease_until IS NULL OR lease_until < clock_timestamp()), count(*) FILTER "
      "(WHERE lease_until >= clock_timestamp()) FROM tavrin_jobs");
  return QueueCounts{r.Int(0, 0), r.Int(0, 1)};
}

std::string WorkerName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::random_device random;
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(random() % 1000000);
}

}  // namespace tavrin::pgindex
