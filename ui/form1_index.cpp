// The index in the window: the ファイル menu's "インデックスを使う", which sends the window's searches through the
// index (the same hits as a scan, answered from stored cells where the files have not changed), and
// "インデックスを更新", which brings the index up to date for the current folder and its subfolders in a dialog of
// its own while the window stays usable; "インデックスの場所..." names the index: the embedded file or a team's
// PostgreSQL server. The choices live in the program's own settings file, never in app.ini.
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "base/native_path.h"
#include "engine/index/indexed_search.h"
#include "engine/index/sqlite_store.h"
#include "engine/pgindex/open_index.h"
#include "form1.h"
#include "gui/qt_text.h"
#include "index_location.h"
#include "index_progress.h"
#include "index_update_job.h"
#include "result_views.h"
#include "search/search_run.h"
#include "settings_file.h"
#include "ui_form1.h"

namespace tavrin::ui {

namespace {

constexpr char kKeyUseIndex[] = "index/use";
// A libpq URI or conninfo without a password; absent or empty: the embedded file.
constexpr char kKeyIndexServer[] = "index/server";
// How long closing the window waits for an update to stop after the workbook it is storing.
constexpr int kIndexStopMs = 5000;

// The indexed search's Queue reads and stores every target that is new or changed before the first workbook is
// searched: on the window's thread that would freeze the window for as long as the reading takes (a folder searched
// through the index for the first time). It runs on a thread of its own instead, the window taking its events
// meanwhile; 検索中止 ends the reading after the workbook being stored, and the run then stops as it always does.
class ReadAheadBesideTheWindow final : public TargetReadAhead {
 public:
  ReadAheadBesideTheWindow(engine::index::IndexedSearch& indexed, SearchWindow& window, const ModuleState& state)
      : indexed_(indexed), window_(window), state_(state) {
    indexed_.SetCancel(&cancel_);
  }
  ~ReadAheadBesideTheWindow() override { indexed_.SetCancel(nullptr); }

  void Queue(const std::vector<Text>& paths, const xl::FindArgs& find) override {
    Beside([&] { indexed_.Queue(paths, find); });
  }
  // On a share each entry of a file gone is a round trip too.
  void FolderListed(const Text& folder, bool recursive, const std::vector<Text>& paths) override {
    Beside([&] { indexed_.FolderListed(folder, recursive, paths); });
  }
  void Forget() override { indexed_.Forget(); }
  // A workbook without a candidate sheet is passed over as tavrin-find passes it over, unopened.
  std::optional<std::vector<Text>> PassedOver(const Text& path) override { return indexed_.PassedOver(path); }

 private:
  static constexpr int kSliceMs = 15;

  void Beside(const std::function<void()>& work) {
    window_.SetLabel7(kStatusCheckingIndex);
    window_.Refresh();
    std::atomic<bool> done{false};
    std::exception_ptr thrown;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
      done = true;
    });
    while (!done) {
      window_.WaitEvents(kSliceMs);
      if (state_.gStop == 1) cancel_ = true;
    }
    worker.join();
    if (thrown) std::rethrow_exception(thrown);
  }

  engine::index::IndexedSearch& indexed_;
  SearchWindow& window_;
  const ModuleState& state_;
  std::atomic<bool> cancel_{false};
};

// The index file as the user would name it, and the store's reason (its own words) after it.
Text IndexProblem(const char16_t* sentence, const std::filesystem::path& file, const QString& reason) {
  Text text = sentence;
  text += u"\r\n" + TextOfPath(file);
  if (!reason.isEmpty()) text += u"\r\n" + ToText(reason);
  return text;
}

}  // namespace

