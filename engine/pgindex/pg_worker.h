#pragma once
// A worker of the team index: claims jobs from the queue, brings their entries up to date as `tavrin-index update`
// would (reading on every core within the read-ahead's budget), drops the entries of files that are gone, and
// renews its leases from a thread of its own while it works, so that only a worker that died loses its jobs.
#include <atomic>
#include <functional>
#include <string>

#include "engine/index/index_update.h"

namespace tavrin::pgindex {

struct WorkerOptions {
  int leaseSeconds = 120;   // a job held this long without renewal goes back to the queue
  int batch = 16;           // jobs claimed at once, read together
  double pollSeconds = 2;   // how often an idle worker looks for jobs
  bool untilEmpty = false;  // stop once no job waits and none is held
  engine::index::UpdateOptions update;
  // Each path whose job was done, after its transaction committed, with what was done: "stored", "dropped" (the
  // file is gone) or "fresh" (its entry was already the file's, or it is no workbook to store).
  std::function<void(const std::string& path, const char* what)> done;
  const std::atomic<bool>* stop = nullptr;  // set from anywhere (a signal) to stop after the batch at hand
};

struct WorkerCounts {
  size_t jobs = 0, stored = 0, dropped = 0, fresh = 0;
};

// Works until stopped (or, with untilEmpty, until the queue is empty). Throws PgError when the database cannot be
// used.
WorkerCounts RunWorker(const std::string& uri, const WorkerOptions& options);

}  // namespace tavrin::pgindex
