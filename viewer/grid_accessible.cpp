/*
 * Presents the worksheet grid to accessibility clients as a table cut to the used range, with cell
 * interfaces made only on request. Lookups by child index, screen point or selection all end in
 * cellAt, which checks the position, then reuses a live interface or registers a new one. live_
 * and order_ hold the same keys and must change together. A cell interface stores only its
 * position and a guarded pointer to the grid, and reads text, geometry and selection afresh at
 * each call. A pointer to one is good only until cellAt drops that cell or the table interface
 * goes.
 */
#include "grid_accessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <climits>

#include "viewer/worksheet_grid.h"

namespace tavrin::viewer {

namespace {

// The exposed range: the used range, and at least one cell, so that an empty sheet still has its A1.
int ExposedRows(const WorksheetGrid* grid) { return std::max(grid->sheetModel()->lastUsedRow(), 0) + 1; }
// The last used column counts from zero and is -1 on an empty sheet: a sheet used up to column D
// gives 3 and so 4 columns, an empty one gives 1.
int ExposedColumns(const WorksheetGrid* grid) { return std::max(grid->sheetModel()->lastUsedColumn(), 0) + 1; }

// The row takes the high half and the column the low one, so no two cells share a key: row 2,
// column 3 gives 0x200000003.
quint64 Key(int row, int column) { return (quint64(uint32_t(row)) << 32) | uint32_t(column); }

// One cell. It holds no object of its own (a cell is no widget), only its place and the grid it is in.
class GridCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCellAccessible(WorksheetGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

  // Tested against the model's size, not the used range, so a cell a client still holds stays
  // valid when the used range shrinks.
  bool isValid() const override {
    return grid_ && row_ < grid_->model()->rowCount() && column_ < grid_->model()->columnCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  // Name and value are both the text as the grid shows it. The description is the cell's
  // reference: row_ 2 and column_ 1, counted from zero, give B3.
  QString text(QAccessible::Text t) const override {
    if (!grid_) return {};
    switch (t) {
      case QAccessible::Name:
      case QAccessible::Value: return grid_->sheetModel()->textAt(row_, column_);
      case QAccessible::Description: return ColumnLetters(column_ + 1) + QString::number(row_ + 1);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!grid_) return {};
    // The rectangle is empty for a hidden row or column. Otherwise it is in viewport coordinates,
    // while clients work in screen coordinates, hence the mapping below.
    const QRect r = grid_->visualRect(Index());
    if (r.isEmpty()) return {};
    return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!grid_) return st;
    st.selectable = true;
    st.focusable = true;
    st.readOnly = true;
    st.selected = isSelected();
    st.focused = grid_->currentIndex() == Index() && grid_->hasFocus();
    // A cell scrolled out of view can still be read; it is only marked invisible.
    st.invisible = !grid_->viewport()->rect().intersects(grid_->visualRect(Index()));
    return st;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the result is a void pointer: it must point at the requested
    // base, which is not where the object's first base lies.
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override {
    return grid_ && grid_->selectionModel() && grid_->selectionModel()->isSelected(Index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // Needs a living grid_, so every caller tests the pointer first.
  QModelIndex Index() const { return grid_->model()->index(row_, column_); }

  QPointer<WorksheetGrid> grid_;
  int row_;
  int column_;
};

}  // namespace

GridAccessible::GridAccessible(WorksheetGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

// The interfaces are registered with QAccessible by id and no QObject stands behind them, so no
// object's end would take them down; this must.
GridAccessible::~GridAccessible() {
  // At most kMaxLiveCells: the close costs no more after a long read than after a short one.
  for (const auto& [key, live] : live_) QAccessible::deleteAccessibleInterface(live.id);
}

WorksheetGrid* GridAccessible::grid() const { return static_cast<WorksheetGrid*>(widget()); }

// With 5 exposed columns, row 2, column 3 has index 2 * 5 + 3 = 13. The index of a cell changes
// when the used range gains or loses columns.
int GridAccessible::ChildIndex(const WorksheetGrid* grid, int row, int column) {
  const int columns = ExposedColumns(grid);
  if (row < 0 || column < 0 || row >= ExposedRows(grid) || column >= columns) return -1;
  // Computed in 64 bits because a full-size sheet has more cells than an int can count: with
  // 16,384 columns, row 131,072 would begin at 2^31, so from there on the answer is -1.
  const qint64 index = qint64(row) * columns + column;
  return index > INT_MAX ? -1 : static_cast<int>(index);
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::rowCount() const { return ExposedRows(grid()); }

int GridAccessible::columnCount() const { return ExposedColumns(grid()); }

int GridAccessible::childCount() const {
  return static_cast<int>(std::min<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
}

// Undoes ChildIndex: with 5 columns, index 13 gives row 2, column 3. The column count is at least
// 1, so the division holds, and an index past the end gives a row that cellAt answers with null.
QAccessibleInterface* GridAccessible::child(int index) const {
  if (index < 0) return nullptr;
  const int columns = columnCount();
  return cellAt(index / columns, index % columns);
}

// Goes by the position the child reports, not by its address. A null child, or one without a cell
// interface, gives -1.
int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
  return cell ? ChildIndex(grid(), cell->rowIndex(), cell->columnIndex()) : -1;
}

// The point comes in screen coordinates, but indexAt expects viewport ones. A point over a model
// cell outside the used range still gives null, through cellAt.
QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
  const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
  // Uses the same limits as ChildIndex, so a cell that has no child index gets no interface
  // either.
  if (ChildIndex(grid(), row, column) < 0) return nullptr;
  const quint64 key = Key(row, column);
  if (auto it = live_.find(key); it != live_.end()) {
    // Moving the node with splice keeps its iterator valid, so the place stored in live_ needs no
    // update.
    order_.splice(order_.begin(), order_, it->second.place);
    return QAccessible::accessibleInterface(it->second.id);
  }
  auto* cell = new GridCellAccessible(grid(), row, column);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(cell);
  order_.push_front(key);
  live_.emplace(key, Live{id, order_.begin()});
  // The 4,097th cell makes one go. The new key is already at the front, so the cell about to be
  // returned is never the one dropped.
  if (live_.size() > kMaxLiveCells) {
    // The least recently read cell goes; a client that asks for it again gets a new one.
    const quint64 oldest = order_.back();
    order_.pop_back();
    const auto gone = live_.find(oldest);
    // Copied out because the erase destroys the entry. Both containers have forgotten the cell
    // before its interface is deleted.
    const QAccessible::Id goneId = gone->second.id;
    live_.erase(gone);
    QAccessible::deleteAccessibleInterface(goneId);
  }
  return cell;
}

QString GridAccessible::columnDescription(int column) const { return ColumnLetters(column + 1); }

QString GridAccessible::rowDescription(int row) const { return QString::number(row + 1); }

namespace {

// The selected rectangles cut to the exposed range.
QList<QRect> SelectedInRange(const WorksheetGrid* grid) {
  QList<QRect> out;
  if (!grid->selectionModel()) return out;
  const QRect exposed(0, 0, ExposedColumns(grid), ExposedRows(grid));
  for (const QItemSelectionRange& r : grid->selectionModel()->selection()) {
    // Here x is the column and y the row, and both corners are inclusive. Column B selected as a
    // whole on a sheet used up to row 10 becomes a rectangle 1 wide and 10 high.
    const QRect cut = QRect(QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom())).intersected(exposed);
    if (!cut.isEmpty()) out.push_back(cut);
  }
  return out;
}

}  // namespace

// Adds up areas instead of calling cellAt, so that counting a large selection creates no
// interfaces. The sum is 64-bit and capped on return.
int GridAccessible::selectedCellCount() const {
  qint64 count = 0;
  for (const QRect& r : SelectedInRange(grid())) count += qint64(r.width()) * r.height();
  return static_cast<int>(std::min<qint64>(count, INT_MAX));
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
  // Bounded like the live cells: a whole sheet selected would otherwise be millions of interfaces.
  QList<QAccessibleInterface*> cells;
  for (const QRect& r : SelectedInRange(grid())) {
    for (int row = r.top(); row <= r.bottom(); ++row) {
      for (int column = r.left(); column <= r.right(); ++column) {
        // The limit of 2,048 also protects the list itself: collecting more than kMaxLiveCells
        // would make cellAt delete interfaces already put in it.
        if (cells.size() >= qsizetype(kMaxLiveCells / 2)) return cells;
        cells.push_back(cellAt(row, column));
      }
    }
  }
  return cells;
}

QList<int> GridAccessible::selectedRows() const {
  QList<int> rows;
  const int last = grid()->model()->columnCount() - 1;
  for (const QItemSelectionRange& r : grid()->selectionModel()->selection()) {
    // A row counts as selected only when one range spans all the model's columns, not just the
    // used ones.
    if (r.left() != 0 || r.right() != last) continue;
    // Rows below the used range are left out, so selecting the whole sheet lists only the exposed
    // rows.
    for (int row = r.top(); row <= std::min(r.bottom(), rowCount() - 1); ++row) rows.push_back(row);
  }
  return rows;
}

// Mirrors selectedRows: the range must reach from the first to the last row of the model, and the
// columns are cut to the exposed ones.
QList<int> GridAccessible::selectedColumns() const {
  QList<int> columns;
  const int last = grid()->model()->rowCount() - 1;
  for (const QItemSelectionRange& r : grid()->selectionModel()->selection()) {
    if (r.top() != 0 || r.bottom() != last) continue;
    for (int column = r.left(); column <= std::min(r.right(), columnCount() - 1); ++column) columns.push_back(column);
  }
  return columns;
}

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

int GridAccessible::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

bool GridAccessible::isRowSelected(int row) const { return selectedRows().contains(row); }

bool GridAccessible::isColumnSelected(int column) const { return selectedColumns().contains(column); }

}  // namespace tavrin::viewer
