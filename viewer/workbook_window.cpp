#include "workbook_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QListView>
#include <QMenuBar>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "base/native_path.h"
#include "gui/window_fonts.h"
#include "ui_workbook_window.h"
#include "viewer/window_cascade.h"
#include "viewer/worksheet_grid.h"

namespace tavrin::viewer {

WorkbookWindow::WorkbookWindow(const engine::ShownWorkbook& shown, MessageService& messages,
                               std::shared_ptr<DesktopOpener> opener, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::WorkbookWindow>()),
      book_(shown.book),
      path_(QString::fromStdU16String(shown.path)),
      messages_(messages),
      opener_(opener ? std::move(opener) : SystemDesktopOpener()) {
  ui_->setupUi(this);
  setFont(ui::WindowFont());
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the search window ends the program even while workbook windows are open, and closing one of these
  // never does.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QFileInfo(path_).fileName() + QStringLiteral(" [読み取り専用]"));
  NameQtsOwnButtons();

  // A tab per worksheet at once, a grid only when its tab is first shown: a workbook may hold thousands of sheets.
  // Beyond kMaxTabs a list takes the tabs' place, since a tab bar lays out all its tabs again for each one added.
  const auto& sheets = book_->Sheets();
  QStringList names;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].kind != engine::SheetKind::Worksheet) continue;
    if (static_cast<int32_t>(i) == shown.sheet) activeTab_ = static_cast<int>(sheetOfTab_.size());
    sheetOfTab_.push_back(static_cast<int32_t>(i));
    names.push_back(QString::fromStdU16String(sheets[i].name));
  }
  grids_.assign(sheetOfTab_.size(), nullptr);
  activeRow_ = shown.row - 1;
  activeColumn_ = shown.column - 1;
  useList_ = names.size() > kMaxTabs;
  if (useList_) {
    ui_->sheetTabs->hide();
    ui_->sheetChoice->setMaxVisibleItems(20);
    if (auto* list = qobject_cast<QListView*>(ui_->sheetChoice->view())) list->setUniformItemSizes(true);
    ui_->sheetChoice->addItems(names);
    ui_->sheetChoice->show();
  } else {
    for (const QString& name : names) ui_->sheetTabs->addTab(name);
  }
  if (!sheetOfTab_.empty()) {
    if (activeTab_ < 0) activeTab_ = 0;
    setCurrentTab(activeTab_);
    ui_->sheetStack->setCurrentWidget(gridOfTab(activeTab_));
  }
  auto showTab = [this](int tab) {
    if (tab < 0) return;
    WorksheetGrid* grid = gridOfTab(tab);
    ui_->sheetStack->setCurrentWidget(grid);
    showCurrentCell();
    grid->setFocus();
  };
  connect(ui_->sheetTabs, &QTabBar::currentChanged, this, showTab);
  connect(ui_->sheetChoice, &QComboBox::currentIndexChanged, this, showTab);
  connect(ui_->actionOpenInApplication, &QAction::triggered, this, &WorkbookWindow::openInApplication);
  connect(ui_->actionOpenFolder, &QAction::triggered, this, &WorkbookWindow::openFolder);
  connect(ui_->actionClose, &QAction::triggered, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  showCurrentCell();
  if (WorksheetGrid* grid = currentGrid()) grid->setFocus();
  if (shown.readFormulas) readFormulas(shown.readFormulas);
}

