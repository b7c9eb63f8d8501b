#pragma once
// The grid of one worksheet: a table view over its SheetModel with the spreadsheet's keyboard. One view paints
// the visible cells; no widget is made per cell.
#include <QTableView>

#include "viewer/sheet_model.h"

namespace tavrin::viewer {

class WorksheetGrid final : public QTableView {
  Q_OBJECT

 public:
  explicit WorksheetGrid(SheetModel* model, QWidget* parent = nullptr);

  SheetModel* sheetModel() const { return model_; }

  // The selected rectangle as tab-separated text, one line per row, cells that hold a tab, a line break or a quote
  // in quotes; rows and columns beyond the used range are left out, since they are empty. Empty when the rest
  // holds more than kMaxCopyCells cells, which would stall the window and fill the clipboard with blanks.
  QString selectionText(bool* tooLarge = nullptr) const;

  static constexpr qint64 kMaxCopyCells = 2'000'000;

 signals:
  // Ctrl+Page Down (+1) and Ctrl+Page Up (-1): the next or previous sheet.
  void sheetStepRequested(int step);
  void copyTooLarge();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The table view's own tell accessibility clients of the cell by its place among the model's 16,384 columns and
  // list every selected cell; these tell it by its place in the range that GridAccessible offers.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  SheetModel* model_;
};

}  // namespace tavrin::viewer
