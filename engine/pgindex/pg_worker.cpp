#include "engine/pgindex/pg_worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/index/file_stamp.h"
#include "engine/pgindex/pg_jobs.h"
#include "engine/pgindex/pg_store.h"

namespace tavrin::pgindex {
namespace {

// Renews the worker's leases every third of their length, on a connection of its own, until destroyed.
class Heartbeat {
 public:
  Heartbeat(const std::string& uri, const std::string& worker, int leaseSeconds)
      : db_(uri), thread_([this, worker, leaseSeconds] { Beat(worker, leaseSeconds); }) {}
  ~Heartbeat() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Beat(const std::string& worker, int leaseSeconds) {
    const auto period = std::chrono::milliseconds(std::max(1, leaseSeconds) * 1000 / 3);
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
      try {
        RenewLeases(db_, worker, leaseSeconds);
      } catch (...) {
        // A beat missed is a lease that may run out: the job is then done again, never lost.
      }
    }
  }

  PgConnection db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

bool Stopped(const WorkerOptions& options) { return options.stop != nullptr && options.stop->load(); }

}  // namespace

WorkerCounts RunWorker(const std::string& uri, const WorkerOptions& options) {
  const std::string worker = WorkerName();
  WorkerCounts counts;
  std::set<std::string> written;
  auto store = OpenPgStore(uri, Use::Worker, worker, [&](const std::string& path) {
    written.insert(path);
    ++counts.stored;
    if (options.done) options.done(path, "stored");
  });
  PgConnection db(uri);
  Heartbeat heartbeat(uri, worker, options.leaseSeconds);
  while (!Stopped(options)) {
    std::vector<Job> jobs = ClaimJobs(db, worker, options.leaseSeconds, options.batch);
    if (jobs.empty()) {
      if (options.untilEmpty) {
        QueueCounts queue = CountJobs(db);
        if (queue.waiting == 0 && queue.leased == 0) break;
      }
      // Waiting out the others' last jobs only to stop: soon after they are done, not a whole poll later.
      const double wait = options.untilEmpty ? std::min(options.pollSeconds, 0.2) : options.pollSeconds;
      for (int i = 0; i < std::max(1, int(wait * 10)) && !Stopped(options); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      continue;
    }
    counts.jobs += jobs.size();
    written.clear();
    std::vector<std::string> present;
    for (const Job& job : jobs) {
      if (engine::index::StampOf(job.path)) {
        present.push_back(job.path);
      } else {
        store->Forget({job.path});
        ++counts.dropped;
        if (options.done) options.done(job.path, "dropped");
      }
    }
    if (!present.empty()) engine::index::UpdateIndex(*store, present, options.update);
    // What needed no new entry is done too; a job whose lease another worker took over is left to it.
    for (const std::string& path : present) {
      if (written.count(path) != 0) continue;
      PgTransaction transaction(db);
      if (FinishJob(db, worker, path)) {
        transaction.Commit();
        ++counts.fresh;
        if (options.done) options.done(path, "fresh");
      }
    }
  }
  ReleaseJobs(db, worker);
  return counts;
}

}  // namespace tavrin::pgindex
