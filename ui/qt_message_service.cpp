#include "qt_message_service.h"

#include <QMessageBox>
#include <QString>

namespace tavrin::ui {

namespace {
QString ToQString(const Text& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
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

}  // namespace tavrin::ui
