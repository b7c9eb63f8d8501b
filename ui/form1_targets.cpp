// The left column: the drive, folder and file lists, folder mode, the path box and the files dropped on it.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>

#include "form1.h"
#include "gui/qt_text.h"
#include "results/jump.h"
#include "search/search_run.h"
#include "target_lists.h"
#include "ui_form1.h"
#include "window_texts.h"

namespace tavrin::ui {

void Form1::Drive1_Change() {
  const QString root = ui_->Drive1->RootPath();
  const bool fallback = root == DriveListBox::FallbackRoot();
  if (DriveListBox::IsReady(root)) {
    // Each drive keeps the folder last shown on it, as the drive's current folder.
    QString folder = folderOfDrive_.value(root);
    if (!IsFolderThatAnswers(folder)) folder = root;
    if (ui_->Dir1->SetPath(folder)) return;
  } else {
    messages_->Error(kMsgDriveNotReady);
  }
  // Back to the fallback drive, which runs this handler again for it; on that drive a failure stops here.
  if (fallback) return;
  if (!ui_->Drive1->SetDrive(DriveListBox::FallbackRoot())) ui_->Dir1->SetPath(DriveListBox::FallbackRoot());
}

void Form1::Dir1_Change() {
  const QString folder = ui_->Dir1->Path();
  // The folder list reaches every mounted volume from the root; the drive list shows the one the folder is on.
  const int drive = ui_->Drive1->DriveOf(folder);
  if (drive >= 0 && drive != ui_->Drive1->currentIndex()) {
    const QSignalBlocker quiet(ui_->Drive1);
    ui_->Drive1->setCurrentIndex(drive);
  }
  folderOfDrive_[ui_->Drive1->RootPath()] = folder;
  ui_->File1->SetPath(folder);
}

void Form1::chkSelFdr_Click() {
  if (ui_->chkSelFdr->isChecked()) {
    ui_->File1->setEnabled(false);
    for (int i = 0; i < ui_->File1->ListCount(); ++i) {
      if (ui_->File1->Selected(i)) ui_->File1->SetSelected(i, false);
    }
    ui_->txtTfile->setText(ToQString(kNoticeFolderMode));
    ui_->txtTfile->setEnabled(false);
  } else {
    ui_->File1->setEnabled(true);
    ui_->txtTfile->setEnabled(true);
    ui_->txtTfile->setText(QString());
  }
}

void Form1::File1_Click() {
  ui_->List3->clear();
  FileListBox& files = *ui_->File1;
  const auto countSelected = [&files] {
    int selected = 0;
    for (int i = 0; i < files.ListCount(); ++i) selected += files.Selected(i) ? 1 : 0;
    return selected;
  };
  int highest = 0;
  int selected = 0;
  for (int i = 0; i < files.ListCount(); ++i) {
    if (!files.Selected(i)) continue;
    ++selected;
    highest = i;
  }
  const Text name = ToText(files.List(highest));
  if (selected <= 1) {
    ui_->txtTfile->setText(QString());
    ui_->txtTfile->setEnabled(true);
  }
  state_.gFileName = name;
  state_.gFolder = WithSeparator(ToText(files.Path()));
  state_.gTarget = state_.gFolder + state_.gFileName;
  ui_->txtTfile->SetPath(state_.gTarget);
  const int again = countSelected();
  if (again == 0) state_.gTarget.clear();
  if (again > 1) {
    ui_->txtTfile->setText(ToQString(kNoticeSeveralFiles));
    ui_->txtTfile->setEnabled(false);
  }
  ui_->txtTfile->setSelection(0, static_cast<int>(ui_->txtTfile->text().size()));
}

void Form1::File1_DblClick() {
  if (!ui_->Check1->isChecked()) return;
  FileListBox& files = *ui_->File1;
  int lowest = -1;
  for (int i = 0; i < files.ListCount() && lowest < 0; ++i) {
    if (files.Selected(i)) lowest = i;
  }
  if (lowest < 0) return;
  const Text name = ToText(files.List(lowest));
  if (!IsWorkbookName(name)) {
    messages_->Error(name + kMsgNotWorkbook);
    return;
  }
  OpenFromFileList(WithSeparator(ToText(ui_->Dir1->Path())) + name);
}

void Form1::OpenFromFileList(const Text& path) { OpenVisible(*services_.factory, *messages_, path); }

void Form1::txtTfile_Change() {
  ui_->List3->clear();
  state_.gTarget = ui_->txtTfile->Path();
}

void Form1::txtTfile_OLEDragDrop(const QStringList& files) {
  if (files.isEmpty()) return;
  raise();
  activateWindow();
  for (int i = 0; i < ui_->File1->ListCount(); ++i) {
    if (ui_->File1->Selected(i)) ui_->File1->SetSelected(i, false);
  }
  ui_->txtTfile->setText(files.front());
  SplitFolderAndName(ToText(files.front()), state_);
  ui_->txtTfile->setFocus(Qt::OtherFocusReason);
  ui_->txtTfile->setSelection(0, static_cast<int>(ui_->txtTfile->text().size()));
}

}  // namespace tavrin::ui