void Form1::SetUpIndexMenu() {
  QSettings own(OwnSettingsFile(), QSettings::IniFormat);
  menuUseIndex_ = new QAction(QString::fromUtf16(kMenuUseIndex), this);
  menuUseIndex_->setObjectName(QStringLiteral("menuUseIndex"));
  menuUseIndex_->setCheckable(true);
  menuUseIndex_->setChecked(own.value(QLatin1String(kKeyUseIndex), false).toBool());
  menuUpdateIndex_ = new QAction(QString::fromUtf16(kMenuUpdateIndex), this);
  menuUpdateIndex_->setObjectName(QStringLiteral("menuUpdateIndex"));
  // In a group of their own, before 終了.
  ui_->menuFile->insertAction(ui_->menuEnd, menuUseIndex_);
  ui_->menuFile->insertAction(ui_->menuEnd, menuUpdateIndex_);
  menuIndexLocation_ = new QAction(QString::fromUtf16(kMenuIndexLocation), this);
  menuIndexLocation_->setObjectName(QStringLiteral("menuIndexLocation"));
  ui_->menuFile->insertAction(ui_->menuEnd, menuIndexLocation_);
  ui_->menuFile->insertSeparator(ui_->menuEnd);
  connect(menuUseIndex_, &QAction::toggled, this, [this](bool on) {
    QSettings settings(OwnSettingsFile(), QSettings::IniFormat);
    settings.setValue(QLatin1String(kKeyUseIndex), on);
    settings.sync();
  });
  connect(menuUpdateIndex_, &QAction::triggered, this, &Form1::menuUpdateIndex_Click);
  connect(menuIndexLocation_, &QAction::triggered, this, &Form1::menuIndexLocation_Click);
}

std::string Form1::IndexServer() const {
  QSettings own(OwnSettingsFile(), QSettings::IniFormat);
  return own.value(QLatin1String(kKeyIndexServer)).toString().trimmed().toStdString();
}

IndexLocation* Form1::IndexLocationDialog() const { return indexLocation_.data(); }

void Form1::menuIndexLocation_Click() {
  // One closed a moment ago may still wait for its deletion: a new one is made then.
  if (indexLocation_ && indexLocation_->isVisible()) {
    indexLocation_->raise();
    return;
  }
  IndexLocation* dialog = new IndexLocation(IndexServer(), this);
  indexLocation_ = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const std::string server = dialog->Server();
    // The dialog let no password through; checked again here, the one place the name is written.
    if (!server.empty() && !RefusedServerName(server).empty()) return;
    QSettings settings(OwnSettingsFile(), QSettings::IniFormat);
    if (server.empty()) {
      settings.remove(QLatin1String(kKeyIndexServer));
    } else {
      settings.setValue(QLatin1String(kKeyIndexServer), QString::fromStdString(server));
    }
    settings.sync();
  });
  // Modal over the window (a search must not start with the name half typed), without blocking the caller.
  dialog->open();
}

QString Form1::OwnSettingsFile() const {
  return OwnSettingsFilePath(services_.settingsFolder.isEmpty()
                                 ? SettingsLocation::ForThisProgram()
                                 : SettingsLocation{services_.settingsFolder, QString()});
}

bool Form1::UseIndex() const { return menuUseIndex_ && menuUseIndex_->isChecked(); }

IndexProgress* Form1::IndexProgressDialog() const { return indexProgress_.data(); }

bool Form1::IndexUpdateRunning() const { return indexJob_ && indexJob_->Running(); }

std::filesystem::path Form1::IndexFile() const {
  return services_.indexFile.isEmpty() ? engine::index::DefaultIndexPath() : PathOf(ToText(services_.indexFile));
}

void Form1::DeclineSearch() {
  // Declined as a refused search ends: the earlier results go, so that none stands for this search.
  hits_->Clear();
  WindowPort().ClearDetail();
  hits_->Flush();
  ui_->Label7->setText(QString());
}

