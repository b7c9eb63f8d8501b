// The left column: the drive, folder and file lists, folder mode, the path box and the files dropped on it.
#include <QCheckBox>
#include <QDir>
#include <QLabel>

#include "form1.h"
#include "qt_text.h"
#include "search/search_run.h"
#include "target_lists.h"
#include "ui_form1.h"

namespace tavrin::ui {

void Form1::Drive1_Change() {}
void Form1::Dir1_Change() { ui_->File1->SetPath(ui_->Dir1->Path()); }
void Form1::chkSelFdr_Click() {}
void Form1::File1_Click() {}
void Form1::File1_DblClick() {}
void Form1::txtTfile_Change() {
  ui_->List3->clear();
  state_.gTarget = ToText(ui_->txtTfile->text());
}
void Form1::txtTfile_OLEDragDrop(const QStringList&) {}
void Form1::SplitFolderAndName(const Text&) {}

}  // namespace tavrin::ui
