// Opens one workbook window the way a jump does, for looking at the real window on a display (see
// scripts/screenshot-viewer.sh): show_workbook PATH [SHEET ROW COLUMN]. Messages go to stderr.
#include <QApplication>
#include <cstdio>

#include "engine/object_model/engine_application.h"
#include "results/jump.h"
#include "viewer/workbook_window.h"

namespace {

class StderrMessages final : public tavrin::MessageService {
 public:
  void Error(const tavrin::Text& text) override {
    std::fprintf(stderr, "エラー: %s\n", tavrin::ToUtf8(text).c_str());
    failed = true;
  }
  bool Question(const tavrin::Text&) override { return false; }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 2 && args.size() != 5) {
    std::fprintf(stderr, "usage: show_workbook PATH [SHEET ROW COLUMN]\n");
    return 2;
  }
  tavrin::engine::EngineFactory factory;
  StderrMessages messages;
  tavrin::viewer::ShowWorkbooksInWindows(factory, messages);
  if (args.size() == 2) {
    tavrin::OpenVisible(factory, messages, args[1].toStdU16String());
  } else {
    tavrin::JumpToCell(factory, messages, args[1].toStdU16String(), args[2].toStdU16String(), args[3].toStdU16String(),
                       args[4].toStdU16String());
  }
  if (messages.failed) return 1;
  // The workbook windows leave the program running to its main window; here there is none, so the last one ends it,
  // once it is gone (not merely closed), so that what its going costs is part of the run, as in the program.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<tavrin::viewer::WorkbookWindow*>(w)) {
      QObject::connect(w, &QObject::destroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
  }
  return app.exec();
}
