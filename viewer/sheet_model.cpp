#include "sheet_model.h"

#include <algorithm>

#include "base/column_letters.h"

namespace tavrin::viewer {

QString CellText(const engine::Book& book, const engine::Cell& cell) {
  return QString::fromStdU16String(book.ShownText(cell));
}

QString CellValueText(const engine::Book& book, const engine::Cell& cell) {
  return QString::fromStdU16String(book.TextOf(cell));
}

QString ColumnLetters(int32_t column) { return QString::fromStdU16String(tavrin::ColumnLetters(column)); }

SheetModel::SheetModel(std::shared_ptr<const engine::Book> book, int32_t sheet, QObject* parent)
    : QAbstractTableModel(parent), book_(std::move(book)), sheet_(sheet) {
  FindUsedRange();
}

// The used range once, from the last cell of each column: the columns are sorted by row.
void SheetModel::FindUsedRange() {
  lastRow_ = lastColumn_ = -1;
  const auto& columns = book_->Sheets()[sheet_].columns;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].empty()) continue;
    lastColumn_ = static_cast<int>(c);
    lastRow_ = std::max(lastRow_, columns[c].back().row - 1);
  }
}

void SheetModel::replaceBook(std::shared_ptr<const engine::Book> book) {
  if (!book || sheet_ >= static_cast<int32_t>(book->Sheets().size())) return;
  if (book->RowCount() != book_->RowCount() || book->ColumnCount() != book_->ColumnCount()) {
    beginResetModel();
    book_ = std::move(book);
    FindUsedRange();
    endResetModel();
    return;
  }
  const int lastRow = lastRow_, lastColumn = lastColumn_;
  book_ = std::move(book);
  FindUsedRange();
  // Every cell either read holds may read otherwise now.
  const int rows = std::max(lastRow, lastRow_), columns = std::max(lastColumn, lastColumn_);
  if (rows >= 0 && columns >= 0) emit dataChanged(index(0, 0), index(rows, columns));
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : book_->RowCount(); }

int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : book_->ColumnCount(); }

const engine::Cell* SheetModel::cellAt(int row, int column) const { return book_->Find(sheet_, row + 1, column + 1); }

QString SheetModel::textAt(int row, int column) const {
  const engine::Cell* cell = cellAt(row, column);
  return cell ? CellText(*book_, *cell) : QString();
}

QString SheetModel::valueTextAt(int row, int column) const {
  const engine::Cell* cell = cellAt(row, column);
  return cell ? CellValueText(*book_, *cell) : QString();
}

QString SheetModel::formulaLineAt(int row, int column) const {
  const TextView formula = book_->Formula(sheet_, row + 1, column + 1);
  if (formula.empty()) return valueTextAt(row, column);
  return QLatin1Char('=') + QString::fromUtf16(formula.data(), static_cast<qsizetype>(formula.size()));
}

bool SheetModel::runsOver(int row, int column) const {
  const engine::Cell* cell = cellAt(row, column);
  return cell != nullptr && cell->kind == engine::CellKind::String;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
  const engine::Cell* cell = cellAt(index.row(), index.column());
  if (cell == nullptr) return {};
  if (role == Qt::DisplayRole) return CellText(*book_, *cell);
  // The spreadsheet's general alignment: numbers and dates to the right, truth values and errors centred.
  switch (cell->kind) {
    case engine::CellKind::Number:
    case engine::CellKind::Date: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case engine::CellKind::Boolean:
    case engine::CellKind::Error: return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
    case engine::CellKind::String: break;
  }
  return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (role != Qt::DisplayRole) return {};
  return orientation == Qt::Horizontal ? ColumnLetters(section + 1) : QString::number(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
  // Read-only: cells can be selected and copied, never edited.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString SheetModel::sheetName() const { return QString::fromStdU16String(book_->Sheets()[sheet_].name); }

}  // namespace tavrin::viewer
