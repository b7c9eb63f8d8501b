#pragma once
// One worksheet of a workbook as a table model over the engine's cell store: the view asks for the cells it paints
// and nothing else, so a sheet of 1,048,576 rows opens and scrolls as fast as one of ten.
#include <QAbstractTableModel>
#include <QString>
#include <memory>

#include "engine/model/book.h"

namespace tavrin::viewer {

// The text a cell shows through its number format, as the grid and a copy give it ("1,234", "令和5年4月1日").
QString CellText(const engine::Book& book, const engine::Cell& cell);

// The cell's value as text, as the formula line gives it ("1234", "2023/04/01").
QString CellValueText(const engine::Book& book, const engine::Cell& cell);

// "A" for column 1 to "XFD" for column 16384.
QString ColumnLetters(int32_t column);

class SheetModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // sheet is an index into book->Sheets() of a worksheet.
  SheetModel(std::shared_ptr<const engine::Book> book, int32_t sheet, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The same sheet of the same file read once more (with its formulas): shown from it from now on, the view kept
  // where it is.
  void replaceBook(std::shared_ptr<const engine::Book> book);

  QString sheetName() const;
  // The text of the cell at a model row and column (0-based); empty for an empty cell.
  QString textAt(int row, int column) const;
  // Its value's text.
  QString valueTextAt(int row, int column) const;
  // What the formula line shows of it: its formula with its leading "=" where the file gives one, else its
  // value's text.
  QString formulaLineAt(int row, int column) const;
  bool hasCell(int row, int column) const { return cellAt(row, column) != nullptr; }
  // Whether the cell holds a text, which runs on over empty cells to its right when it is wider than its cell;
  // numbers and the other values stay in their cell.
  bool runsOver(int row, int column) const;
  // The last row and column that hold a cell, 0-based, as Ctrl+End reaches them; -1 on an empty sheet.
  int lastUsedRow() const { return lastRow_; }
  int lastUsedColumn() const { return lastColumn_; }

 private:
  const engine::Cell* cellAt(int row, int column) const;
  void FindUsedRange();

  std::shared_ptr<const engine::Book> book_;
  int32_t sheet_;
  int lastRow_ = -1;
  int lastColumn_ = -1;
};

}  // namespace tavrin::viewer
