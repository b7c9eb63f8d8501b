// How long a jump from a result row takes to show its workbook: the window's jump opens the file, and the
// workbook window appears with the hit cell current; the cells' formulas, for the formula line, may come after.
// Prints when the window stood with the hit cell current and when its formulas had come.
//   bench_jump_window FILE SHEET ROW COLUMN [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "engine/object_model/engine_application.h"
#include "results/jump.h"
#include "viewer/workbook_window.h"

namespace {
class SilentMessages final : public tavrin::MessageService {
 public:
  void Error(const tavrin::Text&) override { ++errors; }
  bool Question(const tavrin::Text&) override { return false; }
  int errors = 0;
};

tavrin::viewer::WorkbookWindow* TheWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* book = qobject_cast<tavrin::viewer::WorkbookWindow*>(w)) return book;
  }
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: bench_jump_window FILE SHEET ROW COLUMN [RUNS]\n");
    return 2;
  }
  const int runs = args.size() > 5 ? args[5].toInt() : 3;
  for (int run = 0; run < runs; ++run) {
    tavrin::engine::EngineFactory engine;
    SilentMessages messages;
    tavrin::viewer::ShowWorkbooksInWindows(engine, messages);
    QElapsedTimer timer;
    timer.start();
    tavrin::JumpToCell(engine, messages, args[1].toStdU16String(), args[2].toStdU16String(), args[3].toStdU16String(),
                       args[4].toStdU16String());
    tavrin::viewer::WorkbookWindow* window = TheWindow();
    const qint64 shown = timer.elapsed();
    if (window == nullptr) {
      std::fprintf(stderr, "no window (%d errors)\n", messages.errors);
      return 1;
    }
    const bool atHit = window->currentRow() == args[3].toInt() && window->currentColumn() == args[4].toInt();
    while (window->readingFormulas()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QThread::msleep(1);
    }
    std::printf("jump\twindow shown %lld ms\thit cell current %s\tformulas %lld ms\n", static_cast<long long>(shown),
                atHit ? "yes" : "no", static_cast<long long>(timer.elapsed()));
    delete window;
  }
  return 0;
}
