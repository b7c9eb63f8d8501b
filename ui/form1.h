#pragma once
// The main window: every input of a search, the start and stop buttons, the result list with its detail, and the
// menus. Its handlers carry the names of the controls they serve (Command2_Click, chkHantei_Click, ...); the code a
// handler runs lives with its area: the conditions and the run here, the targets in form1_targets.cpp, the sheet list
// in form1_sheets.cpp, the results in form1_results.cpp, the settings in form1_settings.cpp.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "search/book_search.h"
#include "search/module_state.h"
#include "search/search_run.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace Ui {
class Form1;
}

namespace tavrin {
class ResultLists;
}

namespace tavrin::viewer {
class DesktopOpener;
}

namespace tavrin::ui {

class WindowHits;
class ResultListModel;
class IndexProgress;
class IndexUpdateJob;
class IndexLocation;

// What the window works with and does not own. Tests replace each; the program passes the engine.
struct Form1Services {
  xl::ApplicationFactory* factory = nullptr;
  MessageService* messages = nullptr;             // nullptr: message boxes over the window
  TickClock* clock = nullptr;                     // nullptr: the steady clock
  TargetReadAhead* readAhead = nullptr;           // reads a run's workbooks ahead; nullptr: each is read when opened
  QString startFolder;                            // where the folder and file lists start; empty: the current folder
  QString settingsFolder;                         // where "app.ini" is kept; empty: the program's usual place
  std::function<void()> endNow;                   // ends the program when the window closes mid-search; empty: at once
  std::shared_ptr<viewer::DesktopOpener> opener;  // opens a result's folder; nullptr: the desktop's own
  QString indexFile;                              // the index of the index menu; empty: the user's cache folder's
};

class Form1 final : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(const Form1Services& services, QWidget* parent = nullptr);
  ~Form1() override;

  // The controls, by the names the window's code uses; arrays are indexed as the captions' arrays are.
  Ui::Form1* Controls() const { return ui_.get(); }
  std::array<QCheckBox*, kHanteiCount> chkHantei{};  // indexed by HanteiIndex
  std::array<QLabel*, 5> lblKekka{};
  std::array<QLabel*, 6> Label2{};
  std::array<QLabel*, 2> Label3{};
  std::array<QLabel*, 5> Label6{};

  ModuleState& State() { return state_; }
  const ResultLists& Results() const;
  bool Running() const { return running_; }

  // Shows the window centred on its screen, with the focus in the main keyword.
  void ShowCentered();

  // Beyond the design, on the menus and the result list's context menu (form1_menus.cpp).
  QAction* SubfoldersAction() const { return menuSubfolders_; }
  QAction* SaveResultsAction() const { return menuSaveResults_; }
  QAction* CopyAction() const { return copyRows_; }
  bool SearchSubfolders() const;
  // Writes every result row to path as CSV or JSON Lines, whole or not at all; false after a message naming the
  // path and the reason.
  bool SaveResultsTo(const QString& path, bool json);
  // The selected result rows, as Ctrl+C puts them on the clipboard.
  QString SelectedRowsText() const;
  // The result list's context menu, built for the rows selected now (the caller shows and deletes it).
  QMenu* ResultContextMenu();

  // The index, on the ファイル menu (form1_index.cpp).
  QAction* UseIndexAction() const { return menuUseIndex_; }
  QAction* UpdateIndexAction() const { return menuUpdateIndex_; }
  bool UseIndex() const;
  bool IndexUpdateRunning() const;
  // The dialog of the update running or ended last, while it is open.
  IndexProgress* IndexProgressDialog() const;
  QAction* IndexLocationAction() const { return menuIndexLocation_; }
  // The dialog of インデックスの場所..., while it is open.
  IndexLocation* IndexLocationDialog() const;
  // The team index's server (a libpq URI or conninfo) the window uses; empty: the embedded file.
  std::string IndexServer() const;

 public slots:
  void Command2_Click();
  void Command1_Click();
  void chkHantei_Click(Hantei option);
  void menuEnd_Click();
  void menuVer_Click();

  void List1_Click();
  void List1_DblClick();
  void List1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);

  void Drive1_Change();
  void Dir1_Change();
  void chkSelFdr_Click();
  void File1_Click();
  void File1_DblClick();
  void txtTfile_Change();
  void txtTfile_OLEDragDrop(const QStringList& files);

  void Command3_Click();

  void menuSaveResults_Click();
  void menuUpdateIndex_Click();
  void menuIndexLocation_Click();
  void CopySelectedRows();
  void OpenSelectedFolder();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Port;

  SearchWindow& WindowPort();
  void Form_Load();
  void Form_Unload();
  void ApplyDesignStyle();
  // Where the screen's available area is smaller than the designed window, the window shrinks to it and its
  // controls, laid out as designed, scroll in it; elsewhere nothing changes.
  void FitWithin(const QRect& available);
  void BindHandlers();
  int SelectedResultRow() const;
  void Jump();
  bool ListSheets(const Text& box, std::unique_ptr<xl::Application>& app);
  static void QuitQuietly(const std::unique_ptr<xl::Application>& app);
  void OpenFromFileList(const Text& path);
  void RestoreSettings();
  void SaveSettings();
  void SetUpExtraMenus();
  void SaveOwnSettings();
  void RunSearch(xl::ApplicationFactory& factory, TargetReadAhead* readAhead);
  void SetUpIndexMenu();
  QString OwnSettingsFile() const;
  std::filesystem::path IndexFile() const;
  // False when the index cannot be used and the user chose a scan instead.
  bool SearchThroughIndex();
  void DeclineSearch();
  void IndexUpdateFinished();
  // Cancels an update that runs and waits a few seconds for it; false when it is still running.
  bool StopIndexUpdate();

  std::unique_ptr<Ui::Form1> ui_;
  Form1Services services_;
  std::unique_ptr<MessageService> ownMessages_;
  std::unique_ptr<TickClock> ownClock_;
  MessageService* messages_ = nullptr;
  TickClock* clock_ = nullptr;
  ModuleState state_;
  std::unique_ptr<WindowHits> hits_;
  std::unique_ptr<Port> port_;
  bool running_ = false;
  bool unloaded_ = false;
  QHash<QString, QString> folderOfDrive_;  // the folder last shown on each drive, by root
  QAction* menuSubfolders_ = nullptr;
  QAction* menuSaveResults_ = nullptr;
  QAction* copyRows_ = nullptr;
  QAction* menuUseIndex_ = nullptr;
  QAction* menuUpdateIndex_ = nullptr;
  std::unique_ptr<IndexUpdateJob> indexJob_;
  QPointer<IndexProgress> indexProgress_;
  QAction* menuIndexLocation_ = nullptr;
  QPointer<IndexLocation> indexLocation_;
};

}  // namespace tavrin::ui
