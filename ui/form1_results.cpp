// The result list: the detail of the selected row, and the jump to its cell.
#include <QLabel>
#include <QListView>

#include "base/native_path.h"
#include "form1.h"
#include "gui/qt_text.h"
#include "result_views.h"
#include "results/jump.h"
#include "search/columns.h"
#include "ui_form1.h"

namespace tavrin::ui {

int Form1::SelectedResultRow() const {
  const QItemSelectionModel* selection = ui_->List1->selectionModel();
  // With several rows selected, the one the user last clicked or moved to is the one the detail and the jump are
  // about.
  const QModelIndex current = ui_->List1->currentIndex();
  if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) return current.row();
  const int rows = ui_->List1->model()->rowCount();
  for (int i = 0; i < rows; ++i) {
    if (selection->isRowSelected(i, QModelIndex())) return i;
  }
  return -1;
}

void Form1::List1_Click() {
  const int i = SelectedResultRow();
  if (i < 0) return;
  const ResultLists& r = hits_->Lists();
  const auto at = [i](const ResultList& list) { return ToQString(list[static_cast<size_t>(i)]); };
  // The text and the file name as the list shows them: U+FFFD for the bytes of a name that are not UTF-8. The
  // sheet's name stays as the workbook has it, since the jump reads it back from its label.
  const auto shown = [i](const ResultList& list) { return ToQString(ShownPath(list[static_cast<size_t>(i)])); };
  lblKekka[0]->setText(shown(r.lstKekka1()));
  lblKekka[1]->setText(shown(r.lstKekka2()));
  lblKekka[2]->setText(at(r.lstKekka3()));
  lblKekka[3]->setText(at(r.lstKekka4()));
  const int16_t column = static_cast<int16_t>(at(r.lstKekka4()).toInt());
  ui_->lblRomaji->setText(QStringLiteral("(") + ToQString(ColAlpha(column)) + QStringLiteral(")"));
  lblKekka[4]->setText(at(r.lstKekka5()));
}

void Form1::List1_DblClick() { Jump(); }

// The path comes from the hidden list, the sheet, row and column from the detail labels, which every change of the
// selection has set; with no row selected all are empty, and the jump says so.
void Form1::Jump() {
  const int i = SelectedResultRow();
  const Text path = i >= 0 ? hits_->Lists().List2()[static_cast<size_t>(i)] : Text();
  JumpToCell(*services_.factory, *messages_, path, ToText(lblKekka[2]->text()), ToText(lblKekka[4]->text()),
             ToText(lblKekka[3]->text()));
}

void Form1::List1_KeyDown(int keyCode, Qt::KeyboardModifiers /*shift*/) {
  if (keyCode == 13) Jump();
}

}  // namespace tavrin::ui
