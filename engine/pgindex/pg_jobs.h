#pragma once
// The work of the team index's workers, kept in the database so that any number of them, on any machines, share it:
// a job names a workbook whose entry is to be made anew (or dropped, when the file is gone). A worker claims jobs
// with a lease; one that dies stops renewing it, and its jobs go back to the queue when the lease runs out. The
// crawler fills the queue with what is new, changed or gone, judged by each file's size, time and id against its
// entry, never by a time of the last run (a file copied in keeps its old time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/pgindex/pg_connection.h"

namespace tavrin::pgindex {

// Queues the paths for the workers; a path already queued keeps its place. Returns how many were added.
size_t QueueJobs(PgConnection& db, const std::vector<std::string>& paths);

// Where the crawler looks: a folder (its workbooks, and with recursive its subfolders' too) or a single file.
struct CrawlScope {
  std::string path;  // absolute, without a trailing separator
  bool folder = true;
  bool recursive = false;
};

struct CrawlCounts {
  size_t files = 0;    // workbooks found on disk
  size_t fresh = 0;    // new: no entry yet
  size_t changed = 0;  // an entry that is no longer the file's
  size_t gone = 0;     // an entry whose file is no more in scope
  size_t queued = 0;   // jobs added (one already queued is not added again)
};

// Compares the workbooks found on disk in the scopes (absolute paths, by the scan's folder rules) with their
// entries, and queues every one that is new, changed or gone.
CrawlCounts QueueChanges(PgConnection& db, const std::vector<std::string>& files,
                         const std::vector<CrawlScope>& scopes);

// One crawler at a time over a database: held from Acquire to the destructor (the session's advisory lock, which
// the server also lets go when the connection drops).
class CrawlLock {
 public:
  explicit CrawlLock(PgConnection& db) : db_(db) {}
  ~CrawlLock();
  // True when the lock was free and is now held.
  bool TryAcquire();
  // Waits until the crawler at work lets go.
  void Acquire();

 private:
  PgConnection& db_;
  bool held_ = false;
};

struct Job {
  std::string path;
  int attempts = 0;
};

// Claims up to count jobs that nobody holds or whose lease ran out, for leaseSeconds, skipping those other workers
// are claiming at the same moment.
std::vector<Job> ClaimJobs(PgConnection& db, const std::string& worker, int leaseSeconds, int count);

// Extends the leases the worker holds; returns how many.
size_t RenewLeases(PgConnection& db, const std::string& worker, int leaseSeconds);

// Within the transaction that writes the job's entry: takes the job off the queue if the worker still holds it.
// False when its lease ran out and another worker claimed it: the caller must then roll back, so that the entry is
// written once, by the worker that holds the job.
bool FinishJob(PgConnection& db, const std::string& worker, const std::string& path);

// Gives a claimed job back at once (a worker stopping in an orderly way).
void ReleaseJobs(PgConnection& db, const std::string& worker);

// The jobs waiting and the jobs held.
struct QueueCounts {
  int64_t waiting = 0;
  int64_t leased = 0;
};
QueueCounts CountJobs(PgConnection& db);

// A name for this worker that no other has at once: host, process and a random part.
std::string WorkerName();

}  // namespace tavrin::pgindex
