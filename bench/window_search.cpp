// How long the main window takes for a folder search, next to tavrin-find on the same folder: the window runs the
// same search through its controls, lets its events run at every point the search offers them, and fills its
// result views. The one-second wait before the count is left out (a clock that leaps it), so the two compare.
// Besides the whole run it gives when the window first held a hit and when the result list first painted rows:
// a list that stays blank while hits pile up is the delay a user sees.
//   bench_window_search KEYWORD FOLDER [RUNS]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "engine/object_model/engine_application.h"
#include "results/result_lists.h"
#include "ui/form1.h"
#include "ui_form1.h"

namespace {
class LeapingClock final : public tavrin::TickClock {
 public:
  uint32_t Milliseconds() override { return now_ += 1000; }

 private:
  uint32_t now_ = 0;
};

// The first paint of the result list that shows a row.
class FirstRowsPainted final : public QObject {
 public:
  FirstRowsPainted(QListView* list, const QElapsedTimer& clock) : list_(list), clock_(clock) {
    list->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && at < 0 && list_->model()->rowCount() > 0) at = clock_.elapsed();
    return QObject::eventFilter(watched, event);
  }
  qint64 at = -1;

 private:
  QListView* list_;
  const QElapsedTimer& clock_;
};

class SilentMessages final : public tavrin::MessageService {
 public:
  void Error(const tavrin::Text&) override { ++errors; }
  bool Question(const tavrin::Text&) override { return false; }
  int errors = 0;
};
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_window_search KEYWORD FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  QTemporaryDir settings;
  for (int run = 0; run < runs; ++run) {
    tavrin::engine::EngineFactory engine;
    LeapingClock clock;
    SilentMessages messages;
    tavrin::ui::Form1Services services;
    services.factory = &engine;
    services.readAhead = &engine;
    services.messages = &messages;
    services.clock = &clock;
    services.startFolder = QString::fromLocal8Bit(argv[2]);
    services.settingsFolder = settings.path();
    tavrin::ui::Form1 window(services);
    window.show();
    Ui::Form1& ui = *window.Controls();
    ui.txtKensakuMoji->setText(QString::fromLocal8Bit(argv[1]));
    ui.txtFstCol->setText(QStringLiteral("A"));
    ui.txtEndCol->setText(QStringLiteral("IV"));
    ui.chkSelFdr->setChecked(true);
    QElapsedTimer timer;
    FirstRowsPainted painted(ui.List1, timer);
    // The search lets the window's events run every few milliseconds; this timer looks at the lists each time.
    qint64 firstHit = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (firstHit < 0 && window.Results().Count() > 0) firstHit = timer.elapsed();
    });
    poll.start();
    timer.start();
    ui.Command2->click();
    const qint64 ms = timer.elapsed();
    poll.stop();
    std::printf("window\t%lld ms\t%zu hits\t%d errors\tfirst hit %lld ms\tfirst rows painted %lld ms\n",
                static_cast<long long>(ms), window.Results().Count(), messages.errors, static_cast<long long>(firstHit),
                static_cast<long long>(painted.at));
  }
  return 0;
}
