#pragma once
// An index update off the window's thread: the store is opened and the folder's workbooks brought up to date on a
// thread of the job's own, which hands its progress to the window's thread through a shared state that a timer
// reads, so that nothing is ever queued to a window that is gone. The thread owns everything it touches, so that a
// job can be let go of while a read hangs (a file share that no longer answers): the program may then end without
// waiting for it, and the index, written one workbook per transaction, keeps every entry whole.
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/index/index_update.h"
#include "engine/pgindex/pg_connection.h"
#include "search/messages.h"

namespace tavrin::ui {

class IndexUpdateJob final : public QObject {
  Q_OBJECT

 public:
  struct Outcome {
    engine::index::UpdateResult result;
    // The workbooks and folders that could not be read, with the reason a search gives for each.
    std::vector<FileFailure> failures;
    // The index itself could not be used (damaged, foreign, not writable): why, in the store's words.
    QString storeError;
    // The team index's server could not be used: how, so that the window can say what to do about it.
    std::optional<pgindex::PgError> server;
    // The update ended on another failure (memory short, a folder gone): its words.
    QString error;
  };

  // `server` names the team index's server (a libpq URI or conninfo); empty: the embedded `indexFile`.
  IndexUpdateJob(std::filesystem::path indexFile, std::string server, std::string folder, QObject* parent = nullptr);
  // Cancels the update and waits for the workbook being stored; a thread that does not stop within a few seconds
  // is let go of.
  ~IndexUpdateJob() override;

  void Start();
  void Cancel();
  // Cancels and waits up to `milliseconds` for the thread to end; false when it is still running.
  bool Stop(int milliseconds);
  bool Running() const { return worker_.joinable() && !finished_; }
  // Once finished() was emitted.
  const Outcome& Result() const { return outcome_; }
  const std::string& Server() const { return server_; }

 signals:
  void progressed(const tavrin::engine::index::UpdateProgress& progress);
  void finished();

 private:
  struct Shared;
  void Poll();

  std::filesystem::path indexFile_;
  std::string server_;
  std::string folder_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  QTimer poll_;
  Outcome outcome_;
  bool finished_ = false;
  bool letGo_ = false;  // a Stop waited and the thread did not end
};

}  // namespace tavrin::ui
