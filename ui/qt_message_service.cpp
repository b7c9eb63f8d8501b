#include "qt_message_service.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/native_path.h"

namespace tavrin::ui {

namespace {
// Every message is for reading: the bytes of a name that are not UTF-8 (base/native_path.h) show as U+FFFD.
QString ToQString(const Text& text) {
  const Text shown = ShownPath(text);
  return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
}
}  // namespace

void QtMessageService::Error(const Text& text) {
  QMessageBox box(QMessageBox::Critical, ToQString(kErrorTitle), ToQString(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool QtMessageService::Question(const Text& text) {
  QMessageBox box(QMessageBox::Question, ToQString(kProgramTitle), ToQString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

bool QtMessageService::FileError(const Text& text) {
  QMessageBox box(QMessageBox::Critical, ToQString(kErrorTitle), ToQString(text), QMessageBox::Ok, parent_);
  auto* showNoMore = new QCheckBox(ToQString(kShowNoMoreFiles), &box);
  showNoMore->setAccessibleName(showNoMore->text());
  box.setCheckBox(showNoMore);
  box.exec();
  return showNoMore->isChecked();
}

// A list, not a box of text: a folder on a shared drive can hold hundreds of such files, and each row keeps its
// path and its reason apart, wide enough to read and scrolled when long.
void QtMessageService::FileErrors(const Text& heading, const std::vector<FileFailure>& failures) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(ToQString(kErrorTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(ToQString(heading), &dialog);
  layout->addWidget(label);
  auto* list = new QTreeWidget(&dialog);
  list->setAccessibleName(ToQString(kFailureListName));
  list->setObjectName(QStringLiteral("failureList"));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("理由")});
  for (const FileFailure& f : failures) {
    auto* row = new QTreeWidgetItem(list, {ToQString(f.path), ToQString(f.reason)});
    row->setToolTip(0, row->text(0));
    row->setToolTip(1, row->text(1));
  }
  list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  list->resizeColumnToContents(0);
  label->setBuddy(list);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(720, 360);
  dialog.exec();
}

}  // namespace tavrin::ui
