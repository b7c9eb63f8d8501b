// Beyond the design's controls, where they leave its surface as it is: the subfolder search and the saving of the
// results in the ファイル menu, and on the result list several rows selectable, Ctrl+C, a context menu and a
// tooltip per row. Their choices live in the program's own settings file, never in app.ini.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolButton>
#include <QToolTip>

#include "base/native_path.h"
#include "form1.h"
#include "gui/qt_text.h"
#include "result_export.h"
#include "result_views.h"
#include "search/columns.h"
#include "settings_file.h"
#include "ui_form1.h"
#include "viewer/desktop_opener.h"

namespace tavrin::ui {

namespace {

constexpr char kKeySubfolders[] = "search/subfolders";
constexpr char kKeySaveFolder[] = "results/saveFolder";
constexpr char kKeySaveFormat[] = "results/saveFormat";

const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON Lines (*.jsonl)");

SettingsLocation OwnLocation(const QString& settingsFolder) {
  if (settingsFolder.isEmpty()) return SettingsLocation::ForThisProgram();
  return {settingsFolder, QString()};
}

// A row's full path, sheet and cell, shown over the row: the list itself shows only the cell's text.
class ResultRowTips final : public QObject {
 public:
  ResultRowTips(QListView* list, const ResultLists& lists) : QObject(list), list_(list), lists_(lists) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = list_->indexAt(help->pos());
    if (!index.isValid() || static_cast<size_t>(index.row()) >= lists_.Count()) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const size_t i = static_cast<size_t>(index.row());
    const int32_t column = ColumnOfRow(lists_, i);
    const QString cell =
        (column >= 1 && column <= 32767 ? ToQString(ColAlpha(static_cast<int16_t>(column))) : QString()) +
        ToQString(lists_.lstKekka5()[i]);
    QToolTip::showText(help->globalPos(),
                       ToQString(ShownPath(lists_.List2()[i])) + QStringLiteral("\nシート: ") +
                           ToQString(ShownPath(lists_.lstKekka3()[i])) + QStringLiteral("\nセル: ") + cell,
                       list_->viewport(), list_->visualRect(index));
    (void)watched;
    return true;
  }

 private:
  QListView* list_;
  const ResultLists& lists_;
};

}  // namespace

void Form1::SetUpExtraMenus() {
  if (!services_.opener) services_.opener = viewer::SystemDesktopOpener();
  QSettings own(OwnSettingsFilePath(OwnLocation(services_.settingsFolder)), QSettings::IniFormat);

  // The menu bar's own button for the menus that do not fit stands on the accessibility bus unnamed otherwise.
  if (auto* more = menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))) {
    more->setAccessibleName(QStringLiteral("メニューの残りの項目"));
  }
  menuSubfolders_ = new QAction(QStringLiteral("サブフォルダも検索"), this);
  menuSubfolders_->setObjectName(QStringLiteral("menuSubfolders"));
  menuSubfolders_->setCheckable(true);
  menuSubfolders_->setChecked(own.value(QLatin1String(kKeySubfolders), false).toBool());
  menuSaveResults_ = new QAction(QStringLiteral("検索結果を保存..."), this);
  menuSaveResults_->setObjectName(QStringLiteral("menuSaveResults"));
  // Before 終了, which stays the menu's last item as in every program.
  ui_->menuFile->insertAction(ui_->menuEnd, menuSubfolders_);
  ui_->menuFile->insertAction(ui_->menuEnd, menuSaveResults_);
  ui_->menuFile->insertSeparator(ui_->menuEnd);
  connect(menuSubfolders_, &QAction::toggled, this, &Form1::SaveOwnSettings);
  connect(menuSaveResults_, &QAction::triggered, this, &Form1::menuSaveResults_Click);

  QListView* list = ui_->List1;
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  copyRows_ = new QAction(QStringLiteral("コピー"), list);
  copyRows_->setObjectName(QStringLiteral("copyResultRows"));
  copyRows_->setShortcut(QKeySequence::Copy);
  copyRows_->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(copyRows_);
  connect(copyRows_, &QAction::triggered, this, &Form1::CopySelectedRows);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
    QMenu* menu = ResultContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list->viewport()->mapToGlobal(at));
  });
  list->viewport()->installEventFilter(new ResultRowTips(list, hits_->Lists()));
}