// On a thread of its own, which outlives the window if the user closes it first: the read then ends unused.
void WorkbookWindow::readFormulas(std::function<std::shared_ptr<const engine::Book>()> read) {
  auto result = std::make_shared<std::shared_ptr<const engine::Book>>();
  QThread* thread = QThread::create([read = std::move(read), result] {
    try {
      *result = read();
    } catch (const std::exception&) {
      // No memory for a second copy of the book, or no thread: the line goes on showing values.
    }
  });
  readingFormulas_ = true;
  connect(thread, &QThread::finished, this, [this, result] {
    readingFormulas_ = false;
    if (*result) adoptFormulas(std::move(*result));
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start(QThread::LowPriority);
}

// The book read with formulas holds the same cells: it takes the place of the one shown, which is let go.
void WorkbookWindow::adoptFormulas(std::shared_ptr<const engine::Book> book) {
  book_ = std::move(book);
  for (WorksheetGrid* grid : grids_) {
    if (grid) grid->sheetModel()->replaceBook(book_);
  }
  showCurrentCell();
}

WorkbookWindow::~WorkbookWindow() = default;

// The buttons Qt adds of its own stand on the accessibility bus too: the tool bar's button for the actions that do
// not fit (unnamed), and the tab bar's scroll buttons (named in English).
void WorkbookWindow::NameQtsOwnButtons() {
  const struct {
    QWidget* parent;
    const char* objectName;
    QString name;
  } buttons[] = {
      {ui_->toolBar, "qt_toolbar_ext_button", QStringLiteral("ツールバーの残りのボタン")},
      {menuBar(), "qt_menubar_ext_button", QStringLiteral("メニューの残りの項目")},
      {ui_->sheetTabs, "ScrollLeftButton", QStringLiteral("前のシート見出しを表示")},
      {ui_->sheetTabs, "ScrollRightButton", QStringLiteral("次のシート見出しを表示")},
  };
  for (const auto& b : buttons) {
    if (auto* button = b.parent->findChild<QToolButton*>(QLatin1String(b.objectName)))
      button->setAccessibleName(b.name);
  }
}

WorksheetGrid* WorkbookWindow::gridOfTab(int tab) {
  if (grids_[tab] != nullptr) return grids_[tab];
  auto* model = new SheetModel(book_, sheetOfTab_[tab]);
  auto* grid = new WorksheetGrid(model, ui_->sheetStack);
  model->setParent(grid);
  ui_->sheetStack->addWidget(grid);
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &WorkbookWindow::showCurrentCell);
  connect(grid, &WorksheetGrid::sheetStepRequested, this, &WorkbookWindow::stepSheet);
  connect(grid, &WorksheetGrid::copyTooLarge, this, [this] {
    messages_.Error(u"選択範囲が大きすぎるためコピーできません。範囲を狭めてからコピーしてください。");
  });
  // The active sheet opens at the selected cell, every other one at A1 as a sheet never looked at does.
  const bool active = tab == activeTab_;
  const QModelIndex start = model->index(active ? activeRow_ : 0, active ? activeColumn_ : 0);
  grid->selectionModel()->setCurrentIndex(start, QItemSelectionModel::ClearAndSelect);
  grids_[tab] = grid;
  return grid;
}

int WorkbookWindow::sheetCount() const { return static_cast<int>(sheetOfTab_.size()); }

int WorkbookWindow::currentTab() const {
  return useList_ ? ui_->sheetChoice->currentIndex() : ui_->sheetTabs->currentIndex();
}

void WorkbookWindow::setCurrentTab(int tab) {
  if (useList_) {
    ui_->sheetChoice->setCurrentIndex(tab);
  } else {
    ui_->sheetTabs->setCurrentIndex(tab);
  }
}

int WorkbookWindow::builtGridCount() const {
  return static_cast<int>(std::count_if(grids_.begin(), grids_.end(), [](const WorksheetGrid* g) { return g; }));
}

WorksheetGrid* WorkbookWindow::currentGrid() const {
  return qobject_cast<WorksheetGrid*>(ui_->sheetStack->currentWidget());
}

QString WorkbookWindow::currentSheetName() const {
  const WorksheetGrid* grid = currentGrid();
  return grid ? grid->sheetModel()->sheetName() : QString();
}

int WorkbookWindow::currentRow() const {
  const WorksheetGrid* grid = currentGrid();
  return grid && grid->currentIndex().isValid() ? grid->currentIndex().row() + 1 : 0;
}

int WorkbookWindow::currentColumn() const {
  const WorksheetGrid* grid = currentGrid();
  return grid && grid->currentIndex().isValid() ? grid->currentIndex().column() + 1 : 0;
}

QString WorkbookWindow::formulaText() const { return ui_->formulaLine->text(); }

void WorkbookWindow::showCurrentCell() {
  const WorksheetGrid* grid = currentGrid();
  const QModelIndex current = grid ? grid->currentIndex() : QModelIndex();
  if (!current.isValid()) {
    ui_->cellAddress->clear();
    ui_->formulaLine->clear();
    return;
  }
  ui_->cellAddress->setText(ColumnLetters(current.column() + 1) + QString::number(current.row() + 1));
  ui_->formulaLine->setText(grid->sheetModel()->formulaLineAt(current.row(), current.column()));
  ui_->formulaLine->setCursorPosition(0);
}

void WorkbookWindow::stepSheet(int step) {
  const int next = currentTab() + step;
  if (next >= 0 && next < sheetCount()) setCurrentTab(next);
}

void WorkbookWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (scrolled_) return;
  scrolled_ = true;
  // The view scrolls by its viewport's size, which the layout settles only once the window is shown.
  scrollToCurrent();
  QTimer::singleShot(0, this, [this] { scrollToCurrent(); });
}

void WorkbookWindow::scrollToCurrent() {
  WorksheetGrid* grid = currentGrid();
  if (grid && grid->currentIndex().isValid()) grid->scrollTo(grid->currentIndex(), QAbstractItemView::PositionAtCenter);
}

namespace {
// The message of a failed hand-over, with the desktop's reason on a line of its own when it gave one.
Text WithReason(Text text, const ui::LaunchResult& launched) {
  if (!launched.reason.isEmpty()) text += u"\n" + launched.reason.toStdU16String();
  return text;
}
}  // namespace

void WorkbookWindow::openInApplication() {
  const ui::LaunchResult launched = opener_->OpenLocal(path_);
  if (!launched.started) {
    messages_.Error(WithReason(
        u"「" + ShownPath(path_.toStdU16String()) + u"」を開くアプリケーションを起動できませんでした。", launched));
  }
}

void WorkbookWindow::openFolder() {
  const QString folder = ui::FolderOfLocal(path_);
  const ui::LaunchResult launched = opener_->OpenLocal(folder);
  if (!launched.started) {
    messages_.Error(
        WithReason(u"フォルダー「" + ShownPath(folder.toStdU16String()) + u"」を開けませんでした。", launched));
  }
}

void ShowWorkbooksInWindows(engine::EngineFactory& factory, MessageService& messages,
                            std::shared_ptr<DesktopOpener> opener) {
  factory.SetPresenter([&messages, opener](const engine::ShownWorkbook& shown) {
    if (!shown.book) return false;
    auto* window = new WorkbookWindow(shown, messages, opener);
    PlaceCascaded(window);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
  });
}

}  // namespace tavrin::viewer
