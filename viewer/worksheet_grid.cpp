#include "worksheet_grid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "viewer/cell_delegate.h"
#include "viewer/grid_accessible.h"

namespace tavrin::viewer {

namespace {

QString Quoted(const QString& text) {
  if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'"')) return text;
  QString out = text;
  out.replace(u"\""_qs, u"\"\""_qs);
  return u'"' + out + u'"';
}

QAccessibleInterface* GridAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("tavrin::viewer::WorksheetGrid") && object && object->isWidgetType()) {
    return new GridAccessible(static_cast<WorksheetGrid*>(object));
  }
  return nullptr;
}

// Tells accessibility clients of a change at one cell of the grid, as the table view would.
void NotifyCell(WorksheetGrid* grid, QAccessible::Event type, const QModelIndex& index) {
  if (!QAccessible::isActive() || !index.isValid()) return;
  QAccessibleEvent event(grid, type);
  event.setChild(GridAccessible::ChildIndex(grid, index.row(), index.column()));
  QAccessible::updateAccessibility(&event);
}

QModelIndex FirstOf(const QItemSelection& selection) {
  return selection.isEmpty() ? QModelIndex() : QModelIndex(selection.first().topLeft());
}

}  // namespace

WorksheetGrid::WorksheetGrid(SheetModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  static const bool installed = [] {
    QAccessible::installFactory(GridAccessibleFactory);
    return true;
  }();
  (void)installed;
  setModel(model);
  setAccessibleName(QStringLiteral("ワークシート"));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One rectangle, as the spreadsheet's copy takes one.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setShowGrid(false);  // the delegate paints the grid, leaving out the lines under a text that runs on
  setItemDelegate(new CellDelegate(model, this));
  setCornerButtonEnabled(true);
  // The corner button, which selects the whole sheet, stands on the accessibility bus unnamed otherwise.
  for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (qstrcmp(corner->metaObject()->className(), "QTableCornerButton") == 0) {
      corner->setAccessibleName(QStringLiteral("すべてのセルを選択"));
    }
  }
  // Fixed section sizes: the headers never measure a million rows' contents.
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setDefaultSectionSize(72);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("10485760")) + 8);
}

void WorksheetGrid::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (ctrl && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)) {
    emit sheetStepRequested(event->key() == Qt::Key_PageDown ? 1 : -1);
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    bool tooLarge = false;
    const QString text = selectionText(&tooLarge);
    if (tooLarge) {
      emit copyTooLarge();
    } else {
      QApplication::clipboard()->setText(text);
    }
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void WorksheetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  NotifyCell(this, QAccessible::Focus, current);
  QAbstractItemView::currentChanged(current, previous);
}

void WorksheetGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  NotifyCell(this, QAccessible::SelectionAdd, FirstOf(selected));
  NotifyCell(this, QAccessible::SelectionRemove, FirstOf(deselected));
  QAbstractItemView::selectionChanged(selected, deselected);
}

QModelIndex WorksheetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Ctrl+End goes to the end of the used range, not to the grid's last cell a million rows down.
  if (action == MoveEnd && (modifiers & Qt::ControlModifier)) {
    return model_->index(std::max(model_->lastUsedRow(), 0), std::max(model_->lastUsedColumn(), 0));
  }
  return QTableView::moveCursor(action, modifiers);
}

QString WorksheetGrid::selectionText(bool* tooLarge) const {
  if (tooLarge) *tooLarge = false;
  const QItemSelection selection = selectionModel()->selection();
  int top = -1, left = -1, bottom = -1, right = -1;
  for (const QItemSelectionRange& r : selection) {
    top = top < 0 ? r.top() : std::min(top, r.top());
    left = left < 0 ? r.left() : std::min(left, r.left());
    bottom = std::max(bottom, r.bottom());
    right = std::max(right, r.right());
  }
  if (top < 0) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return {};
    top = bottom = current.row();
    left = right = current.column();
  }
  // Rows and columns past the used range add nothing but empty cells.
  const int lastRow = std::min(bottom, model_->lastUsedRow());
  const int lastColumn = std::min(right, model_->lastUsedColumn());
  if (lastRow < top || lastColumn < left) return QString(u'\n');
  if (qint64(lastRow - top + 1) * qint64(lastColumn - left + 1) > kMaxCopyCells) {
    if (tooLarge) *tooLarge = true;
    return {};
  }
  QString out;
  for (int row = top; row <= lastRow; ++row) {
    for (int column = left; column <= lastColumn; ++column) {
      if (column > left) out += u'\t';
      out += Quoted(model_->textAt(row, column));
    }
    out += u'\n';
  }
  return out;
}

}  // namespace tavrin::viewer