bool Form1::SearchSubfolders() const { return menuSubfolders_ && menuSubfolders_->isChecked(); }

void Form1::SaveOwnSettings() {
  QSettings own(OwnSettingsFilePath(OwnLocation(services_.settingsFolder)), QSettings::IniFormat);
  own.setValue(QLatin1String(kKeySubfolders), menuSubfolders_->isChecked());
  own.sync();
}

QMenu* Form1::ResultContextMenu() {
  auto* menu = new QMenu(this);
  menu->setAccessibleName(QStringLiteral("検索結果のメニュー"));
  const bool any = SelectedResultRow() >= 0;
  copyRows_->setEnabled(any);
  menu->addAction(copyRows_);
  QAction* book = menu->addAction(QStringLiteral("ブックを開く"), this, [this] { Jump(); });
  book->setObjectName(QStringLiteral("openResultBook"));
  book->setEnabled(any);
  QAction* folder = menu->addAction(QStringLiteral("フォルダを開く"), this, &Form1::OpenSelectedFolder);
  folder->setObjectName(QStringLiteral("openResultFolder"));
  folder->setEnabled(any);
  // The copy action stays usable by its shortcut whatever the menu found.
  connect(menu, &QMenu::aboutToHide, copyRows_, [action = copyRows_] { action->setEnabled(true); });
  return menu;
}

QString Form1::SelectedRowsText() const {
  std::vector<int> rows;
  const QItemSelectionModel* selection = ui_->List1->selectionModel();
  const int count = ui_->List1->model()->rowCount();
  for (int i = 0; i < count; ++i) {
    if (selection->isRowSelected(i, QModelIndex())) rows.push_back(i);
  }
  return RowsAsTabText(hits_->Lists(), rows);
}

void Form1::CopySelectedRows() {
  const QString text = SelectedRowsText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void Form1::OpenSelectedFolder() {
  const int i = SelectedResultRow();
  if (i < 0) return;
  // The folder as the row carries it: a name that is not UTF-8 keeps its bytes on the way to the file manager.
  const QString folder = FolderOfLocal(ToQString(hits_->Lists().List2()[static_cast<size_t>(i)]));
  // In the words of the workbook window's own "open the folder", with the desktop's reason when it gave one.
  const LaunchResult launched = services_.opener->OpenLocal(folder);
  if (launched.started) return;
  QString text = QStringLiteral("フォルダー「") + QDir::toNativeSeparators(ToQString(ShownPath(ToText(folder)))) +
                 QStringLiteral("」を開けませんでした。");
  if (!launched.reason.isEmpty()) text += QStringLiteral("\n") + launched.reason;
  messages_->Error(ToText(text));
}

bool Form1::SaveResultsTo(const QString& path, bool json) {
  QString error;
  if (WriteWholeFile(path, ResultsInFormat(hits_->Lists(), json ? Format::Json : Format::Csv), &error)) return true;
  messages_->Error(ToText(QStringLiteral("検索結果を保存できませんでした。\r\n") + error));
  return false;
}

void Form1::menuSaveResults_Click() {
  if (hits_->Lists().Count() == 0) {
    messages_->Error(u"保存する検索結果がありません。");
    return;
  }
  QSettings own(OwnSettingsFilePath(OwnLocation(services_.settingsFolder)), QSettings::IniFormat);
  const QString folder = own.value(QLatin1String(kKeySaveFolder), QDir::homePath()).toString();
  QString filter =
      own.value(QLatin1String(kKeySaveFormat)).toString() == QLatin1String("json") ? kJsonFilter : kCsvFilter;
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("検索結果を保存"), folder,
                                                    kCsvFilter + QStringLiteral(";;") + kJsonFilter, &filter);
  if (path.isEmpty()) return;
  const bool json = filter == kJsonFilter || path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive) ||
                    path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
  if (!SaveResultsTo(path, json)) return;
  own.setValue(QLatin1String(kKeySaveFolder), QFileInfo(path).absolutePath());
  own.setValue(QLatin1String(kKeySaveFormat), json ? QStringLiteral("json") : QStringLiteral("csv"));
  own.sync();
}

}  // namespace tavrin::ui