bool Form1::SearchThroughIndex() {
  const std::filesystem::path file = IndexFile();
  const std::string server = IndexServer();
  std::unique_ptr<engine::index::IndexStore> store;
  try {
    // The embedded file is opened by its path as it is (a narrow string would not hold every name on Windows).
    store = server.empty() ? engine::index::OpenSqliteStore(file, true)
                           : pgindex::OpenIndex(server, pgindex::Use::Search, false);
  } catch (const pgindex::PgError& e) {
    if (messages_->Question(PgProblem(e, server) + u"\r\n\r\n" + kMsgScanWithoutIndex)) return false;
    DeclineSearch();
    return true;
  } catch (const std::exception& e) {
    // A damaged or foreign file is never trusted nor written to, and one that cannot be made (a folder that cannot
    // be written) is said so; the user chooses between a scan and nothing.
    std::error_code ec;
    const char16_t* sentence = std::filesystem::exists(file, ec) ? kMsgIndexUnusable : kMsgIndexNotMade;
    const bool scan = messages_->Question(IndexProblem(sentence, file, QString::fromUtf8(e.what())) + u"\r\n\r\n" +
                                          kMsgScanWithoutIndex);
    if (scan) return false;
    DeclineSearch();
    return true;
  }
  engine::index::IndexedSearch indexed(*store);
  // The sub keywords narrow the candidate sheets as the main one does; an exact search has none.
  indexed.SetSubKeywords(ToText(ui_->txtKensakuSub->text()), chkHantei[HanteiIndex(Hantei::Case)]->isChecked(),
                         chkHantei[HanteiIndex(Hantei::Width)]->isChecked(),
                         chkHantei[HanteiIndex(Hantei::Trim)]->isChecked());
  ReadAheadBesideTheWindow readAhead(indexed, WindowPort(), state_);
  RunSearch(indexed, &readAhead);
  // Only a run that asked the index about its targets used it; a single file is read as a scan reads it.
  const QString status = ui_->Label7->text();
  if (indexed.LastUse().targets > 0 && status.endsWith(QString::fromUtf16(kStatusHitsSuffix))) {
    ui_->Label7->setText(status + QString::fromUtf16(kStatusUsedIndex));
  }
  return true;
}

void Form1::menuUpdateIndex_Click() {
  if (IndexUpdateRunning()) {
    if (indexProgress_) indexProgress_->raise();
    return;
  }
  const QString folder = ui_->File1->Path();
  indexJob_ = std::make_unique<IndexUpdateJob>(IndexFile(), IndexServer(), NativePathOf(ToText(folder)));
  indexProgress_ = new IndexProgress(folder, this);
  connect(indexJob_.get(), &IndexUpdateJob::progressed, indexProgress_.data(), &IndexProgress::Show);
  connect(indexProgress_.data(), &IndexProgress::cancelRequested, indexJob_.get(), &IndexUpdateJob::Cancel);
  connect(indexJob_.get(), &IndexUpdateJob::finished, this, &Form1::IndexUpdateFinished);
  menuUpdateIndex_->setEnabled(false);
  indexProgress_->show();
  // The keyboard goes to the dialog, so that Esc cancels; a click on the window takes it back.
  indexProgress_->raise();
  indexProgress_->activateWindow();
  indexJob_->Start();
}

bool Form1::StopIndexUpdate() { return !IndexUpdateRunning() || indexJob_->Stop(kIndexStopMs); }

void Form1::IndexUpdateFinished() {
  menuUpdateIndex_->setEnabled(true);
  const IndexUpdateJob::Outcome& outcome = indexJob_->Result();
  const QString& error = outcome.storeError.isEmpty() ? outcome.error : outcome.storeError;
  if (error.isEmpty()) {
    if (indexProgress_) indexProgress_->Finish(outcome.result);
  } else {
    // The message says it all; a dialog left claiming an end would contradict it.
    if (indexProgress_) {
      indexProgress_->hide();
      indexProgress_->deleteLater();
    }
    if (outcome.server) {
      messages_->Error(Text(kMsgIndexNotUpdated) + u"\r\n" + PgProblem(*outcome.server, indexJob_->Server()));
    } else {
      messages_->Error(IndexProblem(kMsgIndexNotUpdated, IndexFile(), error));
    }
  }
  // Each unreadable workbook with the reason a search gives for it, together in one list: the update ran on its
  // own, and a box per file would stop nothing.
  if (!outcome.failures.empty()) messages_->FileErrors(kIndexFailureListHeading, outcome.failures);
}

}  // namespace tavrin::ui
