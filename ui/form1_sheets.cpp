// The sheet list: the worksheet names of the workbook in the path box, for a search of chosen sheets.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "form1.h"
#include "gui/qt_text.h"
#include "search/file_failures.h"
#include "search/search_run.h"
#include "target_lists.h"
#include "ui_form1.h"
#include "window_texts.h"

namespace tavrin::ui {

void Form1::Command3_Click() {
  ui_->List3->clear();
  const Text box = ui_->txtTfile->Path();
  if (box.empty()) {
    messages_->Error(kMsgNoPathForSheets);
    return;
  }
  if (box == kNoticeSeveralFiles) {
    messages_->Error(Text(kNoticeSeveralFiles) + u"\r\n" + kMsgSheetsOneFileOnly);
    return;
  }
  if (box == kNoticeFolderMode) {
    messages_->Error(Text(kNoticeFolderMode) + u"\r\n" + kMsgSheetsOneFileOnly);
    return;
  }
  int selected = 0;
  for (int i = 0; i < ui_->File1->ListCount(); ++i) selected += ui_->File1->Selected(i) ? 1 : 0;
  const bool differs = box != state_.gTarget;
  if (differs && selected > 0 && !messages_->Question(kMsgConfirmSheetPath)) return;
  if (!IsWorkbookName(box)) {
    messages_->Error(box + kMsgNotWorkbook);
    return;
  }

  ui_->Command3->setEnabled(false);
  ui_->Label11->setText(ToQString(kLabel11Loading));
  ui_->Label11->adjustSize();
  const auto atRest = [this] {
    ui_->Label11->setText(ToQString(kLabel11Rest));
    ui_->Label11->adjustSize();
    ui_->Command3->setEnabled(true);
  };

  std::unique_ptr<xl::Application> app = services_.factory->Create();
  std::shared_ptr<xl::Workbook> book;
  xl::OpenFailure failure = xl::OpenFailure::Unknown;
  if (app) {
    if (xl::Workbooks* books = app->GetWorkbooks()) book = books->Open(box);
    if (!book) failure = services_.factory->LastOpenFailure();
  }
  if (!book) {
    QCoreApplication::processEvents();
    // As a search's box: the file and why, the design's words for a file that is not there.
    messages_->Error(box + u"\r\n" + SearchFailureReason(failure));
    state_.gAbort = 1;
    if (app) app->Quit();
    app.reset();
    atRest();
    return;
  }
  app->SetVisible(false);
  QStringList names;
  for (const std::unique_ptr<xl::Worksheet>& sheet : app->Worksheets()) {
    if (sheet) names.push_back(ToQString(sheet->Name()));
  }
  ui_->List3->addItems(names);
  // The workbook was only read: the application quits without closing or saving it.
  app->Quit();
  book.reset();
  app.reset();
  WaitTime(kWaitSpan, WindowPort(), *clock_);
  atRest();
}

}  // namespace tavrin::ui
