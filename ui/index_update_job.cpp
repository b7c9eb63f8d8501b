#include "index_update_job.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/native_path.h"
#include "engine/index/sqlite_store.h"
#include "engine/pgindex/open_index.h"
#include "search/file_failures.h"

namespace tavrin::ui {

namespace {

// Often enough for the bar to move smoothly, seldom enough to cost the window nothing.
constexpr int kPollMs = 100;
// How long ending a job waits for the workbook being read and stored before letting the thread go.
constexpr int kStopMs = 5000;

}  // namespace

struct IndexUpdateJob::Shared {
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable ended;
  engine::index::UpdateProgress progress;
  bool progressed = false;
  bool done = false;
  std::vector<FileFailure> failures;
  Outcome outcome;
};

IndexUpdateJob::IndexUpdateJob(std::filesystem::path indexFile, std::string server, std::string folder, QObject* parent)
    : QObject(parent),
      indexFile_(std::move(indexFile)),
      server_(std::move(server)),
      folder_(std::move(folder)),
      shared_(std::make_shared<Shared>()) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &IndexUpdateJob::Poll);
}

IndexUpdateJob::~IndexUpdateJob() {
  if (!worker_.joinable()) return;
  // A thread already given its time by a Stop that failed is let go at once.
  if (!letGo_ && Stop(kStopMs)) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

void IndexUpdateJob::Cancel() { shared_->cancel = true; }

bool IndexUpdateJob::Stop(int milliseconds) {
  Cancel();
  std::unique_lock lock(shared_->mutex);
  const bool stopped =
      shared_->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return shared_->done; });
  letGo_ = !stopped;
  return stopped;
}

void IndexUpdateJob::Start() {
  worker_ = std::thread([shared = shared_, file = indexFile_, server = server_, folder = folder_] {
    Outcome out;
    try {
      // The store is opened here: an SQLite connection (and a libpq one) belongs to the thread that uses it.
      std::unique_ptr<engine::index::IndexStore> store = server.empty()
                                                             ? engine::index::OpenSqliteStore(file, true)
                                                             : pgindex::OpenIndex(server, pgindex::Use::Update);
      engine::index::UpdateOptions options;
      options.cancel = &shared->cancel;
      options.progress = [&shared](const engine::index::UpdateProgress& p) {
        const std::lock_guard lock(shared->mutex);
        shared->progress = p;
        shared->progressed = true;
      };
      // Maybe called from the reading threads: kept under the lock.
      options.failure = [&shared](const std::string& path, const std::string& /*error*/, xl::OpenFailure failure) {
        FileFailure told{TextOfNativePath(path), SearchFailureReason(failure)};
        const std::lock_guard lock(shared->mutex);
        shared->failures.push_back(std::move(told));
      };
      // A folder of the walk that cannot be read is told among them, in the words a search uses for it.
      options.folderFailure = [&shared](const std::string& folder, const std::string& reason) {
        FileFailure told{TextOfNativePath(folder), FromUtf8(reason)};
        const std::lock_guard lock(shared->mutex);
        shared->failures.push_back(std::move(told));
      };
      out.result = engine::index::UpdateFolder(*store, folder, true, options);
    } catch (const pgindex::PgError& e) {
      out.storeError = QString::fromUtf8(e.what());
      out.server = e;
    } catch (const engine::index::StoreError& e) {
      out.storeError = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
      out.error = QString::fromUtf16(kReasonOutOfMemory);
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    {
      const std::lock_guard lock(shared->mutex);
      out.failures = std::move(shared->failures);
      shared->outcome = std::move(out);
      shared->done = true;
    }
    shared->ended.notify_all();
  });
  poll_.start();
}

void IndexUpdateJob::Poll() {
  engine::index::UpdateProgress progress;
  bool progressed = false, done = false;
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->progressed) {
      progress = shared_->progress;
      shared_->progressed = false;
      progressed = true;
    }
    if (shared_->done) {
      outcome_ = std::move(shared_->outcome);
      done = true;
    }
  }
  if (progressed) emit this->progressed(progress);
  if (!done) return;
  poll_.stop();
  worker_.join();
  finished_ = true;
  emit finished();
}

}  // namespace tavrin::ui
