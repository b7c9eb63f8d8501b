#pragma once
// Paints the cells of a worksheet grid as a spreadsheet does: a text that is wider than its cell runs on over the
// empty cells to its right, with no grid line under it, and line breaks show as in an unwrapped cell, on one line.
// The grid lines are painted here, since the view's own would cross the text.
#include <QStyledItemDelegate>

namespace tavrin::viewer {

class SheetModel;

class CellDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CellDelegate(const SheetModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // How many empty cells a text may run over; past that it is cut, so that painting one cell looks at a few
  // neighbours only.
  static constexpr int kMaxRunColumns = 16;

 private:
  const SheetModel* model_;
};

}  // namespace tavrin::viewer
