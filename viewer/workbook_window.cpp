#include "workbook_window.h"

#include <QFileInfo>
#include <QFont>
#include <QShortcut>
#include <QTimer>

#include "ui_workbook_window.h"
#include "viewer/worksheet_grid.h"

namespace tavrin::viewer {

QFont JapaneseUiFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  font.setPointSize(9);
  return font;
}

WorkbookWindow::WorkbookWindow(const engine::ShownWorkbook& shown, MessageService& messages,
                               std::shared_ptr<DesktopOpener> opener, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::WorkbookWindow>()),
      book_(shown.book),
      path_(QString::fromStdU16String(shown.path)),
      messages_(messages),
      opener_(opener ? std::move(opener) : SystemDesktopOpener()) {
  ui_->setupUi(this);
  setFont(JapaneseUiFont());
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the search window ends the program even while workbook windows are open, and closing one of these
  // never does.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QFileInfo(path_).fileName() + QStringLiteral(" [読み取り専用]"));

  const auto& sheets = book_->Sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].kind != engine::SheetKind::Worksheet) continue;
    auto* model = new SheetModel(book_, static_cast<int32_t>(i), this);
    auto* grid = new WorksheetGrid(model, ui_->sheetTabs);
    model->setParent(grid);
    const int tab = ui_->sheetTabs->addTab(grid, model->sheetName());
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &WorkbookWindow::showCurrentCell);
    connect(grid, &WorksheetGrid::sheetStepRequested, this, &WorkbookWindow::stepSheet);
    connect(grid, &WorksheetGrid::copyTooLarge, this, [this] {
      messages_.Error(u"選択範囲が大きすぎるためコピーできません。範囲を狭めてからコピーしてください。");
    });
    const bool active = static_cast<int32_t>(i) == shown.sheet;
    const int row = active ? shown.row - 1 : 0;
    const int column = active ? shown.column - 1 : 0;
    grid->selectionModel()->setCurrentIndex(model->index(row, column), QItemSelectionModel::ClearAndSelect);
    if (active) ui_->sheetTabs->setCurrentIndex(tab);
  }
  connect(ui_->sheetTabs, &QTabWidget::currentChanged, this, [this] {
    showCurrentCell();
    if (WorksheetGrid* grid = currentGrid()) grid->setFocus();
  });
  connect(ui_->actionOpenInApplication, &QAction::triggered, this, &WorkbookWindow::openInApplication);
  connect(ui_->actionOpenFolder, &QAction::triggered, this, &WorkbookWindow::openFolder);
  connect(ui_->actionClose, &QAction::triggered, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  showCurrentCell();
  if (WorksheetGrid* grid = currentGrid()) grid->setFocus();
}

WorkbookWindow::~WorkbookWindow() = default;

int WorkbookWindow::sheetCount() const { return ui_->sheetTabs->count(); }

WorksheetGrid* WorkbookWindow::currentGrid() const {
  return qobject_cast<WorksheetGrid*>(ui_->sheetTabs->currentWidget());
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
  ui_->formulaLine->setText(grid->sheetModel()->textAt(current.row(), current.column()));
  ui_->formulaLine->setCursorPosition(0);
}

void WorkbookWindow::stepSheet(int step) {
  const int next = ui_->sheetTabs->currentIndex() + step;
  if (next >= 0 && next < ui_->sheetTabs->count()) ui_->sheetTabs->setCurrentIndex(next);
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
  for (int i = 0; i < ui_->sheetTabs->count(); ++i) {
    auto* grid = qobject_cast<WorksheetGrid*>(ui_->sheetTabs->widget(i));
    if (grid && grid->currentIndex().isValid()) grid->scrollTo(grid->currentIndex(), QAbstractItemView::PositionAtCenter);
  }
}

void WorkbookWindow::openInApplication() {
  if (!opener_->OpenLocal(path_)) {
    messages_.Error(u"「" + path_.toStdU16String() + u"」を開くアプリケーションを起動できませんでした。");
  }
}

void WorkbookWindow::openFolder() {
  const QString folder = QFileInfo(path_).absolutePath();
  if (!opener_->OpenLocal(folder)) {
    messages_.Error(u"フォルダー「" + folder.toStdU16String() + u"」を開けませんでした。");
  }
}

void ShowWorkbooksInWindows(engine::EngineFactory& factory, MessageService& messages,
                            std::shared_ptr<DesktopOpener> opener) {
  factory.SetPresenter([&messages, opener](const engine::ShownWorkbook& shown) {
    if (!shown.book) return false;
    auto* window = new WorkbookWindow(shown, messages, opener);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
  });
}

}  // namespace tavrin::viewer
