// The sheet list: the worksheet names of the workbook in the path box, for a search of chosen sheets.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <exception>
#include <memory>
#include <string>

#include "form1.h"
#include "gui/qt_text.h"
#include "search/file_failures.h"
#include "search/search_run.h"
#include "search/xlapp.h"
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

  // Memory (or a thread) that runs short in the open or in the listing, or any other failure the application
  // throws, is told as a search's box tells it, and the window stays as it was before the click: nothing is listed
  // in part and the button is usable again.
  std::unique_ptr<xl::Application> app;
  bool listed = false;
  try {
    listed = ListSheets(box, app);
  } catch (const std::exception& thrown) {
    ui_->List3->clear();
    state_.gAbort = 1;
    QuitQuietly(app);
    app.reset();
    atRest();
    // With no memory even for the box, the window is still left usable.
    try {
      messages_->Error(box + u"\r\n" + ThrownReason(thrown, kReasonSheetsOutOfMemory, kReasonSheetsFailed));
    } catch (const std::exception&) {
    }
    return;
  }
  if (listed) WaitTime(kWaitSpan, WindowPort(), *clock_);
  atRest();
}

// The application is quit on every way out, and whatever its Quit throws then does not hide why the list failed.
void Form1::QuitQuietly(const std::unique_ptr<xl::Application>& app) {
  try {
    if (app) app->Quit();
  } catch (const std::exception&) {
  }
}

// The sheet names of the workbook at box into the sheet list; false, after its message, when it could not be opened.
// app is the caller's, so that a throw leaves it to be quit there.
bool Form1::ListSheets(const Text& box, std::unique_ptr<xl::Application>& app) {
  app = services_.factory->Create();
  std::shared_ptr<xl::Workbook> book;
  xl::OpenFailure failure = xl::OpenFailure::Unknown;
  std::string damage;
  if (app) {
    if (xl::Workbooks* books = app->GetWorkbooks()) book = books->Open(box);
    // The factory keeps the reason of its latest open only until the next one: read it at once.
    if (book) {
      damage = services_.factory->LastOpenDamage();
    } else {
      failure = services_.factory->LastOpenFailure();
    }
  }
  if (!book) {
    QCoreApplication::processEvents();
    // As a search's box: the file and why, the design's words for a file that is not there.
    messages_->Error(box + u"\r\n" + SearchFailureReason(failure));
    state_.gAbort = 1;
    QuitQuietly(app);
    app.reset();
    return false;
  }
  app->SetVisible(false);
  QStringList names;
  for (const std::unique_ptr<xl::Worksheet>& sheet : app->Worksheets()) {
    if (sheet) names.push_back(ToQString(sheet->Name()));
  }
  // The workbook was only read: the application quits without closing or saving it.
  QuitQuietly(app);
  book.reset();
  app.reset();
  ui_->List3->addItems(names);
  // A workbook read past its damage lists its sheets, and says that some of them could not be read whole, as the
  // search does.
  if (!damage.empty()) messages_->Error(box + u"\r\n" + kReasonSheetsDamaged);
  return true;
}

}  // namespace tavrin::ui
