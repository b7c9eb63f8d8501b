#pragma once
// The worksheet grid as accessibility clients (screen readers, UI automation) see it. Qt's own table interface
// offers every cell of the model, 1,048,576 x 16,384 here, and keeps an interface for each cell a client has read
// until the grid goes, when all of them are taken down at once: after a client had read tens of thousands of
// cells, closing the window froze the program. This one offers the used range, and keeps a bounded number of cell
// interfaces alive, the least recently read going first, so that closing costs the same however much was read.
#include <QAccessibleWidget>
#include <QPointer>
#include <list>
#include <unordered_map>

namespace tavrin::viewer {

class WorksheetGrid;

class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(WorksheetGrid* grid);
  ~GridAccessible() override;

  // The cell interfaces kept alive at most: more than a large screen shows.
  static constexpr size_t kMaxLiveCells = 4096;

  // The child index of a cell in the exposed range, row by row; -1 outside it.
  static int ChildIndex(const WorksheetGrid* grid, int row, int column);

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int columnCount() const override;
  int rowCount() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedCellCount() const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The number of cell interfaces alive now, for the tests.
  size_t liveCells() const { return live_.size(); }

 private:
  WorksheetGrid* grid() const;

  // Live cells by position, most recently read at the front of order_.
  struct Live {
    QAccessible::Id id;
    std::list<quint64>::iterator place;
  };
  mutable std::unordered_map<quint64, Live> live_;
  mutable std::list<quint64> order_;
};

}  // namespace tavrin::viewer
